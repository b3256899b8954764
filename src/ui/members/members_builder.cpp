/*
 * Turns the root state into the member panel's snapshot: it picks the list in use, keeps the
 * members that pass the filter and the search, sorts them by a composite key, makes a row of each,
 * then adds headings, controls and the status sentence. Keys, ordered summaries and rows run
 * parallel by index, so no step between them may drop or reorder entries. Besides the root state
 * the build reads the shared whole-member list, through `known_members`. The helpers in `members`
 * also serve the handlers and the view.
 */
#include "ui/members/members_builder.h"

#include "ui/members/whole_member_list.h"

#include <QString>

#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>

#include "ui/labels/member_names.h"
#include "ui/lists/list_filters.h"
#include "ui/panels/panel_labels.h"
#include "ui/app/room_rules.h"
#include "ui/typing/typing.h"

namespace tovren::ui {

namespace members {

// On a room's first whole-list read the shared list is still empty, so the summary's members stand
// in until it lands. The reference points into the shared list or into `room`: do not keep it past
// a change to either.
const std::vector<MemberSummary>& known_members(const RoomSummary& room) {
  const WholeMemberList& whole = whole_member_list();
  return whole.room_id == room.id && !whole.members.empty() ? whole.members : room.members;
}

// The user id stands when the member is not found, and also when the member is listed with an
// empty name.
std::string member_name_or_id(const RoomSummary& room, const std::string& user_id) {
  std::string name = user_id;
  for (const MemberSummary& m : known_members(room))
    if (m.user_id == user_id && !m.name.empty()) name = m.name;
  return name;
}

// A filter chosen in one room reads as Joined in the next, without the stored choice being
// changed.
MemberMembership shown_filter(const RootState& root) {
  const RoomSummary* room = root.selected_room();
  if (!room || root.members.filter_room != room->id) return MemberMembership::Joined;
  return root.members.filter;
}

// A search of spaces alone becomes empty here, so it does not count as searching when the status
// sentence is chosen.
std::string member_query(const RootState& root) {
  return unicode_lower(QString::fromStdString(root.members.search_text).trimmed().toStdString());
}

// Both the sort key and the row take the presence from here. Were one to read `member.presence`
// directly, the own row could sit under "Offline" while drawn as online.
MemberPresence shown_presence(const RootState& root, const MemberSummary& member) {
  const bool own = root.session && !root.own_user_id.empty() && member.user_id == root.own_user_id;
  return own && root.own_presence != MemberPresence::Unknown ? root.own_presence : member.presence;
}

// The power level decides before the presence: an offline member at level 50 is in group 2, not 5.
// The largest 64-bit value is tested first because it would also pass the test for 100.
unsigned member_group(const MemberSummary& m, MemberPresence presence) {
  if (m.power_level == std::numeric_limits<std::int64_t>::max()) return 0;
  if (m.power_level >= 100) return 1;
  if (m.power_level >= 50) return 2;
  switch (presence) {
    case MemberPresence::Online:
    case MemberPresence::Unavailable:
      return 3;
    case MemberPresence::Unknown:
      return 4;
    case MemberPresence::Offline:
      break;
  }
  return 5;
}

// Indexed by the numbers `member_group` returns, so the two must change together. A number past
// the end, from 6 on, gives "Members".
const char* member_group_title(unsigned group) {
  static const char* const titles[] = {"Founders", "Admins", "Moderators", "Online", "Presence unknown", "Offline"};
  return group < std::size(titles) ? titles[group] : "Members";
}

const char* member_section_icon(std::string_view heading) {
  // Without a separator `find` returns npos and `substr` keeps the whole text, so a bare title
  // works too. The separator and the titles must stay as the snapshot's headings write them:
  // "Admins · 3" gives "Admins", hence the shield.
  const std::string_view title = heading.substr(0, heading.find(" \u00b7 "));
  if (title == "Founders") return "crown";
  if (title == "Admins") return "shield";
  if (title == "Moderators") return "shield-check";
  if (title == "Invited") return "inbox";
  if (title == "Banned") return "lock";
  return "user";
}

// Kick, ban and unban reach only members below the own level (the homeserver refuses the others).
ControlAvailability moderate(std::int64_t own, std::int64_t needed, const MemberSummary& target) {
  ControlAvailability c = needs_power_level(own, needed);
  // Equal levels are refused too: with an own level of 50, a target at 50 is off and one at 49 is
  // not stopped here. Testing `enabled` first keeps the reason for a missing power level from
  // being replaced.
  if (c.enabled && target.power_level >= own)
    c = {false, "Your power level " + std::to_string(own) + " is not above " + (target.name.empty() ? target.user_id : target.name) +
                    "'s " + std::to_string(target.power_level)};
  return c;
}

// Every kind other than ban gets the kick wording.
ModerationConfirmationText moderation_confirmation_text(SettingsConfirmation::Kind kind, const std::string& display_name) {
  if (kind == SettingsConfirmation::Kind::ban) return {"Ban Member", "Ban " + display_name + " from this room?", "Ban"};
  return {"Kick Member", "Remove " + display_name + " from this room?", "Kick"};
}

}  // namespace members

namespace {

using members::member_group;
using members::moderate;

// Chooses the sentence shown in place of rows; an empty result means the rows speak for
// themselves. For the banned filter, loading comes before failure, and both come before the search
// and empty-list sentences.
std::string status_text(MemberMembership filter, std::size_t shown, bool searching, const MembersState& st, bool banned_here) {
  const bool banned_failed = filter == MemberMembership::Banned && banned_here && st.banned_error;
  const bool loading = filter == MemberMembership::Banned && st.banned_loading;
  // A failed banned read must speak even when rows remain from an earlier read: with 3 rows and an
  // error this does not return, and the error is given below.
  if (shown > 0 && !banned_failed) return {};
  if (filter == MemberMembership::Banned) {
    if (loading) return "Loading banned members\u2026";
    if (banned_failed) return *st.banned_error;
  }
  if (searching) return "No matching members.";
  switch (filter) {
    case MemberMembership::Joined:
      return "No members to show.";
    case MemberMembership::Invited:
      return "No pending invitations.";
    case MemberMembership::Banned:
      break;
  }
  return "No banned members.";
}

}  // namespace

// Gives one row for each member, in the order received, which `build_member_list_snapshot` relies
// on when it indexes both. Section, badge, own and banned marks and the controls keep their
// defaults here; that caller fills them.
std::vector<MemberRow> member_rows_from_summaries(const RootState& root, const std::string& room_id,
                                                  const std::vector<MemberSummary>& members) {
  std::vector<MemberRow> rows;
  rows.reserve(members.size());
  // Names collide with those of every member of the room, not only of the members listed.
  const RoomSummary* room = root.room_by_id(room_id);
  // If the root state has no such room, the members passed in are the ones compared for equal
  // names.
  const std::shared_ptr<const RoomNames> names = room_names_of(room ? std::span(members::known_members(*room)) : std::span(members));
  for (const auto& m : members) {
    MemberRow row;
    row.user_id = m.user_id;
    row.name = m.name;
    RoomNames::DrawnParts drawn = names->drawn_parts(m.user_id, m.name);
    row.drawn_name = names->drawn(m.user_id, m.name);
    row.shown_name = std::move(drawn.name);
    row.shown_user_id = std::move(drawn.user_id);
    row.avatar_url = m.avatar_url;
    row.power_level = m.power_level;
    row.membership = m.membership;
    row.presence = members::shown_presence(root, m);
    row.avatar = loaded_image(root, m.avatar_url);
    row.typing = typing::is_member_typing(root.typing, root.own_user_id, room_id, m.user_id);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool member_panel_shown(const RootState& root) {
  // The panel stands beside its conversation only: the inbox, the directory and the invitations,
  // which take the conversation's place, do not show the members of the room left behind.
  const bool elsewhere = root.main_view == MainView::Invitations || root.main_view == MainView::Mentions ||
                         root.main_view == MainView::Directory;
  return root.members.visible && !elsewhere;
}

MemberListSnapshot build_member_list_snapshot(const RootState& root) {
  MemberListSnapshot snapshot;
  const RoomSummary* room = root.selected_room();
  // With no panel or no room the snapshot stays at its defaults, hence not visible, but it still
  // gets an empty image cache instead of a null pointer.
  if (!member_panel_shown(root) || !room) {
    snapshot.image_cache = std::make_shared<ImageCache>();
    return snapshot;
  }
  const MembersState& st = root.members;
  const MemberMembership filter = members::shown_filter(root);
  const bool banned_view = filter == MemberMembership::Banned;
  const bool banned_here = st.banned_room == room->id;
  snapshot.visible = true;
  snapshot.room_id = room->id;
  snapshot.scope_switch = root.timeline.scope_switch;
  snapshot.session = root.session;
  snapshot.image_cache = root.image_cache;
  snapshot.filter = filter;

  // The list in use: the banned read for this room, or the room's members of that membership.
  static const std::vector<MemberSummary> none;
  // Each branch names an existing vector, so the list is referred to and not copied; `none` is
  // static for that reason. A banned list read for another room counts as empty.
  const std::vector<MemberSummary>& in_use = banned_view ? (banned_here ? st.banned : none) : members::known_members(*room);
  std::size_t counted = 0;
  std::vector<std::size_t> kept;
  const std::string query = members::member_query(root);
  for (std::size_t i = 0; i < in_use.size(); ++i) {
    // The banned list holds only banned members, so just the room's own list is sorted out by
    // membership.
    if (!banned_view && in_use[i].membership != filter) continue;
    // Counted before the search: with 12 joined members and a search that matches 2, the title
    // counts 12 while 2 rows are kept.
    ++counted;
    if (member_matches_query(in_use[i], query)) kept.push_back(i);
  }
  snapshot.title = panels::member_count_title(counted);

  const pickers::MemberSort sort = st.sort;
  const bool grouped = filter == MemberMembership::Joined && sort == pickers::MemberSort::RoleAndPresence;
  using Key = std::tuple<unsigned, std::string, std::string, std::size_t>;
  // Keys compare from left to right: group, lower-cased name, user id, index into `in_use`.
  // Ungrouped lists have 0 as every group, so the name decides; the user id separates equal names,
  // and the index leads back to the summary.
  std::vector<Key> keys;
  keys.reserve(kept.size());
  for (std::size_t i : kept) {
    const MemberSummary& m = in_use[i];
    keys.emplace_back(grouped ? member_group(m, members::shown_presence(root, m)) : 0u, QString::fromStdString(m.name).toLower().toStdString(), m.user_id, i);
  }
  std::sort(keys.begin(), keys.end());
  // Turning the whole list over cannot upset the sections, because grouping is on only for the
  // RoleAndPresence sort.
  if (sort == pickers::MemberSort::ZToA) std::reverse(keys.begin(), keys.end());

  std::vector<MemberSummary> ordered;
  ordered.reserve(keys.size());
  for (const Key& k : keys) ordered.push_back(in_use[std::get<3>(k)]);
  snapshot.rows = member_rows_from_summaries(root, room->id, ordered);

  const std::int64_t own = room->own_power_level;
  const RoomPowerLevelsInfo& pl = room->power_levels;
  // Every row of a section carries its heading, with the number of members it holds.
  for (std::size_t i = 0; i < snapshot.rows.size();) {
    // Sorting by group first makes each section one unbroken run. Groups 1, 3, 3 give "Admins · 1"
    // on the first row and "Online · 2" on the other two; an ungrouped list is a single run of
    // group 0.
    const unsigned group = std::get<0>(keys[i]);
    std::size_t end = i;
    while (end < snapshot.rows.size() && std::get<0>(keys[end]) == group) ++end;
    const std::string title = banned_view                            ? "Banned"
                              : filter == MemberMembership::Invited ? "Invited"
                              : grouped                             ? members::member_group_title(group)
                                                                    : "Members";
    const std::string heading = title + " \u00b7 " + std::to_string(end - i);
    for (; i < end; ++i) snapshot.rows[i].section = heading;
  }
  for (std::size_t i = 0; i < snapshot.rows.size(); ++i) {
    MemberRow& row = snapshot.rows[i];
    const MemberSummary& m = ordered[i];
    row.own = m.user_id == root.own_user_id;
    row.banned = banned_view;
    if (row.banned) row.typing = false;
    // The RoleAndPresence sort gives no badge, not even for the invited and banned lists, which it
    // does not group.
    if (!grouped && sort != pickers::MemberSort::RoleAndPresence && m.power_level >= 50)
      row.role_badge = m.power_level >= 100 ? "Admin" : "Mod";
    row.kick = moderate(own, pl.kick, m);
    row.ban = moderate(own, pl.ban, m);
    // Unbanning asks for the ban level and, like banning, for a target below the own level.
    row.unban = moderate(own, pl.ban, m);
  }

  snapshot.status = status_text(filter, kept.size(), !query.empty(), st, banned_here);
  // A failed read can leave earlier banned rows in the snapshot; this flag keeps them from showing
  // beside the error.
  snapshot.list_shown = !(banned_view && banned_here && st.banned_error);
  snapshot.retry_shown = banned_view && banned_here && st.banned_error && !st.banned_loading;
  snapshot.invite = needs_power_level(own, pl.invite);
  if (st.moderation) {
    snapshot.moderation_open = true;
    auto text = members::moderation_confirmation_text(st.moderation->kind, st.moderation->display_name);
    snapshot.moderation_title = std::move(text.title);
    snapshot.moderation_text = std::move(text.text);
  }
  snapshot.filter_menu = pickers::panel_member_filter_menu(filter);
  snapshot.sort_menu = pickers::panel_member_sort_menu(st.sort);
  return snapshot;
}

}  // namespace tovren::ui
