/*
 * Exercises the homeserver's room endpoints: creation, membership, power levels, sending, history,
 * relations, threads, upgrades and aliases. Each test builds its own rooms through the hs helpers,
 * then uses hs.request where it needs the raw status, error code or body. Alice creates the rooms
 * and so holds the power in them, while bob mostly plays the user whose rights are limited. Within
 * a test the steps build on each other, as a refusal often turns into a success after one change
 * of state.
 */
#include "client_api.h"

namespace tovren::testing {
namespace {

// Adds nothing to the two-user setup; it gives these tests their own suite name.
class HomeserverRooms : public TwoUsers {};

TEST_F(HomeserverRooms, CreateRoomWritesPresetStateAndInvites) {
  // One request covers the preset, the shorthand fields and initial_state, and each must end up as
  // a state event of its own. The extra braces around the encryption event make initial_state an
  // array with one object.
  std::string room = hs.create_room(alice, {{"preset", "public_chat"},
                                            {"name", "Lobby"},
                                            {"topic", "Talk"},
                                            {"room_alias_name", "lobby"},
                                            {"invite", {bob.user_id}},
                                            {"is_direct", true},
                                            {"initial_state", {{{"type", "m.room.encryption"}, {"state_key", ""},
                                                                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}});
  // The path ends in a slash, which addresses the event with an empty state key.
  auto get = [&](const std::string& type) {
    return hs.request("GET", room_path(room, "/state/" + type + "/"), nullptr, alice.access_token);
  };
  EXPECT_EQ(get("m.room.join_rules").body["join_rule"], "public");
  EXPECT_EQ(get("m.room.name").body["name"], "Lobby");
  EXPECT_EQ(get("m.room.topic").body["topic"], "Talk");
  // The request gave only the local part "lobby"; the server adds the "#" and its own name.
  EXPECT_EQ(get("m.room.canonical_alias").body["alias"], "#lobby:localhost");
  EXPECT_EQ(get("m.room.encryption").body["algorithm"], "m.megolm.v1.aes-sha2");
  EXPECT_EQ(get("m.room.power_levels").body["users"][alice.user_id], 100);
  // The request named no version, so this is the server's default.
  EXPECT_EQ(get("m.room.create").body["room_version"], "10");
  // No avatar was set, and missing state answers 404 rather than an empty object.
  EXPECT_MATRIX_ERROR(get("m.room.avatar"), 404, "M_NOT_FOUND");
  auto member = hs.request("GET", room_path(room, "/state/m.room.member/" + TestHomeserver::encode(bob.user_id)), nullptr,
                           alice.access_token);
  EXPECT_EQ(member.body["membership"], "invite");
  // The flag from the request is copied into the invited user's member event, where bob can learn
  // that the chat is direct.
  EXPECT_EQ(member.body["is_direct"], true);
  // Bob is only invited at this point, yet he can resolve the alias.
  auto alias = hs.request("GET", kV3 + "/directory/room/" + TestHomeserver::encode("#lobby:localhost"), nullptr,
                          bob.access_token);
  EXPECT_EQ(alias.body["room_id"], room);

  // The first room still holds the alias, so a second room can't take it.
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/createRoom", {{"room_alias_name", "lobby"}}, alice.access_token), 400,
                      "M_ROOM_IN_USE");
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/createRoom", {{"room_version", "99"}}, alice.access_token), 400,
                      "M_UNSUPPORTED_ROOM_VERSION");
  // Fields of creation_content are merged into the m.room.create event, which is how a room
  // becomes a space.
  std::string space = hs.create_room(alice, {{"creation_content", {{"type", "m.space"}}}, {"room_version", "11"}});
  auto create = hs.request("GET", room_path(space, "/state/m.room.create/"), nullptr, alice.access_token).body;
  EXPECT_EQ(create["type"], "m.space");
  EXPECT_FALSE(create.contains("creator"));  // room version 11 has none
}

TEST_F(HomeserverRooms, RoomVersion12GivesItsCreatorsUnlimitedPower) {
  // Bob, a further creator, is in no power levels entry and still may change the room's state.
  std::string space = hs.create_room(
      alice, {{"room_version", "12"}, {"creation_content", {{"type", "m.space"}, {"additional_creators", {bob.user_id}}}}});
  auto create = hs.request("GET", room_path(space, "/state/m.room.create/"), nullptr, alice.access_token).body;
  EXPECT_EQ(create["room_version"], "12");
  EXPECT_EQ(create["additional_creators"], json::array({bob.user_id}));
  // Being listed as a creator gives power, not membership, so bob is still invited and joins
  // before he writes state.
  hs.invite(alice, space, bob.user_id);
  hs.join_room(bob, space);
  EXPECT_EQ(hs.request("PUT", room_path(space, "/state/m.room.name/"), {{"name", "Bob's"}}, bob.access_token).status, 200);

  // The same list in version 11 is only content: bob has no power there.
  std::string old_room = hs.create_room(alice, {{"room_version", "11"}, {"creation_content", {{"additional_creators", {bob.user_id}}}}});
  hs.invite(alice, old_room, bob.user_id);
  hs.join_room(bob, old_room);
  // The same request succeeded in the version 12 room, so the room version alone explains the
  // refusal.
  EXPECT_MATRIX_ERROR(hs.request("PUT", room_path(old_room, "/state/m.room.name/"), {{"name", "Bob's"}}, bob.access_token), 403,
                      "M_FORBIDDEN");

  // Three malformed lists: a bare string instead of an array, a string that is no full user id,
  // and a number. Each must be refused at creation, before a room with unusable creators exists.
  for (const json& bad : {json("@bob:localhost"), json::array({"bob"}), json::array({7})})
    EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/createRoom",
                                   {{"room_version", "12"}, {"creation_content", {{"additional_creators", bad}}}}, alice.access_token),
                        400, "M_BAD_JSON")
        << bad.dump();
}

