// What the Voice & Video page reads of the running call beside its snapshot: the microphone's level
// and the volume of each person, which the root sets in the call's mixer.
#include <algorithm>

#include "call/call_controller.h"
#include "ui/root/tovren.h"
#include "ui/settings/voice_activity.h"

namespace tovren::ui {

VoiceCallReadings Tovren::voice_call_readings() const {
  VoiceCallReadings readings;
  readings.participant_volumes = participant_volumes_;
  readings.input_level = call_controller_->snapshot_call_state().input_level;  // 0 unless connected
  return readings;
}

void Tovren::apply_participant_volumes_to_call() {
  auto adapter = call_controller_->adapter();
  if (!adapter) return;
  // A gain set for a user covers each of their devices, also the ones that join later.
  for (const auto& [user_id, percent] : participant_volumes_)
    (*adapter)->set_participant_gain(user_id, static_cast<std::uint16_t>(std::max<std::int16_t>(percent, 0)));
}

void Tovren::step_participant_volume(const std::string& user_id, int step) {
  const auto known = participant_volumes_.find(user_id);
  const std::int16_t percent = settings::stepped_participant_volume(known == participant_volumes_.end() ? 100 : known->second, step);
  participant_volumes_[user_id] = percent;
  // A gain set for the user covers each of their devices in the call.
  if (auto adapter = call_controller_->adapter(); adapter)
    (*adapter)->set_participant_gain(user_id, static_cast<std::uint16_t>(std::max<std::int16_t>(percent, 0)));
  push_region_snapshots();
}

}  // namespace tovren::ui
