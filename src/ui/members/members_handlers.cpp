/*
 * Carries out the member panel's events: a handler changes the root state through `RootUpdate`,
 * and may request an effect or start work whose result comes back to an apply function. The reads
 * of the banned members and of the whole member list carry a generation number, and a result is
 * dropped unless its number is still the newest and its room the expected one. The panel's kicks
 * and bans wait in `moderation` until confirmed, while unbanning and inviting go straight to
 * `act_on_member`. The outcome of such an action ends in `apply_member_result`.
 */
#include "ui/members/members_handlers.h"

#include <QClipboard>
#include <QGuiApplication>

#include "records/member_list_bound.h"
#include "ui/members/members_builder.h"
#include "ui/members/whole_member_list.h"
#include "ui/app/root_update.h"
#include "ui/app/view_utilities.h"
#include "ui/window_avatars/avatar_cache.h"

namespace tovren::ui::members {

namespace {
// Back to the Joined filter with no banned list: a read still in flight is then dropped.
void forget_banned(MembersState& st) {
  // Clearing the room is not enough to drop a read, since the same room may be read again before
  // the old result comes. A result numbered 4 no longer matches once this makes the count 5.
  ++st.banned_generation;
  st.banned.clear();
  st.banned_room.clear();
  st.banned_loading = false;
  st.banned_error.reset();
}
}  // namespace

// The search text, the sort and an open profile popup are left as they are.
void forget_room_choices(MembersState& st) {
  st.filter = MemberMembership::Joined;
  st.filter_room.clear();
  st.moderation.reset();
  forget_banned(st);
}

// Closing also gives up the room's choices, so the panel opens again on Joined and a waiting kick
// or ban confirmation is gone.
void close_panel(RootUpdate& u) {
  u.state.members.visible = false;
  forget_room_choices(u.state.members);
  u.focus("composer-input");
}

void toggle_profile_popup(RootUpdate& u, const MemberSummary& member, double x, double y) {
  auto& popup = u.state.members.profile_popup;
  // Only the user id is compared, so a click on the same member at another position still closes
  // the popup. The popup and its layer flag must change together, here and in
  // `dismiss_profile_popup`.
  if (popup && popup->member.user_id == member.user_id) {
    popup.reset();
    u.state.layers.user_profile_popup = false;
    return;
  }
  popup = UserProfilePopup{member, x, y};
  u.state.layers.user_profile_popup = true;
  if (member.avatar_url)
    u.request(effect::DownloadAvatars{{QString::fromStdString(*member.avatar_url)}});
}

void dismiss_profile_popup(RootUpdate& u) {
  u.state.members.profile_popup.reset();
  u.state.layers.user_profile_popup = false;
}

void copy_profile_link(RootUpdate& u) {
  auto& popup = u.state.members.profile_popup;
  if (!popup) return;
  // The link is built before the popup is dismissed, because `popup` refers to the state that the
  // dismissal empties.
  const QString link = QString::fromStdString(user_permalink(popup->member.user_id));
  dismiss_profile_popup(u);
  u.state.status_text = "User link copied";
  u.request(effect::CopyText{link});
}

void download_member_avatars(RootUpdate& u, const std::string& room_id, const QStringList& sources) {
  const RoomSummary* room = u.state.selected_room();
  if (!u.state.members.visible || !room || room->id != room_id) return;
  u.request(effect::DownloadAvatars{sources});
}

void set_member_filter(RootUpdate& u, MemberMembership filter) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  MembersState& st = u.state.members;
  // Another room's banned list and loading flag must go before the read below, which would
  // otherwise stop at that flag. The same room's list is kept, so its earlier rows can show while
  // it is read again.
  if (st.banned_room != room->id) forget_banned(st);
  st.filter = filter;
  // `shown_filter` honours the choice only while this matches the selected room, so the filter and
  // its room are set together.
  st.filter_room = room->id;
  if (filter == MemberMembership::Banned) load_banned_members(u);
}

