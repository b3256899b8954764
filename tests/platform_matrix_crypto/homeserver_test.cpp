// End-to-end encryption between our own clients through the test homeserver over real HTTP: encrypted
// rooms across restarts, devices that join later or are blocked, keys that arrive late, key backup
// restore with the recovery key and the passphrase, and SAS verification between two devices.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "homeserver_support.h"

using namespace crypto_hs;

namespace {

const json kEncryption = {{"algorithm", "m.megolm.v1.aes-sha2"}};

class EncryptedRoomTest : public ::testing::Test {
 protected:
  void SetUp() override { mx_test::ensure_app(); }

  std::unique_ptr<Device> device(const TestUser& user, const std::string& name) {
    return open_device(hs.base_url(), user, dir.path() / name, mx::store::random_store_key());
  }
  // Closes the device and opens it again from its store directory.
  void restart(std::unique_ptr<Device>& d) {
    TestUser user = d->user;
    auto path = d->dir;
    auto key = d->key;
    d.reset();
    d = open_device(hs.base_url(), user, path, key);
  }
  std::string encrypted_room(const TestUser& owner, const std::vector<TestUser>& others) {
    std::string room = hs.create_room(owner, {{"name", "Secret"}});
    hs.set_state(owner, room, "m.room.encryption", "", kEncryption);
    for (const auto& o : others) {
      hs.invite(owner, room, o.user_id);
      hs.join_room(o, room);
    }
    return room;
  }

  // Alice and bob, each with one device, in an encrypted room, both synced once.
  void alice_and_bob() {
    alice_user = hs.register_user("alice", "pw-alice");
    bob_user = hs.register_user("bob", "pw-bob");
    room = encrypted_room(alice_user, {bob_user});
    alice = device(alice_user, "alice");
    bob = device(bob_user, "bob");
    sync(*alice);
    sync(*bob);
  }

  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
  TestUser alice_user, bob_user;
  std::string room;
  std::unique_ptr<Device> alice, bob;  // after the homeserver and folder: closed before them
};

using Bodies = std::vector<std::string>;

}  // namespace

TEST_F(EncryptedRoomTest, EachReadsTheOthersMessagesAlsoAfterARestart) {
  alice_and_bob();

  send_text(*alice, room, "hello bob");
  sync(*bob);
  send_text(*bob, room, "hi alice");
  sync(*alice);
  sync(*bob);
  EXPECT_EQ(read_bodies(*alice, room), (Bodies{"hello bob", "hi alice"}));
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"hello bob", "hi alice"}));

  // The server saw only ciphertext.
  auto raw = hs.sync(bob_user);
  EXPECT_EQ(raw.dump().find("hello bob"), std::string::npos);

  restart(bob);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"hello bob", "hi alice"}));
  send_text(*alice, room, "still there?");
  send_text(*bob, room, "yes, after a restart");
  sync(*alice);
  sync(*bob);
  Bodies all{"hello bob", "hi alice", "still there?", "yes, after a restart"};
  EXPECT_EQ(read_bodies(*alice, room), all);
  EXPECT_EQ(read_bodies(*bob, room), all);
}

TEST_F(EncryptedRoomTest, LaterDeviceReadsNewMessagesButNotOldOnes) {
  alice_and_bob();
  send_text(*alice, room, "before");

  auto bob2 = device(hs.login("bob", "pw-bob"), "bob2");
  sync(*alice);  // learns of bob's new device
  send_text(*alice, room, "after");
  sync(*bob2);
  sync(*bob);
  EXPECT_EQ(read_bodies(*bob2, room), (Bodies{"?", "after"}));
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"before", "after"}));
}

TEST_F(EncryptedRoomTest, BlockedDeviceGetsNoKeyButAWithheldNotice) {
  alice_and_bob();
  auto bob2 = device(hs.login("bob", "pw-bob"), "bob2");
  sync(*bob2);
  // Alice learns bob's devices, then blocks the second one.
  alice->machine().update_tracked_users({bob_user.user_id});
  send(*alice, {});
  ASSERT_TRUE(alice->machine().set_local_trust(bob_user.user_id, bob2->id(), mx::crypto::LocalTrust::Blocked));

  send_text(*alice, room, "not for the blocked one");
  sync(*bob);
  sync(*bob2);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"not for the blocked one"}));
  EXPECT_EQ(read_bodies(*bob2, room), (Bodies{"?"}));
  auto events = mx_test::run(bob2->client->cached_events(room)).value();
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().decryption_failure.find("m.blacklisted"), std::string::npos) << events.back().decryption_failure;
}

