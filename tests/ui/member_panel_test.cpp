// The member panel's rules as plain functions: its sections and their order, the search, the
// role badges, what the own power level allows on each member, and the banned members' read,
// which must not land in another room or come from an older request, and shows its failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "ui/members/members_builder.h"
#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/members/members_handlers.h"
#include "ui/app/root_state.h"

namespace tovren::ui::member_panel_test {
namespace {

// Only its address is used: it gives the session handle below something non-null to point at.
int marker = 0;
// The handle pairs an empty owner with the address of marker, so it is not null while no real
// session exists. The int behind it is no session object, so a test must not run anything that
// reads through the handle; a default SessionHandle() stands for having no session.
SessionHandle test_session() { return SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker)); }

// The defaults describe an ordinary joined member who is online at level 0, so a test spells out
// only what it is about.
MemberSummary member(std::string id, std::string name, std::int64_t level = 0, MemberPresence presence = MemberPresence::Online,
                     MemberMembership m = MemberMembership::Joined) {
  MemberSummary s;
  s.user_id = std::move(id);
  s.name = std::move(name);
  s.power_level = level;
  s.presence = presence;
  s.membership = m;
  return s;
}

// Inviting needs level 0, kicking and banning need 50. The moderation cases depend on these
// numbers, and the default own level of 100 clears all three.
RoomSummary room(std::string id, std::vector<MemberSummary> members, std::int64_t own_level = 100) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = "Lobby";
  r.own_power_level = own_level;
  r.power_levels.invite = 0;
  r.power_levels.kick = 50;
  r.power_levels.ban = 50;
  r.members = std::move(members);
  return r;
}

// The own user is "@own:x" in each panel, but has a row only when a test puts that id among the
// room's members.
RootState panel(std::vector<RoomSummary> rooms, const std::string& selected) {
  RootState s;
  s.session = test_session();
  s.own_user_id = "@own:x";
  s.replace_room_list(std::move(rooms));
  s.selected_room_id = selected;
  s.members.visible = true;
  return s;
}

// The section headings ("Online · 2"), in row order: each run of rows shares one.
std::vector<std::string> sections(const MemberListSnapshot& s) {
  // Only neighbouring rows are merged. If the rows of one section were split by another section,
  // its heading would appear twice here and the comparison would fail, so this checks grouping as
  // well as order.
  std::vector<std::string> out;
  for (const MemberRow& r : s.rows) {
    EXPECT_FALSE(r.section.empty()) << r.user_id;
    if (out.empty() || out.back() != r.section) out.push_back(r.section);
  }
  return out;
}
std::vector<std::string> ids(const MemberListSnapshot& s) {
  std::vector<std::string> out;
  for (const MemberRow& r : s.rows) out.push_back(r.user_id);
  return out;
}

// The largest 64-bit level, far above an admin's 100, which the panel puts in a section of its
// own.
constexpr std::int64_t founder = std::numeric_limits<std::int64_t>::max();

// A role outranks presence: Max at 50 and Fay the founder are offline, yet stand under their
// roles. The levels sit on the edges: 49 still falls into a presence section, 50 and 99 are
// moderators, 100 is an admin. Nine members go in, but the title counts the eight joined ones, as
// Ivy is only invited.
TEST(MemberPanelSections, GroupedByRoleThenPresenceInAFixedOrder) {
  RootState s = panel({room("!a:x", {member("@off:x", "Olaf", 0, MemberPresence::Offline),
                                     member("@unk:x", "Uma", 0, MemberPresence::Unknown),
                                     member("@away:x", "Ava", 0, MemberPresence::Unavailable),
                                     member("@m49:x", "Mia", 49), member("@m50:x", "Max", 50, MemberPresence::Offline),
                                     member("@m99:x", "Moe", 99), member("@a100:x", "Ada", 100),
                                     member("@f:x", "Fay", founder, MemberPresence::Offline),
                                     member("@inv:x", "Ivy", 0, MemberPresence::Online, MemberMembership::Invited)})},
                      "!a:x");
  const MemberListSnapshot snap = build_member_list_snapshot(s);
  EXPECT_EQ(snap.title, "8 members");
  EXPECT_EQ(sections(snap), (std::vector<std::string>{"Founders · 1", "Admins · 1", "Moderators · 2", "Online · 2",
                                                      "Presence unknown · 1", "Offline · 1"}));
  // Inside a section the rows follow the name, not the level or the exact presence: Max (50) comes
  // before Moe (99), and Ava, who is away, before Mia, who is online. Both of the latter count as
  // "Online".
  EXPECT_EQ(ids(snap), (std::vector<std::string>{"@f:x", "@a100:x", "@m50:x", "@m99:x", "@away:x", "@m49:x", "@unk:x", "@off:x"}));
  for (const MemberRow& r : snap.rows) EXPECT_TRUE(r.role_badge.empty()) << "the sections carry the role";

  // The filter is set together with the room it was chosen for, since a choice made in one room
  // must not carry over to the next.
  s.members.filter = MemberMembership::Invited;
  s.members.filter_room = "!a:x";
  const MemberListSnapshot invited = build_member_list_snapshot(s);
  EXPECT_EQ(invited.title, "1 member");
  EXPECT_EQ(sections(invited), std::vector<std::string>{"Invited · 1"});
}

