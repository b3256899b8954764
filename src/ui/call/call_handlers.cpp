#include "ui/call/call_handlers.h"

#include "ui/user_widget/user_widget_handlers.h"

namespace tovren::ui::call {

void apply_call_viewer_action(RootUpdate& u, CallViewerAction action, std::uint64_t viewer_call_id,
                              std::uint64_t current_call_id, const CallSnapshot& call) {
  // A viewer left open on an ended or replaced call attempt acts on nothing.
  if (viewer_call_id != current_call_id || call.phase == CallPhase::Idle) return;
  switch (action) {
    case CallViewerAction::Mute: user_widget::toggle_mute(u); break;
    case CallViewerAction::Deafen: user_widget::toggle_deafen(u); break;
    case CallViewerAction::Leave: user_widget::leave_call(u, call); break;
  }
}

}  // namespace tovren::ui::call