// A withheld notice travels unencrypted, so anyone can send one: a stranger's notice about
// alice's session, claiming her device key, does not become the reason bob's copy cannot be read,
// and when the key comes the event reads.
TEST_F(EncryptedRoomTest, AStrangersWithheldNoticeNamesNoReasonAndKeepsNoKeyOut) {
  alice_and_bob();
  TestUser mallory = hs.register_user("mallory", "pw-mallory");
  alice->hold_room_keys = true;
  send_text(*alice, room, "key on its way");
  sync(*bob);
  auto events = mx_test::run(bob->client->cached_events(room));
  ASSERT_TRUE(events && !events->empty());
  const json sealed = events->back().event()["content"];
  const json notice = {{"room_id", room},
                       {"algorithm", "m.megolm.v1.aes-sha2"},
                       {"session_id", sealed.value("session_id", "")},
                       {"sender_key", sealed.value("sender_key", "")},
                       {"from_device", alice->id()},
                       {"code", "m.blacklisted"},
                       {"reason", "You have been blocked by the sender."}};
  tovren::testing::HttpResult sent = hs.request("PUT", "/_matrix/client/v3/sendToDevice/m.room_key.withheld/mallory-1",
                                                {{"messages", {{bob_user.user_id, {{bob->id(), notice}}}}}},
                                                mallory.access_token);
  ASSERT_EQ(sent.status, 200) << sent.raw;
  sync(*bob);
  events = mx_test::run(bob->client->cached_events(room));
  ASSERT_TRUE(events && !events->empty());
  EXPECT_TRUE(events->back().is_undecryptable());
  EXPECT_EQ(events->back().decryption_failure.find("withheld"), std::string::npos) << events->back().decryption_failure;
  EXPECT_EQ(events->back().decryption_failure.find("m.blacklisted"), std::string::npos) << events->back().decryption_failure;

  alice->hold_room_keys = false;
  std::vector<OutgoingRequest> held(alice->held.begin(), alice->held.end());
  alice->held.clear();
  for (auto& r : held) {
    auto delivered = mx_test::run(MachineSeams::send_with(*alice->client)(r));
    ASSERT_TRUE(delivered) << delivered.error().text();
  }
  sync(*bob);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"key on its way"}));
}

TEST_F(EncryptedRoomTest, EventWhoseKeyArrivesLateDecryptsWhenItArrives) {
  alice_and_bob();

  alice->hold_room_keys = true;
  std::string event_id = send_text(*alice, room, "late key");
  ASSERT_FALSE(alice->held.empty());
  sync(*bob);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"?"}));
  (void)bob->seams->take_last_outcome();

  std::vector<std::string> redecrypted_ids;
  bob->client->handlers().redecrypted.push_back([&](const std::string& room_id, const std::vector<mx::TimelineEvent>& events) {
    EXPECT_EQ(room_id, room);
    for (const auto& e : events) redecrypted_ids.push_back(e.event_id());
  });
  alice->hold_room_keys = false;
  std::vector<OutgoingRequest> held(alice->held.begin(), alice->held.end());
  alice->held.clear();
  for (auto& r : held) {
    auto sent = mx_test::run(MachineSeams::send_with(*alice->client)(r));
    ASSERT_TRUE(sent) << sent.error().text();
  }
  sync(*bob);
  auto outcome = bob->seams->take_last_outcome();
  ASSERT_EQ(outcome.redecrypted.size(), 1u);
  EXPECT_EQ(outcome.redecrypted[0].room_id, room);
  EXPECT_EQ(outcome.redecrypted[0].event_ids, (std::vector<std::string>{event_id}));
  EXPECT_EQ(outcome.redecrypted[0].events[0].event["content"]["body"], "late key");
  EXPECT_EQ(outcome.redecrypted[0].events[0].sender_device, alice->id());
  // The cached event was replaced by its decrypted form, which the client's timeline reads.
  EXPECT_EQ(redecrypted_ids, (std::vector<std::string>{event_id}));
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"late key"}));
  restart(bob);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"late key"}));
}

TEST_F(EncryptedRoomTest, DecryptedEventsAndToDeviceMessagesCarryWhoSentThem) {
  alice_and_bob();
  std::vector<mx::ToDeviceMessage> messages;
  bob->client->handlers().to_device_messages.push_back([&](const mx::ToDeviceMessage& m) { messages.push_back(m); });
  const std::string alice_key = alice->machine().identity_keys().curve25519;
  bob->machine().update_tracked_users({alice_user.user_id});  // bob knows alice's device beforehand
  send(*bob, {});

  struct Case {
    bool verified;  // bob verified alice's device before she sent
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.verified);
    if (c.verified) {
      ASSERT_TRUE(bob->machine().set_local_trust(alice_user.user_id, alice->id(), mx::crypto::LocalTrust::Verified));
      alice->machine().invalidate_group_session(room);  // a new room key, sent to bob again
    }
    messages.clear();
    std::string event_id = send_text(*alice, room, c.verified ? "verified" : "unverified");
    sync(*bob);

    auto room_key = std::find_if(messages.begin(), messages.end(), [](const auto& m) { return m.event.value("type", "") == "m.room_key"; });
    ASSERT_NE(room_key, messages.end());
    EXPECT_TRUE(room_key->encrypted);
    EXPECT_EQ(room_key->sender, alice_user.user_id);
    EXPECT_EQ(room_key->sender_device, alice->id());
    EXPECT_EQ(room_key->sender_key, alice_key);
    EXPECT_EQ(room_key->sender_verified, c.verified);
    EXPECT_FALSE(room_key->event["content"].contains("session_key"));  // the key itself stays in the machine

    auto events = mx_test::run(bob->client->cached_events(room)).value();
    auto sent = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.event_id() == event_id; });
    ASSERT_NE(sent, events.end());
    auto facts = mx::decryption_facts(*sent);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->sender_device, alice->id());
    EXPECT_EQ(facts->sender_key, alice_key);
    EXPECT_EQ(facts->sender_verified, c.verified);
    EXPECT_FALSE(facts->forwarded);
  }

  // A plain to-device message names no device, even when it claims one.
  messages.clear();
  OutgoingRequest plain;
  plain.request_id = "plain-1";
  plain.kind = mx::crypto::RequestKind::ToDevice;
  plain.method = "PUT";
  plain.path = "/_matrix/client/v3/sendToDevice/org.example.ping/plain-1";
  plain.body = {{"messages", {{bob_user.user_id, {{bob->id(), {{"device_id", alice->id()}, {"sender_key", alice_key}}}}}}}};
  auto sent = mx_test::run(MachineSeams::send_with(*alice->client)(plain));
  ASSERT_TRUE(sent) << sent.error().text();
  sync(*bob);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].event.value("type", ""), "org.example.ping");
  EXPECT_EQ(messages[0].sender, alice_user.user_id);
  EXPECT_FALSE(messages[0].encrypted);
  EXPECT_FALSE(messages[0].sender_device);
  EXPECT_TRUE(messages[0].sender_key.empty());
  EXPECT_FALSE(messages[0].sender_verified);
}

