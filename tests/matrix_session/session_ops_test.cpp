// The session operations against the test homeserver over real HTTP: own profile, link lookups,
// call notices, own devices, read-receipt batches, the public room directory and the end-to-end
// encryption of a session.
#include <gtest/gtest.h>

#include "matrix/session/background_tasks.h"
#include "matrix/session/call_notices.h"
#include "matrix/session/lookups.h"
#include "matrix/session/profile.h"
#include "matrix/rooms/public_rooms_search.h"
#include "matrix/timeline/read_receipts.h"
#include "session_fixture.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

// Runs each session operation to its end with `test::run` and then checks it from two sides: the
// result it returned, and, where the homeserver stores something, a raw request made past the
// client. The fixture gives each test a homeserver of its own, so names and room counts don't
// carry over. Rooms made by raw requests are unknown to the session until `sync` has run, which
// several tests depend on. Injected faults stay on the homeserver until `clear_faults`, so they
// are cleared before the next step that needs a normal answer.
class SessionOps : public SessionTest {};

TEST_F(SessionOps, OwnProfileIsReadChangedAndGivenAnAvatar) {
  SessionPtr alice = signed_in("alice");
  ASSERT_TRUE(alice);
  const std::string id = session_user_id_string(*alice);
  // The session's own token lets the raw requests write Alice's profile without another login,
  // which would add a device.
  const std::string token = alice->client.get()->session()->access_token;
  // A user without name or avatar: both absent, and Online while no presence arrived.
  hs_.request("PUT", "/_matrix/client/v3/profile/" + hs_.encode(id) + "/displayname", json{{"displayname", ""}}, token);
  auto bare = test::run(load_own_profile(alice));
  ASSERT_TRUE(bare) << bare.error().full_text();
  // The homeserver holds an empty display name here, and the operation must give it back as no
  // name, not as an empty string.
  EXPECT_EQ(*bare, (OwnProfile{id, std::nullopt, std::nullopt, MemberPresence::Online}));

  // The spaces in front and the ideographic space U+3000 at the end must go, while the one inside
  // the name stays. Trimming only ASCII spaces would fail this.
  ASSERT_TRUE(test::run(set_display_name(alice, "  Alice A \u3000")));
  auto stored = hs_.request("GET", "/_matrix/client/v3/profile/" + hs_.encode(id));
  EXPECT_EQ(stored.body["displayname"], "Alice A");

  // The type is refused with the operation's own text, so the bytes are not what decides it.
  auto refused = test::run(upload_own_avatar(alice, MimeType{"text", "plain"}, QByteArray("hi")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "profile picture must be an image");
  // The bytes are no real picture: the declared type `image/png` is enough to pass.
  auto avatar = test::run(upload_own_avatar(alice, MimeType{"image", "png"}, QByteArray("\x89PNG fake")));
  ASSERT_TRUE(avatar) << avatar.error().full_text();
  EXPECT_TRUE(avatar->starts_with("mxc://"));

  {
    // The block ends the lock before the profile is loaded, so the presence mutex is not held
    // while `test::run` waits for work on the other thread.
    std::lock_guard lock(alice->inboxes.presence->mutex);
    alice->inboxes.presence->map[id] = MemberPresence::Unavailable;
  }
  auto full = test::run(load_own_profile(alice));
  ASSERT_TRUE(full);
  // The avatar equals the address the upload returned: the upload also put it in the profile, with
  // no second call.
  EXPECT_EQ(*full, (OwnProfile{id, "Alice A", *avatar, MemberPresence::Unavailable}));
}

TEST_F(SessionOps, LinkedUsersAndRoomsAreLookedUp) {
  SessionPtr alice = signed_in("alice");
  ASSERT_TRUE(alice);
  auto bob = hs_.register_user("bob", "pw");
  const std::string bob_id = "@bob:" + hs_.server_name();
  // Empties Bob's display name, so that the lookup has to fall back on his user id.
  hs_.request("PUT", "/_matrix/client/v3/profile/" + hs_.encode(bob_id) + "/displayname", json{{"displayname", ""}},
              bob.access_token);

  // With `want` set the lookup must succeed and `error` is not looked at; without it, `error` is
  // the start of the expected text.
  struct UserCase {
    std::string text;
    std::optional<LinkedUserProfile> want;
    std::string error;
  };
  // "bob" is no user id and gets a text naming the input, while "@nobody:…" is well formed and
  // gets the Matrix error code for an unknown user.
  const UserCase users[] = {
      {bob_id, LinkedUserProfile{bob_id, bob_id, std::nullopt}, ""},  // no name: the user id
      {"bob", std::nullopt, "invalid user ID: bob"},
      {"@nobody:" + hs_.server_name(), std::nullopt, "M_NOT_FOUND"},
  };
  for (const auto& c : users) {
    auto got = test::run(load_user_profile(alice, c.text));
    if (c.want) {
      ASSERT_TRUE(got) << got.error().full_text();
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_TRUE(got.error().text.starts_with(c.error)) << got.error().text;
    }
  }

  // `room_alias_name` is the local part only; the homeserver makes "#lounge:" plus its server name
  // of it.
  const std::string room = hs_.create_room(bob, {{"room_alias_name", "lounge"}});
  const std::string alias = "#lounge:" + hs_.server_name();
  EXPECT_EQ(test::run(resolve_room_alias(alice, alias)), Result<std::string>(room));
  // A room id needs no request: it comes back while the homeserver refuses everything.
  hs_.set_fault({{"fail_count", 5}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  EXPECT_EQ(test::run(resolve_room_alias(alice, "!any:elsewhere")), Result<std::string>("!any:elsewhere"));
  hs_.clear_faults();
  // "#nope" lacks the server part and "lounge" the leading "#". The second fails although a room
  // with that local alias exists, so nothing is completed by guesswork.
  for (const char* bad : {"#nope", "lounge"}) EXPECT_FALSE(test::run(resolve_room_alias(alice, bad))) << bad;
  auto unknown = test::run(resolve_room_alias(alice, "#none:" + hs_.server_name()));
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().text.starts_with("M_NOT_FOUND")) << unknown.error().text;
}

TEST_F(SessionOps, TheDirectoryIsSearchedFilteredAndPaged) {
  SessionPtr alice = signed_in("alice");
  ASSERT_TRUE(alice);
  auto bob = hs_.register_user("bob", "pw");
  hs_.create_room(bob, {{"name", "Ale house"}, {"topic", "Songs"}, {"visibility", "public"}, {"room_alias_name", "ale"}});
  // The creation type `m.space` makes this room a space, which sets it apart from the others in
  // the filter cases below.
  hs_.create_room(bob, {{"name", "Guild"}, {"visibility", "public"}, {"creation_content", {{"type", "m.space"}}}});
  hs_.create_room(bob, {{"name", "Cellar"}, {"visibility", "public"}});
  hs_.create_room(bob, {{"name", "Back room"}});  // not in the directory
  auto search = [&](const std::string& server, const std::string& text, std::uint8_t choice, std::uint32_t limit,
                    std::optional<std::string> since) -> Result<DirectoryPage> {
    // Building the request can fail by itself; its error goes out through the same result as a
    // failure of the search, and nothing is searched.
    auto request = public_rooms_search_request(server, text, choice, limit, since);
    if (!request) return std::unexpected(request.error());
    return test::run(search_directory(alice, *request));
  };
  // A set, because the order in which the directory lists its rooms is not part of the check.
  auto names = [](const DirectoryPage& page) {
    std::set<std::string> out;
    for (const DirectoryRoom& r : page.rooms) out.insert(r.name);
    return out;
  };

  struct Case {
    const char* text;
    std::uint8_t choice;
    std::set<std::string> want;
  };
  // Choice 0 takes everything, 1 only spaces, 2 only rooms that are not spaces. Blank text filters
  // nothing, and " songs " finds "Ale house" through its topic "Songs", so text is trimmed and
  // case ignored.
  const Case cases[] = {
      {"", 0, {"Ale house", "Guild", "Cellar"}},
      {"  ", 1, {"Guild"}},
      {"", 2, {"Ale house", "Cellar"}},
      {" songs ", 0, {"Ale house"}},
  };
  for (const Case& c : cases) {
    auto page = search(hs_.server_name(), c.text, c.choice, 10, std::nullopt);
    ASSERT_TRUE(page) << page.error().full_text();
    // The cast prints the choice as a number; a `std::uint8_t` would go to the stream as a
    // character.
    EXPECT_EQ(names(*page), c.want) << '"' << c.text << "\" " << int(c.choice);
  }
  auto ale = search(hs_.server_name(), "ale", 0, 10, std::nullopt);
  ASSERT_TRUE(ale && ale->rooms.size() == 1);
  EXPECT_EQ(ale->rooms[0].canonical_alias, std::optional<std::string>("#ale:" + hs_.server_name()));
  EXPECT_EQ(ale->rooms[0].topic, "Songs");
  // The one member is Bob, who joined by creating the room.
  EXPECT_EQ(ale->rooms[0].joined_members, 1u);
  auto guild = search(hs_.server_name(), "", 1, 10, std::nullopt);
  ASSERT_TRUE(guild && guild->rooms.size() == 1);
  EXPECT_TRUE(guild->rooms[0].is_space);

  // Pages of two: the first has only a next token, the second only a previous one.
  auto first = search(hs_.server_name(), "", 0, 2, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rooms.size(), 2u);
  ASSERT_TRUE(first->next_batch);
  EXPECT_FALSE(first->prev_batch);
  // The token of the first page goes in unchanged, with the same server, text and limit. Of three
  // public rooms two were on the first page, so one is left.
  auto second = search(hs_.server_name(), "", 0, 2, first->next_batch);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->rooms.size(), 1u);
  EXPECT_FALSE(second->next_batch);
  EXPECT_TRUE(second->prev_batch);

  // A server the homeserver cannot reach, and the featured space this homeserver does not know.
  auto elsewhere = search("elsewhere.example", "", 0, 10, std::nullopt);
  ASSERT_FALSE(elsewhere);
  EXPECT_TRUE(elsewhere.error().text.starts_with("M_UNKNOWN")) << elsewhere.error().text;
  auto featured = test::run(load_featured_space(alice));
  ASSERT_FALSE(featured);
  EXPECT_EQ(featured.error().text, featured_space_not_found);
}

TEST_F(SessionOps, CallsAreAnnouncedAndDeclinedWithinTheirBounds) {
  SessionPtr alice = signed_in("alice");
  ASSERT_TRUE(alice);
  const std::string token = alice->client.get()->session()->access_token;
  // Made through a separate raw login, so the session has not heard of the room yet and the
  // announcement below is refused as not joined.
  const std::string room = hs_.create_room(hs_.login("alice", "pw-alice"), json::object());
  auto unknown = test::run(announce_call(alice, room, "$member", true, false));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "room is not joined");
  EXPECT_FALSE(test::run(decline_call(alice, "not a room", "$n")));

  // From here on the session knows the room as joined; without this sync the next two calls would
  // be refused like the one above.
  sync(alice);
  ASSERT_TRUE(test::run(announce_call(alice, room, "$member", true, true)));
  ASSERT_TRUE(test::run(decline_call(alice, room, "$notice")));
  // `dir=b` lists the newest event first: the decline, sent last, is at index 0 and the
  // notification at index 1. The room's creation events may follow, hence "at least two" below.
  auto messages = hs_.request("GET", "/_matrix/client/v3/rooms/" + hs_.encode(room) + "/messages?dir=b&limit=5", nullptr, token);
  ASSERT_EQ(messages.status, 200) << messages.raw;
  std::vector<std::string> types;
  for (const auto& e : messages.body["chunk"]) types.push_back(e["type"]);
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[0], call_decline_type);
  EXPECT_EQ(types[1], call_notification_type);
  const json notice = messages.body["chunk"][1]["content"];
  EXPECT_EQ(notice["notification_type"], "ring");
  EXPECT_EQ(notice["m.call.intent"], "video");
  EXPECT_EQ(notice["m.relates_to"], (json{{"rel_type", "m.reference"}, {"event_id", "$member"}}));

  // A decline that does not apply sends nothing and returns at once, even with no server.
  hs_.set_fault({{"drop_count", 100}});
  // One call for each reason not to send: the flag is false though an event id is given, then the
  // flag is true with no event id.
  test::run(decline(alice, room, false, std::string("$n")));
  test::run(decline(alice, room, true, std::nullopt));
  // 300 ms against answers delayed by 1500 ms, so the limit ends both calls below. The fixture's
  // `TearDown` puts the default back.
  matrix_timeouts().call_notice = std::chrono::milliseconds(300);
  hs_.clear_faults();
  hs_.set_fault({{"delay_ms", 1500}});
  auto late = test::run(announce_call(alice, room, "$member", false, false));
  auto late_decline = test::run(decline_call(alice, room, "$n"));
  hs_.clear_faults();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text, "timed out announcing the call");
  ASSERT_FALSE(late_decline);
  EXPECT_EQ(late_decline.error().text, "timed out declining the call");
}

