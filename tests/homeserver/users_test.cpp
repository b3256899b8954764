/*
 * Checks over HTTP that what one account writes shows up where it or another account reads it: a
 * profile in member events and the user directory, push rules in the notification list, messages
 * in search, and a space in the public list and the hierarchy. Most calls go through hs.request,
 * so that a refusal can be checked by status and error code. Each test builds on its earlier
 * steps, so their order matters.
 */
#include "client_api.h"

namespace tovren::testing {
namespace {

class HomeserverUsers : public TwoUsers {};

TEST_F(HomeserverUsers, ProfileChangesReachRoomsAndDirectory) {
  std::string room = hs.create_room(alice, {{"preset", "public_chat"}});
  // Sharing the room lets bob read alice's member event below.
  hs.join_room(bob, room);
  // Encoded because the user id stands in a path; the unencoded id is what the answers are
  // compared with.
  std::string me = TestHomeserver::encode(alice.user_id);
  ASSERT_EQ(hs.request("PUT", kV3 + "/profile/" + me + "/displayname", {{"displayname", "Alice A"}}, alice.access_token).status, 200);
  // The path names alice but the token is bob's: an account may change only its own profile.
  EXPECT_MATRIX_ERROR(hs.request("PUT", kV3 + "/profile/" + me + "/displayname", {{"displayname", "x"}}, bob.access_token), 403,
                      "M_FORBIDDEN");
  EXPECT_EQ(hs.request("GET", kV3 + "/profile/" + me, nullptr, bob.access_token).body["displayname"], "Alice A");
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/profile/" + TestHomeserver::encode("@nobody:localhost"), nullptr, bob.access_token),
                      404, "M_NOT_FOUND");
  // The new name must also reach the room's state, where a member event has the user's id as its
  // state key.
  auto member = hs.request("GET", room_path(room, "/state/m.room.member/" + me), nullptr, bob.access_token);
  EXPECT_EQ(member.body["displayname"], "Alice A");
  // The term is in lower case and the name is "Alice A", so the match must ignore case.
  auto found = hs.request("POST", kV3 + "/user_directory/search", {{"search_term", "alice a"}}, bob.access_token);
  ASSERT_EQ(found.body["results"].size(), 1u);
  EXPECT_EQ(found.body["results"][0]["user_id"], alice.user_id);

