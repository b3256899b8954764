// End-to-end encryption between our own clients through the test homeserver over real HTTP: encrypted
// rooms across restarts, devices that join later or are blocked, keys that arrive late, key backup
// restore with the recovery key and the passphrase, and SAS verification between two devices.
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

  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
};

using Bodies = std::vector<std::string>;

}  // namespace

TEST_F(EncryptedRoomTest, EachReadsTheOthersMessagesAlsoAfterARestart) {
  auto alice_user = hs.register_user("alice", "pw-alice");
  auto bob_user = hs.register_user("bob", "pw-bob");
  auto room = encrypted_room(alice_user, {bob_user});
  auto alice = device(alice_user, "alice");
  auto bob = device(bob_user, "bob");
  sync(*alice);
  sync(*bob);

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
  auto alice_user = hs.register_user("alice", "pw-alice");
  auto bob_user = hs.register_user("bob", "pw-bob");
  auto room = encrypted_room(alice_user, {bob_user});
  auto alice = device(alice_user, "alice");
  auto bob = device(bob_user, "bob");
  sync(*alice);
  sync(*bob);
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
  auto alice_user = hs.register_user("alice", "pw-alice");
  auto bob_user = hs.register_user("bob", "pw-bob");
  auto room = encrypted_room(alice_user, {bob_user});
  auto alice = device(alice_user, "alice");
  auto bob = device(bob_user, "bob");
  auto bob2 = device(hs.login("bob", "pw-bob"), "bob2");
  sync(*alice);
  sync(*bob);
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

TEST_F(EncryptedRoomTest, EventWhoseKeyArrivesLateDecryptsWhenItArrives) {
  auto alice_user = hs.register_user("alice", "pw-alice");
  auto bob_user = hs.register_user("bob", "pw-bob");
  auto room = encrypted_room(alice_user, {bob_user});
  auto alice = device(alice_user, "alice");
  auto bob = device(bob_user, "bob");
  sync(*alice);
  sync(*bob);

  alice->hold_room_keys = true;
  std::string event_id = send_text(*alice, room, "late key");
  ASSERT_FALSE(alice->held.empty());
  sync(*bob);
  EXPECT_EQ(read_bodies(*bob, room), (Bodies{"?"}));
  (void)bob->seams->take_last_outcome();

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
}
