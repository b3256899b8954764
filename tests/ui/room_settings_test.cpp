// The room settings overlay's rules as plain functions: which access choices a room version
// offers, role texts, which members a filter and search show, what a level allows, and the
// outcome appliers that must not act on another room or an older request.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "matrix/rooms/room_leave.h"
#include "matrix/rooms/room_settings.h"
#include "records/member_list_bound.h"
#include "ui/dialogs/room_settings/room_settings_builder.h"
#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/app/root_state.h"
#include "ui/app/text_inputs.h"
#include "ui/dialogs/room_settings/room_settings_view.h"
#include "ui/members/members_handlers.h"
#include "ui/members/whole_member_list.h"
#include "ui/root/tovren.h"

namespace tovren::ui::room_settings_test {
namespace {

using json = nlohmann::json;
using room_settings::LevelText;

int marker = 0;
SessionHandle test_session() { return SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker)); }

MemberSummary member(std::string id, std::string name, MemberMembership m = MemberMembership::Joined, std::int64_t level = 0) {
  MemberSummary s;
  s.user_id = std::move(id);
  s.name = std::move(name);
  s.membership = m;
  s.power_level = level;
  return s;
}

RoomSummary room(std::string id, std::int64_t own_level = 100) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = "Lobby";
  r.room_version = "10";
  r.own_power_level = own_level;
  r.power_levels.kick = 50;
  r.power_levels.ban = 50;
  r.power_levels.state_default = 50;
  r.power_levels.events = {{"m.room.encryption", 100}, {"m.room.power_levels", 100}};
  r.members = {member("@a:x", "Ann", MemberMembership::Joined, 100), member("@b:x", "Bob"),
               member("@c:x", "Cid", MemberMembership::Invited)};
  return r;
}

RootState shown(std::vector<RoomSummary> rooms, const std::string& open) {
  RootState s;
  s.session = test_session();
  s.own_user_id = "@a:x";
  s.replace_room_list(std::move(rooms));
  s.room_settings_room = open;
  return s;
}

TEST(RoomSettingsRules, AccessChoicesFollowTheVersionAndParentSpaces) {
  struct Case {
    std::string version;
    bool parents;
    std::vector<std::string> rules;
  };
  const std::vector<std::string> basic{"invite", "public"}, knock{"invite", "knock", "public"};
  const Case cases[] = {
      {"6", true, basic},
      {"9", true, {"invite", "knock", "restricted", "public"}},
      {"10", true, {"invite", "knock", "restricted", "knock_restricted", "public"}},
      {"10", false, knock},
      {"+10", false, knock},
      {"010", false, knock},
      {"", true, basic},
      {"org.example.custom", true, basic},
      {"-10", true, basic},
      {"1.5", true, basic},
      {"+", true, basic},
      {"4294967296", true, basic},
  };
  for (const Case& c : cases) EXPECT_EQ(room_settings::join_rule_options(c.version, c.parents), c.rules) << c.version;
}

TEST(RoomSettingsRules, RolesAndWhatALevelAllows) {
  const std::pair<std::int64_t, const char*> roles[] = {{49, "Default"}, {50, "Moderator"}, {99, "Moderator"},
                                                        {100, "Admin"},  {150, "Admin"},    {-5, "Default"}};
  for (auto [level, text] : roles) EXPECT_EQ(room_settings::role_text(level), text) << level;
  EXPECT_TRUE(room_settings::needs_level(50, 50).enabled);
  const ControlAvailability below = room_settings::needs_level(49, 50);
  EXPECT_FALSE(below.enabled);
  EXPECT_EQ(below.tooltip, "Your power level 49 is below the 50 this needs");

  // A moderator: the name is allowed, encryption, roles and the levels are not; Kick is offered.
  RootState s = shown({room("!r:x", 50)}, "!r:x");
  RoomSettingsSnapshot snap = build_room_settings_snapshot(s);
  EXPECT_TRUE(snap.name.enabled);
  EXPECT_FALSE(snap.encryption.enabled);
  EXPECT_FALSE(snap.permissions_edit.enabled);
  ASSERT_EQ(snap.member_rows.size(), 2u);  // joined only
  EXPECT_TRUE(snap.member_rows[1].kick.enabled);
  EXPECT_FALSE(snap.member_rows[1].role_control.enabled);
  EXPECT_TRUE(snap.member_rows[0].own);
}