TEST_F(EncryptedRoomTest, SendWhoseKeyShareFailedSharesANewKeyNextTime) {
  alice_and_bob();
  alice->fail_room_keys = true;
  auto failed = mx_test::run(alice->client->send_text(room, "never sent", "crypto-failed-share"));
  EXPECT_FALSE(failed);
  alice->fail_room_keys = false;
  restart(alice);  // what the machine stored about the failed share is gone too
  send_text(*alice, room, "sent with a fresh key");
  sync(*bob);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"sent with a fresh key"}));
}

// The room's encryption event says how long one room key serves, in messages and in time, and a
// change of who may read the history starts a new key: read from the events as the homeserver holds
// them, the session each message was encrypted under.
TEST_F(EncryptedRoomTest, RoomKeyRotatesAsTheRoomsEncryptionEventAndHistoryVisibilitySay) {
  alice_user = hs.register_user("alice", "pw-alice");
  bob_user = hs.register_user("bob", "pw-bob");
  std::int64_t now_ms = 1700000000000;
  alice = open_device(hs.base_url(), alice_user, dir.path() / "alice", mx::store::random_store_key(), [&] { return now_ms; });
  bob = device(bob_user, "bob");
  sync(*alice);
  sync(*bob);
  // Each message's session, as letters in the order the sessions first appear.
  auto session_letters = [&](const std::string& room_id) {
    tovren::testing::HttpResult r = hs.request("GET", "/_matrix/client/v3/rooms/" + tovren::testing::TestHomeserver::encode(room_id) + "/messages?dir=f&limit=100",
                              nullptr, bob_user.access_token);
    EXPECT_EQ(r.status, 200) << r.raw;
    std::vector<std::string> sessions;
    std::string letters;
    for (const auto& e : r.body["chunk"]) {
      if (e.value("type", "") != "m.room.encrypted") continue;
      const std::string id = e["content"].value("session_id", "");
      auto at = std::find(sessions.begin(), sessions.end(), id);
      if (at == sessions.end()) at = sessions.insert(sessions.end(), id);
      letters += static_cast<char>('a' + (at - sessions.begin()));
    }
    return letters;
  };
  struct Case {
    const char* name;
    json encryption;
    int sends;
    std::function<void(const std::string& room_id)> before_last;  // done before the last message
    const char* sessions;
  };
  const std::int64_t hour_ms = 60 * 60 * 1000;
  const std::vector<Case> cases = {
      {"two messages a key", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"rotation_period_msgs", 2}}, 5, nullptr, "aabbc"},
      {"an hour a key", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"rotation_period_ms", hour_ms}}, 3,
       [&](const std::string&) { now_ms += 2 * hour_ms; }, "aab"},
      {"history visibility changed", kEncryption, 3,
       [&](const std::string& room_id) {
         hs.set_state(alice_user, room_id, "m.room.history_visibility", "", {{"history_visibility", "joined"}});
         sync(*alice);
       },
       "aab"},
      {"a count that is no number keeps the default", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"rotation_period_msgs", "2"}}, 4,
       nullptr, "aaaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string room_id = hs.create_room(alice_user, {{"name", c.name}});
    hs.set_state(alice_user, room_id, "m.room.encryption", "", c.encryption);
    hs.invite(alice_user, room_id, bob_user.user_id);
    hs.join_room(bob_user, room_id);
    sync(*alice);
    Bodies sent;
    for (int i = 0; i < c.sends; ++i) {
      if (i == c.sends - 1 && c.before_last) c.before_last(room_id);
      sent.push_back(std::string(c.name) + " " + std::to_string(i));
      send_text(*alice, room_id, sent.back());
    }
    EXPECT_EQ(session_letters(room_id), c.sessions);
    sync(*bob);
    EXPECT_EQ(read_bodies(*bob, room_id), sent);
  }
  alice.reset();  // its clock reads `now_ms`
}