TEST_F(SessionOps, OwnDevicesListTheCurrentOne) {
  SessionPtr alice = signed_in("alice");
  ASSERT_TRUE(alice);
  hs_.login("alice", "pw-alice", "OTHER");
  auto devices = test::run(list_own_devices(alice));
  ASSERT_TRUE(devices) << devices.error().full_text();
  ASSERT_EQ(devices->size(), 3u);  // the registration's login, the session, OTHER
  int current = 0;
  for (const auto& d : *devices) {
    // Name and last-seen time are checked on the session's own device only; the other two come
    // from raw logins.
    if (!d.current) continue;
    ++current;
    EXPECT_EQ(d.device_id, session_device_id_string(*alice));
    EXPECT_EQ(d.display_name, "Tovren desktop");
    EXPECT_TRUE(d.last_seen.has_value());
  }
  // Exactly one device is marked: the loop alone would also pass if none were.
  EXPECT_EQ(current, 1);
}

TEST_F(SessionOps, ReadReceiptBatchesReportEachRoom) {
  SessionPtr alice = signed_in("alice");
  ASSERT_TRUE(alice);
  auto alice_user = hs_.login("alice", "pw-alice");
  std::vector<RoomSummary> rooms;
  for (int i = 0; i < 3; ++i) {
    RoomSummary r;
    r.id = hs_.create_room(alice_user, json::object());
    // Only the first room has a latest event. The other two have nothing to point a receipt at and
    // must still report success.
    if (i == 0) r.latest_event_id = hs_.send_message(alice_user, r.id, "hello");
    rooms.push_back(r);
  }
  RoomSummary stranger;
  stranger.id = "!unknown:" + hs_.server_name();
  // The unknown room goes in at index 2, before the last real one, so its refusal must not stop
  // the rooms after it.
  rooms.insert(rooms.begin() + 2, stranger);
  sync(alice);
  auto outcomes = mark_rooms_read(alice, rooms, false);
  std::map<std::string, std::string> by_room;
  // Reads until the channel closes, which it does once its last sender is gone; a sender kept
  // alive would leave this loop waiting.
  for (;;) {
    auto next = test::run(outcomes.receive());
    if (next.outcome != Receiver<RoomReadOutcome>::Outcome::value) break;
    by_room[next.value->room.id] = next.value->result ? "ok" : next.value->result.error().text;
  }
  // Three rooms and the stranger: a refused room also gets its outcome. Keying by room id makes
  // the order of arrival irrelevant.
  ASSERT_EQ(by_room.size(), 4u);
  EXPECT_EQ(by_room[stranger.id], "room is not joined");
  for (const auto& r : rooms) {
    if (r.id != stranger.id) {
      EXPECT_EQ(by_room[r.id], "ok") << r.id;
    }
  }
  // An empty batch closes the channel without a value, so a reader's loop ends at once.
  auto none = mark_rooms_read(alice, {}, false);
  EXPECT_EQ(test::run(none.receive()).outcome, Receiver<RoomReadOutcome>::Outcome::closed);
}