// "alice" and "Alice" are equal once case is ignored, so the user id settles their order: "@a:x"
// before "@b:x". The input lists them the other way round, so merely keeping the input order would
// fail.
TEST(MemberPanelSections, AlphabeticalSortsTieOnNameByUserIdAndBadgeRoles) {
  RootState s = panel({room("!a:x", {member("@b:x", "alice", 75), member("@a:x", "Alice", founder), member("@c:x", "Bea", 49),
                                     member("@d:x", "", 100)})},
                      "!a:x");
  s.members.sort = pickers::MemberSort::AToZ;
  MemberListSnapshot snap = build_member_list_snapshot(s);
  EXPECT_EQ(ids(snap), (std::vector<std::string>{"@d:x", "@a:x", "@b:x", "@c:x"}));
  EXPECT_EQ(sections(snap), std::vector<std::string>{"Members · 4"});
  // The badges follow the sorted rows: level 100, the founder, 75 and 49. With a single "Members"
  // section the role is visible only here; a founder gets the same badge as an admin, and 49 gets
  // none.
  const std::vector<std::string> badges{"Admin", "Admin", "Mod", ""};
  for (std::size_t i = 0; i < snap.rows.size(); ++i) EXPECT_EQ(snap.rows[i].role_badge, badges[i]) << snap.rows[i].user_id;

  s.members.sort = pickers::MemberSort::ZToA;
  snap = build_member_list_snapshot(s);
  // The exact reverse of the first order, including the tie: "@b:x" now precedes "@a:x".
  EXPECT_EQ(ids(snap), (std::vector<std::string>{"@c:x", "@b:x", "@a:x", "@d:x"}));
}

// "  ALI " is trimmed and compared without case. It finds Alison by name, as her id lacks "ali",
// and Zed by id alone. Input of nothing but spaces counts as no search and shows everyone.
TEST(MemberPanelSections, SearchMatchesNameOrUserIdAndLeavesTheTitleCount) {
  RootState s = panel({room("!a:x", {member("@al:x", "Alison"), member("@xALIx:x", "Zed"), member("@b:x", "Bob")})}, "!a:x");
  struct Case {
    std::string typed;
    std::vector<std::string> shown;
    std::string status;
  };
  const Case cases[] = {
      {"  ALI ", {"@al:x", "@xALIx:x"}, ""},
      {"   ", {"@al:x", "@b:x", "@xALIx:x"}, ""},
      {"nobody", {}, "No matching members."},
  };
  for (const Case& c : cases) {
    s.members.search_text = c.typed;
    const MemberListSnapshot snap = build_member_list_snapshot(s);
    std::vector<std::string> got = ids(snap);
    // Both lists are sorted because this test is about which rows match, not their order.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.shown;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.typed;
    // The title keeps counting the whole filter, even when the search leaves no rows.
    EXPECT_EQ(snap.title, "3 members") << c.typed;
    EXPECT_EQ(snap.status, c.status) << c.typed;
  }
}

