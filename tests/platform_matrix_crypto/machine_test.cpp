// Two or three OlmMachines talking through the in-memory relay: rooms, restarts, key sharing, blocking,
// verification, backups and refused messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "mx/crypto/store/crypto_store.h"
#include "relay_support.h"
#include "unsynced_loss_vfs.h"

using namespace mx::crypto;
using namespace crypto_test;

namespace {

constexpr const char* kMachineRoom = "!room:example.org";
const std::string kMachineAlice = "@alice:example.org";
const std::string kMachineBob = "@bob:example.org";

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovren-crypto-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    relay.dir = tmpl;
  }
  void TearDown() override {
    relay.clients.clear();
    std::filesystem::remove_all(relay.dir);
  }

  // Shares the room key with the members' devices and sends one message; gives its event id.
  std::string send(Client& c, const std::string& text, std::vector<std::string> members = {kMachineAlice, kMachineBob},
                   EncryptionSettings settings = {}) {
    // Every client tracks the members of the encrypted room.
    for (auto& other : relay.clients) {
      other->machine->update_tracked_users(members);
      other->flush();
    }
    if (auto claim = c.machine->get_missing_sessions(members)) c.flush({*claim});
    auto shares = c.machine->share_room_key(kMachineRoom, members, settings);
    EXPECT_TRUE(shares) << shares.error().text();
    c.flush(*shares);
    auto content = c.machine->encrypt_room_event(kMachineRoom, "m.room.message", {{"msgtype", "m.text"}, {"body", text}});
    EXPECT_TRUE(content) << content.error().text();
    return relay.send_room_event(kMachineRoom, c.user, *content);
  }

  json event(const std::string& id) {
    for (const auto& e : relay.rooms[kMachineRoom])
      if (e["event_id"] == id) return e;
    return {};
  }

  std::expected<DecryptedRoomEvent, DecryptionError> read(Client& c, const std::string& id) {
    return c.machine->decrypt_room_event(kMachineRoom, event(id));
  }

  std::string body(Client& c, const std::string& id) {
    auto d = read(c, id);
    return d ? d->event["content"].value("body", "") : "<" + d.error().text + ">";
  }

  // How many records of `kind` the client's crypto store holds.
  static std::size_t records(const Client& c, const char* kind) {
    auto store = CryptoStore::open(c.store, c.key);
    EXPECT_TRUE(store);
    return store ? store.value()->list(kind).value().size() : 0u;
  }

  Relay relay;
};

TEST_F(MachineTest, EachReadsTheOthersMessagesAlsoAfterARestart) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  bob.sync();

  std::string hello = send(alice, "hello bob");
  bob.sync();
  auto d = read(bob, hello);
  ASSERT_TRUE(d) << d.error().text;
  EXPECT_EQ(d->event["content"]["body"], "hello bob");
  EXPECT_EQ(d->event["type"], "m.room.message");
  EXPECT_EQ(d->sender_device, "ALICE1");
  EXPECT_EQ(d->trust, SenderTrust::Unverified);

  std::string reply = send(bob, "hi alice");
  alice.sync();
  EXPECT_EQ(body(alice, reply), "hi alice");
  EXPECT_EQ(body(alice, hello), "hello bob");  // the sender reads its own message too

  bob.reopen();
  EXPECT_EQ(body(bob, hello), "hello bob");
  std::string after = send(alice, "still there?");
  bob.sync();
  EXPECT_EQ(body(bob, after), "still there?");
  std::string answer = send(bob, "yes");
  alice.sync();
  EXPECT_EQ(body(alice, answer), "yes");
}

TEST_F(MachineTest, LaterDeviceReadsNewMessagesButNotOldOnes) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  std::string old_message = send(alice, "before");
  bob.sync();

  Client& bob2 = relay.add(kMachineBob, "BOB2");
  alice.sync();  // learns of the new device through the device-list change
  std::string new_message = send(alice, "after");
  bob.sync();
  bob2.sync();
  EXPECT_EQ(body(bob2, new_message), "after");
  EXPECT_EQ(body(bob, new_message), "after");
  auto old = read(bob2, old_message);
  ASSERT_FALSE(old);
  // The key it got starts after the old message.
  EXPECT_EQ(old.error().kind, DecryptionErrorKind::UnknownMessageIndex);
}

TEST_F(MachineTest, BlockedAndUnverifiedDevicesGetNoKeyButAWithheldNotice) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  Client& bob2 = relay.add(kMachineBob, "BOB2");
  alice.machine->update_tracked_users({kMachineBob});
  alice.flush();
  ASSERT_TRUE(alice.machine->set_local_trust(kMachineBob, "BOB1", LocalTrust::Blocked));
  ASSERT_TRUE(alice.machine->set_local_trust(kMachineBob, "BOB2", LocalTrust::Verified));

  std::string id = send(alice, "not for blocked eyes");
  for (const auto& e : relay.inbox[{kMachineBob, "BOB1"}]) EXPECT_NE(e["type"], "m.room.encrypted");
  bob.sync();
  bob2.sync();
  auto blocked = read(bob, id);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, DecryptionErrorKind::Withheld);
  EXPECT_NE(blocked.error().text.find("m.blacklisted"), std::string::npos);
  EXPECT_EQ(body(bob2, id), "not for blocked eyes");

  // With only verified devices allowed, an unverified one is told why.
  Client& carol = relay.add("@carol:example.org", "CAROL1");
  EncryptionSettings only_verified;
  only_verified.only_verified_devices = true;
  std::string secret = send(alice, "verified only", {kMachineAlice, kMachineBob, "@carol:example.org"}, only_verified);
  carol.sync();
  auto c = read(carol, secret);
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().text.find("m.unverified"), std::string::npos);
}