void load_banned_members(RootUpdate& u) {
  const RoomSummary* room = u.state.selected_room();
  MembersState& st = u.state.members;
  if (!room || !u.state.session || st.banned_loading) return;
  if (st.banned_room != room->id) forget_banned(st);
  st.banned_loading = true;
  st.banned_error.reset();
  // Set after `forget_banned`, which empties it.
  st.banned_room = room->id;
  // Taken last, since `forget_banned` may have raised the count as well: from 4 it goes to 5 there
  // and to 6 here, and 6 is the number the result must bring back.
  const std::uint64_t generation = ++st.banned_generation;
  // The work holds its own copies of the session, room id and number, and the result is applied to
  // the `RootUpdate` handed over at that time, not to `u`.
  u.start("member_panel_banned",
          [session = u.state.session, room_id = room->id, generation] {
            return port::load_banned_members(session, room_id, generation);
          },
          [](RootUpdate& next, port::BannedMembers&& banned, std::uint64_t generation) {
            apply_member_panel_banned(next, std::move(banned), generation);
          });
}

void apply_member_panel_banned(RootUpdate& u, port::BannedMembers banned, std::uint64_t generation) {
  MembersState& st = u.state.members;
  const RoomSummary* room = u.state.selected_room();
  // A result with an old number leaves the loading flag alone: by then it belongs to a later read
  // or was cleared by `forget_banned`.
  if (generation != st.banned_generation || !room || room->id != banned.room_id || st.banned_room != banned.room_id) return;
  st.banned_loading = false;
  // A failure keeps the list read before; the snapshot hides it for as long as the error stands.
  if (!banned.members) {
    st.banned_error = "Could not load banned members.";
    return;
  }
  st.banned = std::move(*banned.members);
  // The membership is set here, so the rows say Banned whatever the read put in that field.
  for (MemberSummary& m : st.banned) m.membership = MemberMembership::Banned;
}

namespace {
// The room whose whole member list is shown: the room settings' Members tab's, else the panel's.
const RoomSummary* room_listing_its_members(const RootState& s) {
  if (s.room_settings_room && s.room_settings.tab == room_settings::tab_members) return s.room_by_id(*s.room_settings_room);
  return s.members.visible ? s.selected_room() : nullptr;
}
}  // namespace

void schedule_whole_member_list(RootUpdate& u) {
  WholeMemberList& whole = whole_member_list();
  const RoomSummary* room = room_listing_its_members(u.state);
  // A summary below the limit already lists everyone, so no read is needed. The check for an empty
  // room id makes repeated runs with nothing to show end at once.
  if (!room || !u.state.session || room->members.size() < max_summary_members) {
    if (whole.room_id.empty()) return;
    // The count is carried over the reset. If it started afresh, a later read of the same room
    // could reach the number of one still in flight and let the old result in.
    const std::uint64_t generation = whole.generation + 1;  // a read in flight is dropped
    whole = WholeMemberList{};
    whole.generation = generation;
    return;
  }
  const bool same_room = whole.room_id == room->id;
  // `basis` is the room's latest event when the read began. If event B arrives while a read begun
  // at A is running, nothing starts; once that read lands, the next run finds A differs from B and
  // reads again, with the old list still showing.
  if (same_room && (whole.loading || whole.basis == room->latest_event_id)) return;
  if (!same_room) whole.members.clear();  // until the read lands, the summary's members show
  whole.room_id = room->id;
  whole.basis = room->latest_event_id;
  whole.loading = true;
  const std::uint64_t generation = ++whole.generation;
  u.start("member_panel_whole_list",
          [session = u.state.session, room_id = room->id, generation] { return port::load_room_members(session, room_id, generation); },
          [](RootUpdate& next, port::RoomMembers&& members, std::uint64_t generation) {
            apply_whole_member_list(next, std::move(members), generation);
          });
}

void apply_whole_member_list(RootUpdate&, port::RoomMembers members, std::uint64_t generation) {
  WholeMemberList& whole = whole_member_list();
  if (generation != whole.generation || whole.room_id != members.room_id) return;
  whole.loading = false;
  // A failed read leaves what was shown (at first the summary's members) until the next event.
  if (members.members) whole.members = std::move(*members.members);
}

namespace {
// The room and the name are fixed when the question is asked, so the confirmation keeps its
// wording and its target if another room is selected or the member list changes.
void ask(RootUpdate& u, SettingsConfirmation::Kind kind, const std::string& user_id) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  u.state.members.moderation = SettingsConfirmation{kind, room->id, user_id, member_name_or_id(*room, user_id)};
}
}  // namespace

