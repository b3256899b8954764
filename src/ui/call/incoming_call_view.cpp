/*
 * Flattens a ringing call into the card's snapshot and turns its two buttons into call effects
 * requested through the root update.
 */
#include "ui/call/incoming_call_view.h"

#include "ui/app/effects.h"
#include "ui/app/root_update.h"
#include "ui/avatar/generated_avatar.h"

namespace tovren::ui {

IncomingCallSnapshot build_incoming_call_snapshot(const RootState&, const CallSnapshot& call) {
  // The default snapshot has shown false, which also makes answer and decline return without a
  // request.
  if (!call.incoming_call) return {};
  const IncomingCall& incoming = *call.incoming_call;
  return IncomingCallSnapshot{true,           incoming.room_id, incoming.caller_name, incoming.room_name,
                              avatar::name_initial(incoming.room_name), incoming.video,       incoming.direct};
}

void IncomingCallView::answer() {
  if (!snapshot_.shown) return;
  run([](RootUpdate& u) { u.request(effect::Call{effect::CallAction::AnswerIncoming}); });
}

void IncomingCallView::decline() {
  if (!snapshot_.shown) return;
  run([](RootUpdate& u) { u.request(effect::Call{effect::CallAction::DeclineIncoming}); });
}

}  // namespace tovren::ui