// Two rules must both hold: the own level reaches the 50 the action needs, and it is strictly
// above the target's. 50 may act on 49 but not on 50; 49 may not act on 0, because it misses the
// first rule though it passes the second. The tooltip names the rule that failed, with its
// numbers.
TEST(MemberPanelModeration, TheOwnLevelDecidesAndSaysWhy) {
  struct Case {
    std::int64_t own, target;
    bool enabled;
    std::string tooltip;
  };
  const Case cases[] = {
      {100, 50, true, ""},
      {50, 49, true, ""},
      {50, 50, false, "Your power level 50 is not above Tom's 50"},
      {50, 100, false, "Your power level 50 is not above Tom's 100"},
      {49, 0, false, "Your power level 49 is below the 50 this needs"},
  };
  for (const Case& c : cases) {
    // The own level goes in twice, as the level of the own member row and as the room's
    // own_power_level, so the two agree in each case.
    RootState s = panel({room("!a:x", {member("@t:x", "Tom", c.target), member("@own:x", "Me", c.own)}, c.own)}, "!a:x");
    const MemberListSnapshot snap = build_member_list_snapshot(s);
    for (const MemberRow& r : snap.rows) {
      // The expectations describe acting on Tom, so the own row is skipped.
      if (r.own) continue;
      EXPECT_EQ(r.kick, (ControlAvailability{c.enabled, c.tooltip})) << c.own << " on " << c.target;
      EXPECT_EQ(r.ban, (ControlAvailability{c.enabled, c.tooltip})) << c.own << " on " << c.target;
      // The homeserver refuses an unban of someone not below the own level, as it refuses a ban.
      EXPECT_EQ(r.unban, (ControlAvailability{c.enabled, c.tooltip})) << c.own << " on " << c.target;
    }
    // Inviting needs level 0 in this room and has no target to outrank, so it stays enabled even
    // for the 49 that may not kick.
    EXPECT_EQ(snap.invite.enabled, c.own >= 0);
  }
}

// The room changes between the question and the answer. Room "!b:x" has no members, so the name
// "Tom" in the text can only be found through the room id stored with the question.
TEST(MemberPanelModeration, AConfirmationKeepsTheRoomItWasAskedIn) {
  RootState s = panel({room("!a:x", {member("@t:x", "Tom")}), room("!b:x", {})}, "!a:x");
  RootUpdate u(s);
  members::ask_ban(u, "@t:x");
  s.selected_room_id = "!b:x";
  // A fatal check, because the next line dereferences the optional.
  ASSERT_TRUE(s.members.moderation);
  EXPECT_EQ(s.members.moderation->room_id, "!a:x");
  const MemberListSnapshot snap = build_member_list_snapshot(s);
  EXPECT_TRUE(snap.moderation_open);
  EXPECT_EQ(snap.moderation_title, "Ban Member");
  EXPECT_EQ(snap.moderation_text, "Ban Tom from this room?");
  members::cancel_moderation(u);
  EXPECT_FALSE(build_member_list_snapshot(s).moderation_open);
}

