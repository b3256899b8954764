// Call refresh passes through a real session against the test homeserver, with a recording voice
// session standing in for the media pipeline: keys to the devices that joined (Olm-encrypted to
// another client's device), received keys applied, a rotation when a device left, and the media
// side's faults ending the pass.
#include <gtest/gtest.h>

#include "matrix/calls/call_keys.h"
#include "matrix/calls/call_refresh.h"
#include "matrix/calls/call_signaling.h"
#include "mx/crypto/olm_machine.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;
using json = nlohmann::json;

namespace {

struct AppliedKey {
  std::string user_id, device_id, key;
  bool operator==(const AppliedKey&) const = default;
};

class RecordingVoiceSession : public CallVoiceSession {
 public:
  QCoro::Task<void> check_media_health() override {
    ++health_checks;
    co_return;
  }
  bool connection_lost() const override { return lost; }
  std::optional<std::string> error_text() const override { return error; }
  bool encrypts_media() const override { return encrypts; }
  Status apply_media_key(const std::string& user_id, const std::string& device_id, const json& content) override {
    applied.push_back({user_id, device_id, content["keys"]["key"].get<std::string>()});
    return {};
  }
  Result<MediaKey> rotate_local_media_key() override {
    if (refuse_rotation) return fail("the MatrixRTC media key could not be rotated");
    key.index = key.index == 254 ? 0 : key.index + 1;
    key.key_base64 = "TkVXS0VZ";
    ++rotations;
    return key;
  }
  MediaKey current_local_media_key() const override { return key; }

  int health_checks = 0, rotations = 0;
  bool lost = false, encrypts = true, refuse_rotation = false;
  std::optional<std::string> error;
  MediaKey key{254, "S0VZMA=="};
  std::vector<AppliedKey> applied;
};

struct Member {
  ClientPtr client;
  SessionInboxes inboxes;
};

}  // namespace

