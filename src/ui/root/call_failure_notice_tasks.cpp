// The call failure notice's action, against the failure the call controller holds at the press.
#include "ui/root/call_failure_notice_tasks.h"

#include "ui/banners/call_failure_notice.h"
#include "ui/root/voice_channel_tasks.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

void act_on_call_failure(Tovren& root, std::uint64_t serial) {
  const CallFailureAction action = call_failure_action(root.state(), serial, root.call_controller().call_error());
  switch (action.kind) {
    case CallFailureAction::Kind::None: return;
    case CallFailureAction::Kind::OpenPermissions: call::open_room_permissions(root, action.room_id); return;
    case CallFailureAction::Kind::RetryJoin: call::join_voice_channel_from_ui(root, action.room_id); return;
  }
}

}  // namespace tovren::ui