TEST_F(MachineTest, LateKeyDecryptsTheWaitingEventWhenItArrives) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  relay.hold_to_device = true;
  std::string id = send(alice, "patience");
  bob.sync();
  auto first = read(bob, id);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, DecryptionErrorKind::MissingRoomKey);

  relay.hold_to_device = false;
  SyncOutcome out = bob.sync();
  ASSERT_EQ(out.room_keys.size(), 1u);
  EXPECT_EQ(out.room_keys[0].room_id, kMachineRoom);
  ASSERT_EQ(out.redecrypted.size(), 1u);
  EXPECT_EQ(out.redecrypted[0].room_id, kMachineRoom);
  EXPECT_EQ(out.redecrypted[0].event_ids, std::vector<std::string>{id});
  EXPECT_EQ(out.redecrypted[0].events[0].event["content"]["body"], "patience");
}

TEST_F(MachineTest, ForgedReplayedAndUnsignedMessagesAreRefusedAndNothingIsStored) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  bob.sync();
  std::string id = send(alice, "once");
  std::vector<json> delivered = relay.inbox[{kMachineBob, "BOB1"}];
  ASSERT_EQ(delivered.size(), 1u);
  json genuine = delivered[0];

  struct Case {
    const char* name;
    json event;
    const char* reason;
  };
  json other_sender = genuine;
  other_sender["sender"] = "@mallory:example.org";
  json other_key = genuine;
  other_key["content"]["sender_key"] = bob.machine->identity_keys().curve25519;
  json plain_key = {{"type", "m.room_key"}, {"sender", kMachineAlice},
                    {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"room_id", kMachineRoom}, {"session_id", "x"}, {"session_key", "y"}}}};
  const Case forged[] = {
      {"another sender", other_sender, "another sender"},
      {"wrong sender key", other_key, "Olm"},
      {"unencrypted room key", plain_key, "unencrypted"},
  };
  for (const auto& c : forged) {
    relay.inbox[{kMachineBob, "BOB1"}] = {c.event};
    SyncOutcome out = bob.sync();
    ASSERT_EQ(out.refused.size(), 1u) << c.name;
    EXPECT_NE(out.refused[0].find(c.reason), std::string::npos) << c.name << ": " << out.refused[0];
    EXPECT_TRUE(out.room_keys.empty()) << c.name;
    EXPECT_FALSE(read(bob, id)) << c.name;
  }
  bob.reopen();  // nothing refused reached the store either
  EXPECT_FALSE(read(bob, id));

  relay.inbox[{kMachineBob, "BOB1"}] = {genuine};
  EXPECT_EQ(bob.sync().room_keys.size(), 1u);
  EXPECT_EQ(body(bob, id), "once");
  relay.inbox[{kMachineBob, "BOB1"}] = {genuine};
  SyncOutcome replay = bob.sync();
  ASSERT_EQ(replay.refused.size(), 1u);
  EXPECT_NE(replay.refused[0].find("replayed"), std::string::npos);

  // A Megolm message index reused under another event id is a replay too.
  json copy = event(id);
  copy["event_id"] = "$copy";
  auto replayed = bob.machine->decrypt_room_event(kMachineRoom, copy);
  ASSERT_FALSE(replayed);
  EXPECT_EQ(replayed.error().kind, DecryptionErrorKind::Replayed);
}

TEST_F(MachineTest, DeviceKeysWithABadSignatureAreRejected) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  relay.device_keys[kMachineBob]["BOB1"]["keys"]["curve25519:BOB1"] = alice.machine->identity_keys().curve25519;
  alice.machine->update_tracked_users({kMachineBob});
  alice.flush();
  EXPECT_FALSE(alice.machine->device(kMachineBob, "BOB1"));
  EXPECT_FALSE(alice.machine->get_missing_sessions({kMachineBob}));
  (void)bob;
}