TEST(RoomSettingsRules, MemberActionsNeedTheLevelAndAMemberBelowIt) {
  struct Case {
    std::int64_t own, needed, target;
    const char* tooltip;  // empty: allowed
  };
  const Case cases[] = {
      {50, 50, 0, ""},
      {100, 50, 99, ""},
      {49, 50, 0, "Your power level 49 is below the 50 this needs"},
      // The needed level is checked first: a lacking level is the reason even over a higher member.
      {0, 50, 100, "Your power level 0 is below the 50 this needs"},
      {50, 50, 50, "Your power level 50 is not above Eve's 50"},
      {50, 0, 100, "Your power level 50 is not above Eve's 100"},
      {-10, -20, -10, "Your power level -10 is not above Eve's -10"},
      {-10, -20, -11, ""},
  };
  for (const Case& c : cases) {
    RoomSummary r = room("!r:x", c.own);
    r.power_levels.kick = r.power_levels.ban = c.needed;
    r.power_levels.events["m.room.power_levels"] = c.needed;
    r.members = {member("@a:x", "Ann", MemberMembership::Joined, c.own), member("@e:x", "Eve", MemberMembership::Joined, c.target)};
    RootState s = shown({r}, "!r:x");
    const ControlAvailability expected = *c.tooltip ? ControlAvailability{false, c.tooltip} : ControlAvailability{};
    RoomSettingsSnapshot snap = build_room_settings_snapshot(s);
    ASSERT_EQ(snap.member_rows.size(), 2u);
    const SettingsMemberRow& eve = snap.member_rows[1];
    EXPECT_EQ(eve.kick, expected) << c.own << " " << c.needed << " " << c.target;
    EXPECT_EQ(eve.ban, expected) << c.own << " " << c.needed << " " << c.target;
    EXPECT_EQ(eve.role_control, expected) << c.own << " " << c.needed << " " << c.target;

    // Lifting a ban follows the same rule on the banned list.
    s.room_settings.member_filter = MemberMembership::Banned;
    s.room_settings.banned_members_room = "!r:x";
    s.room_settings.banned_members = {member("@e:x", "Eve", MemberMembership::Banned, c.target)};
    snap = build_room_settings_snapshot(s);
    ASSERT_EQ(snap.member_rows.size(), 1u);
    EXPECT_EQ(snap.member_rows[0].unban, expected) << c.own << " " << c.needed << " " << c.target;
  }
}

TEST(RoomSettingsRules, FilterAndSearchChooseTheMembersShown) {
  const std::vector<MemberSummary> members{member("@ann:x", "Ann"), member("@bob:x", "Bob"),
                                           member("@cid:x", "Cid", MemberMembership::Invited)};
  const std::vector<MemberSummary> banned{member("@eve:x", "Eve", MemberMembership::Joined)};
  auto ids = [](const std::vector<MemberSummary>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.user_id);
    return out;
  };
  struct Case {
    MemberMembership filter;
    std::string query;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {MemberMembership::Joined, "", {"@ann:x", "@bob:x"}},
      {MemberMembership::Invited, "", {"@cid:x"}},
      // The banned list is shown whatever membership its entries carry.
      {MemberMembership::Banned, "", {"@eve:x"}},
      {MemberMembership::Joined, "  ANN ", {"@ann:x"}},
      {MemberMembership::Joined, "bob:X", {"@bob:x"}},
      {MemberMembership::Joined, "   ", {"@ann:x", "@bob:x"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(room_settings::shown_members(members, banned, c.filter, c.query)), c.ids) << c.query;
}

TEST(RoomSettingsOutcomes, AnswersForAnotherRoomOrAnOlderRequestAreDropped) {
  RootState s = shown({room("!a:x"), room("!b:x")}, "!b:x");
  RootUpdate u(s);
  // Details read for room A while B is shown.
  room_settings::apply_settings_details(u, {"!a:x", room_settings::listed, {"9", "10"}});
  EXPECT_EQ(s.room_settings.directory_listed, room_settings::listing_unknown);
  EXPECT_TRUE(s.room_settings.upgrade_room_versions.empty());
  room_settings::apply_settings_details(u, {"!b:x", room_settings::not_listed, {"10"}});
  EXPECT_EQ(s.room_settings.directory_listed, room_settings::not_listed);

  // A directory change of room A does not set B's listing.
  room_settings::apply_directory_listing_result(u, {"!a:x", Status{}, std::nullopt}, true);
  EXPECT_EQ(s.room_settings.directory_listed, room_settings::not_listed);
  EXPECT_EQ(s.status_text, "Directory listing updated");

  // Banned members: another room's list, or an older read, is not installed; an error is shown.
  s.room_settings.banned_members_generation = 7;
  s.room_settings.banned_members_loading = true;
  room_settings::apply_banned_members(u, {"!a:x", std::vector<MemberSummary>{member("@e:x", "Eve")}}, 7);
  room_settings::apply_banned_members(u, {"!b:x", std::vector<MemberSummary>{member("@e:x", "Eve")}}, 6);
  EXPECT_TRUE(s.room_settings.banned_members.empty());
  EXPECT_TRUE(s.room_settings.banned_members_loading);
  room_settings::apply_banned_members(u, {"!b:x", std::unexpected(Error("M_FORBIDDEN: not allowed"))}, 7);
  EXPECT_FALSE(s.room_settings.banned_members_loading);
  s.room_settings.member_filter = MemberMembership::Banned;
  // The dialog says it in plain words: the server's, without its code.
  EXPECT_EQ(build_room_settings_snapshot(s).members_notice, "Could not load banned members: not allowed");
}

TEST(RoomSettingsRules, RemovingThePictureNeedsTheAvatarLevel) {
  for (std::int64_t own : {0, 50, 100}) {
    RoomSummary r = room("!a:x", own);
    r.avatar_url = "mxc://x/pic";
    RootState s = shown({r}, "!a:x");
    const RoomSettingsSnapshot snap = build_room_settings_snapshot(s);
    EXPECT_TRUE(snap.picture_remove_shown);
    EXPECT_EQ(snap.picture_remove, snap.picture_upload) << own;
    EXPECT_EQ(snap.picture_remove.enabled, own >= 50) << own;
  }
}

TEST(RoomSettingsOutcomes, AnUpgradeMovesOnlyAnOverlayStillShowingTheRoom) {
  for (bool still_shown : {true, false}) {
    SCOPED_TRACE(still_shown);
    RootState s = shown({room("!old:x"), room("!other:x")}, still_shown ? "!old:x" : "!other:x");
    s.room_settings.upgrade_room_version = "11";
    s.room_settings.tab = room_settings::tab_members;
    RootUpdate u(s);
    room_settings::apply_upgrade_result(u, {"!old:x", std::string("!new:x"), std::nullopt});
    EXPECT_EQ(s.status_text, "Room upgraded");
    EXPECT_EQ(*s.room_settings_room, still_shown ? "!new:x" : "!other:x");
    // The new room starts with its own choices.
    EXPECT_EQ(s.room_settings.upgrade_room_version.has_value(), !still_shown);
    EXPECT_EQ(s.room_settings.tab, still_shown ? room_settings::tab_general : room_settings::tab_members);
  }
}

TEST(RoomSettingsOutcomes, ShowingAnotherRoomResetsItsChoices) {
  RootState s = shown({room("!a:x"), room("!b:x")}, "!a:x");
  s.room_settings.upgrade_room_version = "11";
  s.room_settings.directory_listed = room_settings::listed;
  s.room_settings.banned_members = {member("@e:x", "Eve")};
  s.room_settings.banned_members_room = "!a:x";
  s.room_settings.tab = room_settings::tab_members;
  RootUpdate u(s);
  room_settings::show_room_in_settings(u, "!b:x");
  EXPECT_EQ(*s.room_settings_room, "!b:x");
  EXPECT_FALSE(s.room_settings.upgrade_room_version);
  EXPECT_EQ(s.room_settings.directory_listed, room_settings::listing_unknown);
  EXPECT_TRUE(s.room_settings.banned_members.empty());
  EXPECT_EQ(s.room_settings.tab, room_settings::tab_members);  // the same tab
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "room_settings_details");
}