// Walks one panel through a read's whole life: started, answered too late or for the wrong room,
// failed, retried, and dropped by a room change. The test applies the answers by hand, and each
// must carry both the room and the generation it was started with.
TEST(MemberPanelBanned, OnlyTheNewestReadForTheShownRoomIsApplied) {
  RootState s = panel({room("!a:x", {member("@j:x", "Jo"), member("@old:x", "Old", 0, MemberPresence::Online,
                                                                     MemberMembership::Banned)}),
                       room("!b:x", {})},
                      "!a:x");
  RootUpdate u(s);
  // Choosing the Banned filter is what starts the read; no separate load call is needed.
  members::set_member_filter(u, MemberMembership::Banned);
  ASSERT_TRUE(s.members.banned_loading);
  EXPECT_EQ(build_member_list_snapshot(s).status, "Loading banned members\u2026");
  const std::uint64_t g = s.members.banned_generation;
  // A second choice while the read is in flight starts none.
  members::set_member_filter(u, MemberMembership::Banned);
  EXPECT_EQ(s.members.banned_generation, g);

  // An older read, or one for another room, changes nothing.
  members::apply_member_panel_banned(u, {"!a:x", std::vector<MemberSummary>{member("@e:x", "Eve")}}, g - 1);
  // Here the generation is right and only the room is wrong, while the call above has the right
  // room and an old generation. Each check is thus tested without help from the other.
  members::apply_member_panel_banned(u, {"!b:x", std::vector<MemberSummary>{member("@e:x", "Eve")}}, g);
  EXPECT_TRUE(s.members.banned.empty());
  EXPECT_TRUE(s.members.banned_loading);

  // A failure is shown, not an empty list, with Retry.
  members::apply_member_panel_banned(u, {"!a:x", std::unexpected(Error("M_FORBIDDEN: not allowed"))}, g);
  MemberListSnapshot snap = build_member_list_snapshot(s);
  EXPECT_EQ(snap.status, "Could not load banned members.");
  // An empty list would read as "nobody is banned", so the list is hidden while the failure shows.
  EXPECT_FALSE(snap.list_shown);
  EXPECT_TRUE(snap.retry_shown);

  // Retry clears the failure at once; its result lists the banned members with Unban.
  members::load_banned_members(u);
  snap = build_member_list_snapshot(s);
  EXPECT_EQ(snap.status, "Loading banned members\u2026");
  EXPECT_FALSE(snap.retry_shown);
  // The generation is read from the state again, not taken from g, because the retry is a new read
  // and the answer has to match that one.
  members::apply_member_panel_banned(u, {"!a:x", std::vector<MemberSummary>{member("@e:x", "Eve")}}, s.members.banned_generation);
  snap = build_member_list_snapshot(s);
  EXPECT_TRUE(snap.list_shown);
  EXPECT_EQ(snap.title, "1 member");
  // "@old:x" is banned in the room's own member list but does not appear: the rows come from the
  // read alone. The check is fatal because rows[0] is used next.
  ASSERT_EQ(ids(snap), std::vector<std::string>{"@e:x"});
  EXPECT_TRUE(snap.rows[0].banned);
  EXPECT_EQ(sections(snap), std::vector<std::string>{"Banned · 1"});

  // Another room shows Joined and drops a read still in flight; coming back shows Joined, where
  // the summary's banned rows never show.
  members::set_member_filter(u, MemberMembership::Banned);
  // Kept before the room changes, so that the late answer below carries the very generation that
  // was in flight.
  const std::uint64_t in_flight = s.members.banned_generation;
  s.selected_room_id = "!b:x";
  // Called by hand after the selection moves, since assigning selected_room_id alone resets
  // nothing.
  members::forget_room_choices(s.members);
  snap = build_member_list_snapshot(s);
  EXPECT_EQ(snap.filter, MemberMembership::Joined);
  EXPECT_EQ(snap.status, "No members to show.");
  members::apply_member_panel_banned(u, {"!a:x", std::vector<MemberSummary>{member("@e:x", "Eve")}}, in_flight);
  EXPECT_TRUE(s.members.banned.empty()) << "the read for the room left is dropped";
  s.selected_room_id = "!a:x";
  members::forget_room_choices(s.members);
  snap = build_member_list_snapshot(s);
  EXPECT_EQ(snap.filter, MemberMembership::Joined);
  // Only Jo is joined; "@old:x" from the same summary is left out.
  EXPECT_EQ(ids(snap), std::vector<std::string>{"@j:x"});
  members::set_member_filter(u, MemberMembership::Banned);
  EXPECT_TRUE(s.members.banned_loading) << "a new read starts: the dropped one left nothing in flight";
}

TEST(MemberPanelSections, EachHeadingHasItsIcon) {
  // The icon depends on the words before the dot, whatever the count, and a bare "Admins" works
  // too. Headings without an icon of their own, and the empty one, fall back to "user".
  const std::pair<const char*, const char*> cases[] = {
      {"Founders \u00b7 1", "crown"},   {"Admins \u00b7 2", "shield"},   {"Moderators \u00b7 12", "shield-check"},
      {"Invited \u00b7 1", "inbox"},    {"Banned \u00b7 3", "lock"},     {"Members \u00b7 40", "user"},
      {"Online \u00b7 1", "user"},      {"Presence unknown \u00b7 1", "user"}, {"Offline \u00b7 1", "user"},
      {"Admins", "shield"},             {"", "user"},
  };
  for (const auto& [heading, icon] : cases) EXPECT_STREQ(members::member_section_icon(heading), icon) << heading;
}