TEST_F(EncryptedRoomTest, ReplayedRelayedAndUnencryptedRoomKeysAreRefusedAndNothingIsStored) {
  alice_and_bob();
  auto mallory = hs.register_user("mallory", "pw-mallory");
  auto deliver_as = [&](const TestUser& sender, const std::string& type, const json& body, const std::string& txn) {
    auto r = hs.request("PUT", "/_matrix/client/v3/sendToDevice/" + type + "/" + txn, body, sender.access_token);
    ASSERT_EQ(r.status, 200) << r.raw;
  };

  // Alice's first room key arrives, and then the very same message a second time.
  alice->hold_room_keys = true;
  send_text(*alice, room, "first");
  ASSERT_EQ(alice->held.size(), 1u);
  json first_share = alice->held.front().body;
  alice->held.clear();
  deliver_as(alice_user, "m.room.encrypted", first_share, "share-1");
  deliver_as(alice_user, "m.room.encrypted", first_share, "share-1-again");
  (void)bob->seams->take_last_outcome();
  sync(*bob);
  auto outcome = bob->seams->take_last_outcome();
  EXPECT_EQ(outcome.room_keys.size(), 1u);
  EXPECT_EQ(outcome.refused, (std::vector<std::string>{"replayed Olm message"}));

  // A second key of alice, passed on by mallory as if it were hers, and a plain key from mallory.
  alice->machine().invalidate_group_session(room);
  send_text(*alice, room, "second");
  ASSERT_EQ(alice->held.size(), 1u);
  deliver_as(mallory, "m.room.encrypted", alice->held.front().body, "relayed");
  deliver_as(mallory, "m.room_key", {{"messages", {{bob_user.user_id, {{bob->id(), {{"algorithm", "m.megolm.v1.aes-sha2"},
                                                                                      {"room_id", room},
                                                                                      {"session_id", "forged"},
                                                                                      {"session_key", "forged"}}}}}}}},
             "plain");
  sync(*bob);
  outcome = bob->seams->take_last_outcome();
  EXPECT_TRUE(outcome.room_keys.empty());
  EXPECT_EQ(outcome.refused, (std::vector<std::string>{"Olm payload names another sender", "unencrypted m.room_key"}));
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"first", "?"}));

  // The refusal left bob's Olm session as it was: the real delivery still decrypts.
  deliver_as(alice_user, "m.room.encrypted", alice->held.front().body, "share-2");
  sync(*bob);
  outcome = bob->seams->take_last_outcome();
  EXPECT_TRUE(outcome.refused.empty());
  ASSERT_EQ(outcome.redecrypted.size(), 1u);
  EXPECT_EQ(outcome.redecrypted[0].events.at(0).event["content"]["body"], "second");
}

namespace {

// The room's cached events as the machine decrypts them now (after keys arrived later), oldest first.
Bodies decrypt_cached(Device& d, const std::string& room) {
  Bodies out;
  auto events = mx_test::run(d.client->cached_events(room));
  EXPECT_TRUE(events);
  for (const auto& e : events.value_or(std::vector<mx::TimelineEvent>{})) {
    if (e.raw.value("type", "") != "m.room.encrypted") continue;
    auto plain = d.machine().decrypt_room_event(room, e.raw);
    out.push_back(plain ? plain->event["content"].value("body", "") : "?");
  }
  return out;
}

// The global account data this device's sync stored, by type.
std::map<std::string, json> account_data(Device& d, const std::vector<std::string>& types) {
  std::map<std::string, json> out;
  for (const auto& t : types) {
    auto e = d.stores->state->account_data("", t);
    if (e && *e) out[t] = (**e).value("content", json::object());
  }
  return out;
}

// Sends the request one verification step gave, if any.
void send_step(Device& d, mx::Result<std::optional<OutgoingRequest>> step) {
  ASSERT_TRUE(step) << step.error().text();
  if (*step) send(d, {**step});
}

// Takes an incoming request from `asked` (who names the flow by `asker_user`) through SAS to done
// with `asker` (who names it by `asked_user`): ready, start, accept, keys, comparison, MACs, done.
void run_sas(Device& asker, const std::string& asked_user, Device& asked, const std::string& asker_user,
             const std::string& flow) {
  using mx::crypto::VerificationPhase;
  send_step(asked, asked.machine().accept_verification_request(asker_user, flow));
  sync(asker);
  EXPECT_EQ(asker.machine().verification(asked_user, flow)->phase, VerificationPhase::Ready);
  send_step(asker, asker.machine().start_sas(asked_user, flow));
  sync(asked);
  send_step(asked, asked.machine().accept_sas(asker_user, flow));
  sync(asker);  // the accept: the asker sends its key
  sync(asked);  // that key: the asked device sends its own
  sync(asker);

  auto v1 = asker.machine().verification(asked_user, flow).value();
  auto v2 = asked.machine().verification(asker_user, flow).value();
  ASSERT_TRUE(v1.can_present && v2.can_present);
  EXPECT_EQ(v1.emoji.size(), 7u);
  EXPECT_EQ(v1.decimals.size(), 3u);
  EXPECT_EQ(v1.emoji, v2.emoji);
  EXPECT_EQ(v1.decimals, v2.decimals);

  send(asker, asker.machine().confirm_sas(asked_user, flow).value());
  send(asked, asked.machine().confirm_sas(asker_user, flow).value());
  sync(asker);
  sync(asked);
  sync(asker);
  EXPECT_EQ(asker.machine().verification(asked_user, flow)->phase, VerificationPhase::Done);
  EXPECT_EQ(asked.machine().verification(asker_user, flow)->phase, VerificationPhase::Done);
  EXPECT_TRUE(asker.machine().device(asked_user, asked.id())->verified);
  EXPECT_TRUE(asked.machine().device(asker_user, asker.id())->verified);
}

}  // namespace