TEST_F(MachineTest, SasBetweenTwoDevicesOfOneUserVerifiesBoth) {
  Client& a1 = relay.add(kMachineAlice, "ALICE1");
  Client& a2 = relay.add(kMachineAlice, "ALICE2");
  a1.sync();
  a2.sync();
  ASSERT_TRUE(a1.machine->device(kMachineAlice, "ALICE2"));
  EXPECT_FALSE(a1.machine->device(kMachineAlice, "ALICE2")->verified);

  auto request = a1.machine->request_verification(kMachineAlice, "ALICE2");
  ASSERT_TRUE(request);
  a1.flush({*request});
  SyncOutcome incoming = a2.sync();
  ASSERT_EQ(incoming.verification_requests.size(), 1u);
  const std::string flow = incoming.verification_requests[0];
  EXPECT_EQ(a2.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Requested);
  EXPECT_TRUE(a1.machine->verification(kMachineAlice, flow)->we_started);

  auto ready = a2.machine->accept_verification_request(kMachineAlice, flow);
  ASSERT_TRUE(ready && *ready);
  a2.flush({**ready});
  a1.sync();
  EXPECT_EQ(a1.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Ready);
  auto start = a1.machine->start_sas(kMachineAlice, flow);
  ASSERT_TRUE(start && *start);
  a1.flush({**start});
  a2.sync();
  EXPECT_TRUE(a2.machine->verification(kMachineAlice, flow)->waiting_for_our_accept);
  auto accept = a2.machine->accept_sas(kMachineAlice, flow);
  ASSERT_TRUE(accept && *accept);
  a2.flush({**accept});
  auto again = a2.machine->accept_sas(kMachineAlice, flow);  // a repeated accept sends nothing
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  a1.sync();  // accept: sends its key
  a2.sync();  // key: sends its key
  a1.sync();

  auto v1 = a1.machine->verification(kMachineAlice, flow);
  auto v2 = a2.machine->verification(kMachineAlice, flow);
  ASSERT_TRUE(v1->can_present);
  ASSERT_TRUE(v2->can_present);
  EXPECT_EQ(v1->emoji.size(), 7u);
  EXPECT_EQ(v1->emoji, v2->emoji);
  EXPECT_EQ(v1->decimals.size(), 3u);
  EXPECT_EQ(v1->decimals, v2->decimals);
  for (int n : v1->decimals) EXPECT_TRUE(n >= 1000 && n <= 9191);

  auto c1 = a1.machine->confirm_sas(kMachineAlice, flow);
  ASSERT_TRUE(c1);
  a1.flush(*c1);
  a2.sync();
  auto c2 = a2.machine->confirm_sas(kMachineAlice, flow);
  ASSERT_TRUE(c2);
  a2.flush(*c2);
  a1.sync();
  a2.sync();
  EXPECT_EQ(a1.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Done);
  EXPECT_EQ(a2.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Done);
  EXPECT_TRUE(a1.machine->device(kMachineAlice, "ALICE2")->verified);
  EXPECT_TRUE(a2.machine->device(kMachineAlice, "ALICE1")->verified);
  a2.reopen();
  EXPECT_TRUE(a2.machine->device(kMachineAlice, "ALICE1")->verified);
}

TEST_F(MachineTest, MismatchCancelsBothSides) {
  Client& a1 = relay.add(kMachineAlice, "ALICE1");
  Client& a2 = relay.add(kMachineAlice, "ALICE2");
  a1.sync();
  auto request = a1.machine->request_verification(kMachineAlice, "ALICE2");
  a1.flush({*request});
  std::string flow = a2.sync().verification_requests.at(0);
  auto cancel = a2.machine->cancel_verification(kMachineAlice, flow, "m.mismatched_sas");
  ASSERT_TRUE(cancel && *cancel);
  a2.flush({**cancel});
  a1.sync();
  EXPECT_EQ(a1.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Cancelled);
  EXPECT_EQ(a1.machine->verification(kMachineAlice, flow)->cancel_code, "m.mismatched_sas");
  EXPECT_FALSE(a1.machine->device(kMachineAlice, "ALICE2")->verified);
}

TEST_F(MachineTest, UserWhoLostAllDevicesRestoresOldMessagesFromTheBackup) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  auto cs = alice.machine->bootstrap_cross_signing(std::nullopt);
  ASSERT_TRUE(cs);
  alice.flush(*cs);
  EXPECT_TRUE(alice.machine->cross_signing_status().has_master);
  auto backup = alice.machine->create_backup_version();
  ASSERT_TRUE(backup);
  alice.flush({*backup});
  ASSERT_TRUE(alice.machine->backups_enabled());
  EXPECT_TRUE(alice.machine->verify_backup(relay.backup_versions["1"]).trusted);

  alice.sync();
  bob.sync();
  std::string from_bob = send(bob, "remember this");
  alice.sync();
  std::string from_alice = send(alice, "and this");
  ASSERT_EQ(body(alice, from_bob), "remember this");
  alice.flush();
  EXPECT_EQ(alice.machine->room_keys_pending_backup(), 0u);

  auto recovery = alice.machine->enable_recovery(std::string("a long passphrase"));
  ASSERT_TRUE(recovery);
  alice.flush(recovery->requests);

  struct Case { const char* device; std::string secret; };
  const Case cases[] = {{"NEW1", recovery->recovery_key}, {"NEW2", "a long passphrase"}};
  for (const auto& c : cases) {
    Client& fresh = relay.add(kMachineAlice, c.device);
    EXPECT_FALSE(read(fresh, from_bob));
    EXPECT_FALSE(fresh.machine->recover_with_secret("wrong words", relay.account_data[kMachineAlice]));
    auto s = fresh.machine->recover_with_secret(c.secret, relay.account_data[kMachineAlice]);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_TRUE(fresh.machine->cross_signing_status().has_master);
    EXPECT_TRUE(fresh.machine->is_user_verified(kMachineAlice));
    ASSERT_TRUE(fresh.machine->enable_backup(relay.backup_versions["1"], {}));
    auto download = fresh.machine->backup_download_request();
    ASSERT_TRUE(download);
    fresh.flush({*download});
    EXPECT_EQ(body(fresh, from_bob), "remember this") << c.device;
    EXPECT_EQ(body(fresh, from_alice), "and this") << c.device;
    EXPECT_TRUE(read(fresh, from_bob)->forwarded);
  }
}

