#include "ui/user_widget/user_widget_builder.h"

#include "ui/root/room_rules.h"

namespace tovren::ui {

UserWidgetSnapshot build_user_widget_snapshot(const RootState& root, const CallSnapshot& call) {
  UserWidgetSnapshot s;
  bool signed_in = root.workspace_shown();
  s.display_name = signed_in && !root.own_display_name.empty() ? root.own_display_name : "Guest";
  s.user_id = signed_in ? root.own_user_id : std::string();
  s.voice_channel_name = call.call_room_name.value_or("Voice");
  if (root.own_avatar_url && root.loaded_images && !root.loaded_images->empty()) s.avatar = loaded_image(root, root.own_avatar_url);
  s.speaking = call.speaking;
  s.in_call = call.phase != CallPhase::Idle;
  s.connecting = call.phase == CallPhase::Connecting;
  s.muted = call.effective_mute;
  s.deafened = call.deafened;
  s.camera_on = call.camera_on;
  s.screen_sharing = call.screen_sharing;
  s.remote_video = call.remote_video;
  s.call_flag = call.push_to_talk_transmitting;
  s.presence = signed_in && root.own_presence == MemberPresence::Online ? 1 : 0;
  // The settings page has no view yet, so the gear opens nothing.
  s.settings = not_available_yet("Settings");
  return s;
}

}  // namespace tovren::ui
