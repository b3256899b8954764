// Answering and declining the incoming call from its layer (the root side runs them).
#pragma once

namespace tovren::ui {
class Tovren;
}

namespace tovren::ui::call {

// Takes the ringing call out of the call state, opens its room in the space that holds it (a room
// outside spaces leaves the open conversation as it is) and joins the room's call; nothing when
// the call rang out meanwhile.
void answer_incoming_call(Tovren& root);
// Takes the ringing call out and declines it to the caller (a direct chat's call only); then the
// window renders again.
void decline_incoming_call(Tovren& root);

}  // namespace tovren::ui::call