// An upload that the homeserver answers after a reset put the keys into the old backup only: they
// still wait for the new one, also after a restart, and go there next.
TEST_F(MachineTest, UploadAnsweredAfterTheBackupWasReplacedLeavesItsKeysWaitingForTheNewBackup) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  for (const char* room : {"!one:example.org", "!two:example.org", "!three:example.org"})
    ASSERT_TRUE(alice.machine->share_room_key(room, {kMachineAlice}, {}));
  auto answer = [&](const OutgoingRequest& r) {
    auto s = alice.machine->mark_request_as_sent(r.request_id, relay.handle(alice, r));
    ASSERT_TRUE(s) << s.error().text();
  };
  auto first = alice.machine->create_backup_version();
  ASSERT_TRUE(first);
  answer(*first);
  EXPECT_EQ(alice.machine->room_keys_pending_backup(), 3u);
  auto out = alice.machine->outgoing_requests();
  auto upload = std::find_if(out.begin(), out.end(), [](const auto& r) { return r.kind == RequestKind::BackupUpload; });
  ASSERT_NE(upload, out.end());

  auto second = alice.machine->create_backup_version();
  ASSERT_TRUE(second);
  answer(*second);
  answer(*upload);  // the first backup's upload, answered late
  EXPECT_EQ(relay.backup_keys["1"].size(), 3u);
  EXPECT_EQ(alice.machine->room_keys_pending_backup(), 3u);
  alice.reopen();
  EXPECT_EQ(alice.machine->backup_version(), std::optional<std::string>("2"));
  EXPECT_EQ(alice.machine->room_keys_pending_backup(), 3u);
  alice.flush();
  EXPECT_EQ(relay.backup_keys["2"].size(), 3u);
  EXPECT_EQ(alice.machine->room_keys_pending_backup(), 0u);
  alice.reopen();
  EXPECT_EQ(alice.machine->room_keys_pending_backup(), 0u);  // nothing is sent twice
}

// Alice's disk fails right after her keys and her room key went out, losing what it had not yet
// written: reopened, her device still has the identity the homeserver publishes, reads her own
// message, takes a new session on one of her published one-time keys, and goes on in the room
// where she left off.
TEST_F(MachineTest, KeysHandedOutAreKeptWhenTheDiskFailsRightAfter) {
  UnsyncedLossVfs disk(relay.dir / "alice-");
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  ASSERT_FALSE(relay.otks[kMachineAlice]["ALICE1"].empty());
  const json published = relay.device_keys[kMachineAlice]["ALICE1"];
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  bob.sync();
  const std::string before = send(alice, "before the failure");
  bob.sync();
  ASSERT_EQ(body(bob, before), "before the failure");

  disk.fail_disk();
  alice.machine.reset();
  disk.lose_unsynced();
  alice.reopen();
  ASSERT_TRUE(alice.machine);
  EXPECT_EQ(alice.machine->identity_keys().curve25519, published["keys"].value("curve25519:ALICE1", ""));
  EXPECT_EQ(alice.machine->identity_keys().ed25519, published["keys"].value("ed25519:ALICE1", ""));
  EXPECT_EQ(body(alice, before), "before the failure");

  // Carol's first message reaches alice through one of the one-time keys published before the failure.
  const std::string carol_user = "@carol:example.org";
  Client& carol = relay.add(carol_user, "CAROL1");
  const std::string from_carol = send(carol, "after the failure", {kMachineAlice, carol_user});
  alice.sync();
  EXPECT_EQ(body(alice, from_carol), "after the failure");
  const std::string after = send(alice, "and on");
  bob.sync();
  EXPECT_EQ(body(bob, after), "and on");
  relay.clients.clear();  // their stores are open through the disk's layer
}

TEST_F(MachineTest, WrongStoreKeyDoesNotOpenTheStore) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  std::string curve = alice.machine->identity_keys().curve25519;
  alice.machine.reset();
  auto wrong = OlmMachine::open(kMachineAlice, "ALICE1", alice.store, random_bytes(32));
  EXPECT_FALSE(wrong);
  auto other_device = OlmMachine::open(kMachineAlice, "OTHER", alice.store, alice.key);
  EXPECT_FALSE(other_device);
  alice.reopen();
  EXPECT_EQ(alice.machine->identity_keys().curve25519, curve);
}

TEST_F(MachineTest, MegolmReplayIsRefusedAlsoAfterARestart) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  bob.sync();
  std::string original = send(alice, "once");
  bob.sync();
  ASSERT_EQ(body(bob, original), "once");
  bob.reopen();
  // The same ciphertext under another event id is a replay; the original still reads.
  std::string copy = relay.send_room_event(kMachineRoom, kMachineAlice, event(original)["content"]);
  auto replayed = read(bob, copy);
  ASSERT_FALSE(replayed);
  EXPECT_EQ(replayed.error().kind, DecryptionErrorKind::Replayed);
  EXPECT_EQ(body(bob, original), "once");
}

TEST_F(MachineTest, MegolmIndexRecordsArePrunedAfterTheirAge) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  bob.sync();
  std::string old = send(alice, "old");
  bob.sync();
  ASSERT_EQ(body(bob, old), "old");
  relay.now_ms += 80LL * 24 * 60 * 60 * 1000;
  std::string recent = send(alice, "recent");
  bob.sync();
  ASSERT_EQ(body(bob, recent), "recent");
  bob.reopen();
  EXPECT_EQ(records(bob, "megolm_index"), 2u);

  relay.now_ms += 20LL * 24 * 60 * 60 * 1000;  // the first is 100 days old, the second 20
  bob.reopen();
  EXPECT_EQ(records(bob, "megolm_index"), 1u);
  // The recent index is still guarded against replays.
  std::string copy = relay.send_room_event(kMachineRoom, kMachineAlice, event(recent)["content"]);
  auto replayed = read(bob, copy);
  ASSERT_FALSE(replayed);
  EXPECT_EQ(replayed.error().kind, DecryptionErrorKind::Replayed);
  // An old event still reads, and is remembered again.
  EXPECT_EQ(body(bob, old), "old");
  EXPECT_EQ(records(bob, "megolm_index"), 2u);
}

