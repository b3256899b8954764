// The voice settings while a call runs: the voice-activity meter's feed (the call's own level in a
// call, the level monitor outside one) and the volume steps of each person in the call.
#pragma once

#include <cstdint>

#include "ui/app/root_update.h"

namespace tovren::ui::settings {

// Voice activity was chosen: in a call (connecting or connected) the page is drawn again every
// 50 ms so its meter follows the call's level, outside one the level monitor opens the microphone.
void start_voice_activity_meter(RootUpdate& u);
// Whether the in-call refresh goes on: voice-activity mode, and the Voice & Video page or the quick
// audio menu shows.
bool call_level_meter_shown(const RootState& state);
// A "−" or "+" of a person's row: the volume moves by `step`, within 0 to 200 percent.
std::int16_t stepped_participant_volume(std::int16_t current, int step);

}  // namespace tovren::ui::settings