// The panel, the settings and the card share one member action: an unban the homeserver accepted
// leaves both banned lists read for that room, and no other room's.
TEST(MemberPanelModeration, AnUnbanLeavesTheBannedListsOfItsRoom) {
  // The room has no members, so the texts below name the user by id.
  RootState s = panel({room("!a:x", {})}, "!a:x");
  s.members.banned = {member("@e:x", "Eve"), member("@f:x", "Fay")};
  s.members.banned_room = "!a:x";
  // The settings hold the same two people but for "!b:x", so an unban that matched on the user id
  // alone would wrongly shorten this list too.
  s.room_settings.banned_members = s.members.banned;
  s.room_settings.banned_members_room = "!b:x";
  RootUpdate u(s);
  members::unban_member(u, "@e:x");
  // The action is only queued here; the test supplies its result itself below.
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(s.status_text, "Unbanning @e:x...");
  members::apply_member_result(u, {"!a:x", "@e:x", port::MemberAction::unban, {}, std::nullopt}, "Member unbanned",
                                     "Could not unban member: ");
  EXPECT_EQ(s.status_text, "Member unbanned");
  // Fatal, because banned[0] is read next. Eve is removed from the list already read, without a
  // new read.
  ASSERT_EQ(s.members.banned.size(), 1u);
  EXPECT_EQ(s.members.banned[0].user_id, "@f:x");
  EXPECT_EQ(s.room_settings.banned_members.size(), 2u) << "another room's list is left alone";
}

TEST(MemberPanelBanned, NoSessionNoRead) {
  RootState s = panel({room("!a:x", {})}, "!a:x");
  s.session = SessionHandle();
  RootUpdate u(s);
  // Without a session the filter still changes but no read starts, so the panel must not stay on
  // "Loading"; it shows the plain empty text.
  members::set_member_filter(u, MemberMembership::Banned);
  EXPECT_FALSE(s.members.banned_loading);
  EXPECT_EQ(build_member_list_snapshot(s).status, "No banned members.");
}


// The own row shows the presence the user widget shows, in the section it belongs to, even when
// the room's members carry none for the own user; the others keep their own.
TEST(MemberPanelSections, TheOwnRowShowsTheUserWidgetsPresence) {
  RootState s = panel({room("!a:x", {member("@own:x", "Own", 0, MemberPresence::Unknown),
                                     member("@bob:x", "Bob", 0, MemberPresence::Unknown)})},
                      "!a:x");
  s.own_presence = MemberPresence::Online;
  MemberListSnapshot snap = build_member_list_snapshot(s);
  // By name Bob would come before Own. The own row is first only because the override moves it to
  // "Online", ahead of "Presence unknown", so the section is worked out after the presence is
  // replaced.
  ASSERT_EQ(ids(snap), (std::vector<std::string>{"@own:x", "@bob:x"}));
  EXPECT_EQ(snap.rows[0].presence, MemberPresence::Online);
  EXPECT_EQ(snap.rows[0].section, "Online · 1");
  EXPECT_EQ(snap.rows[1].presence, MemberPresence::Unknown);
  s.own_presence = MemberPresence::Unavailable;
  snap = build_member_list_snapshot(s);
  EXPECT_EQ(snap.rows[0].presence, MemberPresence::Unavailable);
  // Before the own presence is known (a start from the store alone) the row keeps the stored one.
  s.rooms[0].members[0].presence = MemberPresence::Online;
  // Unknown does not override: the stored Online wins over it, whereas the Unavailable above was a
  // real value and was shown.
  s.own_presence = MemberPresence::Unknown;
  snap = build_member_list_snapshot(s);
  EXPECT_EQ(snap.rows[0].presence, MemberPresence::Online);
}

}  // namespace
}  // namespace tovren::ui::member_panel_test