TEST(CallRefresh, KeysFollowTheCallsDevices) {
  ensure_app();
  tovren::testing::TestHomeserver hs;
  TempDir dir;
  auto runtime = build_matrix_runtime();
  ASSERT_TRUE(runtime) << runtime.error().full_text();
  RuntimePtr rt = runtime->ptr;
  auto alice_user = hs.register_user("alice", "pw-alice");
  auto bob_user = hs.register_user("bob", "pw-bob");
  auto room_id = hs.create_room(alice_user, {{"name", "Call"}});
  hs.invite(alice_user, room_id, bob_user.user_id);
  hs.join_room(bob_user, room_id);
  // Every member may publish their call membership, as call rooms allow.
  hs.set_state(alice_user, room_id, "m.room.power_levels", "",
               {{"users", {{alice_user.user_id, 100}}}, {"users_default", 0}, {"events_default", 0}, {"state_default", 50},
                {"events", {{legacy_call_member_type, 0}}}});

  // Alice's session lives on the runtime, as the sign-in flows make it; Bob is another client.
  const auto alice_dir = dir.path() / "a";
  auto made = run(spawn_on_runtime(rt->get(), [&hs, &alice_user, alice_dir, rt]() -> QCoro::Task<Member> {
    Member m{client_for(hs, alice_user, alice_dir), {}};
    m.inboxes = register_event_handlers(*m.client);
    auto started = co_await start_session_crypto(rt, m.client, m.inboxes, alice_dir, test_store_key());
    EXPECT_TRUE(started) << started.error().full_text();
    co_await m.client->sync_once(quick_sync);
    co_await after_sync(m.client);
    co_return m;
  }));
  ASSERT_TRUE(made);
  auto session = std::make_shared<SessionHandle>(hs.base_url(), "identity", rt, made->client, made->inboxes);
  auto alice_syncs = [&] {
    auto synced = run(spawn_on_runtime(rt->get(), [c = made->client]() -> QCoro::Task<bool> {
      auto r = co_await c->sync_once(quick_sync);
      co_await after_sync(c);
      co_return r.has_value();
    }));
    ASSERT_TRUE(synced && *synced);
  };

  Member bob{client_for(hs, bob_user, dir.path() / "b"), {}};
  bob.inboxes = register_event_handlers(*bob.client);
  ASSERT_TRUE(run(start_session_crypto(rt, bob.client, bob.inboxes, dir.path() / "b", test_store_key())));
  ASSERT_TRUE(run(bob.client->sync_once(quick_sync)));
  run(after_sync(bob.client));
  bob.client->crypto()->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { m.update_tracked_users(std::vector<std::string>{alice_user.user_id}); });
  ASSERT_TRUE(run(bob.client->crypto()->seams().send_outgoing_requests()));
  auto bob_receives = [&] {
    EXPECT_TRUE(run(bob.client->sync_once(quick_sync)));
    run(after_sync(bob.client));
    return take_call_signal_queue(bob.inboxes);
  };

  auto bob_joined = run(update_voice_presence_task(room_id, bob.client, "https://f.example", true));
  ASSERT_TRUE(bob_joined) << bob_joined.error().full_text();
  alice_syncs();
  auto voice = std::make_shared<RecordingVoiceSession>();
  ActiveCallInfo call{room_id, "https://f.example", voice};
  std::vector<CallParticipant> known;
  const CallParticipant bob_device{bob_user.user_id, bob_user.device_id};

  // First pass: the membership is renewed and Bob's device gets the current key.
  auto first = run(refresh_call(session, call, known, true));
  ASSERT_TRUE(std::holds_alternative<call_refresh::Done>(first));
  EXPECT_EQ(known, (std::vector<CallParticipant>{bob_device}));
  EXPECT_EQ(voice->health_checks, 1);
  auto got = bob_receives();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].content["keys"], (json{{"index", 254}, {"key", "S0VZMA=="}}));
  EXPECT_EQ(got[0].content["member"]["id"], alice_user.user_id + ":" + alice_user.device_id);

  // Bob's key reaches Alice's queue and is applied; nothing changed, so nothing is sent.
  auto bob_key = encryption_keys_content(7, "Qk9C", room_id, bob_user.user_id, bob_user.device_id, 1);
  ASSERT_TRUE(run(send_call_signaling_task(bob.client, alice_user.user_id, alice_user.device_id, encryption_keys_type,
                                           json::parse(bob_key.dump()))));
  alice_syncs();
  auto second = run(refresh_call(session, call, known, false));
  ASSERT_TRUE(std::holds_alternative<call_refresh::Done>(second));
  EXPECT_EQ(voice->applied, (std::vector<AppliedKey>{{bob_user.user_id, bob_user.device_id, "Qk9C"}}));
  EXPECT_TRUE(bob_receives().empty());
  EXPECT_EQ(voice->rotations, 0);

  // The media side's faults end the pass before any key work.
  voice->error = "camera failed";
  EXPECT_EQ(std::get<call_refresh::MediaProblem>(run(refresh_call(session, call, known, false))).text, "camera failed");
  voice->error.reset();
  voice->lost = true;
  EXPECT_EQ(std::get<call_refresh::ConnectionLost>(run(refresh_call(session, call, known, false))).text,
            "Element Call media connection was lost");
  voice->lost = false;

  // A device without an encryption identity joins: its send fails and the known set stays.
  hs.set_state(bob_user, room_id, legacy_call_member_type, bob_user.user_id,
               {{"memberships",
                 {{{"application", "m.call"}, {"scope", "m.room"}, {"call_id", ""}, {"device_id", "GHOST"},
                   {"expires_ts", 4102444800000LL}, {"foci_active", {{{"type", "livekit"}, {"livekit_service_url", "https://f.example"}}}}}}}});
  alice_syncs();
  auto failed = run(refresh_call(session, call, known, false));
  ASSERT_TRUE(std::holds_alternative<call_refresh::Failed>(failed));
  EXPECT_EQ(std::get<call_refresh::Failed>(failed).error.text, "recipient device has no Matrix encryption identity");
  EXPECT_EQ(known, (std::vector<CallParticipant>{bob_device}));

  // Carol joins while the failing device is still listed before her: she gets the key in the same
  // pass, the first failure is reported, and only the failed device is tried again next pass.
  auto carol_user = hs.register_user("carol", "pw-carol");
  hs.invite(alice_user, room_id, carol_user.user_id);
  hs.join_room(carol_user, room_id);
  Member carol{client_for(hs, carol_user, dir.path() / "c"), {}};
  carol.inboxes = register_event_handlers(*carol.client);
  ASSERT_TRUE(run(start_session_crypto(rt, carol.client, carol.inboxes, dir.path() / "c", test_store_key())));
  ASSERT_TRUE(run(carol.client->sync_once(quick_sync)));
  run(after_sync(carol.client));
  carol.client->crypto()->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { m.update_tracked_users(std::vector<std::string>{alice_user.user_id}); });
  ASSERT_TRUE(run(carol.client->crypto()->seams().send_outgoing_requests()));
  auto carol_receives = [&] {
    EXPECT_TRUE(run(carol.client->sync_once(quick_sync)));
    run(after_sync(carol.client));
    return take_call_signal_queue(carol.inboxes);
  };
  ASSERT_TRUE(run(update_voice_presence_task(room_id, carol.client, "https://f.example", true)));
  alice_syncs();
  const CallParticipant carol_device{carol_user.user_id, carol_user.device_id};
  auto past_failure = run(refresh_call(session, call, known, false));
  ASSERT_TRUE(std::holds_alternative<call_refresh::Failed>(past_failure));
  EXPECT_EQ(std::get<call_refresh::Failed>(past_failure).error.text, "recipient device has no Matrix encryption identity");
  EXPECT_EQ(known, (std::vector<CallParticipant>{bob_device, carol_device}));
  auto carol_got = carol_receives();
  ASSERT_EQ(carol_got.size(), 1u);
  EXPECT_EQ(carol_got[0].content["keys"], (json{{"index", 254}, {"key", "S0VZMA=="}}));
  auto retried = run(refresh_call(session, call, known, false));
  ASSERT_TRUE(std::holds_alternative<call_refresh::Failed>(retried));
  EXPECT_TRUE(carol_receives().empty());
  EXPECT_TRUE(bob_receives().empty());
  EXPECT_EQ(voice->rotations, 0);

  // Both of Bob's devices and Carol leave: the key is rotated (254 is followed by 0), nobody is
  // left to send to.
  hs.set_state(bob_user, room_id, legacy_call_member_type, bob_user.user_id, json::object());
  ASSERT_TRUE(run(update_voice_presence_task(room_id, bob.client, std::nullopt, false)));
  ASSERT_TRUE(run(update_voice_presence_task(room_id, carol.client, std::nullopt, false)));
  alice_syncs();
  // A key provider that refuses the rotated key: the pass reports it as its media problem, never
  // aborts, and keeps the known set, so the next pass rotates again.
  const auto known_before_refusal = known;
  voice->refuse_rotation = true;
  auto refused = run(refresh_call(session, call, known, false));
  ASSERT_TRUE(std::holds_alternative<call_refresh::MediaProblem>(refused));
  EXPECT_EQ(std::get<call_refresh::MediaProblem>(refused).text, "the MatrixRTC media key could not be rotated");
  EXPECT_EQ(known, known_before_refusal);
  EXPECT_EQ(voice->key.index, 254);
  voice->refuse_rotation = false;
  auto left = run(refresh_call(session, call, known, false));
  ASSERT_TRUE(std::holds_alternative<call_refresh::Done>(left));
  EXPECT_EQ(voice->rotations, 1);
  EXPECT_EQ(voice->key.index, 0);
  EXPECT_TRUE(known.empty());

  // Without media encryption nothing is sent or rotated, and the known set still follows the call.
  voice->encrypts = false;
  ASSERT_TRUE(run(update_voice_presence_task(room_id, bob.client, "https://f.example", true)));
  alice_syncs();
  ASSERT_TRUE(std::holds_alternative<call_refresh::Done>(run(refresh_call(session, call, known, false))));
  EXPECT_EQ(known, (std::vector<CallParticipant>{bob_device}));
  EXPECT_TRUE(bob_receives().empty());
  EXPECT_EQ(voice->rotations, 1);
}