TEST_F(MachineTest, OlmMessageRecordsAreKeptForAMonth) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.sync();
  bob.sync();
  send(alice, "first room key");
  bob.sync();
  EXPECT_EQ(records(bob, "olm_message"), 1u);
  relay.now_ms += 31LL * 24 * 60 * 60 * 1000;
  alice.machine->invalidate_group_session(kMachineRoom);
  std::string later = send(alice, "a month later");
  bob.sync();
  EXPECT_EQ(body(bob, later), "a month later");
  EXPECT_EQ(records(bob, "olm_message"), 1u);  // the month-old record is gone, the new one kept
}

TEST_F(MachineTest, RoomKeyRotatesAfterItsMessageCountOrAge) {
  struct Case {
    const char* name;
    EncryptionSettings settings;
    std::int64_t wait_ms;  // between the second and the third message
  };
  EncryptionSettings by_count;
  by_count.rotation_period_msgs = 2;
  EncryptionSettings by_age;
  by_age.rotation_period_ms = 60 * 60 * 1000;
  for (const Case& c : {Case{"count", by_count, 0}, Case{"age", by_age, 2 * 60 * 60 * 1000}}) {
    SCOPED_TRACE(c.name);
    relay.clients.clear();
    relay.rooms.clear();
    Client& alice = relay.add(kMachineAlice, std::string("A-") + c.name);
    Client& bob = relay.add(kMachineBob, std::string("B-") + c.name);
    alice.sync();
    bob.sync();
    auto session_of = [&](const std::string& id) { return event(id)["content"]["session_id"].get<std::string>(); };
    std::string one = send(alice, "one", {kMachineAlice, kMachineBob}, c.settings);
    std::string two = send(alice, "two", {kMachineAlice, kMachineBob}, c.settings);
    relay.now_ms += c.wait_ms;
    std::string three = send(alice, "three", {kMachineAlice, kMachineBob}, c.settings);
    EXPECT_EQ(session_of(one), session_of(two));
    EXPECT_NE(session_of(two), session_of(three));
    bob.sync();
    EXPECT_EQ(body(bob, three), "three");
  }
}