TEST_F(HomeserverRooms, MembershipFollowsJoinRules) {
  std::string room = hs.create_room(alice, {{"preset", "private_chat"}});
  // The private preset admits invited users only, and bob has no invite yet.
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/join/" + TestHomeserver::encode(room), json::object(), bob.access_token),
                      403, "M_FORBIDDEN");
  hs.invite(alice, room, bob.user_id);
  hs.join_room(bob, room);
  auto joined = hs.request("GET", room_path(room, "/joined_members"), nullptr, bob.access_token);
  EXPECT_EQ(joined.body["joined"].size(), 2u);
  // An exact comparison: bob is in this room and in no other.
  EXPECT_EQ(hs.request("GET", kV3 + "/joined_rooms", nullptr, bob.access_token).body["joined_rooms"], json::array({room}));

  // Bob (level 0) may not kick alice; alice may kick and ban bob; a banned user cannot join.
  EXPECT_MATRIX_ERROR(hs.request("POST", room_path(room, "/kick"), {{"user_id", alice.user_id}}, bob.access_token), 403,
                      "M_FORBIDDEN");
  // Bob is banned while still joined; no kick has to come first.
  ASSERT_EQ(hs.request("POST", room_path(room, "/ban"), {{"user_id", bob.user_id}, {"reason", "spam"}}, alice.access_token)
                .status,
            200);
  EXPECT_MATRIX_ERROR(hs.request("POST", room_path(room, "/join"), json::object(), bob.access_token), 403, "M_FORBIDDEN");
  ASSERT_EQ(hs.request("POST", room_path(room, "/unban"), {{"user_id", bob.user_id}}, alice.access_token).status, 200);
  // Lifting the ban does not bring back the membership or the earlier invite. Bob is now merely
  // outside an invite-only room, so he is refused again, this time by the join rule.
  EXPECT_MATRIX_ERROR(hs.request("POST", room_path(room, "/join"), json::object(), bob.access_token), 403, "M_FORBIDDEN");

  // Knocking on a knock room, then being let in.
  std::string knock_room = hs.create_room(alice, {{"initial_state", {{{"type", "m.room.join_rules"},
                                                                      {"content", {{"join_rule", "knock"}}}}}}});
  ASSERT_EQ(hs.request("POST", kV3 + "/knock/" + TestHomeserver::encode(knock_room), json::object(), bob.access_token).status,
            200);
  // Alice's invite is what accepts the knock; the knock alone doesn't let bob in.
  hs.invite(alice, knock_room, bob.user_id);
  hs.join_room(bob, knock_room);
  // The leave has to come first, since a room can be forgotten only by a user who is no longer in
  // it.
  ASSERT_EQ(hs.request("POST", room_path(knock_room, "/leave"), json::object(), bob.access_token).status, 200);
  ASSERT_EQ(hs.request("POST", room_path(knock_room, "/forget"), json::object(), bob.access_token).status, 200);
}

