// Room operations against the test homeserver: invitations, member search, event permission
// overrides, creation of rooms, spaces and direct chats, space links and the space hierarchy.
#include "matrix/invites/invites.h"
#include "matrix/permissions/event_permissions.h"
#include "matrix/rooms/creation.h"
#include "matrix/rooms/member_search.h"
#include "matrix/rooms/known_room.h"
#include "matrix/rooms/room_settings.h"
#include "matrix/rooms/room_versions.h"
#include "matrix/rooms/space_channels.h"
#include "rooms_support.h"

using json = nlohmann::json;
using namespace tovren;
using namespace tovren::matrix;
using rooms_test::run;

namespace {

// Folds a result into one string, so one EXPECT_EQ covers both outcomes: an unexpected success
// compares as "(success)" and fails with a readable text. It takes only the error's own text;
// causes nested under it have to be checked apart.
template <typename T>
std::string failure_text(const T& r) {
  return r ? std::string("(success)") : r.error().text;
}

}  // namespace

// Adds nothing to the shared fixture; it gives the homeserver tests here their own suite name,
// while the plain TEST suites run without a server.
class RoomOpsTest : public rooms_test::RoomsTest {};

// The addresses' content always holds both keys: the main address or null, the alternatives or [].
TEST(RoomAddresses, ContentAfterEachChange) {
  const json none = json::object();
  // #b:x is listed twice on purpose: adding an address keeps both copies, while removing #b:x or
  // making it the main address must take out both.
  const json main_a = {{"alias", "#a:x"}, {"alt_aliases", {"#b:x", "#c:x", "#b:x"}}};
  const json no_main = {{"alias", ""}, {"alt_aliases", {"#b:x"}}};
  struct Case {
    const char* what;
    json before;
    AddressChange change;
    std::string address;
    // No value means that there is nothing to send. That is not the same as content equal to the
    // old one: adding a listed address gives no value, but removing an unlisted one still gives
    // the full content.
    std::optional<json> after;
  } cases[] = {
      {"add to a room without one: main", none, AddressChange::add, "#n:x", json{{"alias", "#n:x"}, {"alt_aliases", json::array()}}},
      {"an empty alias is none", no_main, AddressChange::add, "#n:x", json{{"alias", "#n:x"}, {"alt_aliases", {"#b:x"}}}},
      {"add: last alternative", main_a, AddressChange::add, "#n:x",
       json{{"alias", "#a:x"}, {"alt_aliases", {"#b:x", "#c:x", "#b:x", "#n:x"}}}},
      {"add: listed already, nothing sent", main_a, AddressChange::add, "#c:x", std::nullopt},
      {"add: case matters", main_a, AddressChange::add, "#C:x",
       json{{"alias", "#a:x"}, {"alt_aliases", {"#b:x", "#c:x", "#b:x", "#C:x"}}}},
      {"remove the main one: null", main_a, AddressChange::remove, "#a:x", json{{"alias", nullptr}, {"alt_aliases", {"#b:x", "#c:x", "#b:x"}}}},
      {"remove every copy", main_a, AddressChange::remove, "#b:x", json{{"alias", "#a:x"}, {"alt_aliases", {"#c:x"}}}},
      {"remove an unlisted one: unchanged", main_a, AddressChange::remove, "#z:x", json{{"alias", "#a:x"}, {"alt_aliases", {"#b:x", "#c:x", "#b:x"}}}},
      {"remove the last: []", json{{"alias", "#a:x"}}, AddressChange::remove, "#a:x", json{{"alias", nullptr}, {"alt_aliases", json::array()}}},
      {"make main: old main appended", main_a, AddressChange::make_main, "#b:x", json{{"alias", "#b:x"}, {"alt_aliases", {"#c:x", "#a:x"}}}},
      {"make main again: copies dropped", json{{"alias", "#a:x"}, {"alt_aliases", {"#a:x"}}}, AddressChange::make_main, "#a:x",
       json{{"alias", "#a:x"}, {"alt_aliases", json::array()}}},
      {"make main without one", none, AddressChange::make_main, "#a:x", json{{"alias", "#a:x"}, {"alt_aliases", json::array()}}},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_alias_after(c.before, c.change, c.address), c.after) << c.what;
}