TEST_F(SessionOps, EncryptionRunsAndCallKeysCountOnlyWhenOlmEncryptedFromTheirDevice) {
  SessionPtr alice = signed_in("alice");
  SessionPtr bob = signed_in("bob");
  ASSERT_TRUE(alice && bob);
  ASSERT_TRUE(alice->client.get()->crypto());
  // The first sync sends the device keys the machine made.
  sync(alice);
  sync(bob);
  const std::string alice_id = session_user_id_string(*alice), alice_device = session_device_id_string(*alice);
  const std::string bob_id = session_user_id_string(*bob), bob_device = session_device_id_string(*bob);
  const std::string bob_token = bob->client.get()->session()->access_token;
  // An empty device list asks for all devices of the user. Bob asks, so the answer shows what
  // others can see of Alice's keys.
  auto query = hs_.request("POST", "/_matrix/client/v3/keys/query", json{{"device_keys", {{alice_id, json::array()}}}},
                           bob_token);
  ASSERT_EQ(query.status, 200) << query.raw;
  EXPECT_TRUE(query.body["device_keys"][alice_id].contains(alice_device)) << query.raw;

  const json key_content = {{"conf_id", "!call:s"}, {"device_id", bob_device}, {"call_id", ""}, {"keys", json::array()}};
  // The same media key sent in the clear, and with a device id that is not the sender's.
  for (const auto& device : {bob_device, std::string("FORGED")}) {
    // Changes a copy: `key_content` must keep Bob's real device id for the encrypted message sent
    // later.
    json content = key_content;
    content["device_id"] = device;
    json plain = {{"messages", {{alice_id, {{alice_device, content}}}}}};
    // The device name makes the two transaction ids differ; under one id the second send would
    // count as a repeat of the first and not be delivered.
    hs_.request("PUT", "/_matrix/client/v3/sendToDevice/io.element.call.encryption_keys/t-" + device, plain, bob_token);
  }
  // Alice knows Bob's devices, as she would from a shared room.
  ClientPtr alice_client = alice->client.get();
  auto tracked = on_runtime(alice, [alice_client, bob_id]() -> QCoro::Task<bool> {
    auto& seams = alice_client->crypto()->seams();
    // Tracking only marks Bob's devices as wanted; the key query goes out with
    // `send_outgoing_requests` after it, so the order matters.
    seams.with_machine([&](mx::crypto::OlmMachine& m) { m.update_tracked_users({bob_id}); });
    auto queried = seams.send_outgoing_requests();
    co_return (co_await std::move(queried)).has_value();
  });
  ASSERT_EQ(tracked, std::optional<bool>(true));
  ClientPtr bob_client = bob->client.get();
  // Each step needs the one before: Alice's device keys, then a claimed one-time key that opens an
  // Olm session, then the encryption and the sending. A failed step returns its error text, and
  // the empty string means success, so the assertion below shows what went wrong.
  auto sent = on_runtime(bob, [bob_client, alice_id, alice_device, key_content]() -> QCoro::Task<std::string> {
    auto& seams = bob_client->crypto()->seams();
    seams.with_machine([&](mx::crypto::OlmMachine& m) { m.update_tracked_users({alice_id}); });
    auto queried = seams.send_outgoing_requests();
    if (auto q = co_await std::move(queried); !q) co_return q.error().text();
    auto claim = seams.with_machine([&](mx::crypto::OlmMachine& m) { return m.get_missing_sessions({alice_id}); });
    std::vector<mx::crypto::OutgoingRequest> requests;
    // No claim is made when no session is missing; the list sent is then empty.
    if (claim) requests.push_back(*claim);
    auto claimed = seams.send(requests);
    if (auto c = co_await std::move(claimed); !c) co_return c.error().text();
    auto message = seams.with_machine([&](mx::crypto::OlmMachine& m) {
      return m.encrypt_to_device(alice_id, alice_device, "io.element.call.encryption_keys", key_content);
    });
    if (!message) co_return message.error().text();
    auto delivered = seams.send({*message});
    if (auto d = co_await std::move(delivered); !d) co_return d.error().text();
    co_return std::string();
  });
  ASSERT_EQ(sent, std::optional<std::string>(std::string()));

  // This one sync fetches all three messages, as Alice has not synced since they were sent.
  sync(alice);
  auto got = take_call_signal_queue(*alice);
  // Three were sent and one counts: the two in the clear are left out, even the one that names
  // Bob's real device.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sender, bob_id);
  // The signal's room id is the `conf_id` of the content, as the to-device message itself belongs
  // to no room.
  EXPECT_EQ(got[0].room_id, "!call:s");
  EXPECT_EQ(got[0].content["device_id"], bob_device);
}

}  // namespace
}  // namespace tovren::matrix
