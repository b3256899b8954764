// Re-decryption against the test homeserver: an event whose room key reaches the device after the
// event itself shows as undecryptable, and readable in the converted page once the room's key
// recovery has run (without a key backup, its retry of the keys the device holds).
#include <gtest/gtest.h>

#include "mx/crypto/olm_machine.h"
#include "matrix/session/inboxes.h"
#include "matrix/session/session_crypto.h"
#include "matrix/timeline/room_key_recovery.h"
#include "matrix/timeline/timeline_tasks.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;
using json = nlohmann::json;

namespace {

ClientPtr crypto_client(tovren::testing::TestHomeserver& hs, const tovren::testing::TestUser& user,
                        const std::filesystem::path& dir, const RuntimePtr& runtime) {
  auto client = client_for(hs, user, dir);
  auto inboxes = register_event_handlers(*client);
  auto started = run(start_session_crypto(runtime, client, inboxes, dir, test_store_key()));
  EXPECT_TRUE(started) << started.error().full_text();
  EXPECT_TRUE(run(client->sync_once(quick_sync)));
  run(after_sync(client));  // device and one-time keys go up
  return client;
}

std::vector<std::string> redecrypted_bodies(const TimelinePage& page) {
  std::vector<std::string> out;
  for (const auto& m : page.messages) out.push_back(m.body);
  return out;
}

}  // namespace

TEST(Redecryption, AnEventWhoseKeyArrivesLateBecomesReadable) {
  ensure_app();
  tovren::testing::TestHomeserver hs;
  TempDir dir;
  auto runtime = build_matrix_runtime();
  ASSERT_TRUE(runtime) << runtime.error().full_text();
  const SharedRoom shared = alice_and_bob_in_room(hs, "Secret");
  const auto& alice_user = shared.alice;
  const auto& bob_user = shared.bob;
  const std::string& room_id = shared.room_id;
  hs.set_state(alice_user, room_id, "m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}});
  auto alice = crypto_client(hs, alice_user, dir.path() / "a", runtime->ptr);
  auto bob = crypto_client(hs, bob_user, dir.path() / "b", runtime->ptr);

  // Alice's device learns Bob's and opens an Olm session to it, then encrypts a message whose
  // room key she holds back.
  auto& seams = alice->crypto()->seams();
  seams.with_machine([&](mx::crypto::OlmMachine& m) { m.update_tracked_users(std::vector<std::string>{bob_user.user_id}); });
  ASSERT_TRUE(run(seams.send_outgoing_requests()));
  auto claim = seams.with_machine([&](mx::crypto::OlmMachine& m) { return m.get_missing_sessions({bob_user.user_id}); });
  ASSERT_TRUE(claim);
  ASSERT_TRUE(run(seams.send({*claim})));
  auto key_share = seams.with_machine(
      [&](mx::crypto::OlmMachine& m) { return m.share_room_key(room_id, {alice_user.user_id, bob_user.user_id}); });
  ASSERT_TRUE(key_share) << key_share.error().message;
  auto encrypted = seams.with_machine([&](mx::crypto::OlmMachine& m) {
    return m.encrypt_room_event(room_id, "m.room.message", json{{"msgtype", "m.text"}, {"body", "late but readable"}});
  });
  ASSERT_TRUE(encrypted) << encrypted.error().message;
  hs.send_event(alice_user, room_id, "m.room.encrypted", *encrypted);

  // Bob stores the event before he has its key.
  ASSERT_TRUE(run(bob->sync_once(quick_sync)));
  auto before = run(load_timeline_page(bob, nullptr, room_id, std::nullopt, true));
  ASSERT_TRUE(before) << before.error().full_text();
  EXPECT_EQ(before->undecryptable_count, 1u);
  EXPECT_EQ(redecrypted_bodies(*before).back(), undecryptable_body);

  // The key arrives with the next sync; the cached event waits for the retry.
  ASSERT_TRUE(run(seams.send(*key_share)));
  ASSERT_TRUE(run(bob->sync_once(quick_sync)));
  auto waiting = run(load_timeline_page(bob, nullptr, room_id, std::nullopt, true));
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->undecryptable_count, 1u);

  auto retried = run(recover_room_keys_task(bob, nullptr, room_id, false));
  ASSERT_TRUE(retried) << retried.error().full_text();
  auto after = run(load_timeline_page(bob, nullptr, room_id, std::nullopt, true));
  ASSERT_TRUE(after) << after.error().full_text();
  EXPECT_EQ(after->undecryptable_count, 0u);
  EXPECT_EQ(redecrypted_bodies(*after).back(), "late but readable");

  // Nothing left to retry: success again; an unknown room and a malformed id fail.
  EXPECT_TRUE(run(recover_room_keys_task(bob, nullptr, room_id, false)));
  auto unknown = run(recover_room_keys_task(bob, nullptr, "!nowhere:localhost", false));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "room is not joined");
  EXPECT_FALSE(run(recover_room_keys_task(bob, nullptr, "nowhere", false)));
}
