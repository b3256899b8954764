#include "ui/invites/invitation_cards.h"

#include <algorithm>

#include "ui/labels/member_names.h"
#include "ui/navigation/awaited_room.h"
#include "ui/app/room_rules.h"
#include "ui/session_port/invitations.h"

namespace tovren::ui::invites {

namespace {

// The inviter as the card names it, drawn as a member's name is (isolated, and with the user id when
// another member of the room looks the same); a sender that is not a user id names nobody.
std::string inviter_text(const RoomSummary& room) {
  if (!room.invite_sender || !port::is_user_id(*room.invite_sender)) return "From: Unknown";
  const std::string& sender = *room.invite_sender;
  std::string name = room.invite_sender_name.value_or("");
  if (name.empty()) {
    auto member = std::find_if(room.members.begin(), room.members.end(),
                               [&](const MemberSummary& m) { return m.user_id == sender; });
    if (member != room.members.end()) name = member->name;
  }
  return "From: " + room_names_of(room.members)->drawn(sender, name);
}

// The inviter shares a room with the user: a member of a listed room that is not an invitation.
bool shares_room(const RootState& state, const RoomSummary& room) {
  if (!room.invite_sender || !port::is_user_id(*room.invite_sender)) return false;
  return std::any_of(state.rooms.begin(), state.rooms.end(), [&](const RoomSummary& other) {
    return other.kind != RoomKind::Invite &&
           std::any_of(other.members.begin(), other.members.end(),
                       [&](const MemberSummary& m) { return m.user_id == *room.invite_sender; });
  });
}

}  // namespace

InvitationsSnapshot build_invitations_snapshot(const RootState& state) {
  InvitationsSnapshot out;
  out.error = state.invites.error.value_or("");
  for (const RoomSummary& room : state.rooms) {
    if (room.kind != RoomKind::Invite || !port::is_room_id(room.id)) continue;
    InvitationCard card;
    card.element_id = "invite-" + room.id;
    card.room_id = room.id;
    card.name = room_display_name(state, room);
    card.topic = shown_topic(room.topic);
    if (room.encrypted) card.badges.emplace_back("Encrypted");
    if (room.invite_is_direct) card.badges.emplace_back("Direct Message");
    if (room.invite_is_space) card.badges.emplace_back("Space");
    if (shares_room(state, room)) card.badges.emplace_back("Shared room");
    card.inviter = inviter_text(room);
    card.avatar = loaded_image(state, room.avatar_url);
    if (card.inviter != "From: Unknown") {
      card.sender_element_id = "invite-sender-" + room.id;
      card.inviter_name = card.inviter.substr(std::string_view("From: ").size());
      card.profile = {};
    }
    // An accepted invitation stays "working" until the sync brings the join and the room opens.
    const std::string* awaited = navigation::awaited_room_id(state);
    card.working = state.invites.answering == room.id || (awaited && *awaited == room.id);
    card.decline_label = card.working ? working_label : "Decline";
    card.accept_label = card.working ? working_label : "Accept";
    out.cards.push_back(std::move(card));
  }
  return out;
}

}  // namespace tovren::ui::invites