TEST_F(MachineTest, KeysAreForwardedOnlyToOwnVerifiedDevices) {
  for (bool verified : {true, false}) {
    SCOPED_TRACE(verified ? "verified" : "unverified");
    relay.clients.clear();
    relay.rooms.clear();
    std::string suffix = verified ? "V" : "U";
    Client& alice = relay.add(kMachineAlice, "ALICE" + suffix);
    Client& bob = relay.add(kMachineBob, "BOB" + suffix);
    alice.sync();
    bob.sync();
    std::string old_message = send(bob, "before the new device");
    alice.sync();

    Client& alice2 = relay.add(kMachineAlice, "ALICE2" + suffix);
    alice.sync();
    if (verified) {
      ASSERT_TRUE(alice.machine->set_local_trust(kMachineAlice, alice2.device, LocalTrust::Verified));
      ASSERT_TRUE(alice2.machine->set_local_trust(kMachineAlice, alice.device, LocalTrust::Verified));
    }
    ASSERT_FALSE(read(alice2, old_message));
    auto request = alice2.machine->request_room_key(kMachineRoom, event(old_message));
    ASSERT_TRUE(request);
    alice2.flush({*request});
    alice.sync();   // answers (claiming a one-time key of alice2 first)
    alice2.sync();  // the forwarded key, through a new Olm session
    auto got = read(alice2, old_message);
    if (verified) {
      ASSERT_TRUE(got) << got.error().text;
      EXPECT_EQ(got->event["content"]["body"], "before the new device");
      EXPECT_TRUE(got->forwarded);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

TEST_F(MachineTest, SecretsAreSharedOnlyWithOwnVerifiedDevices) {
  for (bool verified : {true, false}) {
    SCOPED_TRACE(verified ? "verified" : "unverified");
    relay.clients.clear();
    std::string suffix = verified ? "V" : "U";
    Client& a1 = relay.add(kMachineAlice, "ALICE" + suffix);
    a1.sync();
    auto cs = a1.machine->bootstrap_cross_signing(std::nullopt);
    ASSERT_TRUE(cs);
    a1.flush(*cs);
    Client& a2 = relay.add(kMachineAlice, "ALICE2" + suffix);
    a1.sync();
    a2.sync();
    // a2 needs an Olm session to a1 to carry the answer; a1's claim makes one.
    if (auto claim = a1.machine->get_missing_sessions({kMachineAlice})) a1.flush({*claim});
    if (verified) {
      ASSERT_TRUE(a1.machine->set_local_trust(kMachineAlice, a2.device, LocalTrust::Verified));
      ASSERT_TRUE(a2.machine->set_local_trust(kMachineAlice, a1.device, LocalTrust::Verified));
    }
    auto request = a2.machine->request_secret("m.cross_signing.self_signing");
    ASSERT_TRUE(request);
    a2.flush({*request});
    a1.sync();
    a2.sync();
    EXPECT_EQ(a2.machine->cross_signing_status().has_self_signing, verified);
    EXPECT_FALSE(a2.machine->cross_signing_status().has_master);  // only what was asked for
  }
}

// Alice's and bob's devices, each user with cross-signing set up.
std::pair<Client&, Client&> cross_signed_alice_and_bob(Relay& relay) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  for (Client* c : {&alice, &bob}) {
    auto cs = c->machine->bootstrap_cross_signing(std::nullopt);
    EXPECT_TRUE(cs);
    if (cs) c->flush(*cs);
  }
  return {alice, bob};
}

TEST_F(MachineTest, VerifiedUserMakesTheirCrossSignedDevicesVerified) {
  auto [alice, bob] = cross_signed_alice_and_bob(relay);
  alice.machine->update_tracked_users({kMachineBob});
  alice.sync();
  EXPECT_FALSE(alice.machine->is_user_verified(kMachineBob));
  EXPECT_FALSE(alice.machine->device(kMachineBob, "BOB1")->verified);
  EXPECT_TRUE(alice.machine->device(kMachineBob, "BOB1")->cross_signed);

  auto signature = alice.machine->verify_user(kMachineBob);
  ASSERT_TRUE(signature) << signature.error().text();
  alice.flush({*signature});
  alice.reopen();
  alice.sync();  // the re-queried master key carries alice's user-signing signature
  EXPECT_TRUE(alice.machine->is_user_verified(kMachineBob));
  EXPECT_TRUE(alice.machine->device(kMachineBob, "BOB1")->verified);
  EXPECT_FALSE(bob.machine->verify_user(kMachineAlice));  // bob has not queried alice's identity
}

TEST_F(MachineTest, VerificationRequestsTimeOut) {
  Client& a1 = relay.add(kMachineAlice, "ALICE1");
  Client& a2 = relay.add(kMachineAlice, "ALICE2");
  a1.sync();
  // A request that waited eleven minutes in the inbox is stale and ignored.
  auto stale = a1.machine->request_verification(kMachineAlice, "ALICE2");
  ASSERT_TRUE(stale);
  a1.flush({*stale});
  relay.now_ms += 11 * 60 * 1000;
  EXPECT_TRUE(a2.sync().verification_requests.empty());

  // A flow nobody answers for ten minutes is cancelled with m.timeout, and the other side learns it.
  a1.sync();  // the stale flow times out here too
  auto request = a1.machine->request_verification(kMachineAlice, "ALICE2");
  ASSERT_TRUE(request);
  a1.flush({*request});
  std::string flow = a2.sync().verification_requests.at(0);
  relay.now_ms += 10 * 60 * 1000 + 1;
  a1.flush();
  EXPECT_EQ(a1.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Cancelled);
  EXPECT_EQ(a1.machine->verification(kMachineAlice, flow)->cancel_code, "m.timeout");
  a2.sync();
  EXPECT_EQ(a2.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Cancelled);
}

// Alice asks bob in the room and both compare and confirm; the flow's id.
std::string verify_in_room(Relay& relay, Client& alice, Client& bob) {
  // Each side reads the room's events it has not seen yet, as its timeline would hand them over.
  std::map<std::string, std::size_t> seen;
  std::optional<std::string> flow;
  auto read_room = [&](Client& c) {
    auto& pos = seen[c.user];
    for (; pos < relay.rooms[kMachineRoom].size(); ++pos)
      if (auto f = c.machine->receive_room_verification_event(kMachineRoom, relay.rooms[kMachineRoom][pos])) flow = f;
    c.flush();
  };
  auto step = [](Client& c, auto r) {
    ASSERT_TRUE(r) << r.error().text();
    if (*r) c.flush({**r});
  };
  // A request the room's history brings back from eleven minutes ago is not taken up.
  auto stale = alice.machine->request_verification_in_room(kMachineRoom, kMachineBob);
  EXPECT_TRUE(stale);
  if (stale) alice.flush({*stale});
  relay.now_ms += 11 * 60 * 1000;
  read_room(bob);
  EXPECT_FALSE(flow);
  read_room(alice);

  auto request = alice.machine->request_verification_in_room(kMachineRoom, kMachineBob);
  EXPECT_TRUE(request);
  if (!request) return {};
  const std::size_t request_pos = relay.rooms[kMachineRoom].size();
  alice.flush({*request});
  read_room(bob);
  EXPECT_TRUE(flow);
  if (!flow) return {};
  EXPECT_EQ(*flow, relay.rooms[kMachineRoom][request_pos]["event_id"]);  // the request event names the flow
  step(bob, bob.machine->accept_verification_request(kMachineAlice, *flow));
  read_room(alice);
  EXPECT_EQ(alice.machine->verification(kMachineBob, *flow)->phase, VerificationPhase::Ready);
  step(alice, alice.machine->start_sas(kMachineBob, *flow));
  read_room(bob);
  step(bob, bob.machine->accept_sas(kMachineAlice, *flow));
  read_room(alice);
  read_room(bob);
  read_room(alice);
  // Every later message refers to the request, as a reference relation.
  for (std::size_t i = request_pos + 1; i < relay.rooms[kMachineRoom].size(); ++i)
    EXPECT_EQ(relay.rooms[kMachineRoom][i]["content"]["m.relates_to"], (json{{"rel_type", "m.reference"}, {"event_id", *flow}}));
  auto va = alice.machine->verification(kMachineBob, *flow).value();
  auto vb = bob.machine->verification(kMachineAlice, *flow).value();
  EXPECT_TRUE(va.can_present && vb.can_present);
  EXPECT_EQ(va.emoji, vb.emoji);
  EXPECT_EQ(va.decimals, vb.decimals);
  auto ca = alice.machine->confirm_sas(kMachineBob, *flow);
  EXPECT_TRUE(ca);
  if (ca) alice.flush(*ca);
  auto cb = bob.machine->confirm_sas(kMachineAlice, *flow);
  EXPECT_TRUE(cb);
  if (cb) bob.flush(*cb);
  read_room(alice);
  read_room(bob);
  read_room(alice);
  EXPECT_EQ(alice.machine->verification(kMachineBob, *flow)->phase, VerificationPhase::Done);
  EXPECT_EQ(bob.machine->verification(kMachineAlice, *flow)->phase, VerificationPhase::Done);
  return *flow;
}

TEST_F(MachineTest, InRoomVerificationBetweenTwoUsers) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  alice.machine->update_tracked_users({kMachineBob});
  bob.machine->update_tracked_users({kMachineAlice});
  alice.sync();
  bob.sync();
  verify_in_room(relay, alice, bob);
  EXPECT_TRUE(alice.machine->device(kMachineBob, "BOB1")->verified);
  EXPECT_TRUE(bob.machine->device(kMachineAlice, "ALICE1")->verified);
  EXPECT_FALSE(alice.machine->is_user_verified(kMachineBob));  // no identity to vouch for
}

// Alice asks bob in their room and bob answers on one of his devices. His second device, which saw
// the request, steps out once the first answered; a device that signs in afterwards and reads the
// whole history never takes the finished flow up. Neither sends anything into the room, not even
// when the flow's time is up; the flow itself ends verified on both sides.
TEST_F(MachineTest, AnInRoomRequestAnsweredOnAnotherOwnDeviceIsLeftToIt) {
  Client& alice = relay.add(kMachineAlice, "ALICE1");
  Client& bob = relay.add(kMachineBob, "BOB1");
  Client& bob2 = relay.add(kMachineBob, "BOB2");
  for (Client* c : {&alice, &bob, &bob2}) {
    c->machine->update_tracked_users({kMachineAlice, kMachineBob});
    c->sync();
  }
  std::vector<json>& room = relay.rooms[kMachineRoom];
  std::map<Client*, std::size_t> seen;
  auto read_room = [&](Client& c) {
    std::optional<std::string> request;
    for (auto& pos = seen[&c]; pos < room.size(); ++pos)
      if (auto f = c.machine->receive_room_verification_event(kMachineRoom, room[pos])) request = f;
    c.flush();
    return request;
  };
  auto step = [](Client& c, auto r) {
    ASSERT_TRUE(r) << r.error().text();
    if (*r) c.flush({**r});
  };
  auto request = alice.machine->request_verification_in_room(kMachineRoom, kMachineBob);
  ASSERT_TRUE(request);
  alice.flush({*request});
  const std::string flow = read_room(bob).value();
  ASSERT_EQ(read_room(bob2), flow);
  EXPECT_EQ(bob2.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Requested);

  step(bob, bob.machine->accept_verification_request(kMachineAlice, flow));
  read_room(bob2);
  auto left = bob2.machine->verification(kMachineAlice, flow).value();
  EXPECT_EQ(left.phase, VerificationPhase::Cancelled);
  EXPECT_TRUE(left.answered_elsewhere);
  EXPECT_FALSE(bob2.machine->accept_verification_request(kMachineAlice, flow).value());  // nothing left to answer

  read_room(alice);
  step(alice, alice.machine->start_sas(kMachineBob, flow));
  for (Client* c : {&bob, &bob2}) read_room(*c);
  step(bob, bob.machine->accept_sas(kMachineAlice, flow));
  for (int round = 0; round < 2; ++round)
    for (Client* c : {&alice, &bob, &bob2}) read_room(*c);
  auto ca = alice.machine->confirm_sas(kMachineBob, flow);
  ASSERT_TRUE(ca);
  alice.flush(*ca);
  auto cb = bob.machine->confirm_sas(kMachineAlice, flow);
  ASSERT_TRUE(cb);
  bob.flush(*cb);
  for (int round = 0; round < 2; ++round)
    for (Client* c : {&alice, &bob, &bob2}) read_room(*c);
  EXPECT_EQ(alice.machine->verification(kMachineBob, flow)->phase, VerificationPhase::Done);
  EXPECT_EQ(bob.machine->verification(kMachineAlice, flow)->phase, VerificationPhase::Done);

  // A new device of bob's reads the finished flow from the room's history, minutes later.
  relay.now_ms += 3 * 60 * 1000;
  Client& bob3 = relay.add(kMachineBob, "BOB3");
  bob3.sync();
  read_room(bob3);
  auto replayed = bob3.machine->verification(kMachineAlice, flow);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->phase, VerificationPhase::Cancelled);
  EXPECT_TRUE(replayed->answered_elsewhere);

  // A request nobody answers ends on bob's devices without a word once its time is up.
  auto unanswered = alice.machine->request_verification_in_room(kMachineRoom, kMachineBob);
  ASSERT_TRUE(unanswered);
  alice.flush({*unanswered});
  const std::string quiet = read_room(bob2).value();
  relay.now_ms += 10 * 60 * 1000 + 1;
  for (Client* c : {&bob, &bob2, &bob3}) read_room(*c);
  EXPECT_EQ(bob2.machine->verification(kMachineAlice, quiet)->phase, VerificationPhase::Cancelled);
  EXPECT_EQ(bob2.machine->verification(kMachineAlice, quiet)->cancel_code, "m.timeout");
  for (const json& e : room) {
    const std::string from = e.value("content", json::object()).value("from_device", "");
    EXPECT_NE(e.value("type", ""), "m.key.verification.cancel") << e.dump();
    EXPECT_NE(from, "BOB2") << e.dump();
    EXPECT_NE(from, "BOB3") << e.dump();
  }
}