TEST_F(HomeserverRooms, PowerLevelsGuardStateSendsRedactionsAndInvites) {
  std::string room = hs.create_room(alice, {{"preset", "public_chat"}});
  hs.join_room(bob, room);
  TestUser carol = hs.register_user("carol", "pw");
  // The path is relative to the room, and what labels the case in a failure message.
  struct Case {
    std::string what;
    std::string method;
    std::string path;
    json body;
  };
  std::string alice_msg = hs.send_message(alice, room, "hi");
  // This replaces the whole power levels event. Bob has no entry and so falls to the default level
  // 0, and invite is raised to 50 because it would otherwise be open to every member.
  hs.set_state(alice, room, "m.room.power_levels", "",
               {{"users", {{alice.user_id, 100}}}, {"invite", 50}, {"events", {{"m.room.name", 50}}}});
  // The cases cover different guards: the level for a named event type, the one for changing power
  // levels, state keys that are another user's id, redaction of someone else's event, and the
  // invite level. Carol is not in the room, so her membership can't be what blocks the invite.
  for (const auto& c : std::vector<Case>{
           {"state event", "PUT", "/state/m.room.name/", {{"name", "x"}}},
           {"power levels", "PUT", "/state/m.room.power_levels/", {{"users", {{bob.user_id, 100}}}}},
           {"someone else's state key", "PUT", "/state/org.example/" + TestHomeserver::encode(alice.user_id), json::object()},
           {"redacting another's event", "PUT", "/redact/" + TestHomeserver::encode(alice_msg) + "/r1", json::object()},
           {"invite", "POST", "/invite", {{"user_id", carol.user_id}}},
       }) {
    // All cases expect the same status and code, so only the label tells which one failed.
    EXPECT_MATRIX_ERROR(hs.request(c.method, room_path(room, c.path), c.body, bob.access_token), 403, "M_FORBIDDEN")
        << c.what;
  }
  // What bob may do: send messages, redact his own.
  std::string own = hs.send_message(bob, room, "mine");
  // Redacting one's own event needs no special power; alice's message was refused to bob above.
  EXPECT_EQ(hs.request("PUT", room_path(room, "/redact/" + TestHomeserver::encode(own) + "/r2"), json::object(),
                       bob.access_token)
                .status,
            200);
  auto redacted = hs.request("GET", room_path(room, "/event/" + TestHomeserver::encode(own)), nullptr, bob.access_token);
  // The event itself can still be fetched after a redaction. Its content is emptied, and unsigned
  // gains the redaction that caused it.
  EXPECT_EQ(redacted.body["content"], json::object());
  EXPECT_TRUE(redacted.body["unsigned"].contains("redacted_because"));
  // Alice may not raise bob above herself... she is 100, the ceiling; she may raise him to 50.
  EXPECT_EQ(hs.request("PUT", room_path(room, "/state/m.room.power_levels/"),
                       {{"users", {{alice.user_id, 100}, {bob.user_id, 50}}}, {"invite", 50}}, alice.access_token)
                .status,
            200);
  // The same invite failed in the table above. Bob's new level of 50 now just meets the required
  // 50.
  EXPECT_EQ(hs.request("POST", room_path(room, "/invite"), {{"user_id", carol.user_id}}, bob.access_token).status, 200);
  // Bob at 50 cannot change alice's 100 or set 60 for anyone.
  EXPECT_MATRIX_ERROR(hs.request("PUT", room_path(room, "/state/m.room.power_levels/"),
                                 {{"users", {{alice.user_id, 0}, {bob.user_id, 50}}}, {"invite", 50}}, bob.access_token),
                      403, "M_FORBIDDEN");
}

