/*
 * Turns the root state into the snapshot the profile card draws and computes where that card sits.
 * The person comes from the members state's popup record, while the pending confirmation and the
 * identity notice come from the separate profile popup state, so both are matched against the
 * shown user id before use. The moderation part looks the person up in the room the popup was
 * opened from and decides which buttons appear and which are enabled. Nothing here changes the
 * state.
 */
#include "ui/profile_popup/profile_popup_builder.h"

#include <algorithm>

#include "ui/avatar/generated_avatar.h"
#include "ui/dialogs/room_settings/room_settings_builder.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/members/members_builder.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"
#include "ui/labels/member_names.h"
#include "ui/labels/short_labels.h"

namespace tovren::ui {

namespace profile_popup {

CardPlace card_place(double x, double y, double w, double h) {
  CardPlace place;
  // In a window 1000 wide, a pointer at x = 900 gives min(900, 652) = 652. The outer max comes
  // last, so a window narrower than the card still starts it at 8 rather than at a negative place.
  place.left = std::max(std::min(x, w - card_width - 8), 8.0);
  // With h = 800, y = 400 needs 742 and opens below at 408; y = 500 would need 842, so the card
  // goes above at 170. With h = 500 and y = 200 neither side fits and the top edge wins at 8.
  place.top = y + assumed_card_height + 12 < h ? y + 8 : std::max(y - assumed_card_height, 8.0);
  return place;
}

// The cut is at the first colon, so a port stays with the server: "@ann:example.org:8448" gives
// "example.org:8448".
std::string server_name(const std::string& user_id) {
  const auto colon = user_id.find(':');
  return colon == std::string::npos ? std::string("Matrix") : user_id.substr(colon + 1);
}

std::string user_id_localpart(std::string_view user_id) {
  if (user_id.starts_with('@')) {
    const auto colon = user_id.find(':', 1);
    // An empty localpart does not count: "@:example.org" has its colon at 1 and comes back whole.
    if (colon != std::string_view::npos && colon > 1) return std::string(user_id.substr(1, colon - 1));
  }
  return std::string(user_id);
}

namespace {

// Kick and ban also need the member's level to be below the own one (the homeserver refuses them
// otherwise); the first reason that applies is the one shown.
ControlAvailability over_member(std::int64_t own, std::int64_t needed, std::int64_t theirs) {
  // The level for the action is checked first and its refusal stands. With own 50, needed 50 and
  // theirs 50 that check can pass, and the equal level then disables the control.
  ControlAvailability a = room_settings::needs_level(own, needed);
  if (a.enabled && theirs >= own)
    a = {false, "Their power level " + std::to_string(theirs) + " is not below your " + std::to_string(own)};
  return a;
}

// Reads s.own, so the caller must have set it before. Each early return leaves the buttons hidden,
// as the snapshot's defaults have them.
void build_moderation(const RootState& root, const UserProfilePopup& popup, ProfilePopupSnapshot& s) {
  if (s.own || !popup.room_id) return;
  const RoomSummary* room = root.room_by_id(*popup.room_id);
  if (!room || room->kind == RoomKind::Invite) return;
  const MemberSummary* found = nullptr;
  for (const MemberSummary& m : room->members)
    if (m.user_id == popup.member.user_id) found = &m;
  const RoomPowerLevelsInfo& pl = room->power_levels;
  const std::int64_t own = room->own_power_level;
  // A person without a member record is measured at the room's default level.
  const std::int64_t theirs = found ? found->power_level : pl.users_default;
  const bool in_room = found && found->membership != MemberMembership::Banned;
  // Banned people are not among the room's members: the card knows them from the banned list it
  // was opened from, or from the member panel's banned list of that room.
  const auto& panel = root.members;
  // The record in the room decides when there is one. The popup's own copy and the panel's list
  // are asked just for a person the room does not list, and the panel's list counts only when it
  // was read for this same room.
  const bool banned = (found && found->membership == MemberMembership::Banned) ||
                      (!found && popup.member.membership == MemberMembership::Banned) ||
                      (!found && panel.banned_room == room->id &&
                       std::any_of(panel.banned.begin(), panel.banned.end(),
                                   [&](const MemberSummary& m) { return m.user_id == popup.member.user_id; }));
  // Three cases come out of this: an unlisted person gets invite and ban, one in the room gets
  // kick and ban, and a banned one gets unban alone.
  s.invite_shown = !found && !banned;
  s.kick_shown = in_room;
  s.ban_shown = (!found && !banned) || in_room;
  s.unban_shown = banned;
  // An invite has no level of the other person to beat, so the plain level check is enough.
  s.invite = room_settings::needs_level(own, pl.invite);
  s.unban = over_member(own, pl.ban, theirs);
  s.kick = over_member(own, pl.kick, theirs);
  s.ban = over_member(own, pl.ban, theirs);
}

void build_confirmation(const RootState& root, const UserProfilePopup& popup, ProfilePopupSnapshot& s) {
  const auto& c = root.profile_popup.confirmation;
  // A question asked about another person is not drawn on this card.
  if (!c || c->user_id != popup.member.user_id) return;
  s.confirmation.open = true;
  auto text = members::moderation_confirmation_text(c->kind, c->display_name);
  s.confirmation.title = std::move(text.title);
  s.confirmation.text = std::move(text.text);
  s.confirmation.confirm_label = std::move(text.confirm_label);
}

}  // namespace
}  // namespace profile_popup

ProfilePopupSnapshot build_profile_popup_snapshot(const RootState& root) {
  ProfilePopupSnapshot s;
  const auto& popup = root.members.profile_popup;
  // Without a popup the default snapshot goes out, with open = false and nothing else filled in.
  if (!popup) return s;
  const MemberSummary& m = popup->member;
  s.open = true;
  s.closing = is_layer_closing(root, "user-profile-popup-layer");
  s.anchor_x = popup->x;
  s.anchor_y = popup->y;
  s.user_id = m.user_id;
  s.display_name = drawn_name(m.name.empty() ? m.user_id : m.name);
  // A nameless person is shown by user id but lettered "?", since the id would start with "@" for
  // everyone.
  s.initial = m.name.empty() ? "?" : first_characters(m.name, 1);
  const avatar::AvatarColours colours = avatar::person_avatar_colours(m.user_id);
  s.tile_colour = colours.background;
  s.letter_colour = colours.foreground;
  s.server = profile_popup::server_name(m.user_id);
  s.avatar = loaded_image(root, m.avatar_url);
  // Before the own id is known it is empty; without the first test a member with an empty id would
  // pass for the own account.
  s.own = !root.own_user_id.empty() && m.user_id == root.own_user_id;
  // This has to follow the line that sets s.own, which it reads to keep moderation off the own
  // profile.
  profile_popup::build_moderation(root, *popup, s);
  profile_popup::build_confirmation(root, *popup, s);
  // The flagged user is kept apart from the popup, so it is compared with the person shown; an
  // unset one equals nobody.
  if (!s.own && root.profile_popup.identity_changed_user == m.user_id) {
    s.identity_changed = true;
    s.identity_changed_text = profile_popup::identity_changed_notice;
  }
  return s;
}

}  // namespace tovren::ui