TEST_F(EncryptedRoomTest, UserWhoLostAllDevicesRestoresOldMessagesFromTheBackup) {
  struct Case {
    const char* localpart;
    std::optional<std::string> passphrase;  // absent: the recovery key unlocks
    bool one_room;                          // restore only the room's keys
  };
  auto bob_user = hs.register_user("bob", "pw-bob");
  for (const Case& c : {Case{"alice", std::nullopt, false}, Case{"carol", "correct horse battery", true}}) {
    SCOPED_TRACE(c.localpart);
    auto user = hs.register_user(c.localpart, "pw");
    auto room = encrypted_room(user, {bob_user});
    auto first = device(user, std::string(c.localpart) + "-1");
    auto bob = device(bob_user, std::string("bob-for-") + c.localpart);
    sync(*first);
    sync(*bob);
    ASSERT_NO_FATAL_FAILURE(send(*first, first->machine().bootstrap_cross_signing(std::nullopt).value()));
    ASSERT_NO_FATAL_FAILURE(send(*first, {first->machine().create_backup_version().value()}));
    auto recovery = first->machine().enable_recovery(c.passphrase);
    ASSERT_TRUE(recovery) << recovery.error().text();
    ASSERT_NO_FATAL_FAILURE(send(*first, recovery->requests));

    send_text(*bob, room, "old from bob");
    sync(*first);
    send_text(*first, room, "old from " + std::string(c.localpart));
    sync(*first);  // uploads both room keys to the backup
    EXPECT_EQ(first->machine().room_keys_pending_backup(), 0u);
    first.reset();  // every device is gone

    auto fresh = device(hs.login(c.localpart, "pw"), std::string(c.localpart) + "-2");
    sync(*fresh);
    EXPECT_EQ(read_bodies(*fresh, room), (Bodies{"?", "?"}));
    auto default_key = account_data(*fresh, {"m.secret_storage.default_key"});
    ASSERT_TRUE(default_key.count("m.secret_storage.default_key"));
    std::string key_id = default_key["m.secret_storage.default_key"].value("key", "");
    auto data = account_data(*fresh, {"m.secret_storage.default_key", "m.secret_storage.key." + key_id,
                                      "m.cross_signing.master", "m.cross_signing.self_signing",
                                      "m.cross_signing.user_signing", "m.megolm_backup.v1"});
    EXPECT_FALSE(fresh->machine().recover_with_secret("not the key", data));
    auto recovered = fresh->machine().recover_with_secret(c.passphrase.value_or(recovery->recovery_key), data);
    ASSERT_TRUE(recovered) << recovered.error().text();
    EXPECT_EQ(fresh->machine().own_verification_state(), "Unverified");  // this device is not cross-signed yet

    auto info = mx_test::run(fresh->client->call(mx::http::Request{"GET", "/_matrix/client/v3/room_keys/version"}));
    ASSERT_TRUE(info) << info.error().text();
    auto trust = fresh->machine().verify_backup(info->body);
    EXPECT_TRUE(trust.trusted) << trust.reason;
    ASSERT_TRUE(fresh->machine().enable_backup(info->body, {}));
    auto download = fresh->machine().backup_download_request(c.one_room ? std::optional(room) : std::nullopt);
    ASSERT_TRUE(download) << download.error().text();
    (void)fresh->seams->take_last_outcome();
    ASSERT_NO_FATAL_FAILURE(send(*fresh, {*download}));

    Bodies old{"old from bob", "old from " + std::string(c.localpart)};
    EXPECT_EQ(decrypt_cached(*fresh, room), old);
    // Both waiting events were reported decrypted, as keys that did not come from their sender.
    std::size_t reported = 0;
    for (const auto& report : fresh->seams->take_last_outcome().redecrypted) {
      EXPECT_EQ(report.room_id, room);
      for (const auto& e : report.events) EXPECT_TRUE(e.forwarded);
      reported += report.events.size();
    }
    EXPECT_EQ(reported, 2u);
    // The event cache holds them decrypted too, marked as keys that came from a backup.
    EXPECT_EQ(read_bodies(*fresh, room), old);
    auto cached = mx_test::run(fresh->client->cached_events(room));
    ASSERT_TRUE(cached);
    for (const auto& e : *cached) {
      if (!e.decrypted) continue;
      auto facts = mx::decryption_facts(e);
      ASSERT_TRUE(facts);
      EXPECT_TRUE(facts->forwarded);
      EXPECT_FALSE(facts->sender_verified);
    }
  }
}

TEST_F(EncryptedRoomTest, SasBetweenTwoDevicesOfOneUserVerifiesAndCrossSignsBoth) {
  auto alice_user = hs.register_user("alice", "pw-alice");
  auto a1 = device(alice_user, "a1");
  sync(*a1);
  ASSERT_NO_FATAL_FAILURE(send(*a1, a1->machine().bootstrap_cross_signing(std::nullopt).value()));
  auto a2 = device(hs.login("alice", "pw-alice"), "a2");
  sync(*a1);
  sync(*a2);
  ASSERT_TRUE(a1->machine().device(alice_user.user_id, a2->id()));
  EXPECT_FALSE(a1->machine().device(alice_user.user_id, a2->id())->verified);

  const std::string& me = alice_user.user_id;
  auto request = a1->machine().request_verification(me, a2->id());
  ASSERT_TRUE(request) << request.error().text();
  std::string flow = request->body["messages"][me][a2->id()]["transaction_id"];
  send(*a1, {*request});
  (void)a2->seams->take_last_outcome();
  sync(*a2);
  EXPECT_EQ(a2->seams->take_last_outcome().verification_requests, (std::vector<std::string>{flow}));
  run_sas(*a1, me, *a2, me, flow);

  // a1 holds the self-signing key and signed a2: another user sees both devices cross-signed.
  auto bob = device(hs.register_user("bob", "pw-bob"), "bob");
  bob->machine().update_tracked_users({me});
  send(*bob, {});
  for (const auto& d : bob->machine().devices(me)) EXPECT_TRUE(d.cross_signed) << d.device.device_id;
  EXPECT_EQ(bob->machine().devices(me).size(), 2u);
}