  auto token = hs.request("POST", kV3 + "/user/" + me + "/openid/request_token", json::object(), alice.access_token);
  ASSERT_EQ(token.status, 200);
  EXPECT_EQ(token.body["token_type"], "Bearer");
  // No access token is passed along: the OpenID token in the query is the only proof of who alice
  // is, and sub gives her id back.
  auto info = hs.request("GET", "/_matrix/federation/v1/openid/userinfo?access_token=" + token.body["access_token"].get<std::string>());
  EXPECT_EQ(info.body["sub"], alice.user_id);
}

TEST_F(HomeserverUsers, AccountDataAndPushRules) {
  std::string me = TestHomeserver::encode(alice.user_id);
  // Stored as given: the test creates no room with this id. The inner braces make a list of one
  // room id, which is why the read below indexes [0].
  ASSERT_EQ(hs.request("PUT", kV3 + "/user/" + me + "/account_data/m.direct", {{bob.user_id, {"!x:localhost"}}}, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", kV3 + "/user/" + me + "/account_data/m.direct", nullptr, alice.access_token).body[bob.user_id][0],
            "!x:localhost");
  // Bob gets 403 for data that does exist, while alice gets 404 for a type she has not set.
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/user/" + me + "/account_data/m.direct", nullptr, bob.access_token), 403, "M_FORBIDDEN");
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/user/" + me + "/account_data/missing", nullptr, alice.access_token), 404, "M_NOT_FOUND");
  // Push rules have endpoints of their own, so writing them as plain account data is refused.
  EXPECT_EQ(hs.request("PUT", kV3 + "/user/" + me + "/account_data/m.push_rules", json::object(), alice.access_token).status, 405);

  auto rules = hs.request("GET", kV3 + "/pushrules/", nullptr, alice.access_token).body;
  // The master rule stands first because override rules are tried first and in order; once
  // enabled, it silences everything after it.
  EXPECT_EQ(rules["global"]["override"][0]["rule_id"], ".m.rule.master");
  // The default content rule looks for the local part of the user id, "alice" in @alice:localhost.
  EXPECT_EQ(rules["global"]["content"][0]["pattern"], "alice");
  // Muting a room with a room rule stops its notifications; a highlight on mention counts.
  std::string room = hs.create_room(bob, {{"preset", "public_chat"}});
  hs.join_room(alice, room);
  hs.send_message(bob, room, "hello alice");
  auto n = hs.request("GET", kV3 + "/notifications", nullptr, alice.access_token).body["notifications"];
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]["room_id"], room);
  // An empty action list means no notification. A room rule has the room's id as its rule id.
  ASSERT_EQ(hs.request("PUT", kV3 + "/pushrules/global/room/" + TestHomeserver::encode(room), {{"actions", json::array()}},
                       alice.access_token).status, 200);
  // The text must not contain "alice": content rules come before room rules, so a mention would
  // still notify in the muted room.
  hs.send_message(bob, room, "hello again");
  // Still 1: the mute stops new entries but does not remove the earlier one.
  EXPECT_EQ(hs.request("GET", kV3 + "/notifications", nullptr, alice.access_token).body["notifications"].size(), 1u);
  ASSERT_EQ(hs.request("PUT", kV3 + "/pushrules/global/override/.m.rule.master/enabled", {{"enabled", true}}, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", kV3 + "/pushrules/global/override/.m.rule.master/enabled", nullptr, alice.access_token).body["enabled"], true);
  // A server-default rule can be switched on or off but not deleted, and an unknown rule id gives
  // 404.
  EXPECT_MATRIX_ERROR(hs.request("DELETE", kV3 + "/pushrules/global/override/.m.rule.master", nullptr, alice.access_token), 403, "M_FORBIDDEN");
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/pushrules/global/override/nope", nullptr, alice.access_token), 404, "M_NOT_FOUND");
}

TEST_F(HomeserverUsers, SearchPublicRoomsAndHierarchy) {
  // The type goes in creation_content because it belongs to the create event. The preset lets
  // anyone join, while visibility puts the room in the public list.
  std::string space = hs.create_room(alice, {{"preset", "public_chat"}, {"name", "Space"}, {"visibility", "public"},
                                             {"creation_content", {{"type", "m.space"}}}});
  std::string child = hs.create_room(alice, {{"preset", "public_chat"}, {"name", "Child"}, {"visibility", "public"}});
  // The link is a state event in the space with the child's room id as its state key; via names a
  // server to join through.
  hs.set_state(alice, space, "m.space.child", child, {{"via", {"localhost"}}});
  // The order matters: "a lazy dog" has to come right before the newest match to be its context.
  for (const char* text : {"the quick brown fox", "a lazy dog", "quick quick quick"}) hs.send_message(alice, child, text);

  auto search = hs.request("POST", kV3 + "/search",
                           {{"search_categories", {{"room_events", {{"search_term", "quick"}, {"order_by", "recent"},
                                                                    {"filter", {{"limit", 1}}},
                                                                    {"event_context", {{"before_limit", 1}, {"after_limit", 1}}}}}}}},
                           alice.access_token);
  ASSERT_EQ(search.status, 200) << search.raw;
  json re = search.body["search_categories"]["room_events"];
  // Counts both matching messages, although the limit puts one on the page.
  EXPECT_EQ(re["count"], 2);
  ASSERT_EQ(re["results"].size(), 1u);
  EXPECT_EQ(re["results"][0]["result"]["content"]["body"], "quick quick quick");
  EXPECT_EQ(re["results"][0]["context"]["events_before"][0]["content"]["body"], "a lazy dog");
  // The token goes in the query, and the body repeats the same term, order and limit, so the
  // second page goes on to the older match.
  auto page2 = hs.request("POST", kV3 + "/search?next_batch=" + re["next_batch"].get<std::string>(),
                          {{"search_categories", {{"room_events", {{"search_term", "quick"}, {"order_by", "recent"}, {"filter", {{"limit", 1}}}}}}}},
                          alice.access_token);
  EXPECT_EQ(page2.body["search_categories"]["room_events"]["results"][0]["result"]["content"]["body"], "the quick brown fox");
  // Bob is in neither room: nothing to find.
  auto none = hs.request("POST", kV3 + "/search", {{"search_categories", {{"room_events", {{"search_term", "quick"}}}}}}, bob.access_token);
  EXPECT_EQ(none.body["search_categories"]["room_events"]["count"], 0);

  auto pub = hs.request("GET", kV3 + "/publicRooms", nullptr, bob.access_token);
  // The space and its child are both listed, though bob has joined neither.
  EXPECT_EQ(pub.body["chunk"].size(), 2u);
  auto spaces = hs.request("POST", kV3 + "/publicRooms", {{"filter", {{"room_types", {"m.space"}}}}}, bob.access_token);
  ASSERT_EQ(spaces.body["chunk"].size(), 1u);
  EXPECT_EQ(spaces.body["chunk"][0]["room_id"], space);
  EXPECT_EQ(spaces.body["chunk"][0]["room_type"], "m.space");
  // A limit of 1 with two listed rooms leaves one over, so the answer must offer a token for the
  // next page.
  auto paged = hs.request("POST", kV3 + "/publicRooms", {{"limit", 1}}, bob.access_token);
  EXPECT_TRUE(paged.body.contains("next_batch"));

  auto tree = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(space) + "/hierarchy", nullptr, bob.access_token);
  ASSERT_EQ(tree.status, 200) << tree.raw;
  // The space itself comes first, carrying its child links, and the child follows. Bob can walk
  // the tree without joining, as both rooms are public.
  ASSERT_EQ(tree.body["rooms"].size(), 2u);
  EXPECT_EQ(tree.body["rooms"][0]["children_state"][0]["state_key"], child);
  EXPECT_EQ(tree.body["rooms"][1]["name"], "Child");
}

}  // namespace
}  // namespace tovren::testing
