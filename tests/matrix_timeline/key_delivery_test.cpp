// Media keys delivered to another client's device as Olm-encrypted to-device messages, and a forged
// (unencrypted) key signal that never reaches the call's signal queue.
#include <gtest/gtest.h>

#include "matrix/calls/call_keys.h"
#include "matrix/calls/call_signaling.h"
#include "mx/crypto/olm_machine.h"
#include "matrix/session/inboxes.h"
#include "matrix/session/session_crypto.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;
using json = nlohmann::json;

namespace {

struct CryptoClient {
  ClientPtr client;
  SessionInboxes inboxes;
};

}  // namespace

TEST(KeyDelivery, KeysReachTheNamedDeviceAndForgedOnesAreRefused) {
  ensure_app();
  tovren::testing::TestHomeserver hs;
  TempDir dir;
  auto runtime = build_matrix_runtime();
  ASSERT_TRUE(runtime) << runtime.error().full_text();
  const SharedRoom shared = alice_and_bob_in_room(hs, "Call");
  const auto& alice_user = shared.alice;
  const auto& bob_user = shared.bob;
  const std::string& room_id = shared.room_id;

  auto start = [&](const tovren::testing::TestUser& user, const char* name) {
    CryptoClient c{client_for(hs, user, dir.path() / name), {}};
    c.inboxes = register_event_handlers(*c.client);
    auto started = run(start_session_crypto(runtime->ptr, c.client, c.inboxes, dir.path() / name, test_store_key()));
    EXPECT_TRUE(started) << started.error().full_text();
    EXPECT_TRUE(run(c.client->sync_once(quick_sync)));
    run(after_sync(c.client));  // device and one-time keys go up
    return c;
  };
  CryptoClient alice = start(alice_user, "a");
  CryptoClient bob = start(bob_user, "b");
  // Bob knows Alice's devices (as a client sharing an encrypted room with her does), so a message
  // from her device can be told to come from it.
  bob.client->crypto()->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { m.update_tracked_users(std::vector<std::string>{alice_user.user_id}); });
  ASSERT_TRUE(run(bob.client->crypto()->seams().send_outgoing_requests()));

  auto content = encryption_keys_content(0, "S0VZMA==", room_id, alice_user.user_id, alice_user.device_id, 1);
  auto sent = run(send_call_signaling_task(alice.client, bob_user.user_id, bob_user.device_id, encryption_keys_type,
                                           json::parse(content.dump())));
  ASSERT_TRUE(sent) << sent.error().full_text();

  // A forged key signal: sent in the clear, claiming to be from Alice's device.
  auto forged = hs.request("PUT", "/_matrix/client/v3/sendToDevice/" + std::string(encryption_keys_type) + "/forged-1",
                           json{{"messages", {{bob_user.user_id, {{bob_user.device_id, json::parse(content.dump())}}}}}},
                           alice_user.access_token);
  ASSERT_EQ(forged.status, 200) << forged.raw;

  ASSERT_TRUE(run(bob.client->sync_once(quick_sync)));
  run(after_sync(bob.client));
  auto queued = take_call_signal_queue(bob.inboxes);
  ASSERT_EQ(queued.size(), 1u);  // the encrypted one only
  EXPECT_EQ(queued[0].sender, alice_user.user_id);
  EXPECT_EQ(queued[0].event_type, encryption_keys_type);
  auto chosen = select_media_key_signals(queued, room_id, {{alice_user.user_id, alice_user.device_id}});
  ASSERT_EQ(chosen.accepted.size(), 1u);
  EXPECT_EQ(chosen.accepted[0].content["keys"]["key"], "S0VZMA==");

  auto unknown = run(send_call_signaling_task(alice.client, bob_user.user_id, "NOSUCHDEVICE", encryption_keys_type, json::object()));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "recipient device has no Matrix encryption identity");
  auto bad_user = run(send_call_signaling_task(alice.client, "bob", "X", encryption_keys_type, json::object()));
  EXPECT_EQ(bad_user.error().text, "invalid user ID: bob");
}