TEST_F(HomeserverRooms, SendIsIdempotentPerDeviceAndTransaction) {
  std::string room = hs.create_room(alice);
  // The last path segment is the transaction id, and all three sends below reuse it.
  std::string path = room_path(room, "/send/m.room.message/txn1");
  json content = {{"msgtype", "m.text"}, {"body", "once"}};
  auto first = hs.request("PUT", path, content, alice.access_token);
  auto again = hs.request("PUT", path, content, alice.access_token);
  ASSERT_EQ(first.status, 200);
  // The repeat returns the event already stored, so a client may safely retry when it missed the
  // answer.
  EXPECT_EQ(first.body["event_id"], again.body["event_id"]);
  // A second login gives alice another device. Transaction ids are separate for each device, so
  // the same path now creates a new event.
  auto other_device = hs.login("alice", "pw");
  auto third = hs.request("PUT", path, content, other_device.access_token);
  EXPECT_NE(third.body["event_id"], first.body["event_id"]);
  auto msgs = hs.request("GET", room_path(room, "/messages?dir=b&limit=5"), nullptr, alice.access_token).body["chunk"];
  // Three sends must leave two messages in the history. The page also holds state events from the
  // room's creation, so only messages are counted.
  int count = 0;
  for (const auto& e : msgs)
    if (e["type"] == "m.room.message") ++count;
  EXPECT_EQ(count, 2);
  // The sending device sees its transaction id; another does not.
  auto mine = hs.request("GET", room_path(room, "/event/" + TestHomeserver::encode(first.body["event_id"])), nullptr,
                         alice.access_token);
  EXPECT_EQ(mine.body["unsigned"]["transaction_id"], "txn1");
  auto theirs = hs.request("GET", room_path(room, "/event/" + TestHomeserver::encode(first.body["event_id"])), nullptr,
                           other_device.access_token);
  EXPECT_FALSE(theirs.body["unsigned"].contains("transaction_id"));
}

TEST_F(HomeserverRooms, MessagesPaginateBothWays) {
  std::string room = hs.create_room(alice);
  std::vector<std::string> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(hs.send_message(alice, room, "m" + std::to_string(i)));
  // Without this filter the state events written at creation would appear among the messages and
  // spoil the comparison with ids.
  json filter = {{"types", {"m.room.message"}}};
  std::string f = TestHomeserver::encode(filter.dump());
  std::vector<std::string> back;
  std::string from;
  // Seven messages at three a page come as 3, 3 and 1. The bound of ten pages keeps the test from
  // looping forever should the server never leave out the end token.
  for (int page = 0; page < 10; ++page) {
    // The first request has no from token and so starts at the newest event.
    std::string path = room_path(room, "/messages?dir=b&limit=3&filter=" + f + (from.empty() ? "" : "&from=" + from));
    auto r = hs.request("GET", path, nullptr, alice.access_token);
    ASSERT_EQ(r.status, 200) << r.raw;
    for (const auto& e : r.body["chunk"]) back.push_back(e["event_id"]);
    // A missing end token means there is nothing further in this direction.
    if (!r.body.contains("end")) break;
    from = r.body["end"];
  }
  // Paging backwards gives the newest first, so the pages joined together must equal the sent ids
  // in reverse. A gap or an overlap between pages would show up here.
  std::vector<std::string> expected(ids.rbegin(), ids.rend());
  EXPECT_EQ(back, expected);

  // Forward from the start, stopping at a token.
  auto forward = hs.request("GET", room_path(room, "/messages?dir=f&limit=100&filter=" + f), nullptr, alice.access_token);
  std::vector<std::string> fwd;
  for (const auto& e : forward.body["chunk"]) fwd.push_back(e["event_id"]);
  EXPECT_EQ(fwd, ids);
  // All seven messages fit into the limit of 100, so no token for a further page is given.
  EXPECT_FALSE(forward.body.contains("end"));

  // The middle message m3 is asked for with its surroundings. The list before it runs from newest
  // to oldest, so index 0 is the direct neighbour m2; the list after it runs forward and starts
  // with m4.
  auto ctx = hs.request("GET", room_path(room, "/context/" + TestHomeserver::encode(ids[3]) + "?limit=2"), nullptr,
                        alice.access_token);
  ASSERT_EQ(ctx.status, 200);
  EXPECT_EQ(ctx.body["event"]["event_id"], ids[3]);
  EXPECT_EQ(ctx.body["events_before"][0]["event_id"], ids[2]);
  EXPECT_EQ(ctx.body["events_after"][0]["event_id"], ids[4]);

  EXPECT_MATRIX_ERROR(hs.request("GET", room_path(room, "/messages?dir=x"), nullptr, alice.access_token), 400, "M_INVALID_PARAM");
  // Bob never joined this room, so its history is closed to him.
  EXPECT_MATRIX_ERROR(hs.request("GET", room_path(room, "/messages?dir=b"), nullptr, bob.access_token), 403, "M_FORBIDDEN");
}