// Bob asks alice's first device; before it answers, her second device (through the homeserver, as
// alice) starts in the same flow. The start is ignored, nothing of the flow goes to the second
// device, and the first one verifies with bob.
TEST_F(EncryptedRoomTest, OnlyTheDeviceAskedGoesOnWithTheVerification) {
  alice_user = hs.register_user("alice", "pw-alice");
  bob_user = hs.register_user("bob", "pw-bob");
  auto a1 = device(alice_user, "a1");
  TestUser second = hs.login("alice", "pw-alice");
  auto a2 = device(second, "a2");
  bob = device(bob_user, "bob");
  bob->machine().update_tracked_users({alice_user.user_id});
  send(*bob, {});
  a1->machine().update_tracked_users({bob_user.user_id});
  send(*a1, {});

  auto request = bob->machine().request_verification(alice_user.user_id, a1->id());
  ASSERT_TRUE(request) << request.error().text();
  const std::string flow = request->body["messages"][alice_user.user_id][a1->id()]["transaction_id"];
  send(*bob, {*request});
  sync(*a1);
  const json start = {{"from_device", a2->id()},
                      {"method", "m.sas.v1"},
                      {"transaction_id", flow},
                      {"key_agreement_protocols", {"curve25519-hkdf-sha256"}},
                      {"hashes", {"sha256"}},
                      {"message_authentication_codes", {"hkdf-hmac-sha256.v2"}},
                      {"short_authentication_string", {"decimal", "emoji"}}};
  tovren::testing::HttpResult put = hs.request("PUT", "/_matrix/client/v3/sendToDevice/m.key.verification.start/a2-start",
                                               {{"messages", {{bob_user.user_id, {{bob->id(), start}}}}}}, second.access_token);
  ASSERT_EQ(put.status, 200) << put.raw;
  sync(*bob);
  auto v = bob->machine().verification(alice_user.user_id, flow);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->is_sas);
  EXPECT_FALSE(v->waiting_for_our_accept);
  EXPECT_EQ(v->other_device, a1->id());

  run_sas(*bob, alice_user.user_id, *a1, bob_user.user_id, flow);
  // What waits for the second device: nothing of the flow.
  const json raw = hs.sync(second);
  for (const auto& e : raw["to_device"]["events"]) EXPECT_NE(e.value("type", "").rfind("m.key.verification.", 0), 0u) << e.dump();
  EXPECT_FALSE(bob->machine().device(alice_user.user_id, a2->id()).value().verified);
}

TEST_F(EncryptedRoomTest, InRoomSasThroughTheEncryptedTimeline) {
  alice_and_bob();
  alice->machine().update_tracked_users({bob_user.user_id});
  bob->machine().update_tracked_users({alice_user.user_id});
  send(*alice, {});
  send(*bob, {});

  auto request = alice->machine().request_verification_in_room(room, bob_user.user_id);
  ASSERT_TRUE(request) << request.error().text();
  send(*alice, {*request});
  (void)bob->seams->take_last_outcome();
  sync(*bob);
  auto requests = bob->seams->take_last_outcome().verification_requests;
  ASSERT_EQ(requests.size(), 1u);
  const std::string flow = requests[0];
  // The request went into the room encrypted, like every event of an encrypted room.
  EXPECT_EQ(hs.sync(bob_user).dump().find("m.key.verification.request"), std::string::npos);

  run_sas(*alice, bob_user.user_id, *bob, alice_user.user_id, flow);
}

TEST_F(EncryptedRoomTest, HostileEventsOfAStrangerAndAMemberLeaveTheSyncAndTheRoomWorking) {
  alice_and_bob();
  auto mallory = hs.register_user("mallory", "pw-mallory");  // shares no room with bob yet
  auto bob_elsewhere = hs.login("bob", "pw-bob");            // another login of bob's, without encryption
  std::vector<std::string> seen;  // what the timeline handlers after the seams' own still get
  bob->client->handlers().timeline.push_back(
      [&](const std::string&, const mx::TimelineEvent& e) { seen.push_back(e.event().value("type", "")); });
  const std::string bob_key = bob->machine().identity_keys().curve25519;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  struct Case {
    const TestUser* sender;
    const char* type;
    json content;
  };
  const Case to_device[] = {
      {&mallory, "m.room.encrypted", {{"algorithm", 5}}},
      {&mallory, "m.room.encrypted",
       {{"algorithm", "m.olm.v1.curve25519-aes-sha2"}, {"sender_key", 5},
        {"ciphertext", {{bob_key, {{"type", 0}, {"body", "AwoG"}}}}}}},
      {&mallory, "m.key.verification.request",
       {{"from_device", mallory.device_id}, {"methods", {"m.sas.v1"}}, {"timestamp", now}, {"transaction_id", 5}}},
      {&mallory, "m.key.verification.request",
       {{"from_device", mallory.device_id}, {"methods", {"m.sas.v1"}}, {"timestamp", std::to_string(now)},
        {"transaction_id", "hostile-flow"}}},
      {&bob_elsewhere, "m.room_key_request",
       {{"action", 5}, {"requesting_device_id", bob_elsewhere.device_id}, {"request_id", "hostile-request"}}},
  };
  int txn = 0;
  for (const auto& c : to_device) {
    auto r = hs.request("PUT", std::string("/_matrix/client/v3/sendToDevice/") + c.type + "/hostile-" + std::to_string(++txn),
                        {{"messages", {{bob_user.user_id, {{bob->id(), c.content}}}}}}, c.sender->access_token);
    ASSERT_EQ(r.status, 200) << r.raw;
  }
  // As a member, mallory posts events no decryption or verification can read.
  hs.invite(alice_user, room, mallory.user_id);
  hs.join_room(mallory, room);
  hs.send_event(mallory, room, "m.room.encrypted", {{"algorithm", 1}});
  hs.send_event(mallory, room, "m.key.verification.start", {{"m.relates_to", "x"}, {"method", "m.sas.v1"}});
  hs.send_event(mallory, room, "m.key.verification.ready", {{"m.relates_to", {{"event_id", 5}}}, {"from_device", 5}});
  send_text(*alice, room, "still readable");

  (void)bob->seams->take_last_outcome();
  sync(*bob);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"?", "still readable"}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "m.room.message"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "m.key.verification.start"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "m.key.verification.ready"), 1);
  auto outcome = bob->seams->take_last_outcome();
  EXPECT_TRUE(outcome.verification_requests.empty());
  EXPECT_EQ(outcome.room_keys.size(), 1u);

  // The sync moved on: nothing comes again, and the room goes on as before.
  sync(*bob);
  outcome = bob->seams->take_last_outcome();
  EXPECT_TRUE(outcome.to_device.empty());
  EXPECT_TRUE(outcome.refused.empty());
  send_text(*bob, room, "bob answers");
  sync(*alice);
  EXPECT_EQ(read_bodies(*alice, room), (Bodies{"?", "still readable", "bob answers"}));
}