TEST(RoomSettingsConfirmations, TheyKeepTheirRoomAndAnUpgradeNeedsAVersion) {
  RootState s = shown({room("!a:x"), room("!b:x")}, "!a:x");
  {
    RootUpdate u(s);
    room_settings::ask_kick(u, "@b:x");
  }
  ASSERT_TRUE(s.room_settings.confirmation);
  EXPECT_EQ(s.room_settings.confirmation->room_id, "!a:x");
  EXPECT_EQ(build_room_settings_snapshot(s).confirmation.text, "Remove Bob from this room?");
  {
    RootUpdate u(s);
    room_settings::cancel_confirmation(u);
    room_settings::ask_upgrade(u);
  }
  const RoomSettingsSnapshot snap = build_room_settings_snapshot(s);
  EXPECT_EQ(snap.confirmation.title, "Upgrade Room");
  EXPECT_FALSE(snap.confirmation.ok.enabled);
  RootUpdate u(s);
  room_settings::confirm(u);
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_TRUE(s.room_settings.confirmation);  // it stays open
}

TEST(RoomSettingsPermissions, LevelTextsAreWholeNumbersOrEmpty) {
  struct Case {
    const char* text;
    LevelText kind;
    std::int64_t value;
  };
  const Case cases[] = {{"", LevelText::empty, 0},          {"   ", LevelText::empty, 0},     {" 50 ", LevelText::number, 50},
                        {"-1", LevelText::number, -1},      {"+7", LevelText::number, 7},     {"5O", LevelText::invalid, 0},
                        {"1.5", LevelText::invalid, 0},     {"-", LevelText::invalid, 0},     {"9007199254740992", LevelText::invalid, 0},
                        {"9007199254740991", LevelText::number, 9007199254740991}};
  for (const Case& c : cases) {
    std::int64_t value = 0;
    EXPECT_EQ(room_settings::read_level(c.text, value), c.kind) << c.text;
    if (c.kind == LevelText::number) EXPECT_EQ(value, c.value) << c.text;
  }
  // A mistyped level refuses the whole submission and names its field.
  RootState s = shown({room("!a:x")}, "!a:x");
  s.room_settings.texts.invite_level = "0";
  s.room_settings.texts.ban_level = "5O";
  RootUpdate u(s);
  room_settings::submit_permission_levels(u);
  EXPECT_TRUE(u.tasks.empty());
  ASSERT_TRUE(s.room_settings.permission_levels_error);
  EXPECT_TRUE(s.room_settings.permission_levels_error->starts_with("Ban members"));
}

