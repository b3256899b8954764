// What the message rows know of the rooms (their links: addresses, shown name, kind, parent space),
// the scope index the views share, which must follow a change of the spaces or hierarchies
// between two builds, and which scopes hold each room.
#include <gtest/gtest.h>

#include <functional>

#include "ui/app/room_rules.h"
#include "ui/timeline/timeline_builder.h"

namespace tovren::ui::room_links_test {
namespace {

RoomSummary room(std::string id, RoomKind kind, std::vector<std::string> children = {}) {
  RoomSummary r;
  r.id = id;
  r.name = "name of " + id;
  r.kind = kind;
  r.children = std::move(children);
  return r;
}

SpaceRoomSummary entry(std::string id, std::string name, RoomKind kind) {
  SpaceRoomSummary e;
  e.room_id = std::move(id);
  e.name = std::move(name);
  e.kind = kind;
  return e;
}

RootState state_with(std::vector<RoomSummary> rooms, NavigationScope scope) {
  RootState s;
  s.replace_room_list(std::move(rooms));
  s.scope = std::move(scope);
  return s;
}

const RoomLink* link_of(const TimelineSnapshot& s, const std::string& id) {
  for (const RoomLink& l : *s.room_links.list)
    if (l.id == id) return &l;
  return nullptr;
}

TEST(RoomLinks, ParentsNamesAndKindsFollowTheScopeAndTheHierarchies) {
  // Two spaces list "!shared": the scope's space is its parent, else the space with the lower id.
  std::vector<RoomSummary> rooms = {room("!z-space", RoomKind::Space, {"!shared", "!only-z"}),
                                    room("!a-space", RoomKind::Space, {"!shared"}),
                                    room("!shared", RoomKind::Text),
                                    room("!only-z", RoomKind::Text),
                                    room("!dm", RoomKind::Direct),
                                    room("!alone", RoomKind::Text)};
  rooms[3].canonical_alias = "#only:example.org";
  rooms[3].addresses = {"#other:example.org"};
  struct Case {
    const char* what;
    NavigationScope scope;
    std::string id;
    std::optional<std::string> parent;
    std::string name;
    RoomKind kind;
  };
  const NavigationScope home{NavigationScope::Kind::Home, {}};
  const NavigationScope in_z{NavigationScope::Kind::Space, "!z-space"};
  const Case cases[] = {
      {"lowest id first outside a space", home, "!shared", "!a-space", "Hall", RoomKind::Voice},
      {"the scope's space first", in_z, "!shared", "!z-space", "Hall", RoomKind::Voice},
      {"a blank hierarchy name keeps the room's", in_z, "!only-z", "!z-space", "name of !only-z", RoomKind::Text},
      {"a direct chat keeps its name and kind", home, "!dm", std::nullopt, "name of !dm", RoomKind::Direct},
      {"a name that is the id is skipped for the next", home, "!alone", std::nullopt, "Alone", RoomKind::Voice},
      {"a space of no space", home, "!z-space", std::nullopt, "name of !z-space", RoomKind::Space},
  };
  for (const Case& c : cases) {
    RootState s = state_with(rooms, c.scope);
    // Hierarchies in space id order; the first entry naming a room gives its kind, the first
    // with a usable name its name.
    s.space_hierarchies["!a-space"] = {entry("!shared", "Hall", RoomKind::Voice), entry("!alone", "!alone", RoomKind::Voice),
                                       entry("!dm", "Not the partner", RoomKind::Text)};
    s.space_hierarchies["!z-space"] = {entry("!shared", "Other hall", RoomKind::Text), entry("!only-z", "  ", RoomKind::Text),
                                       entry("!alone", "Alone", RoomKind::Text)};
    TimelineSnapshot snapshot = build_timeline_snapshot(s);
    const RoomLink* link = link_of(snapshot, c.id);
    ASSERT_NE(link, nullptr) << c.what;
    EXPECT_EQ(link->parent_space, c.parent) << c.what;
    EXPECT_EQ(link->display_name, c.name) << c.what;
    EXPECT_EQ(link->kind, c.kind) << c.what;
  }
  RootState s = state_with(rooms, home);
  const TimelineSnapshot snapshot = build_timeline_snapshot(s);
  const RoomLink* only = link_of(snapshot, "!only-z");
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->addresses, (std::vector<std::string>{"#other:example.org", "#only:example.org"}));
}

// The links shown are kept while building them again would give the same list, and any change
// a link reads (one after the other, each on top of the last) gives the list a fresh build gives.
TEST(RoomLinks, ShownListIsKeptOnlyWhileEveryLinkStillHolds) {
  RootState s = state_with({room("!space", RoomKind::Space, {"!a"}), room("!other", RoomKind::Space, {"!b"}), room("!a", RoomKind::Text),
                            room("!b", RoomKind::Text), room("!dm", RoomKind::Direct)},
                           {NavigationScope::Kind::Home, {}});
  s.rooms[2].addresses = {"#a:example.org"};
  s.rooms[2].canonical_alias = "#a-main:example.org";
  s.space_hierarchies["!space"] = {entry("!a", "Hall", RoomKind::Text)};
  std::shared_ptr<const std::vector<RoomLink>> shown = build_timeline_snapshot(s).room_links.list;
  using Step = std::function<void(RootState&)>;
  struct Case {
    const char* what;
    Step step;
    bool kept;
  };
  const Case cases[] = {
      {"nothing a link reads", [](RootState& r) {
         r.rooms[3].unread = 4;
         r.rooms[3].topic = "new topic";
       }, true},
      {"a room renamed", [](RootState& r) { r.rooms[4].name = "Partner"; }, false},
      {"a name the hierarchy gives hides the rename", [](RootState& r) { r.rooms[2].name = "renamed"; }, true},
      {"the hierarchy's name", [](RootState& r) { r.space_hierarchies["!space"][0].name = "Big hall"; }, false},
      {"the hierarchy's kind", [](RootState& r) { r.space_hierarchies["!space"][0].kind = RoomKind::Voice; }, false},
      {"an address added", [](RootState& r) { r.rooms[3].addresses.push_back("#b:example.org"); }, false},
      {"an address changed", [](RootState& r) { r.rooms[2].addresses[0] = "#a2:example.org"; }, false},
      {"the canonical alias changed", [](RootState& r) { r.rooms[2].canonical_alias = "#a-new:example.org"; }, false},
      {"an address in the alias's place",
       [](RootState& r) {
         r.rooms[2].addresses.push_back("#a-new:example.org");
         r.rooms[2].canonical_alias.reset();
       },
       true},
      {"an address gone", [](RootState& r) { r.rooms[2].addresses.pop_back(); }, false},
      {"a room's own kind", [](RootState& r) { r.rooms[3].kind = RoomKind::Voice; }, false},
      {"a space listing the room too, lower in order", [](RootState& r) { r.rooms[0].children.push_back("!b"); }, true},
      {"a space listing the room too, first in order", [](RootState& r) { r.rooms[1].children.push_back("!a"); }, false},
      {"the scope puts the other parent first", [](RootState& r) { r.scope = {NavigationScope::Kind::Space, "!space"}; }, false},
      {"a room moved", [](RootState& r) { r.replace_room_list({r.rooms[0], r.rooms[1], r.rooms[2], r.rooms[4], r.rooms[3]}); }, false},
      {"another room in a room's place",
       [](RootState& r) {
         RoomSummary other = r.rooms[4];
         other.id = "!c";
         r.replace_room_list({r.rooms[0], r.rooms[1], r.rooms[2], r.rooms[3], other});
       },
       false},
      {"a room left", [](RootState& r) { r.replace_room_list({r.rooms[0], r.rooms[1], r.rooms[2], r.rooms[3]}); }, false},
  };
  for (const Case& c : cases) {
    c.step(s);
    std::shared_ptr<const std::vector<RoomLink>> next = current_room_links(s, shown);
    ASSERT_TRUE(next) << c.what;
    EXPECT_EQ(next == shown, c.kept) << c.what;
    EXPECT_EQ(*next, *build_timeline_snapshot(s).room_links.list) << c.what;
    shown = next;
  }
  EXPECT_EQ(*current_room_links(s, nullptr), *shown);
}

// Each build compares what the last index was made from: a change of a space's children, of the
// spaces or of a hierarchy between two builds reaches the next index.
TEST(ScopeIndexShared, FollowsChangesOfSpacesAndHierarchiesBetweenBuilds) {
  RootState s = state_with({room("!space", RoomKind::Space, {"!a"}), room("!a", RoomKind::Text), room("!b", RoomKind::Text)},
                           {NavigationScope::Kind::Space, "!space"});
  const NavigationScope space{NavigationScope::Kind::Space, "!space"};
  const NavigationScope home{NavigationScope::Kind::Home, {}};
  auto in_space = [&](const std::string& id) { return ScopeIndex(s).in_scope(space, *s.room_by_id(id)); };
  auto at_home = [&](const std::string& id) { return ScopeIndex(s).in_scope(home, *s.room_by_id(id)); };
  using Step = std::function<void(RootState&)>;
  struct Case {
    const char* what;
    Step step;
    bool a_in_space, b_in_space, b_at_home;
    RoomKind b_kind;
  };
  const Case cases[] = {
      {"as listed", [](RootState&) {}, true, false, true, RoomKind::Text},
      {"a child added", [](RootState& r) { r.rooms[0].children.push_back("!b"); }, true, true, false, RoomKind::Text},
      {"a child removed", [](RootState& r) { r.rooms[0].children = {"!b"}; }, false, true, false, RoomKind::Text},
      {"a hierarchy loaded", [](RootState& r) { r.space_hierarchies["!space"] = {entry("!a", "A", RoomKind::Text), entry("!b", "B", RoomKind::Voice)}; },
       true, true, false, RoomKind::Voice},
      {"the hierarchy's entry changed", [](RootState& r) { r.space_hierarchies["!space"][1].kind = RoomKind::Text; }, true, true, false,
       RoomKind::Text},
      {"the space no longer a space",
       [](RootState& r) {
         r.rooms[0].kind = RoomKind::Text;
         r.space_hierarchies.clear();
       },
       false, false, true, RoomKind::Text},
  };
  for (const Case& c : cases) {
    c.step(s);
    EXPECT_EQ(in_space("!a"), c.a_in_space) << c.what;
    EXPECT_EQ(in_space("!b"), c.b_in_space) << c.what;
    EXPECT_EQ(at_home("!b"), c.b_at_home) << c.what;
    EXPECT_EQ(ScopeIndex(s).effective_kind(*s.room_by_id("!b")), c.b_kind) << c.what;
  }
}

// Which scopes hold each kind of room: a direct chat only Direct, whatever a space lists; a room
// only the cached hierarchy of a space the user has left lists stays in Home; room ids compared
// exactly.
TEST(RoomInScope, EachRoomInTheScopesThatHoldIt) {
  RootState s = state_with({room("!guild", RoomKind::Space, {"!child", "!dm"}), room("!child", RoomKind::Text),
                            room("!dm", RoomKind::Direct), room("!listed", RoomKind::Voice), room("!orphan", RoomKind::Text),
                            room("!ORPHAN", RoomKind::Text), room("!fake", RoomKind::Text, {"!alone"}), room("!alone", RoomKind::Text),
                            room("!sub", RoomKind::Space), room("!invite", RoomKind::Invite), room("!empty", RoomKind::Text)},
                           {});
  s.space_hierarchies["!guild"] = {entry("!listed", "Stage", RoomKind::Voice), entry("!dm", "Chat", RoomKind::Text)};
  // A space the user has left: its cached hierarchy is all that is left of it.
  s.space_hierarchies["!left"] = {entry("!orphan", "Orphan", RoomKind::Text), entry("!sub", "Sub", RoomKind::Space),
                                  entry("!invite", "Invited", RoomKind::Text)};
  // A cached hierarchy that lists nothing counts as none.
  s.space_hierarchies["!empty-space"] = {};
  const NavigationScope home{}, direct{NavigationScope::Kind::Direct, {}};
  auto space = [](const char* id) { return NavigationScope{NavigationScope::Kind::Space, id}; };
  struct Case {
    const char* id;
    bool home, direct, guild, left, fake;
  };
  const Case cases[] = {
      {"!child", false, false, true, false, false},
      {"!dm", false, true, false, false, false},          // listed by the space's children and hierarchy
      {"!listed", false, false, true, false, false},      // listed by the hierarchy alone
      {"!orphan", true, false, false, true, false},       // only a left space lists it
      {"!ORPHAN", true, false, false, false, false},      // another room than "!orphan"
      {"!alone", true, false, false, false, false},       // "!fake" is no space: its children are not
      {"!sub", false, false, false, false, false},        // a space is in no scope
      {"!invite", false, false, false, false, false},     // nor is an invitation
      {"!empty", true, false, false, false, false},
  };
  const ScopeIndex index(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const RoomSummary& r = *s.room_by_id(c.id);
    EXPECT_EQ(index.in_scope(home, r), c.home);
    EXPECT_EQ(index.in_scope(direct, r), c.direct);
    EXPECT_EQ(index.in_scope(space("!guild"), r), c.guild);
    EXPECT_EQ(index.in_scope(space("!left"), r), c.left);
    EXPECT_EQ(index.in_scope(space("!fake"), r), c.fake);
    EXPECT_FALSE(index.in_scope(space("!nowhere"), r));
    EXPECT_FALSE(index.in_scope(space("!empty-space"), r));
    EXPECT_EQ(room_in_scope(s, home, r), c.home);
  }
  // With no room list at all, every text or voice room is in Home.
  const RootState none;
  EXPECT_TRUE(room_in_scope(none, home, room("!x", RoomKind::Voice)));
  EXPECT_FALSE(room_in_scope(none, space("!guild"), room("!x", RoomKind::Voice)));
}

}  // namespace
}  // namespace tovren::ui::room_links_test