namespace {

// Key backups enabled after the messages: every room key the device holds reaches the backup, in
// batches, also when the program stops in the middle of the upload.
class KeyBackupTest : public EncryptedRoomTest {
 protected:
  // Four messages in three Megolm sessions: one of the peer's, two of the owner's and, after the
  // peer started a new session, one more of the peer's. Both devices have read them.
  Bodies messages_in_three_sessions(Device& owner, Device& peer, const std::string& room_id) {
    send_text(peer, room_id, "first from the peer");
    sync(owner);
    send_text(owner, room_id, "first from the owner");
    send_text(owner, room_id, "second from the owner");
    sync(peer);
    peer.machine().invalidate_group_session(room_id);
    send_text(peer, room_id, "second from the peer");
    sync(owner);
    Bodies all{"first from the peer", "first from the owner", "second from the owner", "second from the peer"};
    EXPECT_EQ(read_bodies(owner, room_id), all);
    return all;
  }

  // The sessions the user's backup `version` holds on the homeserver, over all rooms.
  std::size_t sessions_in_backup(const TestUser& user, const std::string& version) {
    auto keys = hs.request("GET", "/_matrix/client/v3/room_keys/keys?version=" + version, nullptr, user.access_token);
    EXPECT_EQ(keys.status, 200) << keys.raw;
    const json rooms = keys.body.value("rooms", json::object());
    std::size_t n = 0;
    for (const auto& [room_id, room_keys] : rooms.items()) n += room_keys.value("sessions", json::object()).size();
    return n;
  }

  std::string backup_version(const TestUser& user) {
    return hs.request("GET", "/_matrix/client/v3/room_keys/version", nullptr, user.access_token).body.value("version", "");
  }

  // What a new device of the user reads of the room once it has unlocked secret storage with the
  // recovery key and downloaded the whole backup.
  Bodies read_on_a_new_device(const std::string& localpart, const std::string& password, const std::string& recovery_key,
                              const std::string& room_id) {
    auto fresh = device(hs.login(localpart, password), localpart + "-new");
    sync(*fresh);
    auto default_key = account_data(*fresh, {"m.secret_storage.default_key"});
    std::string key_id = default_key["m.secret_storage.default_key"].value("key", "");
    auto data = account_data(*fresh, {"m.secret_storage.default_key", "m.secret_storage.key." + key_id,
                                      "m.cross_signing.master", "m.cross_signing.self_signing",
                                      "m.cross_signing.user_signing", "m.megolm_backup.v1"});
    auto recovered = fresh->machine().recover_with_secret(recovery_key, data);
    EXPECT_TRUE(recovered) << recovered.error().text();
    auto info = mx_test::run(fresh->client->call(mx::http::Request{"GET", "/_matrix/client/v3/room_keys/version"}));
    EXPECT_TRUE(info) << info.error().text();
    if (!info || !recovered) return {};
    EXPECT_TRUE(fresh->machine().enable_backup(info->body, {}));
    auto download = fresh->machine().backup_download_request();
    EXPECT_TRUE(download) << download.error().text();
    if (!download) return {};
    send(*fresh, {*download});
    return decrypt_cached(*fresh, room_id);
  }
};

}  // namespace

TEST_F(KeyBackupTest, BackupEnabledAfterTheMessagesGivesANewDeviceAllOfThem) {
  alice_and_bob();
  const Bodies old = messages_in_three_sessions(*alice, *bob, room);
  ASSERT_NO_FATAL_FAILURE(send(*alice, alice->machine().bootstrap_cross_signing(std::nullopt).value()));
  ASSERT_NO_FATAL_FAILURE(send(*alice, {alice->machine().create_backup_version().value()}));
  auto recovery = alice->machine().enable_recovery(std::nullopt);
  ASSERT_TRUE(recovery) << recovery.error().text();
  ASSERT_NO_FATAL_FAILURE(send(*alice, recovery->requests));
  EXPECT_EQ(alice->machine().room_keys_pending_backup(), 0u);
  EXPECT_EQ(sessions_in_backup(alice_user, backup_version(alice_user)), 3u);
  alice.reset();  // her only device is gone
  EXPECT_EQ(read_on_a_new_device("alice", "pw-alice", recovery->recovery_key, room), old);
}