// A space's rooms from its hierarchy pages: the space itself and repeats are left out, a room is
// named by its name, else its alias, else its id, and its parent link is the first that lists it.
// A name the other server sends as long as an event may be is cut, its overrides dropped, as a
// joined room's own name is.
TEST(SpaceChannels, RoomsFromTheHierarchy) {
  // U+202E is a text direction override and must not reach the shown name. With the 20000 repeats
  // the name is about 100000 bytes long, far over the length that is kept.
  std::string huge = "Huge \u202e";
  for (int i = 0; i < 20000; ++i) huge += "name ";
  // Only the space's own entry has children_state, and it links !a:x alone. The second !a:x entry
  // has a name, so a repeat that replaced the first would show up as "Again".
  const std::vector<json> rooms = {
      json::parse(R"({"room_id": "!space:x", "name": "Space", "room_type": "m.space", "join_rule": "public", "num_joined_members": 1,
                      "children_state": [{"type": "m.space.child", "state_key": "!a:x", "content": {"via": ["x.org"]}}]})"),
      json::parse(R"({"room_id": "!a:x", "canonical_alias": "#a:x", "num_joined_members": 3, "join_rule": "knock_restricted",
                      "room_type": "org.matrix.msc3417.call"})"),
      json::parse(R"({"room_id": "!a:x", "name": "Again"})"),
      json::parse(R"({"room_id": "!b:x", "join_rule": "x.custom", "room_type": "x.unknown"})"),
      json{{"room_id", "!c:x"}, {"name", huge}},
  };
  const auto listed = space_rooms_from_hierarchy("!space:x", rooms);
  // Five entries give three rooms: the space itself and the repeated !a:x drop out, and the rest
  // keep the order of the pages.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].name, "#a:x");
  EXPECT_EQ(listed[0].kind, RoomKind::Voice);
  // The parent and the via servers come from the space's children_state entry for !a:x, not from
  // the room's own entry.
  EXPECT_EQ(listed[0].parent_id, std::optional<std::string>("!space:x"));
  EXPECT_EQ(listed[0].via, std::vector<std::string>{"x.org"});
  EXPECT_EQ(listed[0].join_rule, "knock_restricted");
  EXPECT_EQ(listed[0].joined_members, 3u);
  // With neither name nor alias the id is the name. An unknown room_type falls back to a text
  // room, while an unknown join rule is passed on as it came.
  EXPECT_EQ(listed[1].name, "!b:x");
  EXPECT_EQ(listed[1].kind, RoomKind::Text);
  // No children_state in the input lists !b:x, so it is still returned, but without a parent and
  // without servers to join through.
  EXPECT_FALSE(listed[1].parent_id);
  EXPECT_TRUE(listed[1].via.empty());
  EXPECT_EQ(listed[1].join_rule, "x.custom");
  // The expected text starts after the override is gone: 5 characters of "Huge " and 50 times
  // "name " make exactly 255, so the last character before the ellipsis is a space.
  std::string cut = "Huge ";
  while (cut.size() < 255) cut += "name ";
  EXPECT_EQ(listed[2].name, cut.substr(0, 255) + "\u2026");
}

TEST_F(RoomOpsTest, Invitations) {
  auto room = hs.create_room(alice, {{"name", "Invites"}});
  sync();
  // The rows follow the order of the checks. In the first both ids are bad and the room's error
  // wins; the third has a well-formed id of a room the client does not know; in the last two both
  // ids are well formed and the room is known, so the account look-up and the invitation itself
  // are what fail.
  struct Case {
    std::string room, user, text;
  } refusals[] = {
      {"no-sigil", "also bad", "invalid room ID: no-sigil"},
      {room, "bob:localhost", "invalid user ID: bob:localhost"},
      {"!never:localhost", bob.user_id, "room is not known"},
      {room, "@nobody:localhost", "Could not verify this account. Check the full Matrix ID and try again"},
      {room, alice.user_id, "Could not send the invitation"},
  };
  for (const auto& c : refusals) EXPECT_EQ(failure_text(run(invite_user_task(*client, c.room, c.user))), c.text) << c.user;

  // A homeserver that refuses profile look-ups (403) still gets the invitation.
  hs.set_fault({{"fail_count", 1}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}});
  // The fault hits one request only, so the look-up is refused and the invitation after it goes
  // through. Unlike the unknown account above, a refused look-up says nothing about whether the
  // account exists.
  EXPECT_TRUE(run(invite_user_task(*client, room, bob.user_id)));
  EXPECT_EQ(state(room, "m.room.member", bob.user_id).value("membership", ""), "invite");

  // A delay of 1000 ms against a limit of 200 ms makes the client give up while the server may
  // still act, which is why the expected text warns against a blind retry.
  hs.set_fault({{"delay_ms", 1000}});
  EXPECT_EQ(failure_text(run(invite_user_task(*client, room, "@carol:localhost", std::chrono::milliseconds(200)))),
            "The server took too long to respond. The invitation may still arrive; check before retrying");
  hs.clear_faults();
  run(QCoro::sleepFor(std::chrono::milliseconds(2200)));  // let the abandoned requests end before the client goes
}

