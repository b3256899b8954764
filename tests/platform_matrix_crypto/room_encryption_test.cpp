// Sends into encrypted rooms through the library's client, watched where they arrive on the test
// homeserver: once a room was seen encrypted, every text, reply, edit and reaction goes out sealed,
// whatever a later encryption event, a redaction or a cache clear says; a room whose encryption is
// not known here (not synced yet, its stored state unreadable) is asked of the homeserver, and a send
// whose question fails is refused and sends nothing; a client that cannot encrypt sends nothing into
// an encrypted room.
#include <sqlite3.h>

#include <filesystem>

#include "homeserver_support.h"

namespace room_encryption_test {

using crypto_hs::Device;
using crypto_hs::json;
using crypto_hs::open_device;
using crypto_hs::read_bodies;
using crypto_hs::send_text;
using crypto_hs::sync;
using crypto_hs::TestUser;

const json megolm = {{"algorithm", "m.megolm.v1.aes-sha2"}};

class RoomEncryption : public ::testing::Test {
 protected:
  void SetUp() override {
    mx_test::ensure_app();
    alice_user = hs.register_user("alice", "pw-alice");
    bob_user = hs.register_user("bob", "pw-bob");
  }

  std::unique_ptr<Device> device(const TestUser& user, const std::string& name, mx::store::StoreKey key = mx::store::random_store_key()) {
    return open_device(hs.base_url(), user, dir.path() / name, key);
  }

  // A room of Alice's that Bob joined; encrypted when `encryption` is given. The encryption
  // event's id in `encryption_event`.
  std::string shared_room(const std::string& name, const std::optional<json>& encryption = megolm) {
    std::string room = hs.create_room(alice_user, {{"name", name}});
    if (encryption) encryption_event = hs.set_state(alice_user, room, "m.room.encryption", "", *encryption);
    hs.invite(alice_user, room, bob_user.user_id);
    hs.join_room(bob_user, room);
    return room;
  }

  // The event types of the room's sends the homeserver took since the last call.
  std::vector<std::string> new_sends(const std::string& room) {
    std::vector<std::string> out;
    json arrivals = hs.send_arrivals();
    for (std::size_t i = seen_arrivals; i < arrivals.size(); ++i) {
      if (arrivals[i].value("room_id", "") == room) out.push_back(arrivals[i].value("type", ""));
    }
    seen_arrivals = arrivals.size();
    return out;
  }

  // What a cache clear deletes: the state, event cache and media stores (the crypto store stays).
  static void clear_cache(const std::filesystem::path& store_dir) {
    for (const char* db : {mx::store::state_file_name, mx::store::event_cache_file_name, mx::store::media_file_name}) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store_dir / (std::string(db) + suffix));
    }
  }

  // Damages the room's stored state event of one type, as a failing disk would (it no longer
  // opens), or deletes it.
  static void change_state_row(const std::filesystem::path& store_dir, const std::string& room, const std::string& type,
                               bool remove = false) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((store_dir / mx::store::state_file_name).c_str(), &db), SQLITE_OK);
    const std::string where = " WHERE room_id = '" + room + "' AND type = '" + type + "'";
    const std::string sql = (remove ? "DELETE FROM state_events" : "UPDATE state_events SET event = x'00ff00'") + where;
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_free(message);
    sqlite3_close(db);
  }

  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
  TestUser alice_user, bob_user;
  std::string encryption_event;
  std::size_t seen_arrivals = 0;
};

// Text, a reply, an edit and a reaction from `d`; each must have been sent.
void send_each_kind(Device& d, const std::string& room, const std::string& tag) {
  const std::string first = send_text(d, room, "first " + tag);
  ASSERT_FALSE(first.empty());
  json reply = {{"msgtype", "m.text"}, {"body", "reply " + tag}};
  auto replied = mx_test::run(d.client->send_reply(room, first, reply, "reply-" + tag));
  EXPECT_TRUE(replied) << replied.error().text();
  auto edited = mx_test::run(d.client->edit(room, first, {{"msgtype", "m.text"}, {"body", "edited " + tag}}, "edit-" + tag));
  EXPECT_TRUE(edited) << edited.error().text();
  auto reacted = mx_test::run(d.client->react(room, first, "👍", "react-" + tag));
  EXPECT_TRUE(reacted) << reacted.error().text();
}

const std::vector<std::string> four_sealed(4, "m.room.encrypted");

