/*
 * Decides where a clicked link leads and carries out the visit. open_link sorts the target: other
 * links go to the desktop, users to the profile card, joined rooms to navigation, unknown aliases
 * to a homeserver lookup and remaining room ids to the join dialog. Two paths finish later, in
 * apply_resolved_alias and apply_linked_profile, and each first checks that the window still shows
 * what the request was made for. For aliases that check uses `link_generation`, which every Matrix
 * link raises.
 */
#include "ui/links/link_handlers.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <algorithm>

#include "ui/join/join_handlers.h"
#include "ui/session_port/matrix_link.h"
#include "ui/session_port/room_links.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/profile_popup/profile_popup_builder.h"
#include "ui/profile_popup/profile_popup_handlers.h"
#include "ui/app/room_rules.h"
#include "ui/app/text_inputs.h"
#include "ui/app/root_update.h"
#include "ui/app/view_utilities.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/message_text_handlers.h"

namespace tovren::ui::links {

namespace {

// The target may be a room id or any of the room's aliases. Rooms with another membership, such as
// an invitation, count as not joined and so lead to the join dialog. The pointer refers into
// `state.rooms` and holds only until that list changes.
const RoomSummary* joined_room(const RootState& state, const std::string& target) {
  for (const RoomSummary& room : state.rooms) {
    if (room.membership != "join") continue;
    if (room.id == target || room.canonical_alias == target ||
        std::find(room.addresses.begin(), room.addresses.end(), target) != room.addresses.end())
      return &room;
  }
  return nullptr;
}

// A room of the list: a space without an event is shown as its scope; anything else in its scope.
void open_room(RootUpdate& u, const RoomSummary& room, const std::optional<std::string>& event_id) {
  // Copied first, because `room` refers into the state that navigation is given to change, and the
  // id is still needed afterwards.
  const std::string id = room.id;
  if (room.kind == RoomKind::Space && !event_id) {
    navigation::navigate_to_room(u, {NavigationScope::Kind::Space, id}, std::nullopt);
    return;
  }
  // Navigation comes before the jump, and the jump is made only if this room really became the
  // selected one; otherwise the event would be looked for in another room's timeline.
  navigation::navigate_to_room(u, link_scope(u.state, room), id);
  // Event links: the room opened, its message is brought into view and highlighted.
  if (event_id && u.state.selected_room_id == id) timeline::jump_to_event(u, *event_id);
}

// A room the account has not joined: the join dialog with the address filled in.
void offer_join(RootUpdate& u, const std::string& address) {
  join::open_join_dialog(u);
  // Opening the dialog can leave it closed, in which case there is no field to fill.
  if (!join::join_dialog_open(u.state)) return;
  // The address goes to the dialog's state and to the input itself, so the two agree.
  u.state.space_dialog.texts.address = address;
  u.request(effect::ReplaceInputText{join::address_input, QString::fromStdString(address)});
}

// An alias of no joined room: the homeserver names its room first.
void resolve_alias(RootUpdate& u, std::uint64_t generation, const MatrixLinkTarget& target) {
  if (!u.state.session) return;
  u.state.status_text = "Opening " + target.id + "…";
  // The callback keeps the generation and the selected room as they were at the click, for
  // comparison when the answer arrives.
  u.start("resolve_room_alias",
          [session = u.state.session, generation, alias = target.id] { return port::resolve_room_alias(session, generation, alias); },
          [generation, shown = u.state.selected_room_id, alias = target.id, event = target.event_id](
              RootUpdate& next, Result<std::string>&& room_id, std::uint64_t) {
            apply_resolved_alias(next, generation, shown, alias, event, std::move(room_id));
          });
}

}  // namespace

// The direct check comes first, so a direct chat that also belongs to a space still opens under
// Direct.
NavigationScope link_scope(const RootState& state, const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return {NavigationScope::Kind::Direct, {}};
  for (const RoomSummary& space : state.rooms) {
    if (space.kind != RoomKind::Space) continue;
    NavigationScope scope{NavigationScope::Kind::Space, space.id};
    if (room_in_scope(state, scope, room)) return scope;
  }
  return {};
}

void open_link(RootUpdate& u, const std::string& link, double x, double y) {
  std::optional<MatrixLinkTarget> target = parse_matrix_link(link);
  if (!target) {
    timeline::open_link_on_desktop(u, link);
    return;
  }
  // Raised before the target is sorted, so a user or joined-room link also outdates a pending
  // alias lookup: an alias takes number 4, a user link makes it 5, and the answer for 4 is
  // dropped. Desktop links return earlier and leave the number alone.
  const std::uint64_t generation = ++u.state.link_generation;
  if (target->kind == MatrixLinkTarget::Kind::User) {
    open_user_link(u, target->id, x, y);
    return;
  }
  // Looked up before the alias test, so an alias of a joined room opens without a request.
  if (const RoomSummary* room = joined_room(u.state, target->id)) {
    open_room(u, *room, target->event_id);
    return;
  }
  if (target->id.starts_with('#')) {
    resolve_alias(u, generation, *target);
    return;
  }
  // A room id keeps the link's servers and event in the address.
  offer_join(u, link);
}

void open_user_link(RootUpdate& u, const std::string& user_id, double x, double y) {
  const RoomSummary* shown = u.state.selected_room();
  // Holds a copy of the record, so it does not depend on the room lists while the popup is opened.
  std::optional<MemberSummary> known;
  auto find_in = [&](const RoomSummary& room) {
    for (const MemberSummary& m : room.members)
      if (m.user_id == user_id) return known.emplace(m), true;
    return false;
  };
  // The shown room is searched first because a person's name and power level can differ from room
  // to room.
  if (!shown || !find_in(*shown))
    for (const RoomSummary& room : u.state.rooms)
      if (find_in(room)) break;
  MemberSummary member;
  if (known) {
    member = *known;
  } else {
    // A placeholder that lets the card open at once: "@ana:example.org" appears as "ana".
    member.user_id = user_id;
    member.name = profile_popup::user_id_localpart(user_id);
    member.power_level = 0;
    member.membership = MemberMembership::Joined;
    member.presence = MemberPresence::Unknown;
  }
  profile_popup::open_user_profile(u, member, x, y, shown ? std::optional<std::string>(shown->id) : std::nullopt);
  // Opening may have closed the card instead, when it already showed this person. The profile is
  // fetched only for an unknown person whose card is now open.
  const auto& popup = u.state.members.profile_popup;
  if (known || !popup || popup->member.user_id != user_id || !u.state.session) return;
  u.start("load_user_profile", [session = u.state.session, user_id] { return port::load_user_profile(session, user_id); },
          [](RootUpdate& next, port::LinkedProfile&& profile, std::uint64_t) { apply_linked_profile(next, std::move(profile)); });
}

void apply_linked_profile(RootUpdate& u, port::LinkedProfile profile) {
  auto& popup = u.state.members.profile_popup;
  if (!popup || popup->member.user_id != profile.user_id) return;
  // On failure the placeholder card stays open and just the status text changes.
  if (!profile.member) {
    u.state.status_text = "Could not load profile: " + profile.member.error().full_text();
    return;
  }
  // The whole placeholder is replaced, so the avatar can be requested only now, from the new
  // record.
  popup->member = std::move(*profile.member);
  if (popup->member.avatar_url)
    u.request(effect::DownloadAvatars{{QString::fromStdString(*popup->member.avatar_url)}});
}

void apply_resolved_alias(RootUpdate& u, std::uint64_t generation, const std::optional<std::string>& shown_room,
                          const std::string& alias, const std::optional<std::string>& event_id, Result<std::string> room_id) {
  // Two empty values compare equal: a link opened with no room selected is still followed if none
  // is selected now.
  if (generation != u.state.link_generation || shown_room != u.state.selected_room_id) return;
  if (room_id)
    if (const RoomSummary* room = joined_room(u.state, *room_id)) {
      open_room(u, *room, event_id);
      return;
    }
  // The opening notice stays; the dialog says the rest.
  offer_join(u, alias);
}

void copy_link(RootUpdate& u, const std::string& link) {
  u.request(effect::CopyText{QString::fromStdString(link)});
}

}  // namespace tovren::ui::links