TEST(RoomLinkVia, RoutingByPowerThenMemberCount) {
  // Makes count joined members on one server, such as @y0:y.org to @y4:y.org for a count of 5. The
  // prefix keeps ids apart when a room is put together from several calls.
  auto joined = [](const std::string& prefix, const std::string& server, int count) {
    std::vector<mx::Member> out;
    for (int i = 0; i < count; ++i) out.push_back({"@" + prefix + std::to_string(i) + ":" + server, "join", "", "", ""});
    return out;
  };
  auto room = [](std::initializer_list<std::vector<mx::Member>> parts) {
    std::vector<mx::Member> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const json admin_levels = {{"users", {{"@admin:x.org", 100}}}};
  // 49 is one below the level of 50 that a member needs for their server to be put first, so this
  // admin counts like any other member.
  const json weak_levels = {{"users", {{"@admin:x.org", 49}}}};
  const json none = nullptr;
  struct Case {
    const char* name;
    std::vector<mx::Member> members;
    json levels;
    json acl;  // null: the room has none
    std::vector<std::string> via;
  };
  // Three members of w.org who left, were invited or were banned: were they counted, w.org would
  // come before y.org with its single joined member.
  const std::vector<mx::Member> left{{"@gone:w.org", "leave", "", "", ""}, {"@asked:w.org", "invite", "", "", ""},
                                     {"@gone2:w.org", "ban", "", "", ""}};
  // In the first row x.org has one member but leads through its level of 100, then y.org with 5
  // and z.org with 3. In the second its member has 49, so the counts 5, 3, 2 and 1 decide and
  // x.org falls off as the fourth. In the IP row two servers tie at one member and go by name. In
  // the pattern row the port is ignored for matching but kept in the result, and good.org itself
  // does not match *.good.org.
  const Case cases[] = {
      {"the admin's server first, then by member count",
       room({joined("y", "y.org", 5), {{"@admin:x.org", "join", "", "", ""}}, joined("z", "z.org", 3)}), admin_levels, none,
       {"x.org", "y.org", "z.org"}},
      {"below 50 by member count alone, cut to three",
       room({{{"@admin:x.org", "join", "", "", ""}}, joined("y", "y.org", 5), joined("z", "z.org", 3), joined("v", "v.org", 2)}),
       weak_levels, none, {"y.org", "z.org", "v.org"}},
      {"the first server's other members are not counted again",
       room({joined("x", "x.org", 2), {{"@admin:x.org", "join", "", "", ""}}, joined("y", "y.org", 1)}), admin_levels, none,
       {"x.org", "y.org"}},
      {"only joined members count", room({left, joined("y", "y.org", 1)}), weak_levels, none, {"y.org"}},
      {"IP literals never route, with or without a port",
       room({joined("a", "1.2.3.4", 4), joined("b", "[::1]:8448", 4), joined("c", "10.0.0.1:8448", 4), joined("y", "y.org", 1),
             joined("d", "1.2.3.4.example", 1)}),
       weak_levels, none, {"1.2.3.4.example", "y.org"}},
      {"an admin on a denied server gives no first server",
       room({{{"@admin:x.org", "join", "", "", ""}}, joined("y", "y.org", 2), joined("z", "z.org", 1)}), admin_levels,
       json{{"allow", {"*"}}, {"deny", {"X.org"}}}, {"y.org", "z.org"}},
      {"allow patterns with * and ?, the port not matched",
       room({joined("a", "a1.good.org:8448", 3), joined("b", "bad.org", 5), joined("c", "c.good.org", 1), joined("g", "good.org", 1)}),
       weak_levels, json{{"allow", {"a?.good.org", "*.good.org"}}}, {"a1.good.org:8448", "c.good.org"}},
      {"an ACL without allow lets no server route", room({joined("y", "y.org", 2)}), weak_levels, json::object(),
       std::vector<std::string>{}},
      {"no members, no via", {}, admin_levels, none, std::vector<std::string>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mx::PowerLevels levels = mx::PowerLevels::from(&c.levels, nullptr);
    // A room without an ACL must pass a null pointer, not an empty object: an empty ACL has no
    // allow list and so shuts out every server, as the row with json::object() expects.
    EXPECT_EQ(room_link_via_servers(c.members, levels, c.acl.is_null() ? nullptr : &c.acl), c.via);
  }
  // Equal counts come by server name, so one room always gives one link.
  EXPECT_EQ(room_link_via_servers(room({joined("b", "b.org", 2), joined("a", "a.org", 2)}), mx::PowerLevels{}, nullptr),
            (std::vector<std::string>{"a.org", "b.org"}));
}

TEST(RoomLinkVia, ServerAclAndIpLiterals) {
  // Both deny patterns are needed: *.evil.org matches a.evil.org but not evil.org itself. Neither
  // matches notevil.org, because the dot is part of the pattern.
  const json acl = {{"allow", {"*"}}, {"deny", {"*.evil.org", "evil.org"}}, {"allow_ip_literals", false}};
  struct Case {
    const char* server;
    bool ip_literal;
    bool denied;
  };
  // Names are matched without regard to case and without the port. Both addresses are denied
  // through allow_ip_literals although the allow list is "*". 1.2.3 has too few parts and
  // 1234.2.3.4 too long a first part to be an IPv4 address, so both count as names.
  const Case cases[] = {
      {"good.org", false, false},      {"good.org:8448", false, false}, {"EVIL.org", false, true},
      {"a.evil.org:443", false, true}, {"notevil.org", false, false},   {"1.2.3.4", true, true},
      {"[2001:db8::1]:80", true, true}, {"1.2.3", false, false},        {"1234.2.3.4", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    EXPECT_EQ(is_ip_literal_server(c.server), c.ip_literal);
    EXPECT_EQ(server_acl_denies(acl, c.server), c.denied);
  }
  // allow_ip_literals defaults to true; a non-boolean keeps the default.
  EXPECT_FALSE(server_acl_denies(json{{"allow", {"*"}}}, "1.2.3.4"));
  EXPECT_FALSE(server_acl_denies(json{{"allow", {"*"}}, {"allow_ip_literals", "no"}}, "1.2.3.4"));
}

TEST(RoomLinkAddress, MainElseTheLastAlternative) {
  struct Case {
    json content;
    std::optional<std::string> address;
  };
  // An empty or null alias counts as none. Then the last alternative that is a string wins: with
  // #a:x, #b:x and 7 the number is skipped and #b:x is taken. An alt_aliases that is no list is
  // ignored and not read as a single address.
  const Case cases[] = {
      {{{"alias", "#main:x"}, {"alt_aliases", {"#a:x", "#b:x"}}}, "#main:x"},
      {{{"alt_aliases", {"#a:x", "#b:x"}}}, "#b:x"},
      {{{"alias", ""}, {"alt_aliases", {"#a:x", "#b:x", 7}}}, "#b:x"},
      {{{"alias", nullptr}, {"alt_aliases", json::array()}}, std::nullopt},
      {{{"alt_aliases", "#not-a-list:x"}}, std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(room_link_address(c.content), c.address) << c.content.dump();
}

TEST_F(RoomOpsTest, RoomLinkTargetFromTheStoredState) {
  const std::string plain = hs.create_room(alice, {{"name", "Plain"}});
  const std::string fenced = hs.create_room(alice, {{"name", "Fenced"}});
  const std::string listed = hs.create_room(alice, {{"name", "Listed"}});
  add_bob(plain);
  const std::string server = hs.server_name();
  // The ACL denies the only server that has members here, so no server is left to route through.
  hs.set_state(alice, fenced, "m.room.server_acl", "", {{"allow", {"*"}}, {"deny", {server}}});
  // Both aliases are put in the room directory before the canonical alias event names them, so
  // that they point to the room by then.
  for (const char* name : {"first", "second"}) {
    const std::string alias = std::string("#") + name + ":" + server;
    auto put = hs.request("PUT", "/_matrix/client/v3/directory/room/" + hs.encode(alias), {{"room_id", listed}}, alice.access_token);
    ASSERT_EQ(put.status, 200) << put.raw;
  }
  hs.set_state(alice, listed, "m.room.canonical_alias", "",
               {{"alt_aliases", {"#first:" + server, "#second:" + server}}});
  // The client has to take in the ACL, the aliases and the memberships first, since the target is
  // built from its own stored state.
  sync();
  auto target = [&](const std::string& room_id) { return run(room_link_target(*client, room_id)); };
  auto in_plain = target(plain);
  ASSERT_TRUE(in_plain) << in_plain.error().text;
  // Alice and Bob are on the same server, which is listed once.
  EXPECT_EQ(*in_plain, (RoomLinkTarget{plain, {server}}));
  auto in_fenced = target(fenced);
  ASSERT_TRUE(in_fenced) << in_fenced.error().text;
  // The link is still given, by room id with an empty via list; having no routable server is not
  // an error.
  EXPECT_EQ(*in_fenced, (RoomLinkTarget{fenced, {}}));
  auto in_listed = target(listed);
  ASSERT_TRUE(in_listed) << in_listed.error().text;
  // The room has alternatives but no main address, so the last one is used. A link by address
  // carries no via servers.
  EXPECT_EQ(*in_listed, (RoomLinkTarget{"#second:" + server, {}}));
  EXPECT_EQ(failure_text(target("!never:" + server)), "Room is not available");
}

TEST(MemberRanking, OrderAndLimit) {
  // Carol has no display name, which makes the ranking fall back to the local part of her id. The
  // two Sams are listed in reverse id order, so the result shows that equal names are sorted by
  // id.
  std::vector<JoinedMember> members = {{"@m:hs", "Malik"}, {"@b:hs", "Bob"}, {"@a:hs", "Alice"}, {"@carol:hs", ""},
                                       {"@s2:hs", "Sam"},  {"@s1:hs", "Sam"}};
  auto names = [](const std::vector<MemberSummary>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.name + "|" + m.user_id);
    return out;
  };
  // The query is found inside a name as well as at its start: "ali" matches Alice and also Malik.
  EXPECT_EQ(names(rank_member_matches(members, "ali")), (std::vector<std::string>{"Alice|@a:hs", "Malik|@m:hs"}));
  EXPECT_EQ(names(rank_member_matches(members, "ALI")), names(rank_member_matches(members, "ali")));
  EXPECT_EQ(names(rank_member_matches(members, "car")), std::vector<std::string>{"carol|@carol:hs"});
  EXPECT_EQ(names(rank_member_matches(members, "sam")), (std::vector<std::string>{"Sam|@s1:hs", "Sam|@s2:hs"}));
  // "hs" is in no name but in the server part of each id, so all six match. They are then sorted
  // by name without regard to case; byte order would put the lower-case carol last.
  EXPECT_EQ(names(rank_member_matches(members, "hs")),
            (std::vector<std::string>{"Alice|@a:hs", "Bob|@b:hs", "carol|@carol:hs", "Malik|@m:hs", "Sam|@s1:hs", "Sam|@s2:hs"}));
  // The query is not trimmed: "bob " with its trailing space matches neither the name nor the id.
  EXPECT_TRUE(rank_member_matches(members, "bob ").empty());
  std::vector<JoinedMember> many;
  for (int i = 0; i < 50; ++i) many.push_back({"@u" + std::to_string(i) + ":hs", "user"});
  auto top = rank_member_matches(many, "");
  // An empty query matches everybody, and the list is cut to 8 of the 50. All names are equal, so
  // the ids decide and @u0:hs comes first.
  ASSERT_EQ(top.size(), 8u);
  EXPECT_EQ(top[0], (MemberSummary{MemberMembership::Joined, "@u0:hs", "user", std::nullopt, MemberPresence::Unknown, 0}));
}

TEST_F(RoomOpsTest, MemberSearchReadsJoinedMembers) {
  auto room = hs.create_room(alice, {{"name", "Search"}});
  add_bob(room);
  auto carol = hs.register_user("carol", "pw-carol");
  hs.invite(alice, room, carol.user_id);  // invited members are never returned
  sync();
  auto found = run(search_members_task(*client, room, ""));
  ASSERT_TRUE(found) << found.error().text;
  // Alice and Bob only. Carol is invited and would match the empty query too, so her absence shows
  // that membership is what leaves her out.
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].user_id, alice.user_id);
  EXPECT_EQ((*found)[1].user_id, bob.user_id);
  // A room the client has not joined is an error, not an empty list, so that a caller can tell it
  // from a search without matches.
  EXPECT_EQ(failure_text(run(search_members_task(*client, "!unknown:localhost", "a"))), "room is not joined");
}

// The limits are inclusive on both sides: 9007199254740991, that is 2^53 - 1, passes with either
// sign and one step further is refused. No level at all is accepted too, as it asks for the
// override to be removed. The type is checked before the level: the row with an empty type and a
// level out of range gets the type's error. A no-break space counts as a space.
TEST(EventPermissionInput, Checks) {
  struct Case {
    std::string type;
    std::optional<std::int64_t> level;
    std::string text;  // empty: accepted
  } cases[] = {
      {"m.room.topic", 9007199254740991, ""},
      {"m.room.topic", -9007199254740991, ""},
      {"m.room.topic", std::nullopt, ""},
      {"m.room.topic", 9007199254740992, "Power level must be a Matrix-compatible whole number"},
      {"m.room.topic", -9007199254740992, "Power level must be a Matrix-compatible whole number"},
      {"m.room.topic ", 5, "Enter an event type without spaces, such as m.room.topic."},
      {"", 9007199254740992, "Enter an event type without spaces, such as m.room.topic."},
      {"m.room\u00a0topic", 5, "Enter an event type without spaces, such as m.room.topic."},
  };
  for (const auto& c : cases) {
    auto s = check_event_permission_input(c.type, c.level);
    EXPECT_EQ(s ? std::string() : s.error().text, c.text) << c.type;
  }
}

TEST(EventPermissionInput, ContentChanges) {
  json content = {{"users", {{"@a:hs", 100}}}, {"custom", {1, 2}}};
  // Removing an override that is not there succeeds and must not leave an empty events object
  // behind, or content that had no overrides would change for nothing.
  ASSERT_TRUE(set_event_power_level(content, "m.room.topic", std::nullopt));
  EXPECT_FALSE(content.contains("events"));
  ASSERT_TRUE(set_event_power_level(content, "m.room.topic", 20));
  // A second level for the same type replaces the first. The comparison below covers the whole
  // content, so unrelated keys such as custom have to survive.
  ASSERT_TRUE(set_event_power_level(content, "m.room.topic", 30));
  EXPECT_EQ(content, (json{{"users", {{"@a:hs", 100}}}, {"custom", {1, 2}}, {"events", {{"m.room.topic", 30}}}}));
  ASSERT_TRUE(set_event_power_level(content, "m.room.topic", std::nullopt));
  // Taking out the last override leaves an empty object; the events key itself stays.
  EXPECT_EQ(content["events"], json::object());
  // Content of the wrong shape is refused instead of being replaced, since overwriting it would
  // lose what the room holds.
  json array_events = {{"events", json::array()}};
  EXPECT_EQ(set_event_power_level(array_events, "x", 1).error().text, "Event permissions are not an object");
  json not_object = json::array();
  EXPECT_EQ(set_event_power_level(not_object, "x", 1).error().text, "Room permissions are not an object");
}

TEST_F(RoomOpsTest, EventPermissionOverrides) {
  auto room = hs.create_room(alice, {{"name", "Perms"}});
  sync();
  // Read from the homeserver before the change, to compare both the reported outcome and the
  // untouched rest of the event.
  auto before = state(room, "m.room.power_levels");
  auto change = run(set_event_permission_task(*client, room, "m.room.topic", 75));
  ASSERT_TRUE(change);
  auto after = state(room, "m.room.power_levels");
  // The outcome carries the levels around the change as the homeserver held them.
  EXPECT_EQ(change->before, event_levels_of(before));
  EXPECT_EQ(change->after, event_levels_of(after));
  EXPECT_EQ(change->after.at("m.room.topic"), 75);
  EXPECT_EQ(after["events"]["m.room.topic"], 75);
  // The power levels are one event that is sent whole, so a change has to write back everything it
  // read. With the new key taken out again the content must equal the old one exactly; this relies
  // on the room starting without an override for m.room.topic.
  after["events"].erase("m.room.topic");
  EXPECT_EQ(after, before);  // nothing else changed

  // Two overrides started together both land.
  hs.set_fault({{"delay_ms", 50}});
  // Both tasks are started before either is waited for, and the delay keeps the first one in
  // flight. If both read the same content and each wrote its own key into it, the later write
  // would wipe out the earlier one; finding 10 and 20 together shows that this does not happen.
  auto first = set_event_permission_task(*client, room, "com.example.a", 10);
  auto second = set_event_permission_task(*client, room, "com.example.b", 20);
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  hs.clear_faults();
  auto both = state(room, "m.room.power_levels")["events"];
  EXPECT_EQ(both["com.example.a"], 10);
  EXPECT_EQ(both["com.example.b"], 20);

  EXPECT_EQ(failure_text(run(set_event_permission_task(*client, "!unknown:localhost", "m.room.topic", 1))), "room is not joined");
  // Bob gets a client with its own store directory, so his state and Alice's do not mix.
  auto bob_client = client_for(bob, dir.path() / "bob");
  add_bob(room);
  // Without this sync Bob's client would not know the room, and the call would end with "room is
  // not joined" before the server could refuse it. A timeout of 0 returns at once instead of
  // waiting for events.
  ASSERT_TRUE(run(bob_client->sync_once(mx::SyncSettings{std::chrono::milliseconds(0)})));
  auto refused = run(set_event_permission_task(*bob_client, room, "m.room.topic", 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "The server rejected the permission change");
  // The text shown is fixed; what the server answered is kept beneath it as the single cause.
  EXPECT_EQ(refused.error().causes.size(), 1u);
}

TEST(CreationBodies, KeysInOrder) {
  // The bodies are compared as text because comparing objects would not notice a change in key
  // order. A public room takes its address and goes into the directory.
  RoomCreation pub{"Hall", "about", "hall", std::nullopt, true, false, true, false};
  EXPECT_EQ(create_room_body(pub, "hs").dump(),
            R"({"visibility":"public","preset":"public_chat","name":"Hall","topic":"about","room_alias_name":"hall",)"
            R"("creation_content":{"m.federate":true},"initial_state":[]})");
  // The address "den" is dropped because the room is private, and the last flag, which asks for a
  // restricted join rule, has no effect without a parent space. A missing topic leaves its key out
  // instead of sending null.
  RoomCreation priv{"Den", std::nullopt, "den", std::nullopt, false, false, false, true};
  EXPECT_EQ(create_room_body(priv, "hs").dump(),
            R"({"preset":"private_chat","name":"Den","creation_content":{"m.federate":false},"initial_state":[]})");
  // A voice room inside a space: the type goes into the creation content, and the initial state
  // holds the call event, the link to the parent and a join rule that admits the space's members.
  RoomCreation voice{"Talk", std::nullopt, std::nullopt, "!space:hs", false, true, true, true};
  EXPECT_EQ(create_room_body(voice, "hs").dump(),
            R"({"preset":"private_chat","name":"Talk","creation_content":{"m.federate":true,"type":"org.matrix.msc3417.call"},)"
            R"("initial_state":[{"type":"org.matrix.msc3401.call","state_key":"","content":{}},)"
            R"({"type":"m.space.parent","state_key":"!space:hs","content":{"canonical":true,"via":["hs"]}},)"
            R"({"type":"m.room.join_rules","state_key":"","content":{"join_rule":"restricted","allow":[{"type":"m.room_membership","room_id":"!space:hs"}]}}]})");

  // The founders are sorted, repeats are dropped and the creator's own id is taken out, so four
  // entries become @a:hs and @b:hs. The directory listing is apart from the preset: this space is
  // listed as public but still uses private_chat.
  SpaceCreation space{"Guild", {"@b:hs", "@a:hs", "@a:hs", "@me:hs"}, std::nullopt, "guild", "12", false, true, true};
  EXPECT_EQ(create_space_body(space, "@me:hs")->dump(),
            R"({"visibility":"public","preset":"private_chat","room_version":"12","name":"Guild","room_alias_name":"guild",)"
            R"("creation_content":{"type":"m.space","m.federate":true,"additional_creators":["@a:hs","@b:hs"]}})");
  // The founders are unchanged, so the version alone causes the refusal.
  space.room_version = "11";
  EXPECT_EQ(create_space_body(space, "@me:hs").error().text, "The selected room version does not support additional founders");
  space.room_version = "12";
  // One bad id refuses the whole request; the valid @ok:hs is not sent without it.
  space.founders = {"@ok:hs", "nobody"};
  auto bad = create_space_body(space, "@me:hs");
  EXPECT_EQ(bad.error().text, "Each founder must be a full Matrix user ID, such as @alice:example.org");
  // Even without founders a version that is given has to be well formed.
  space.founders.clear();
  space.room_version = "Not A Version!";
  EXPECT_FALSE(create_space_body(space, "@me:hs"));
  space.room_version = std::nullopt;
  EXPECT_TRUE(create_space_body(space, "@me:hs"));  // no founders: the version is never checked

  // Encryption is part of the creation itself, so the chat has no unencrypted start. Without it
  // the initial_state key is left out altogether.
  EXPECT_EQ(direct_chat_body("@b:hs", true).dump(),
            R"({"invite":["@b:hs"],"is_direct":true,"preset":"trusted_private_chat","initial_state":[{"type":"m.room.encryption","state_key":"","content":{"algorithm":"m.megolm.v1.aes-sha2"}}]})");
  EXPECT_EQ(direct_chat_body("@b:hs", false).dump(), R"({"invite":["@b:hs"],"is_direct":true,"preset":"trusted_private_chat"})");
}

TEST_F(RoomOpsTest, CreationOnTheHomeserver) {
  auto space = run(create_space_task(SpaceCreation{"Guild", {}, std::nullopt, "guild", std::nullopt, false, true, false}, *client));
  ASSERT_TRUE(space) << space.error().text;
  // The same address a second time: the server's refusal is turned into a text the user can act
  // on.
  auto taken = run(create_space_task(SpaceCreation{"Again", {}, std::nullopt, "guild", std::nullopt, false, true, false}, *client));
  EXPECT_EQ(failure_text(taken), "That address is already in use on your homeserver. Choose another address name.");
  // Makes the new space known to the client as joined; otherwise creating a room inside it would
  // fail like the orphan below.
  sync();

  auto voice = run(create_room_task(RoomCreation{"Talk", std::nullopt, std::nullopt, *space, false, true, true, true}, *client));
  ASSERT_TRUE(voice) << voice.error().text;
  // The creation body carries no power levels, so this looks at the room as it stands after the
  // whole task. Level 0 lets members without any power send their call membership.
  EXPECT_EQ(state(*voice, "m.room.power_levels")["events"]["org.matrix.msc3401.call.member"], 0);
  EXPECT_EQ(state(*voice, "m.room.create")["type"], "org.matrix.msc3417.call");
  EXPECT_EQ(state(*voice, "m.room.join_rules")["join_rule"], "restricted");
  // The link from the space down to the room is state of the space, not of the new room, so it
  // cannot be part of the room's creation body.
  EXPECT_EQ(state(*space, "m.space.child", *voice), (json{{"auto_join", false}, {"suggested", false}, {"via", {"localhost"}}}));

  // The parent has to be a space that the client has joined; any other id refuses the request.
  auto orphan = run(create_room_task(RoomCreation{"Lost", std::nullopt, std::nullopt, "!nowhere:localhost", false, false, true, false}, *client));
  EXPECT_EQ(failure_text(orphan), "parent space is not joined");

  auto chat = run(create_direct_chat_task(bob.user_id, *client, true));
  ASSERT_TRUE(chat) << chat.error().text;
  EXPECT_EQ(state(*chat, "m.room.encryption")["algorithm"], "m.megolm.v1.aes-sha2");
  auto direct = hs.request("GET", "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/account_data/m.direct", nullptr, alice.access_token);
  // The new chat is recorded in the account's m.direct data, which maps a user id to a list of
  // rooms.
  EXPECT_EQ(direct.body[bob.user_id], json::array({*chat}));
  auto again = run(create_direct_chat_task(bob.user_id, *client, false));
  ASSERT_TRUE(again);
  // A second request for the same user makes another room; the existing chat is not looked up or
  // reused.
  EXPECT_NE(*again, *chat);
  EXPECT_EQ(failure_text(run(create_direct_chat_task("@nodomain", *client, false))), "invalid user ID: @nodomain");
}

TEST(RoomVersionsAnswer, DefaultAndAvailableInByteOrder) {
  // Versions 1 to 12, with only 12 marked unstable. Stability is no filter, as the first row
  // expects all twelve.
  const json twelve = [] {
    json a = json::object();
    for (int v = 12; v >= 1; --v) a[std::to_string(v)] = v == 12 ? "unstable" : "stable";
    return a;
  }();
  // Each part of the answer is read on its own: a default that is no string or is empty becomes no
  // value while the versions are kept, and a list in place of the available object gives no
  // versions while the default is kept. Sorting is by bytes, so "10", "11" and "12" come before
  // "2". An answer of the wrong shape gives an empty result, not an error.
  struct Case {
    const char* name;
    json answer;
    RoomVersions expected;
  } cases[] = {
      {"one to twelve", {{"capabilities", {{"m.room_versions", {{"default", "10"}, {"available", twelve}}}}}},
       {"10", {"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}}},
      {"a custom version", {{"capabilities", {{"m.room_versions", {{"default", "org.x.1"}, {"available", {{"org.x.1", "unstable"}, {"9", "stable"}}}}}}}},
       {"org.x.1", {"9", "org.x.1"}}},
      {"no default", {{"capabilities", {{"m.room_versions", {{"available", {{"11", "stable"}}}}}}}}, {std::nullopt, {"11"}}},
      {"an empty default", {{"capabilities", {{"m.room_versions", {{"default", ""}, {"available", json::object()}}}}}}, {}},
      {"a default that is no text", {{"capabilities", {{"m.room_versions", {{"default", 10}, {"available", {{"10", "stable"}}}}}}}},
       {std::nullopt, {"10"}}},
      {"available that is a list", {{"capabilities", {{"m.room_versions", {{"default", "10"}, {"available", {"10"}}}}}}}, {"10", {}}},
      {"no capability", {{"capabilities", json::object()}}, {}},
      {"no capabilities", json::object(), {}},
      {"not an object", json::array(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(room_versions_of(c.answer), c.expected) << c.name;
}

TEST_F(RoomOpsTest, RoomVersionsFromTheHomeserver) {
  auto loaded = run(load_room_versions_task(*client));
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ(loaded->default_version, std::optional<std::string>("10"));
  EXPECT_EQ(loaded->available, (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}));

  // The fault covers one request, so the timeout case below starts from a server that answers
  // again.
  hs.set_fault({{"fail_count", 1}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}});
  auto failed = run(load_room_versions_task(*client));
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().text.find("M_FORBIDDEN"), std::string::npos) << failed.error().text;

  hs.set_fault({{"delay_ms", 1000}});
  EXPECT_EQ(failure_text(run(load_room_versions_task(*client, std::chrono::milliseconds(200)))), "Loading room versions timed out");
  hs.clear_faults();
  run(QCoro::sleepFor(std::chrono::milliseconds(1200)));  // let the abandoned request end before the client goes
}

TEST_F(RoomOpsTest, SpaceWithFoundersOnTheHomeserver) {
  // Founders as typed: bob twice and the own id; the space lists bob once and the creator not at all.
  auto space = run(create_space_task(
      SpaceCreation{"Council", {bob.user_id, bob.user_id, alice.user_id}, std::nullopt, std::nullopt, "12", false, true, false}, *client));
  ASSERT_TRUE(space) << space.error().text;
  sync();
  const json create = state(*space, "m.room.create");
  EXPECT_EQ(create["room_version"], "12");
  EXPECT_EQ(create["type"], "m.space");
  // A single entry is left of the three that were typed, compared as the server stored it in the
  // create event.
  EXPECT_EQ(create["additional_creators"], json::array({bob.user_id}));
  // Version 11 has no founders: refused before anything is sent.
  auto refused = run(create_space_task(SpaceCreation{"Old", {bob.user_id}, std::nullopt, std::nullopt, "11", false, true, false}, *client));
  EXPECT_EQ(failure_text(refused), "The selected room version does not support additional founders");
}

TEST_F(RoomOpsTest, SpaceLinks) {
  auto space = hs.create_room(alice, {{"name", "S"}, {"creation_content", {{"type", "m.space"}}}});
  auto room = hs.create_room(alice, {{"name", "R"}});
  sync();
  // The space is checked before the room: it must be joined, while the room only needs a
  // well-formed id.
  EXPECT_EQ(failure_text(run(add_room_to_space_task("!unknown:localhost", room, *client))), "space is not joined");
  EXPECT_EQ(failure_text(run(add_room_to_space_task(space, "bad", *client))), "invalid room ID: bad");
  ASSERT_TRUE(run(add_room_to_space_task(space, room, *client)));
  EXPECT_EQ(state(space, "m.space.child", room), (json{{"auto_join", false}, {"suggested", false}, {"via", {"localhost"}}}));
  ASSERT_TRUE(run(remove_room_from_space_task(space, room, *client)));
  // State events cannot be deleted, so unlinking overwrites the link with empty content. The event
  // stays, and a child without via counts as not linked.
  EXPECT_EQ(state(space, "m.space.child", room), json::object());
  // Null, not an empty object: linking never wrote a parent event into the room. Only the space's
  // side is changed here, unlike when a room is created inside a space.
  EXPECT_TRUE(state(room, "m.space.parent", space).is_null());
}

TEST_F(RoomOpsTest, SpaceHierarchyPages) {
  auto space = hs.create_room(alice, {{"name", "Top"}, {"creation_content", {{"type", "m.space"}}}});
  auto sub = hs.create_room(alice, {{"name", "Sub"}, {"creation_content", {{"type", "m.space"}}}});
  // No name but an address, and the next room has neither; together they exercise both fallbacks
  // for the name on real server answers.
  auto voice = hs.create_room(alice, {{"creation_content", {{"type", "org.matrix.msc3417.call"}}}, {"room_alias_name", "talk"}});
  auto plain = hs.create_room(alice, json::object());
  auto link = [&](const std::string& parent, const std::string& child) {
    hs.set_state(alice, parent, "m.space.child", child, {{"via", {"localhost"}}});
  };
  // The tree is the space with sub and voice below it, and plain below sub. Plain is found only if
  // the hierarchy is followed past the first level.
  link(space, sub);
  link(space, voice);
  link(sub, plain);
  sync();

  auto [sender, receiver] = make_channel<std::vector<SpaceRoomSummary>>();
  // One room per page and at most 50 pages, which forces paging even in this small tree.
  auto all = run(load_space_channels_task(*client, space, sender, HierarchyLimits{1, 50, std::chrono::seconds(30)}));
  ASSERT_TRUE(all) << all.error().text;
  ASSERT_EQ(all->size(), 3u);
  std::map<std::string, SpaceRoomSummary> by_id;
  // Looked up by id because the order in which the server walks the tree is not part of what is
  // tested.
  for (const auto& r : *all) by_id[r.room_id] = r;
  EXPECT_EQ(by_id[sub].kind, RoomKind::Space);
  EXPECT_EQ(by_id[sub].parent_id, space);
  EXPECT_EQ(by_id[sub].via, std::vector<std::string>{"localhost"});
  EXPECT_EQ(by_id[voice].kind, RoomKind::Voice);
  EXPECT_EQ(by_id[voice].name, "#talk:localhost");
  EXPECT_EQ(by_id[plain].parent_id, sub);
  EXPECT_EQ(by_id[plain].name, plain);
  EXPECT_EQ(by_id[plain].kind, RoomKind::Text);
  // One progress message per page (the space itself came first), the last equal to the result.
  std::vector<std::vector<SpaceRoomSummary>> messages;
  while (auto m = receiver.try_receive()) messages.push_back(std::move(*m));
  // Four rooms at one per page give four messages. Each holds everything found so far, so the
  // first is empty, as the space itself is left out, and the last equals the returned list.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_TRUE(messages[0].empty());
  EXPECT_EQ(messages.back(), *all);

  auto [s2, r2] = make_channel<std::vector<SpaceRoomSummary>>();
  // Two pages of one room reach the space and a single child, so the limit is hit with rooms still
  // to come. That is reported as an error, while what was already sent through the channel stays
  // usable.
  EXPECT_EQ(failure_text(run(load_space_channels_task(*client, space, s2, HierarchyLimits{1, 2, std::chrono::seconds(30)}))),
            "this space has more channels than could be loaded in one pass; loaded channels are still available");
  // Closing the receiving end is how a caller cancels: the loader notices that nobody takes its
  // progress any more and stops.
  r2.close();
  EXPECT_EQ(failure_text(run(load_space_channels_task(*client, space, s2))), "channel loading canceled");

  auto [s3, r3] = make_channel<std::vector<SpaceRoomSummary>>();
  hs.set_fault({{"delay_ms", 1000}});
  // A limit of 200 ms against a delay of 1000 ms runs out before the first page arrives.
  EXPECT_EQ(failure_text(run(load_space_channels_task(*client, space, s3, HierarchyLimits{100, 50, std::chrono::milliseconds(200)}))),
            "channel loading timed out; loaded channels are still available");
  hs.clear_faults();
  // Lets the delayed request end before the client is destroyed.
  run(QCoro::sleepFor(std::chrono::milliseconds(1200)));
}