// With cross-signing on both sides each verifies the other's identity, and alice's user-signing
// key vouches for bob's master key on the homeserver, so her other devices trust him too.
TEST_F(MachineTest, VerifyingACrossSignedUserSignsTheirMasterKey) {
  auto [alice, bob] = cross_signed_alice_and_bob(relay);
  // Bob reads alice's keys once her request arrives: he never asked for them before.
  alice.machine->update_tracked_users({kMachineBob});
  alice.sync();
  bob.sync();
  verify_in_room(relay, alice, bob);
  EXPECT_TRUE(alice.machine->is_user_verified(kMachineBob));
  EXPECT_TRUE(bob.machine->is_user_verified(kMachineAlice));
  for (const auto& [signer, of] : {std::pair{kMachineAlice, kMachineBob}, std::pair{kMachineBob, kMachineAlice}}) {
    SCOPED_TRACE(signer);
    const json& user_signing = relay.user_signing[signer]["keys"];
    ASSERT_EQ(user_signing.size(), 1u);
    EXPECT_TRUE(relay.master[of]["signatures"][signer].contains(user_signing.begin().key())) << relay.master[of].dump();
  }
}

// Which device a message came from, as the sender's published devices tell it: one its owner's
// cross-signing vouches for, one its owner has not signed, one published nowhere, and keys that do
// not belong together.
TEST_F(MachineTest, SenderDeviceOfAMessageIsCheckedAgainstThePublishedDevices) {
  auto [alice, bob] = cross_signed_alice_and_bob(relay);
  Client& bob2 = relay.add(kMachineBob, "BOB2");
  Client& forger = relay.add(kMachineBob, "FORGED");
  relay.device_keys[kMachineBob].erase("FORGED");
  const std::string signed_message = send(bob, "signed");
  const std::string unsigned_message = send(bob2, "not signed");
  const std::string forged_message = send(forger, "wire the money");
  alice.sync();

  struct Case {
    std::string event_id;
    SenderDevice expected;
  };
  for (const Case& c : {Case{signed_message, SenderDevice::VerifiedByOwner},
                        Case{unsigned_message, SenderDevice::NotVerifiedByOwner},
                        Case{forged_message, SenderDevice::Unknown}}) {
    SCOPED_TRACE(c.event_id);
    auto d = read(alice, c.event_id);
    ASSERT_TRUE(d) << d.error().text;
    EXPECT_EQ(alice.machine->sender_device(kMachineBob, d->sender_curve25519, d->sender_claimed_ed25519), c.expected);
  }
  auto from_bob = read(alice, signed_message);
  ASSERT_TRUE(from_bob);
  const IdentityKeys own = alice.machine->identity_keys();
  // Bob's device key with a signing key that is not its own; alice's own device claimed as bob's;
  // bob's signing key beside a key of no device of his.
  EXPECT_EQ(alice.machine->sender_device(kMachineBob, from_bob->sender_curve25519, own.ed25519), SenderDevice::Mismatched);
  EXPECT_EQ(alice.machine->sender_device(kMachineBob, own.curve25519, own.ed25519), SenderDevice::Mismatched);
  EXPECT_EQ(alice.machine->sender_device(kMachineBob, forger.machine->identity_keys().curve25519, from_bob->sender_claimed_ed25519),
            SenderDevice::Mismatched);
  // Her own device vouches for itself, whether or not its keys came back from the server.
  EXPECT_EQ(alice.machine->sender_device(kMachineAlice, own.curve25519, own.ed25519), SenderDevice::VerifiedByOwner);
}