void ask_kick(RootUpdate& u, const std::string& user_id) { ask(u, SettingsConfirmation::Kind::kick, user_id); }
void ask_ban(RootUpdate& u, const std::string& user_id) { ask(u, SettingsConfirmation::Kind::ban, user_id); }
void cancel_moderation(RootUpdate& u) { u.state.members.moderation.reset(); }

void confirm_moderation(RootUpdate& u) {
  auto& pending = u.state.members.moderation;
  if (!pending) return;
  // Copied before the reset, because `pending` refers to the state being emptied. The reset comes
  // before the action, so a second confirmation finds nothing to do.
  const SettingsConfirmation m = *pending;
  pending.reset();
  const bool kick = m.kind == SettingsConfirmation::Kind::kick;
  act_on_member(u, m.room_id, kick ? port::MemberAction::kick : port::MemberAction::ban, m.user_id);
}

void unban_member(RootUpdate& u, const std::string& user_id) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  act_on_member(u, room->id, port::MemberAction::unban, user_id);
}

void invite_member(RootUpdate& u) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  // Only surrounding spaces are removed and only an empty text is refused; the form of the ID is
  // not checked here. The typed text stays in the state.
  const std::string user_id = QString::fromStdString(u.state.members.invite_text).trimmed().toStdString();
  if (user_id.empty()) {
    u.state.status_text = "Enter a Matrix user ID first";
    return;
  }
  act_on_member(u, room->id, port::MemberAction::invite, user_id);
}

namespace {
// The completion callback keeps the success and failure sentences, so `apply_member_result` needs
// no choice by action to word the outcome.
void start_member_action(RootUpdate& u, const SessionHandle& session, const std::string& room_id, port::MemberAction action,
                         const std::string& user_id, std::string progress, std::string success, std::string failure) {
  u.state.status_text = std::move(progress);
  u.start("member_action", [session, room_id, action, user_id] { return port::act_on_member(session, room_id, action, user_id); },
          [success = std::move(success), failure = std::move(failure)](RootUpdate& next, port::MemberChange&& out,
                                                                      std::uint64_t) {
            apply_member_result(next, std::move(out), success, failure);
          });
}
}  // namespace

void act_on_member(RootUpdate& u, const std::string& room_id, port::MemberAction action, const std::string& user_id) {
  // Signed out, nothing starts and the status text stays as it was.
  if (!u.state.session) return;
  const SessionHandle session = u.state.session;
  switch (action) {
    case port::MemberAction::invite:
      return start_member_action(u, session, room_id, action, user_id, "Inviting " + user_id + "...", "Invitation sent",
                                 "Invitation failed: ");
    case port::MemberAction::kick:
      return start_member_action(u, session, room_id, action, user_id, "Kicking " + user_id + "...", "Member kicked",
                                 "Could not kick member: ");
    case port::MemberAction::ban:
      return start_member_action(u, session, room_id, action, user_id, "Banning " + user_id + "...", "Member banned",
                                 "Could not ban member: ");
    case port::MemberAction::unban:
      return start_member_action(u, session, room_id, action, user_id, "Unbanning " + user_id + "...", "Member unbanned",
                                 "Could not unban member: ");
  }
}

void apply_member_result(RootUpdate& u, port::MemberChange out, std::string success, std::string failure) {
  // A failed change returns before the room list or a banned list is touched.
  if (!out.changed) {
    u.state.status_text = failure + out.changed.error().full_text();
    return;
  }
  // The change can succeed without bringing a room list; the old one then stays and the success
  // sentence is still shown. Avatars are scheduled after the replacement so that they are worked
  // out from the new list.
  if (out.rooms) {
    u.state.replace_room_list(std::move(*out.rooms));
    avatar::schedule_avatar_downloads(u);
  }
  // An unbanned member leaves the banned lists read for that room: the settings' and the panel's.
  if (out.action == port::MemberAction::unban) {
    // The banned lists are not read again after an unban, so the member is taken out by hand. The
    // room ids are compared because the same user may still be banned in another room whose list
    // is held.
    auto same = [&](const MemberSummary& m) { return m.user_id == out.user_id; };
    if (u.state.room_settings.banned_members_room == out.room_id) std::erase_if(u.state.room_settings.banned_members, same);
    if (u.state.members.banned_room == out.room_id) std::erase_if(u.state.members.banned, same);
  }
  u.state.status_text = std::move(success);
}

}  // namespace tovren::ui::members
