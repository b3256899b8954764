// What the Voice & Video page reads of the running call beside its snapshot: the microphone's level
// and the volume of each person, which the root sets in the call's mixer.
#include <algorithm>

#include "call/call_media.h"
#include "ui/root/tovren.h"
#include "ui/settings/voice_activity.h"

namespace tovren::ui {

namespace {
// The call's media when a session's adapter runs them.
MediaCallAdapter* call_media(CallController& controller) {
  auto adapter = controller.adapter();
  return adapter ? dynamic_cast<MediaCallAdapter*>(adapter->get()) : nullptr;
}
}  // namespace

VoiceCallReadings Tovren::voice_call_readings() const {
  VoiceCallReadings readings;
  readings.participant_volumes = participant_volumes_;
  if (call_controller_->snapshot_call_state().phase != CallPhase::Connected) return readings;
  if (MediaCallAdapter* media = call_media(*call_controller_)) readings.input_level = media->input_level_percent();
  return readings;
}

void Tovren::apply_participant_volumes_to_call() {
  MediaCallAdapter* media = call_media(*call_controller_);
  if (!media) return;
  // A gain set for a user covers each of their devices, also the ones that join later.
  for (const auto& [user_id, percent] : participant_volumes_)
    media->set_participant_gain(user_id, static_cast<std::uint16_t>(std::max<std::int16_t>(percent, 0)));
}

void Tovren::step_participant_volume(const std::string& user_id, int step) {
  const auto known = participant_volumes_.find(user_id);
  const std::int16_t percent = settings::stepped_participant_volume(known == participant_volumes_.end() ? 100 : known->second, step);
  participant_volumes_[user_id] = percent;
  // A gain set for the user covers each of their devices in the call.
  if (MediaCallAdapter* media = call_media(*call_controller_)) media->set_participant_gain(user_id, static_cast<std::uint16_t>(percent));
  push_region_snapshots();
}

}  // namespace tovren::ui
