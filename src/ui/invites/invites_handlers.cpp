#include "ui/invites/invites_handlers.h"

#include <utility>

#include "ui/members/members_handlers.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/root/session_startup.h"
#include "ui/root/view_utilities.h"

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
    if (answer.is_space) {
      navigation::navigate_to_room(u, {NavigationScope::Kind::Space, answer.room_id}, std::nullopt);
    } else if (const RoomSummary* room = state.room_by_id(answer.room_id)) {
      // The joined room opens where it lives; a direct invitation's room is a direct chat even
      // before the list records it as one.
      NavigationScope scope = answer.is_direct ? NavigationScope{NavigationScope::Kind::Direct, {}} : scope_for_room(state, *room);
      navigation::navigate_to_room(u, std::move(scope), answer.room_id);
      // A room the scope does not list yet (the join's direct record is still on its way) opens anyway.
      if (state.selected_room_id != answer.room_id)
        if (auto found = state.room_index.find(answer.room_id); found != state.room_index.end())
          navigation::show_room_at(u, found->second);
    }
  }
  state.status_text = answer.accept ? accepted_text : declined_text;
}

}  // namespace tovren::ui::invites
