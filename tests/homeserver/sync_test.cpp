/*
 * Checks what the homeserver's sync answers hold as alice and bob act on shared rooms. The tests
 * mostly follow one pattern: take next_batch from one answer, act, then pass it back as since, so
 * the next answer holds what came after that token. Where the token is taken therefore decides
 * what an expected count covers, and moving an act across that point changes the result. One test
 * reads the server's log of typing notices instead.
 */
#include <future>
#include <set>
#include <vector>

#include "client_api.h"

namespace tovren::testing {
namespace {

class HomeserverSync : public TwoUsers {
 protected:

  // Takes a raw query string, for a filter or a time-out of the test's own, so the caller must
  // encode the values in it. A status other than 200 marks the test failed but does not stop it:
  // the body is still returned, and the caller's checks run on it.
  json sync(const TestUser& u, const std::string& query) {
    auto r = hs.request("GET", kV3 + "/sync?" + query, nullptr, u.access_token);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
};

TEST_F(HomeserverSync, LongPollWakesWhenAnEventArrives) {
  std::string room = hs.create_room(alice, {{"preset", "public_chat"}});
  hs.join_room(bob, room);
  // Taken after bob's join, so that the message is the one event newer than the token.
  std::string since = hs.sync(bob)["next_batch"];
  // The sync waits on its own thread for up to 60000 ms while this one sends. Either order passes:
  // if the message is stored first, it is already newer than since and the sync need not wait. The
  // lambda holds references to locals, which is sound because the future is declared after them
  // and its destructor waits for the thread.
  auto waiting = std::async(std::launch::async, [&] { return hs.sync(bob, since, 60000); });
  std::string id = hs.send_message(alice, room, "wake up");
  json got = waiting.get();
  auto events = got["rooms"]["join"][room]["timeline"]["events"];
  ASSERT_EQ(events.size(), 1u) << got.dump();
  EXPECT_EQ(events[0]["event_id"], id);
  EXPECT_EQ(events[0]["content"]["body"], "wake up");
  // The room id is already the key under join, so the events leave it out.
  EXPECT_FALSE(events[0].contains("room_id"));
  // A sync with nothing new and no time-out answers at once, empty.
  json idle = hs.sync(bob, got["next_batch"], 0);
  EXPECT_TRUE(idle["rooms"]["join"].empty());
}

TEST_F(HomeserverSync, LimitedTimelineHasPrevBatchThatPaginates) {
  std::string room = hs.create_room(alice);
  std::string since = hs.sync(alice)["next_batch"];
  std::vector<std::string> ids;
  // Seven events follow the token: messages "0" to "4", the topic and "last". With a limit of 2
  // the timeline keeps the topic and "last", and the five messages fall in the gap.
  for (int i = 0; i < 5; ++i) ids.push_back(hs.send_message(alice, room, std::to_string(i)));
  hs.set_state(alice, room, "m.room.topic", "", {{"topic", "gap"}});
  std::string last = hs.send_message(alice, room, "last");
  // The filter travels as JSON inside the query, hence the encoding. The doubled braces build
  // nested objects: {"room": {"timeline": {"limit": 2}}}.
  std::string filter = TestHomeserver::encode(json{{"room", {{"timeline", {{"limit", 2}}}}}}.dump());
  json s = sync(alice, "since=" + since + "&filter=" + filter);
  // Indexing a json that is not const adds null under a missing key, so an absent room shows up
  // below as a failed check on size 0.
  json r = s["rooms"]["join"][room];
  EXPECT_EQ(r["timeline"]["limited"], true);
  ASSERT_EQ(r["timeline"]["events"].size(), 2u);
  EXPECT_EQ(r["timeline"]["events"][1]["event_id"], last);
  // The topic change fell in the timeline (second of two); the gap's state is in state.
  EXPECT_EQ(r["timeline"]["events"][0]["type"], "m.room.topic");
  // Paging backwards from prev_batch starts just before the topic and runs newest first, so
  // chunk[0] is message "4" and chunk[4] is message "0".
  auto back = hs.request("GET", room_path(room, "/messages?dir=b&limit=5&from=" + r["timeline"]["prev_batch"].get<std::string>()),
                         nullptr, alice.access_token);
  ASSERT_EQ(back.body["chunk"].size(), 5u);
  EXPECT_EQ(back.body["chunk"][0]["event_id"], ids[4]);
  EXPECT_EQ(back.body["chunk"][4]["event_id"], ids[0]);

  // Initial sync: full state, members lazily loaded.
  std::string lazy = TestHomeserver::encode(json{{"room", {{"state", {{"lazy_load_members", true}}}, {"timeline", {{"limit", 1}}}}}}.dump());
  // Without since this is an initial sync. The timeline has room for one event, so the much older
  // create event has to come in state.
  json initial = sync(alice, "filter=" + lazy)["rooms"]["join"][room];
  bool has_create = false;
  for (const auto& e : initial["state"]["events"]) has_create = has_create || e["type"] == "m.room.create";
  EXPECT_TRUE(has_create);
  EXPECT_EQ(initial["timeline"]["limited"], true);
}

// The log of typing notices holds each notice taken, in order, with its time-out when it named
// one; a notice refused (not in the room) is not in it.
TEST_F(HomeserverSync, TypingNoticesTakenAreLoggedInOrder) {
  // Bob is neither invited nor joined here, which is why his notice below gets 403.
  std::string room = hs.create_room(alice, {{"name", "Typing"}});
  auto typing = [&](const TestUser& user, json body) {
    return hs.request("PUT", room_path(room, "/typing/" + TestHomeserver::encode(user.user_id)), body, user.access_token).status;
  };
  EXPECT_TRUE(hs.typing_notices().empty());
  ASSERT_EQ(typing(alice, {{"typing", true}, {"timeout", 30000}}), 200);
  ASSERT_EQ(typing(bob, {{"typing", true}, {"timeout", 30000}}), 403);
  ASSERT_EQ(typing(alice, {{"typing", true}, {"timeout", 30000}}), 200);
  ASSERT_EQ(typing(alice, {{"typing", false}}), 200);
  // Four notices were sent and three are expected: bob's is missing, and alice's two equal ones
  // are not merged. The comparison is exact, so a time-out key in the last entry, even a null one,
  // would fail it.
  const json expected = json::array({
      {{"room_id", room}, {"user_id", alice.user_id}, {"typing", true}, {"timeout", 30000}},
      {{"room_id", room}, {"user_id", alice.user_id}, {"typing", true}, {"timeout", 30000}},
      {{"room_id", room}, {"user_id", alice.user_id}, {"typing", false}},
  });
  EXPECT_EQ(hs.typing_notices(), expected);
}

TEST_F(HomeserverSync, InviteLeaveEphemeralAndAccountData) {
  std::string room = hs.create_room(alice, {{"name", "Secret"}});
  // Taken before the invite, so the invite counts as new to bob.
  std::string since = hs.sync(bob)["next_batch"];
  hs.invite(alice, room, bob.user_id);
  json s = hs.sync(bob, since);
  ASSERT_TRUE(s["rooms"]["invite"].contains(room)) << s.dump();
  bool has_name = false;
  // Bob is not a member yet; the invite itself must carry enough state to show the room's name.
  for (const auto& e : s["rooms"]["invite"][room]["invite_state"]["events"]) has_name = has_name || e["type"] == "m.room.name";
  EXPECT_TRUE(has_name);

  hs.join_room(bob, room);
  // Moves the token past the join, so that "read me" is the one message counted as unread below.
  since = hs.sync(bob)["next_batch"];
  std::string msg = hs.send_message(alice, room, "read me");
  // The notice must still be running when bob syncs; 30000 ms leaves time for the requests in
  // between.
  ASSERT_EQ(hs.request("PUT", room_path(room, "/typing/" + TestHomeserver::encode(alice.user_id)),
                       {{"typing", true}, {"timeout", 30000}}, alice.access_token).status, 200);
  ASSERT_EQ(hs.request("POST", room_path(room, "/receipt/m.read/" + TestHomeserver::encode(msg)), json::object(),
                       alice.access_token).status, 200);
  ASSERT_EQ(hs.request("PUT", kV3 + "/user/" + TestHomeserver::encode(bob.user_id) + "/rooms/" +
                                  TestHomeserver::encode(room) + "/account_data/org.example.tag",
                       {{"x", 1}}, bob.access_token).status, 200);
  s = hs.sync(bob, since);
  json jr = s["rooms"]["join"][room];
  std::map<std::string, json> eph;
  // Keyed by type, because the order of the ephemeral events is not part of the check.
  for (const auto& e : jr["ephemeral"]["events"]) eph[e["type"]] = e["content"];
  EXPECT_EQ(eph["m.typing"]["user_ids"], json::array({alice.user_id}));
  EXPECT_TRUE(eph["m.receipt"][msg]["m.read"].contains(alice.user_id));
  ASSERT_EQ(jr["account_data"]["events"].size(), 1u);
  EXPECT_EQ(jr["account_data"]["events"][0]["type"], "org.example.tag");
  // The receipt above is alice's own, so her message stays unread for bob.
  EXPECT_EQ(jr["unread_notifications"]["notification_count"], 1);

  since = s["next_batch"];
  ASSERT_EQ(hs.request("POST", room_path(room, "/kick"), {{"user_id", bob.user_id}}, alice.access_token).status, 200);
  s = hs.sync(bob, since);
  ASSERT_TRUE(s["rooms"]["leave"].contains(room)) << s.dump();
  auto tl = s["rooms"]["leave"][room]["timeline"]["events"];
  ASSERT_FALSE(tl.empty());
  // A kick is a member event with membership "leave", sent by someone else. It must be the last
  // event bob gets from the room.
  EXPECT_EQ(tl.back()["content"]["membership"], "leave");
}

// Among many rooms, an incremental answer names exactly the rooms that moved since the token and
// those whose membership changed, with and without lazy loading; rooms left before the token stay
// out; a refused request in between (its transaction rolled back) changes nothing of that.
TEST_F(HomeserverSync, IncrementalAnswerAmongManyRoomsNamesOnlyWhatChanged) {
  // Sets make the comparisons below exact in both directions: a room too many fails as surely as
  // one missing.
  auto keys = [](const json& section) {
    std::set<std::string> out;
    for (const auto& [k, v] : section.items()) out.insert(k);
    return out;
  };
  std::vector<std::string> rooms;
  for (int i = 0; i < 30; ++i) {
    rooms.push_back(hs.create_room(alice, {{"preset", "public_chat"}, {"name", "Room " + std::to_string(i)}}));
    hs.join_room(bob, rooms.back());
  }
  // Left before either reader has a token, so it must not turn up in their answers.
  std::string gone = hs.create_room(alice, {{"preset", "public_chat"}});
  hs.join_room(bob, gone);
  ASSERT_EQ(hs.request("POST", room_path(gone, "/leave"), json::object(), bob.access_token).status, 200);
  std::string fresh = hs.create_room(alice, {{"preset", "public_chat"}, {"name", "Fresh"}});
  std::string invited = hs.create_room(alice, {{"name", "Invited"}});

  const std::string lazy =
      "filter=" + TestHomeserver::encode(json{{"room", {{"state", {{"lazy_load_members", true}}}, {"timeline", {{"limit", 5}}}}}}.dump());
  // One client's run of syncs. Each reader keeps its own token, so reading with one does not use
  // up changes for the other.
  struct Reader {
    std::string query;  // the filter, or none
    // Empty until the first read, which makes that read an initial sync; afterwards the next_batch
    // of the latest answer.
    std::string since;
  };
  std::vector<Reader> readers = {{"", ""}, {lazy, ""}};
  // Reads once and moves the reader's token on. The zero time-out lets an answer without news
  // return at once instead of waiting.
  auto read = [&](Reader& r) {
    std::string query = "timeout=0";
    if (!r.query.empty()) query += "&" + r.query;
    if (!r.since.empty()) query += "&since=" + r.since;
    json s = sync(bob, query);
    r.since = s.value("next_batch", r.since);
    return s;
  };
  for (Reader& r : readers) {
    json initial = read(r);
    // The 30 joined rooms and no others: fresh and invited are not bob's yet.
    EXPECT_EQ(initial["rooms"]["join"].size(), rooms.size()) << r.query;
    EXPECT_FALSE(initial["rooms"]["join"].contains(gone)) << r.query;
    read(r);  // lazy loading sends each room's own member event once, if the first answer had it in the timeline only
    EXPECT_TRUE(read(r)["rooms"]["join"].empty()) << r.query;
  }

  // Each act touches a different room, so every key expected below traces back to a single cause:
  // a message, an invite, a leave, a refused send or a join.
  std::string message = hs.send_message(alice, rooms[3], "moved");
  hs.invite(alice, invited, bob.user_id);
  ASSERT_EQ(hs.request("POST", room_path(rooms[7], "/leave"), json::object(), bob.access_token).status, 200);
  ASSERT_EQ(hs.request("PUT", room_path(gone, "/send/m.room.message/refused"), {{"msgtype", "m.text"}, {"body", "no"}},
                       bob.access_token).status, 403);
  hs.join_room(bob, fresh);

  for (Reader& r : readers) {
    json s = read(r);
    EXPECT_EQ(keys(s["rooms"]["join"]), (std::set<std::string>{rooms[3], fresh})) << r.query << s.dump();
    EXPECT_EQ(keys(s["rooms"]["invite"]), std::set<std::string>{invited}) << r.query;
    EXPECT_EQ(keys(s["rooms"]["leave"]), std::set<std::string>{rooms[7]}) << r.query;
    auto timeline = s["rooms"]["join"][rooms[3]]["timeline"]["events"];
    ASSERT_EQ(timeline.size(), 1u) << r.query;
    EXPECT_EQ(timeline[0]["event_id"], message);
    // The name was set before the readers' tokens, so a plain list of newer events would lack it.
    // Whether it arrives in state or in the timeline depends on the timeline limit, so both are
    // searched.
    bool fresh_named = false;
    for (const auto& e : s["rooms"]["join"][fresh]["state"]["events"]) fresh_named = fresh_named || e["type"] == "m.room.name";
    for (const auto& e : s["rooms"]["join"][fresh]["timeline"]["events"]) fresh_named = fresh_named || e["type"] == "m.room.name";
    EXPECT_TRUE(fresh_named) << "a room joined since the token comes whole: " << s.dump();
  }

  // Then only the next change, which a second reader of the account sees as well.
  ASSERT_EQ(hs.request("POST", room_path(rooms[9], "/leave"), json::object(), bob.access_token).status, 200);
  for (Reader& r : readers) {
    json s = read(r);
    // With lazy loading the room joined last sends its own member event once more (as after the
    // first answer above), and nothing else.
    const std::set<std::string> joined = r.query.empty() ? std::set<std::string>{} : std::set<std::string>{fresh};
    // Must come before the next check, whose indexing adds fresh under join when it is absent; the
    // null it adds then counts as empty.
    EXPECT_EQ(keys(s["rooms"]["join"]), joined) << r.query << s.dump();
    EXPECT_TRUE(s["rooms"]["join"][fresh]["timeline"]["events"].empty()) << r.query;
    EXPECT_TRUE(s["rooms"]["invite"].empty()) << r.query;
    // rooms[7] was reported in the previous answer and must not come again.
    EXPECT_EQ(keys(s["rooms"]["leave"]), std::set<std::string>{rooms[9]}) << r.query;
  }
}

}  // namespace
}  // namespace tovren::testing