TEST_F(RoomEncryption, NoLaterEventRedactionOrCacheClearTurnsEncryptionOff) {
  auto alice = device(alice_user, "alice");
  const mx::store::StoreKey alice_key = alice->key;
  auto bob = device(bob_user, "bob");
  struct Case {
    const char* name;
    std::optional<json> downgrade;  // none: the encryption event is redacted
  };
  const std::vector<Case> cases = {
      {"empty content", json::object()},
      {"empty algorithm", json{{"algorithm", ""}}},
      {"algorithm not a string", json{{"algorithm", 5}}},
      {"another algorithm", json{{"algorithm", "m.olm.v1.curve25519-aes-sha2"}}},
      {"redacted", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(++n);
    const std::string room = shared_room(std::string("Secret ") + c.name);
    sync(*alice);
    sync(*bob);
    // A member with the power to send state tries to turn encryption off for everyone.
    if (c.downgrade) {
      hs.set_state(alice_user, room, "m.room.encryption", "", *c.downgrade);
    } else {
      auto redacted = hs.request("PUT", "/_matrix/client/v3/rooms/" + hs.encode(room) + "/redact/" + hs.encode(encryption_event) + "/r" + tag,
                                 json::object(), alice_user.access_token);
      ASSERT_EQ(redacted.status, 200) << redacted.raw;
    }
    sync(*alice);
    new_sends(room);
    send_each_kind(*alice, room, tag);
    EXPECT_EQ(new_sends(room), four_sealed);
    sync(*bob);
    EXPECT_EQ(read_bodies(*bob, room).front(), "first " + tag);

    // After a cache clear the homeserver sends the room's state again, changed as it is now: the
    // crypto store still knows the room was encrypted.
    const auto alice_dir = alice->dir;
    alice.reset();
    clear_cache(alice_dir);
    alice = open_device(hs.base_url(), alice_user, alice_dir, alice_key);
    sync(*alice);
    send_each_kind(*alice, room, tag + "-after-clear");
    EXPECT_EQ(new_sends(room), four_sealed);
    // The encryption event gone from the stored state (as a homeserver that leaves it out of the
    // sync would have it): still sealed.
    change_state_row(alice_dir, room, "m.room.encryption", true);
    send_text(*alice, room, "gone " + tag);
    EXPECT_EQ(new_sends(room), std::vector<std::string>{"m.room.encrypted"});
  }
}

TEST_F(RoomEncryption, EncryptionNotKnownHereIsAskedAndAFailedAskSendsNothing) {
  // Just joined, nothing synced: the homeserver tells, and the first message goes out sealed.
  const std::string joined = shared_room("Just joined");
  auto bob = device(bob_user, "bob");
  new_sends(joined);
  send_text(*bob, joined, "first words");
  EXPECT_EQ(new_sends(joined), std::vector<std::string>{"m.room.encrypted"});

  // The stored state cannot be read (a damaged row) and encryption was turned on since the last
  // sync: asked of the homeserver, the message goes out sealed.
  auto alice = device(alice_user, "alice");
  const std::string damaged = shared_room("Damaged", std::nullopt);
  sync(*alice);
  change_state_row(alice->dir, damaged, "m.room.create");
  hs.set_state(alice_user, damaged, "m.room.encryption", "", megolm);
  new_sends(damaged);
  send_text(*alice, damaged, "still private");
  EXPECT_EQ(new_sends(damaged), std::vector<std::string>{"m.room.encrypted"});

  // The question fails: nothing is sent, the failure says why, and the same send goes out sealed
  // once the homeserver answers again.
  const std::string unreachable = shared_room("Unreachable");
  new_sends(unreachable);
  hs.set_fault({{"fail_path", "/state/m.room.encryption/"}, {"fail_count", 50}, {"fail_status", 500}});
  auto refused = mx_test::run(bob->client->send_text(unreachable, "not yet", "asked-1"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with(mx::encryption_unknown_text)) << refused.error().text();
  EXPECT_TRUE(new_sends(unreachable).empty());
  hs.clear_faults();
  auto sent = mx_test::run(bob->client->send_text(unreachable, "not yet", "asked-1"));
  EXPECT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(new_sends(unreachable), std::vector<std::string>{"m.room.encrypted"});
}

TEST_F(RoomEncryption, ClientWithoutEncryptionSendsNothingIntoAnEncryptedRoom) {
  const std::string sealed = shared_room("Sealed");
  const std::string open = shared_room("Open", std::nullopt);
  mx_test::TempDir plain_dir;
  auto stores = mx::store::Stores::open(plain_dir.path(), std::nullopt);
  ASSERT_TRUE(stores) << stores.error().text();
  mx::Client plain(mx::Client::Options{QUrl(QString::fromStdString(hs.base_url())), *stores, nullptr, "no crypto", 3});
  plain.restore_session(mx::Session{bob_user.user_id, bob_user.device_id, bob_user.access_token, std::nullopt});
  new_sends(sealed);
  // Not synced (asked of the homeserver), then synced (from the stored state): refused both times.
  for (const char* txn : {"plain-1", "plain-2"}) {
    SCOPED_TRACE(txn);
    auto refused = mx_test::run(plain.send_text(sealed, "in the clear?", txn));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), mx::encryption_off_text);
    EXPECT_TRUE(new_sends(sealed).empty());
    ASSERT_TRUE(mx_test::run(plain.sync_once(mx::SyncSettings{std::chrono::milliseconds(0)})));
  }
  // A room that is not encrypted still takes its messages.
  new_sends(open);
  auto sent = mx_test::run(plain.send_text(open, "hello", "plain-3"));
  EXPECT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(new_sends(open), std::vector<std::string>{"m.room.message"});
}

}  // namespace room_encryption_test