// The override list: the nine built-in types in their order with their room defaults, then the
// room's other overrides in byte order, each labelled by its type; a built-in override is listed once.
TEST(RoomSettingsPermissions, TheOverrideListShowsBuiltInTypesThenTheRoomsOthers) {
  struct Row {
    const char* type;
    const char* label;
    const char* value;
    const char* caption;
  };
  const std::vector<Row> defaults = {
      {"m.room.message", "Send messages", "5", "Message default"},
      {"m.reaction", "Add reactions", "5", "Message default"},
      {"m.room.name", "Change room name", "50", "Room settings default"},
      {"m.room.topic", "Change room topic", "50", "Room settings default"},
      {"m.room.avatar", "Change room picture", "50", "Room settings default"},
      {"m.room.pinned_events", "Pin messages", "50", "Room settings default"},
      {"m.space.child", "Manage space channels", "50", "Room settings default"},
      {"org.matrix.msc3401.call.member", "Join calls", "50", "Room settings default"},
      {"m.room.power_levels", "Manage permissions", "50", "Room settings default"},
  };
  struct Case {
    const char* name;
    std::map<std::string, std::int64_t> events;
    std::vector<Row> rows;
  };
  std::vector<Row> with_overrides = defaults;
  with_overrides[3] = {"m.room.topic", "Change room topic", "75", "Override"};
  with_overrides[8] = {"m.room.power_levels", "Manage permissions", "100", "Override"};
  with_overrides.push_back({"org.a.game", "org.a.game", "-3", "Override"});
  with_overrides.push_back({"org.b", "org.b", "20", "Override"});
  const Case cases[] = {
      {"no overrides", {}, defaults},
      {"overrides", {{"org.b", 20}, {"m.room.topic", 75}, {"org.a.game", -3}, {"m.room.power_levels", 100}}, with_overrides},
  };
  for (const Case& c : cases) {
    RoomSummary r = room("!a:x");
    r.power_levels.events_default = 5;
    r.power_levels.events = c.events;
    RoomSettingsSnapshot snap = build_room_settings_snapshot(shown({r}, "!a:x"));
    ASSERT_EQ(snap.event_permission_rows.size(), c.rows.size()) << c.name;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const EventPermissionRow& got = snap.event_permission_rows[i];
      EXPECT_EQ(got, (EventPermissionRow{c.rows[i].type, c.rows[i].label, c.rows[i].value, c.rows[i].caption})) << c.name << " " << i;
    }
  }
}