// A person alice verified publishes a new master key: flagged until she acknowledges it, also after
// a restart. Someone she never verified changing theirs is not flagged, and neither is bob's next
// change, which comes after she acknowledged one and verified nothing new.
TEST_F(MachineTest, ChangedIdentityOfAVerifiedPersonIsFlaggedUntilAcknowledged) {
  const std::string carol_id = "@carol:example.org";
  auto [alice, bob] = cross_signed_alice_and_bob(relay);
  Client& carol = relay.add(carol_id, "CAROL1");
  auto bootstrap = [](Client& c) {
    auto cs = c.machine->bootstrap_cross_signing(std::nullopt);
    ASSERT_TRUE(cs) << cs.error().text();
    c.flush(*cs);
  };
  bootstrap(carol);
  alice.machine->update_tracked_users({kMachineBob, carol_id});
  alice.sync();
  auto signature = alice.machine->verify_user(kMachineBob);
  ASSERT_TRUE(signature) << signature.error().text();
  alice.flush({*signature});
  alice.sync();
  ASSERT_TRUE(alice.machine->is_user_verified(kMachineBob));
  EXPECT_TRUE(alice.machine->changed_identities().empty());

  bootstrap(relay.add(kMachineBob, "BOB9"));
  bootstrap(relay.add(carol_id, "CAROL9"));
  alice.sync();
  EXPECT_TRUE(alice.machine->identity_changed(kMachineBob));
  EXPECT_FALSE(alice.machine->is_user_verified(kMachineBob));
  EXPECT_FALSE(alice.machine->identity_changed(carol_id));
  EXPECT_EQ(alice.machine->changed_identities(), std::vector<std::string>{kMachineBob});
  alice.reopen();
  EXPECT_TRUE(alice.machine->identity_changed(kMachineBob));

  ASSERT_TRUE(alice.machine->acknowledge_identity_change(kMachineBob));
  EXPECT_FALSE(alice.machine->identity_changed(kMachineBob));
  alice.reopen();
  EXPECT_FALSE(alice.machine->identity_changed(kMachineBob));
  bootstrap(relay.add(kMachineBob, "BOB10"));
  alice.sync();
  EXPECT_FALSE(alice.machine->identity_changed(kMachineBob));
  EXPECT_TRUE(alice.machine->changed_identities().empty());
}

}  // namespace
