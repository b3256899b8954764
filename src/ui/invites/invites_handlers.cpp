#include "ui/invites/invites_handlers.h"

#include <utility>

#include "ui/rail/rail_handlers.h"
#include "ui/sidebar/sidebar_handlers.h"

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
      rail::select_scope(u, answer.room_id);
    } else if (auto found = state.room_index.find(answer.room_id); found != state.room_index.end()) {
      state.scope = {answer.is_direct ? NavigationScope::Kind::Direct : NavigationScope::Kind::Home, {}};
      sidebar::select_room_at(u, found->second);
    }
  }
  state.status_text = answer.accept ? accepted_text : declined_text;
}

}  // namespace tovren::ui::invites