TEST_F(KeyBackupTest, UploadStoppedInTheMiddleContinuesAfterARestartWithWhatTheBackupLacks) {
  struct Case {
    const char* localpart;
    bool replaces_a_backup;  // an earlier backup already holds every key
    const char* fault;       // how the upload's later requests are lost
  };
  constexpr std::size_t own_rooms = 250;  // with the three sessions, more than one upload request
  for (const Case& c : {Case{"dana", false, "fail_count"}, Case{"erin", true, "drop_count"}}) {
    SCOPED_TRACE(c.localpart);
    const std::string name = c.localpart;
    auto user = hs.register_user(name, "pw");
    auto peer_user = hs.register_user("peer-of-" + name, "pw");
    auto room_id = encrypted_room(user, {peer_user});
    auto mine = device(user, name);
    auto peer = device(peer_user, "peer-of-" + name);
    sync(*mine);
    sync(*peer);
    const Bodies old = messages_in_three_sessions(*mine, *peer, room_id);
    // Rooms of her own, each with its session: years of history.
    for (std::size_t i = 0; i < own_rooms; ++i)
      ASSERT_TRUE(mine->machine().share_room_key("!own" + std::to_string(i) + ":localhost", {user.user_id}, {}));
    const std::size_t total = 3 + own_rooms;
    ASSERT_NO_FATAL_FAILURE(send(*mine, mine->machine().bootstrap_cross_signing(std::nullopt).value()));
    if (c.replaces_a_backup) {
      ASSERT_NO_FATAL_FAILURE(send(*mine, {mine->machine().create_backup_version().value()}));
      EXPECT_EQ(sessions_in_backup(user, backup_version(user)), total);
    }

    // The first upload request to the new backup goes through; every later one is lost.
    hs.set_fault({{c.fault, 1000}, {"fail_path", "/room_keys/keys"}, {"pass_count", 1}});
    EXPECT_FALSE(mx_test::run(mine->seams->send({mine->machine().create_backup_version().value()})));
    auto recovery = mine->machine().enable_recovery(std::nullopt);
    ASSERT_TRUE(recovery) << recovery.error().text();
    EXPECT_FALSE(mx_test::run(mine->seams->send(recovery->requests)));  // secret storage is set, the keys wait
    hs.clear_faults();
    const std::string version = backup_version(user);
    const std::size_t first_batch = sessions_in_backup(user, version);
    EXPECT_GT(first_batch, 0u);
    EXPECT_LT(first_batch, total);
    // Only what the homeserver took counts as backed up.
    EXPECT_EQ(mine->machine().room_keys_pending_backup(), total - first_batch);

    // The program stops; started again on the same stores, it sends the rest.
    restart(mine);
    EXPECT_EQ(mine->machine().room_keys_pending_backup(), 0u);
    EXPECT_EQ(sessions_in_backup(user, version), total);
    mine.reset();
    EXPECT_EQ(read_on_a_new_device(name, "pw", recovery->recovery_key, room_id), old);
  }
}

namespace {

// Another connection to a device's crypto store that makes it refuse every write of the account
// record (the account's kind is the one thing the store keeps readable), as a full or failing
// disk would; dropped again by `allow`.
class RefusedAccountWrites {
 public:
  explicit RefusedAccountWrites(const std::filesystem::path& store) {
    EXPECT_EQ(sqlite3_open(store.c_str(), &db_), SQLITE_OK);
    exec("CREATE TRIGGER refuse_account BEFORE INSERT ON records WHEN NEW.kind = 'account' "
         "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  }
  ~RefusedAccountWrites() {
    allow();
    sqlite3_close(db_);
  }
  void allow() {
    if (!refusing_) return;
    exec("DROP TRIGGER refuse_account");
    refusing_ = false;
  }

 private:
  void exec(const char* sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
  }
  sqlite3* db_ = nullptr;
  bool refusing_ = true;
};

}  // namespace

// New one-time keys reach the homeserver only once the account holding their private parts is
// saved. While the store refuses the save, none is uploaded and each round reports it; the round
// after the store recovers saves and uploads them (as many as were missing, not one per failed
// round), and a peer's first message made with one of them reads after a restart.
TEST_F(EncryptedRoomTest, NewKeysAreUploadedOnlyOnceSavedAndAFailedSaveIsTriedAgain) {
  alice_and_bob();
  auto published = [&] {
    auto counts = hs.request("POST", "/_matrix/client/v3/keys/upload", json::object(), alice_user.access_token);
    return counts.body["one_time_key_counts"].value("signed_curve25519", 0);
  };
  const int target = published();
  ASSERT_GT(target, 0);
  // Bob's side takes every key the homeserver holds for alice's device.
  json claim = {{"one_time_keys", {{alice_user.user_id, {{alice_user.device_id, "signed_curve25519"}}}}}};
  for (int i = 0; i < target; ++i)
    ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/keys/claim", claim, bob_user.access_token).status, 200);
  ASSERT_EQ(published(), 0);

  {
    RefusedAccountWrites refused(alice->dir / mx::store::crypto_file_name);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      auto synced = mx_test::run(alice->client->sync_once(mx::SyncSettings{std::chrono::milliseconds(0)}));
      ASSERT_TRUE(synced) << synced.error().text();
      auto sent = mx_test::run(alice->seams->send_outgoing_requests());
      ASSERT_FALSE(sent) << "keys went out that were never saved";
      EXPECT_NE(sent.error().text().find("could not save the device's new keys"), std::string::npos) << sent.error().text();
      EXPECT_TRUE(alice->machine().key_upload_held_back());
      EXPECT_EQ(published(), 0);
    }
    refused.allow();
    auto sent = mx_test::run(alice->seams->send_outgoing_requests());
    ASSERT_TRUE(sent) << sent.error().text();
    EXPECT_FALSE(alice->machine().key_upload_held_back());
    EXPECT_EQ(published(), target);
  }

  // Bob's first message to alice's device is made with one of the new keys; alice reads it after a
  // restart, from what her store kept.
  restart(alice);
  send_text(*bob, room, "first words");
  sync(*alice);
  EXPECT_EQ(read_bodies(*alice, room), (Bodies{"first words"}));
}