TEST_F(HomeserverRooms, RelationsEditsAndThreads) {
  std::string room = hs.create_room(alice);
  std::string root = hs.send_message(alice, room, "root");
  // An edit is an event of its own that points to the root. The starred body serves clients that
  // don't know edits, while m.new_content holds the actual replacement.
  std::string edit = hs.send_event(alice, room, "m.room.message",
                                   {{"msgtype", "m.text"}, {"body", "* fixed"}, {"m.new_content", {{"msgtype", "m.text"}, {"body", "fixed"}}},
                                    {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", root}}}});
  std::string reaction = hs.send_event(alice, room, "m.reaction",
                                       {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", root}, {"key", "👍"}}}});
  std::string reply = hs.send_event(alice, room, "m.room.message",
                                    {{"msgtype", "m.text"}, {"body", "in thread"},
                                     {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}});
  auto all = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(room) + "/relations/" +
                                   TestHomeserver::encode(root),
                        nullptr, alice.access_token);
  ASSERT_EQ(all.status, 200) << all.raw;
  // With no relation type in the path, the edit, the reaction and the thread reply all count.
  EXPECT_EQ(all.body["chunk"].size(), 3u);
  // The path can narrow the result first by relation type and then by event type, leaving only the
  // reaction.
  auto annotations = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(room) + "/relations/" +
                                           TestHomeserver::encode(root) + "/m.annotation/m.reaction",
                                nullptr, alice.access_token);
  ASSERT_EQ(annotations.body["chunk"].size(), 1u);
  EXPECT_EQ(annotations.body["chunk"][0]["event_id"], reaction);

  // Fetching the root alone also returns summaries of what relates to it, so a client needs no
  // extra request for the latest edit or the state of the thread.
  auto event = hs.request("GET", room_path(room, "/event/" + TestHomeserver::encode(root)), nullptr, alice.access_token).body;
  EXPECT_EQ(event["unsigned"]["m.relations"]["m.replace"]["event_id"], edit);
  // The count covers replies only; the root is not included.
  EXPECT_EQ(event["unsigned"]["m.relations"]["m.thread"]["count"], 1);
  EXPECT_EQ(event["unsigned"]["m.relations"]["m.thread"]["latest_event"]["event_id"], reply);
  // Alice wrote the reply herself, so she has taken part.
  EXPECT_EQ(event["unsigned"]["m.relations"]["m.thread"]["current_user_participated"], true);

  // The list holds thread roots, not replies. The edit and the reaction don't make threads, so
  // there is one entry.
  auto threads = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(room) + "/threads", nullptr,
                            alice.access_token);
  ASSERT_EQ(threads.body["chunk"].size(), 1u);
  EXPECT_EQ(threads.body["chunk"][0]["event_id"], root);
}

TEST_F(HomeserverRooms, ThreadSubscriptionsAreReadFollowedAndDropped) {
  std::string room = hs.create_room(alice);
  std::string root = hs.send_message(alice, room, "root");
  // Room and event are parameters because the last checks combine the path with a root that
  // doesn't exist.
  auto path = [&](const std::string& r, const std::string& event) {
    return "/_matrix/client/unstable/io.element.msc4306/rooms/" + TestHomeserver::encode(r) + "/thread/" +
           TestHomeserver::encode(event) + "/subscription";
  };
  EXPECT_MATRIX_ERROR(hs.request("GET", path(room, root), nullptr, alice.access_token), 404, "M_NOT_FOUND");
  // An empty body subscribes by hand, which the read below reports as automatic being false.
  auto put = hs.request("PUT", path(room, root), nlohmann::json::object(), alice.access_token);
  ASSERT_EQ(put.status, 200) << put.raw;
  auto manual = hs.request("GET", path(room, root), nullptr, alice.access_token);
  ASSERT_EQ(manual.status, 200) << manual.raw;
  EXPECT_EQ(manual.body["automatic"], false);
  // The request carries the id of the event that caused the subscription, but reading it back
  // gives only true. It takes the place of the manual one.
  ASSERT_EQ(hs.request("PUT", path(room, root), {{"automatic", root}}, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", path(room, root), nullptr, alice.access_token).body["automatic"], true);
  ASSERT_EQ(hs.request("DELETE", path(room, root), nullptr, alice.access_token).status, 200);
  // Unsubscribing leads back to the same answer as before the first subscription.
  EXPECT_MATRIX_ERROR(hs.request("GET", path(room, root), nullptr, alice.access_token), 404, "M_NOT_FOUND");
  // A root the room does not hold, and a room the user is not in.
  EXPECT_MATRIX_ERROR(hs.request("PUT", path(room, "$missing:localhost"), nlohmann::json::object(), alice.access_token), 404,
                      "M_NOT_FOUND");
  EXPECT_EQ(hs.request("PUT", path(room, root), nlohmann::json::object(), bob.access_token).status, 403);
}

TEST_F(HomeserverRooms, UpgradeLeavesTombstoneAndPredecessor) {
  // The name and the alias are set so that the checks below can see what moves to the new room.
  std::string room = hs.create_room(alice, {{"name", "Old"}, {"room_alias_name", "up"}});
  auto up = hs.request("POST", room_path(room, "/upgrade"), {{"new_version", "11"}}, alice.access_token);
  ASSERT_EQ(up.status, 200) << up.raw;
  std::string next = up.body["replacement_room"];
  // The two rooms link to each other: the tombstone in the old one points forward, and the
  // predecessor in the new one points back.
  auto tomb = hs.request("GET", room_path(room, "/state/m.room.tombstone/"), nullptr, alice.access_token);
  EXPECT_EQ(tomb.body["replacement_room"], next);
  auto create = hs.request("GET", room_path(next, "/state/m.room.create/"), nullptr, alice.access_token);
  EXPECT_EQ(create.body["predecessor"]["room_id"], room);
  EXPECT_EQ(create.body["room_version"], "11");
  // The name is copied as state, whereas the alias is moved: the directory now resolves it to the
  // new room.
  EXPECT_EQ(hs.request("GET", room_path(next, "/state/m.room.name/"), nullptr, alice.access_token).body["name"], "Old");
  EXPECT_EQ(hs.request("GET", kV3 + "/directory/room/" + TestHomeserver::encode("#up:localhost"), nullptr,
                       alice.access_token).body["room_id"], next);
}

// A canonical alias event is checked only for the aliases it newly lists: each must be an alias
// that points to the room. Those it keeps are not checked again, even once the directory dropped them.
TEST_F(HomeserverRooms, CanonicalAliasChecksOnlyNewAliases) {
  std::string room = hs.create_room(alice, {{"room_alias_name", "main"}});
  // This room exists only so that #elsewhere resolves, but to a different room.
  hs.create_room(alice, {{"room_alias_name", "elsewhere"}});
  auto put_alias = [&](const std::string& alias, const std::string& target) {
    return hs.request("PUT", kV3 + "/directory/room/" + TestHomeserver::encode(alias), {{"room_id", target}}, alice.access_token);
  };
  // The content given is the whole new event, so an alias left out is removed from the list.
  auto send = [&](json content) {
    return hs.request("PUT", room_path(room, "/state/m.room.canonical_alias/"), std::move(content), alice.access_token);
  };
  ASSERT_EQ(put_alias("#alt:localhost", room).status, 200);
  // The first of these aliases belongs to another room and the second exists nowhere; both give
  // the same error. The malformed one after them is refused with a different code.
  EXPECT_MATRIX_ERROR(send({{"alias", "#main:localhost"}, {"alt_aliases", {"#elsewhere:localhost"}}}), 400, "M_BAD_ALIAS");
  EXPECT_MATRIX_ERROR(send({{"alias", "#main:localhost"}, {"alt_aliases", {"#nowhere:localhost"}}}), 400, "M_BAD_ALIAS");
  EXPECT_MATRIX_ERROR(send({{"alias", "main"}, {"alt_aliases", json::array()}}), 400, "M_INVALID_PARAM");
  // Both aliases point to this room by now, so they pass and become the earlier content that the
  // next events are compared with.
  EXPECT_EQ(send({{"alias", "#main:localhost"}, {"alt_aliases", {"#alt:localhost"}}}).status, 200);
  ASSERT_EQ(hs.request("DELETE", kV3 + "/directory/room/" + TestHomeserver::encode("#alt:localhost"), nullptr, alice.access_token).status, 200);
  // The directory no longer knows #alt, yet the event is accepted because the previous one already
  // listed it. Null clears the main alias.
  EXPECT_EQ(send({{"alias", nullptr}, {"alt_aliases", {"#alt:localhost"}}}).status, 200);
  // Taking aliases away lists nothing new, so there is nothing to look up.
  EXPECT_EQ(send({{"alias", nullptr}, {"alt_aliases", json::array()}}).status, 200);
}

}  // namespace
}  // namespace tovren::testing