// Who may change the permissions: the level of "m.room.power_levels" (its override, else the state
// default) against the own level; the two editors hide each other's buttons.
TEST(RoomSettingsPermissions, TheRequiredLevelAndTheOpenEditorDecideTheButtons) {
  struct Case {
    const char* name;
    std::int64_t own;
    std::optional<std::int64_t> power_levels_override;
    bool levels_editing, override_editing, saving;
    bool may_manage, edit_shown, overrides_editable;
  };
  const Case cases[] = {
      {"admin", 100, std::nullopt, false, false, false, true, true, true},
      {"state default reached", 50, std::nullopt, false, false, false, true, true, true},
      {"override above the state default", 60, 100, false, false, false, false, false, false},
      {"levels being edited", 100, std::nullopt, true, false, false, true, false, false},
      {"override editor open", 100, std::nullopt, false, true, false, true, false, false},
      {"override saving", 100, std::nullopt, false, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    RoomSummary r = room("!a:x", c.own);
    r.power_levels.events.clear();
    if (c.power_levels_override) r.power_levels.events["m.room.power_levels"] = *c.power_levels_override;
    RootState s = shown({r}, "!a:x");
    s.room_settings.permission_levels_editing = c.levels_editing;
    s.room_settings.event_override_editing = c.override_editing;
    s.room_settings.event_permission_saving = c.saving;
    RoomSettingsSnapshot snap = build_room_settings_snapshot(s);
    EXPECT_EQ(snap.may_manage_permissions, c.may_manage) << c.name;
    EXPECT_EQ(snap.levels_edit_shown, c.edit_shown) << c.name;
    EXPECT_EQ(snap.may_edit_overrides, c.overrides_editable) << c.name;
  }
}

// Opening the editor fills the type and its level as it stands; it stays shut while a save runs,
// while the levels are edited, and for a user who may not change the permissions.
TEST(RoomSettingsPermissions, TheOverrideEditorOpensPrefilledOnlyWhenItMay) {
  struct Case {
    const char* type;
    const char* level;
  };
  const Case cases[] = {{"", ""}, {"m.room.topic", "75"}, {"m.reaction", "5"}, {"m.room.avatar", "50"}, {"org.custom", ""}};
  for (const Case& c : cases) {
    RoomSummary r = room("!a:x");
    r.power_levels.events_default = 5;
    r.power_levels.events["m.room.topic"] = 75;
    RootState s = shown({r}, "!a:x");
    s.room_settings.event_permission_error = "old";
    s.room_settings.event_permission_notice = "older";
    RootUpdate u(s);
    room_settings::edit_event_permission_override(u, c.type);
    EXPECT_TRUE(s.room_settings.event_override_editing) << c.type;
    EXPECT_EQ(s.room_settings.texts.event_type, c.type);
    EXPECT_EQ(s.room_settings.texts.event_level, c.level) << c.type;
    EXPECT_FALSE(s.room_settings.event_permission_error);
    EXPECT_FALSE(s.room_settings.event_permission_notice);
    EXPECT_EQ(u.focus_target, "event-permission-type");
  }
  struct Blocked {
    const char* name;
    std::int64_t own;
    bool saving, levels_editing;
  };
  for (const Blocked& b : {Blocked{"saving", 100, true, false}, Blocked{"levels editing", 100, false, true},
                           Blocked{"too low", 50, false, false}}) {
    RootState s = shown({room("!a:x", b.own)}, "!a:x");
    s.room_settings.event_permission_saving = b.saving;
    s.room_settings.permission_levels_editing = b.levels_editing;
    RootUpdate u(s);
    room_settings::edit_event_permission_override(u, "m.room.topic");
    EXPECT_FALSE(s.room_settings.event_override_editing) << b.name;
    EXPECT_EQ(s.room_settings.texts.event_type, "") << b.name;
  }
}

// "Save override" and "Use room default": the level must be a whole number within the Matrix range,
// the type non-empty without white space (trimmed first); a refusal names the field and sends
// nothing; "Use room default" never reads the level.
TEST(RoomSettingsPermissions, AnOverrideIsSentOnlyWithAWholeLevelAndATypeWithoutSpaces) {
  const std::string level_text = "Enter a whole-number power level.", type_text = "Enter an event type without spaces.";
  struct Case {
    const char* type;
    const char* level;
    bool use_default;
    std::string error;  // empty: sent
  };
  const Case cases[] = {
      {"m.room.topic", "+50", false, ""},
      {"  m.room.topic\t", " 50 ", false, ""},
      {"m.room.topic", "-9007199254740991", false, ""},
      {"m.room.topic", "9007199254740991", false, ""},
      {"m.room.topic", "50.0", false, level_text},
      {"m.room.topic", "5e1", false, level_text},
      {"m.room.topic", "0x32", false, level_text},
      {"m.room.topic", "", false, level_text},
      {"m.room.topic", "+", false, level_text},
      {"m.room.topic", "5 0", false, level_text},
      {"m.room.topic", "9007199254740992", false, level_text},
      {"m.room.topic", "-9007199254740992", false, level_text},
      {"m.room topic", "50", false, type_text},
      {"m.room\u00a0topic", "50", false, type_text},
      {"m.room\u3000topic", "50", false, type_text},
      {"   ", "50", false, type_text},
      {"m room", "fifty", false, level_text},  // both wrong: the level is named
      {"m.room.topic", "fifty", true, ""},      // the room default: the level is not read
      {"", "50", true, type_text},
  };
  for (const Case& c : cases) {
    RootState s = shown({room("!a:x")}, "!a:x");
    s.room_settings.event_override_editing = true;
    s.room_settings.event_permission_notice = "earlier";
    s.room_settings.texts.event_type = c.type;
    s.room_settings.texts.event_level = c.level;
    RootUpdate u(s);
    room_settings::submit_event_permission(u, c.use_default);
    const std::string what = std::string(c.type) + " / " + c.level;
    if (c.error.empty()) {
      ASSERT_EQ(u.tasks.size(), 1u) << what;
      EXPECT_EQ(u.tasks[0].name, "event_permission");
      EXPECT_TRUE(s.room_settings.event_permission_saving) << what;
      EXPECT_FALSE(s.room_settings.event_permission_notice) << what;
    } else {
      EXPECT_TRUE(u.tasks.empty()) << what;
      EXPECT_EQ(s.room_settings.event_permission_error, c.error) << what;
      EXPECT_EQ(s.room_settings.event_permission_notice, "earlier") << what;
      EXPECT_FALSE(s.room_settings.event_permission_saving) << what;
    }
  }
  EXPECT_EQ(room_settings::read_override_level("+50"), 50);
  EXPECT_EQ(room_settings::read_override_level("-9007199254740991"), -9007199254740991);
  // No second save while one runs, none with the editor shut, none below the required level.
  for (int blocked = 0; blocked < 3; ++blocked) {
    RootState s = shown({room("!a:x", blocked == 2 ? 99 : 100)}, "!a:x");
    s.room_settings.event_override_editing = blocked != 1;
    s.room_settings.event_permission_saving = blocked == 0;
    s.room_settings.texts.event_type = "m.room.topic";
    s.room_settings.texts.event_level = "50";
    RootUpdate u(s);
    room_settings::submit_event_permission(u, false);
    EXPECT_TRUE(u.tasks.empty()) << blocked;
  }
}

// The outcome: applied only to the editor that asked (same room, same generation); a success shows
// the new level at once and closes the editor; a refusal keeps it open with the server's text.
TEST(RoomSettingsPermissions, AnOverrideOutcomeReachesOnlyTheEditorThatAskedForIt) {
  auto saving = [] {
    RootState s = shown({room("!a:x"), room("!b:x")}, "!a:x");
    s.room_settings.event_override_editing = true;
    s.room_settings.texts.event_type = "m.room.pinned_events";
    s.room_settings.texts.event_level = "100";
    RootUpdate u(s);
    room_settings::submit_event_permission(u, false);
    return s;
  };
  auto outcome = [](std::string id, std::optional<std::int64_t> level, Status changed) {
    // The homeserver's levels around the change: the fixture's, with or without the pins' override.
    room_settings::EventLevels without = room(id).power_levels.events, with = without;
    with["m.room.pinned_events"] = 100;
    return port::EventPermissionChange{std::move(id), "m.room.pinned_events", level, std::move(changed), std::nullopt,
                                       level ? without : with, level ? with : without};
  };
  {
    RootState s = saving();
    const std::uint64_t generation = s.room_settings.event_permission_generation;
    RootUpdate u(s);
    room_settings::apply_event_permission_result(u, outcome("!a:x", 100, {}), generation);
    EXPECT_FALSE(s.room_settings.event_permission_saving);
    EXPECT_FALSE(s.room_settings.event_override_editing);
    EXPECT_EQ(s.room_settings.event_permission_notice, "Permission updated for m.room.pinned_events.");
    EXPECT_EQ(s.room_by_id("!a:x")->power_levels.events.at("m.room.pinned_events"), 100);
    EXPECT_FALSE(s.room_by_id("!b:x")->power_levels.events.contains("m.room.pinned_events"));
    RoomSettingsSnapshot snap = build_room_settings_snapshot(s);
    EXPECT_EQ(snap.event_permission_rows[5].value, "100");
    EXPECT_EQ(snap.event_permission_rows[5].caption, "Override");
    // And back to the room default.
    s.room_settings.event_permission_saving = true;
    room_settings::apply_event_permission_result(u, outcome("!a:x", std::nullopt, {}), generation);
    EXPECT_EQ(s.room_settings.event_permission_notice, "m.room.pinned_events now uses the room default.");
    EXPECT_FALSE(s.room_by_id("!a:x")->power_levels.events.contains("m.room.pinned_events"));
  }
  {
    RootState s = saving();
    RootUpdate u(s);
    room_settings::apply_event_permission_result(
        u, outcome("!a:x", 100, fail("The server rejected the permission change: M_FORBIDDEN: no")),
        s.room_settings.event_permission_generation);
    EXPECT_FALSE(s.room_settings.event_permission_saving);
    EXPECT_TRUE(s.room_settings.event_override_editing);
    EXPECT_EQ(s.room_settings.event_permission_error,
              "Could not update permission: The server rejected the permission change: M_FORBIDDEN: no");
    EXPECT_FALSE(s.room_by_id("!a:x")->power_levels.events.contains("m.room.pinned_events"));
  }
  // Reopened, cancelled or another room's settings: the late outcome leaves no trace.
  for (int how = 0; how < 3; ++how) {
    RootState s = saving();
    const std::uint64_t generation = s.room_settings.event_permission_generation;
    RootUpdate u(s);
    if (how == 0) room_settings::open_room_settings(u, "!a:x");
    if (how == 1) room_settings::cancel_event_override(u);
    if (how == 2) s.room_settings_room = "!b:x";
    if (how < 2) EXPECT_FALSE(s.room_settings.event_permission_saving) << how;  // the new page is not left saving
    room_settings::apply_event_permission_result(u, outcome("!a:x", 100, {}), generation);
    EXPECT_FALSE(s.room_settings.event_permission_notice) << how;
    EXPECT_FALSE(s.room_settings.event_permission_error) << how;
    EXPECT_FALSE(s.room_by_id("!a:x")->power_levels.events.contains("m.room.pinned_events")) << how;
  }
}

// A room list read before the sync knows of a save holds older levels than the page showed: the
// saved levels win over those, and only those; a list with a newer change is shown as is, and a
// sync refresh that reads the saved levels from the store ends the keeping.
TEST(RoomSettingsPermissions, SavedOverridesOutliveOlderRoomListsOnly) {
  using room_settings::EventLevels;
  const EventLevels none = {}, a = {{"com.a", 10}}, ab = {{"com.a", 10}, {"com.b", 20}}, theirs = {{"com.z", 5}};
  struct Case {
    const char* name;
    std::vector<std::pair<EventLevels, EventLevels>> saves;  // before and after, in order
    EventLevels listed;                                      // what the list read next holds
    EventLevels shown;
    bool kept;  // the record still guards the room
  };
  const std::vector<Case> cases = {
      {"one save, list from before it", {{none, a}}, none, a, true},
      {"two saves, list from before both", {{none, a}, {a, ab}}, none, ab, true},
      {"two saves, list knows the first only", {{none, a}, {a, ab}}, a, ab, true},
      {"list already shows the save", {{none, a}, {a, ab}}, ab, ab, true},
      {"someone's newer change", {{none, a}}, theirs, theirs, false},
      {"removal, list from before it", {{ab, a}}, ab, a, true},
      {"a save that changed nothing", {{a, a}}, none, none, false},
  };
  for (const Case& c : cases) {
    std::vector<room_settings::SavedEventLevels> records;
    for (const auto& [before, after] : c.saves) room_settings::record_saved_event_levels(records, "!a:x", before, after);
    std::vector<RoomSummary> list = {room("!a:x"), room("!b:x")};
    list[0].power_levels.events = c.listed;
    const EventLevels other = list[1].power_levels.events;
    room_settings::keep_saved_event_levels(records, list);
    EXPECT_EQ(list[0].power_levels.events, c.shown) << c.name;
    EXPECT_EQ(list[1].power_levels.events, other) << c.name;
    EXPECT_EQ(records.size(), c.kept ? 1u : 0u) << c.name;
    // Applied once more to the list it already changed: nothing moves.
    const std::size_t kept = records.size();
    room_settings::keep_saved_event_levels(records, list);
    EXPECT_EQ(list[0].power_levels.events, c.shown) << c.name;
    EXPECT_EQ(records.size(), kept) << c.name;
  }

  // The store's own list: one still behind keeps the record, one with the saved levels or without
  // the room ends it; after that an older list is the store's again.
  std::vector<room_settings::SavedEventLevels> records;
  room_settings::record_saved_event_levels(records, "!a:x", none, a);
  RoomSummary stored = room("!a:x");
  auto in_store = [&](const std::string& id) -> const RoomSummary* { return id == stored.id ? &stored : nullptr; };
  stored.power_levels.events = none;
  room_settings::forget_seen_event_levels(records, in_store);
  EXPECT_EQ(records.size(), 1u);
  stored.power_levels.events = a;
  room_settings::forget_seen_event_levels(records, in_store);
  EXPECT_TRUE(records.empty());
  std::vector<RoomSummary> list = {room("!a:x")};
  list[0].power_levels.events = none;
  room_settings::keep_saved_event_levels(records, list);
  EXPECT_EQ(list[0].power_levels.events, none);
  room_settings::record_saved_event_levels(records, "!gone:x", none, a);
  room_settings::forget_seen_event_levels(records, in_store);
  EXPECT_TRUE(records.empty());
}

// Through the page: two overrides saved one after the other, each outcome with a room list read
// before the sync knew of either; the page lists both, and the next refresh's older list too.
TEST(RoomSettingsPermissions, ThePageKeepsEveryOverrideSavedBeforeTheSyncKnowsOfIt) {
  RootState s = shown({room("!a:x")}, "!a:x");
  const room_settings::EventLevels base = room("!a:x").power_levels.events;
  room_settings::EventLevels with_pins = base, with_both = base;
  with_pins["m.room.pinned_events"] = 50;
  with_both["m.room.pinned_events"] = 50;
  with_both["m.room.topic"] = 75;
  auto save = [&](const std::string& type, std::int64_t level, const room_settings::EventLevels& before,
                  const room_settings::EventLevels& after) {
    s.room_settings.event_override_editing = true;
    s.room_settings.texts.event_type = type;
    s.room_settings.texts.event_level = std::to_string(level);
    RootUpdate u(s);
    room_settings::submit_event_permission(u, false);
    ASSERT_TRUE(s.room_settings.event_permission_saving) << type;
    room_settings::apply_event_permission_result(
        u, port::EventPermissionChange{"!a:x", type, level, {}, std::vector<RoomSummary>{room("!a:x")}, before, after},
        s.room_settings.event_permission_generation);
  };
  auto row = [&](const std::string& type) -> std::string {
    for (const EventPermissionRow& r : build_room_settings_snapshot(s).event_permission_rows)
      if (r.event_type == type) return r.value + " " + r.caption;
    return "missing";
  };
  save("m.room.pinned_events", 50, base, with_pins);
  save("m.room.topic", 75, with_pins, with_both);
  EXPECT_EQ(row("m.room.pinned_events"), "50 Override");
  EXPECT_EQ(row("m.room.topic"), "75 Override");
  s.replace_room_list({room("!a:x")});  // the refresh loop, still a sync behind
  EXPECT_EQ(s.room_by_id("!a:x")->power_levels.events, with_both);
}

// "Use room default" is offered only for a typed type (trimmed) that has an override.
TEST(RoomSettingsPermissions, UseRoomDefaultOnlyForATypeWithAnOverride) {
  for (const auto& [typed, shown_button] : std::vector<std::pair<std::string, bool>>{
           {"m.room.topic", true}, {" m.room.topic ", true}, {"m.room.topi", false}, {"m.room.name", false}, {"", false}}) {
    RoomSummary r = room("!a:x");
    r.power_levels.events["m.room.topic"] = 75;
    RootState s = shown({r}, "!a:x");
    s.room_settings.event_override_editing = true;
    s.room_settings.texts.event_type = typed;
    EXPECT_EQ(build_room_settings_snapshot(s).inherit_shown, shown_button) << typed;
  }
}

TEST(RoomSettingsChanges, StateContentsAfterAChange) {
  // A member's level leaves the others and unknown keys in place.
  json pl = {{"users", {{"@a:x", 100}}}, {"kick", 50}, {"x.custom", true}};
  EXPECT_EQ(matrix::power_levels_with_member(pl, "@b:x", 50)["users"], (json{{"@a:x", 100}, {"@b:x", 50}}));
  matrix::PowerLevelChanges only_ban;
  only_ban.ban = 75;
  EXPECT_EQ(matrix::power_levels_with_changes(pl, only_ban), (json{{"users", {{"@a:x", 100}}}, {"kick", 50}, {"x.custom", true}, {"ban", 75}}));
  // Restricted rules carry their spaces; others none.
  EXPECT_EQ(matrix::join_rule_content("public", {"!s:x"}), (json{{"join_rule", "public"}}));
  EXPECT_EQ(matrix::join_rule_content("restricted", {"!s:x"})["allow"][0]["room_id"], "!s:x");
}

TEST(RoomLeave, APredecessorIsFollowedOnlyWhenItsTombstoneNamesTheLaterRoom) {
  const json create = {{"predecessor", {{"room_id", "!old:x"}, {"event_id", "$e"}}}};
  struct Case {
    const char* name;
    json create;
    json tombstone;
    std::optional<std::string> followed;
  };
  const Case cases[] = {
      {"a real upgrade", create, {{"replacement_room", "!new:x"}}, "!old:x"},
      {"the old room names another replacement", create, {{"replacement_room", "!elsewhere:x"}}, std::nullopt},
      {"the old room has no tombstone", create, json::object(), std::nullopt},
      {"no predecessor", json::object(), {{"replacement_room", "!new:x"}}, std::nullopt},
      {"a malformed predecessor", {{"predecessor", "!old:x"}}, {{"replacement_room", "!new:x"}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(matrix::confirmed_predecessor(c.create, "!new:x", c.tombstone), c.followed) << c.name;
}


// Through the root: the rows follow each keystroke of the search, over the members known at that
// moment, and a whole member list that lands while a search is typed is searched at once.
TEST(RoomSettingsMembers, TheRowsFollowTheSearchAndAWholeListLandingLater) {
  std::vector<MemberSummary> summary;
  for (std::size_t i = 0; i < max_summary_members; ++i)
    summary.push_back(member("@crowd" + std::to_string(i) + ":x", "Crowd member " + std::to_string(i)));
  RoomSummary crowd = room("!crowd:x");
  crowd.members = summary;
  Tovren root(nullptr, nullptr, true);
  // The whole list's read is in flight: the root starts no other while it is.
  members::WholeMemberList& whole = members::whole_member_list();
  whole = members::WholeMemberList{};
  whole.room_id = crowd.id;
  whole.basis = crowd.latest_event_id;
  whole.loading = true;
  const std::uint64_t generation = ++whole.generation;
  root.update([&](RootUpdate& u) {
    u.state.session = test_session();
    u.state.own_user_id = "@crowd0:x";
    u.state.replace_room_list({crowd});
    u.state.room_settings_room = crowd.id;
    u.state.room_settings.tab = room_settings::tab_members;
  });
  TextInputState* search = root.input(InputName::SettingsMemberSearch);
  auto rows = [&] {
    std::vector<std::string> ids;
    for (const SettingsMemberRow& r : root.room_settings()->snapshot().member_rows) ids.push_back(r.user_id);
    return ids;
  };
  ASSERT_EQ(rows().size(), max_summary_members);

  search->set_text(QStringLiteral("@crowd7:x"));
  EXPECT_EQ(rows(), std::vector<std::string>{"@crowd7:x"});
  search->set_text(QStringLiteral("zelda"));
  EXPECT_EQ(rows(), std::vector<std::string>{});

  std::vector<MemberSummary> everyone = summary;
  everyone.push_back(member("@zed:x", "Zelda Latecomer"));
  root.update([&](RootUpdate& u) { members::apply_whole_member_list(u, port::RoomMembers{crowd.id, everyone}, generation); });
  EXPECT_EQ(rows(), std::vector<std::string>{"@zed:x"});
  EXPECT_EQ(root.room_settings()->snapshot().members_heading, "Members \u2014 " + std::to_string(max_summary_members + 1));
  search->set_text(QString());
  EXPECT_EQ(rows().size(), max_summary_members + 1);

  // "Use room default" shows as soon as the typed type is one with an override.
  root.update([](RootUpdate& u) { u.state.room_settings.event_override_editing = true; });
  root.input(InputName::EventType)->set_text(QStringLiteral("m.room.encryption"));
  EXPECT_TRUE(root.room_settings()->snapshot().inherit_shown);
  root.input(InputName::EventType)->set_text(QStringLiteral("m.room.topic"));
  EXPECT_FALSE(root.room_settings()->snapshot().inherit_shown);
  whole = members::WholeMemberList{};
  // The stand-in session is no session to stop: the root lets go of it before it goes.
  root.state().session.reset();
}

}  // namespace
}  // namespace tovren::ui::room_settings_test
