#include "ui/invites/invites_handlers.h"

#include <utility>

#include "ui/members/members_handlers.h"
#include "ui/navigation/awaited_room.h"
#include "ui/app/view_utilities.h"

namespace tovren::ui::invites {

void respond_to_invitation(RootUpdate& u, const std::string& room_id, bool accept) {
  RootState& state = u.state;
  if (state.invites.answering || !state.session) return;
  const RoomSummary* room = state.room_by_id(room_id);
  if (!room || room->kind != RoomKind::Invite || !port::is_room_id(room_id)) return;
  std::optional<std::string> direct_with;
  if (room->invite_is_direct && room->invite_sender && port::is_user_id(*room->invite_sender))
    direct_with = *room->invite_sender;
  const bool is_space = room->invite_is_space;
  state.invites.answering = room_id;
  state.invites.error.reset();
  u.start("answer_invitation",
          [session = state.session, room_id, accept, is_space, direct_with] {
            return port::answer_invitation(session, room_id, accept, is_space, direct_with);
          },
          [](RootUpdate& next, port::InvitationAnswer&& answer, std::uint64_t) {
            apply_invitation_answer(next, std::move(answer));
          });
}

void open_inviter_profile(RootUpdate& u, const std::string& room_id, double x, double y) {
  const RoomSummary* room = u.state.room_by_id(room_id);
  if (!room || room->kind != RoomKind::Invite || !room->invite_sender || !port::is_user_id(*room->invite_sender)) return;
  if (std::optional<MemberSummary> inviter = invite_sender_member(*room)) members::toggle_profile_popup(u, *inviter, x, y);
}

void apply_invitation_answer(RootUpdate& u, port::InvitationAnswer answer) {
  RootState& state = u.state;
  state.invites.answering.reset();
  if (!answer.answered) {
    state.invites.error = std::string("Could not ") + (answer.accept ? "accept" : "decline") +
                          " invite: " + answer.answered.error().full_text();
    return;
  }
  if (answer.rooms) state.replace_room_list(std::move(*answer.rooms));
  if (answer.accept) {
    // The list read with the answer still holds the invitation: the join, and a direct chat's
    // record, come with the next sync. The room opens where it lives once that sync brought it
    // (a direct chat among the direct messages, a space as the scope); its card waits until then.
    if (answer.is_space) navigation::await_space(state, answer.room_id);
    else
      navigation::await_room(state, answer.room_id,
                             answer.is_direct ? std::optional(NavigationScope{NavigationScope::Kind::Direct, {}}) : std::nullopt);
  }
  state.status_text = answer.accept ? accepted_text : declined_text;
}

}  // namespace tovren::ui::invites
