// A call through the call controller and the signed-in session's call adapter, as the window
// drives it: the test homeserver with the focus service advertised, the loopback SFU, an rtc-node
// peer already in the room's call, and a PulseAudio daemon of the test's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "call/call_controller.h"
#include "call/call_operations.h"
#include "call/voice_session.h"
#include "call_focus.h"
#include "matrix_session/session_fixture.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"

namespace tovren {
namespace {

using namespace std::chrono_literals;
using testing::CallFocus;
using testing::RtcPeer;
using testing::RtcPeerOptions;

constexpr const char* member_type = "org.matrix.msc3401.call.member";

class SessionCallSfu : public matrix::SessionTest {
 protected:
  void SetUp() override {
    TOVREN_REQUIRE_NETWORK_NAMESPACE();
    matrix::SessionTest::SetUp();
    if (IsSkipped()) return;
    pulse = std::make_unique<::test::PulseServer>();
    ASSERT_TRUE(pulse->ready()) << pulse->log();
    focus = std::make_unique<CallFocus>(hs_);
    focus->trust_certificate_in_qt();
    focus->advertise_on(hs_);
    bob = hs_.register_user("bob", "pw-bob");
    room = hs_.create_room(bob, {{"name", "Lounge"},
                                 {"preset", "public_chat"},
                                 {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
                                 {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
    peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(bob.user_id + ":PEERDEV", room), 440, false});
    ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";
    const testing::TestUser alice = hs_.register_user("alice", "pw-alice");
    hs_.join_room(alice, room);
    auto signed_in = test::run(matrix::sign_in(hs_.base_url(), "alice", "pw-alice"));
    ASSERT_TRUE(signed_in) << matrix::error_text(signed_in.error());
    session = signed_in->ptr;
    sync(session);
    controller = new_call_controller();
    test::run(connect_call_session(controller, session));
    ASSERT_TRUE(controller->adapter()) << "no call adapter for the session";
  }

  std::unique_ptr<::test::PulseServer> pulse;
  std::unique_ptr<CallFocus> focus;
  std::unique_ptr<RtcPeer> peer;
  testing::TestUser bob;
  std::string room;
  matrix::SessionPtr session;
  std::shared_ptr<CallController> controller;
};

// Waits until the call's snapshot lists exactly `identities`.
bool lists_participants(CallController& controller, const std::vector<std::string>& identities) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    if (controller.snapshot_call_state().participant_identities == identities) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Leaving ends the media connection: the peer sees Tovren go, not only the membership.
TEST_F(SessionCallSfu, LeavingTheCallLeavesTheRoomForThePeer) {
  test::run(join_voice_channel(controller, CallRoom{room, "Lounge", 1, RoomKind::Voice}));
  const auto joined = controller->snapshot_call_state();
  ASSERT_EQ(joined.phase, CallPhase::Connected) << joined.call_error.value_or("");
  const std::string identity = controller->with_state([](CallState& s) { return s.active_call->voice->own_identity(); });
  ASSERT_TRUE(peer->wait_event("participant_connected", identity)) << "the peer did not see Tovren join";
  test::run(leave_call(controller));
  EXPECT_EQ(controller->snapshot_call_state().phase, CallPhase::Idle);
  EXPECT_TRUE(peer->wait_event("participant_disconnected", identity, 30s)) << "the peer still sees Tovren in the room";
}

// The snapshot lists the participants that can be heard: the peer once its audio comes in, not
// while its microphone is muted, not once it left, and nobody after leaving.
TEST_F(SessionCallSfu, TheCallListsTheParticipantsThatCanBeHeard) {
  EXPECT_TRUE(controller->snapshot_call_state().participant_identities.empty());
  test::run(join_voice_channel(controller, CallRoom{room, "Lounge", 1, RoomKind::Voice}));
  ASSERT_EQ(controller->snapshot_call_state().phase, CallPhase::Connected);
  const std::string peer_id = bob.user_id + ":PEERDEV";
  EXPECT_TRUE(lists_participants(*controller, {peer_id})) << "the peer is not listed";
  peer->mute(true);
  EXPECT_TRUE(lists_participants(*controller, {})) << "the muted peer is still listed";
  peer->mute(false);
  EXPECT_TRUE(lists_participants(*controller, {peer_id})) << "the unmuted peer is not listed again";
  peer->leave();
  EXPECT_TRUE(lists_participants(*controller, {})) << "the peer is listed after it left";

  peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(peer_id, room), 440, false});
  ASSERT_TRUE(peer->wait_joined());
  EXPECT_TRUE(lists_participants(*controller, {peer_id})) << "the returning peer is not listed";
  test::run(leave_call(controller));
  EXPECT_TRUE(controller->snapshot_call_state().participant_identities.empty());
}

}  // namespace
}  // namespace tovren
