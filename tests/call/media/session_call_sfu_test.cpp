// A call through the call controller and the signed-in session's call adapter, as the window
// drives it: the test homeserver with the focus service advertised, the loopback SFU, an rtc-node
// peer already in the room's call, and a PulseAudio daemon of the test's own.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "call/call_controller.h"
#include "call/call_operations.h"
#include "call/voice_session.h"
#include "call_focus.h"
#include "livekit/ffi_client.h"
#include "livekit/room.h"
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


// The process's threads by name (the kernel keeps 15 bytes of it).
std::map<std::string, int> threads_by_name() {
  std::map<std::string, int> names;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return names;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  closedir(tasks);
  return names;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// livekit-ffi makes a thread for each frame cryptor, one per encrypted track sent or received, and
// keeps it for the life of the process: the room's session holds itself (its encryption manager's
// state callback holds the session), so the closed peer connections, whose senders and receivers
// hold the cryptors, are never released. No request of the library lets them go.
constexpr const char* frame_cryptor_thread = "FrameCryptorTra";

int threads_besides_frame_cryptors(const std::map<std::string, int>& names) {
  int n = 0;
  for (const auto& [name, count] : names)
    if (name != frame_cryptor_thread) n += count;
  return n;
}

std::string describe_threads(const std::map<std::string, int>& names) {
  std::string out;
  for (const auto& [name, count] : names) out += " " + name + "×" + std::to_string(count);
  return out;
}

// Waits for the peer's `n`th report of `event` about `identity`.
bool reported_times(RtcPeer& peer, const std::string& event, const std::string& identity, int n,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  int seen = 0;
  return peer.reports()
      .wait_for([&](const nlohmann::json& r) {
        return r.value("event", "") == event && r.value("identity", "") == identity && ++seen >= n;
      }, limit)
      .has_value();
}

// Ten encrypted calls, each heard both ways by the peer's encrypted tracks, joined and left in
// turn: once the first is left, every later leave ends with the threads the first left (within
// one, as a release thread may still be ending), besides the library's frame cryptor threads,
// which grow by the call's two cryptors at most; the memory stays within a bound of what the
// library keeps, and no handle of the library stays held.
TEST_F(SessionCallSfu, TenEncryptedCallsLeaveTheThreadsOfTheFirst) {
  const std::string lounge = hs_.create_room(
      bob, {{"name", "Secret lounge"},
            {"preset", "public_chat"},
            {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
            {"initial_state", {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}},
            {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
  const testing::TestUser alice = hs_.login("alice", "pw-alice");
  hs_.join_room(alice, lounge);
  const std::string peer_id = bob.user_id + ":LOUNGEDEV";
  RtcPeer encrypted_peer(RtcPeerOptions{focus->sfu_url(), focus->access_token(peer_id, lounge), 440, true});
  ASSERT_TRUE(encrypted_peer.wait_joined()) << "the peer did not join";
  sync(session);

  std::map<std::string, int> first;
  long first_kib = 0;
  constexpr int calls = 10;
  for (int call = 1; call <= calls; ++call) {
    test::run(join_voice_channel(controller, CallRoom{lounge, "Secret lounge", 1, RoomKind::Voice}));
    const CallSnapshot joined = controller->snapshot_call_state();
    ASSERT_EQ(joined.phase, CallPhase::Connected) << "call " << call << ": " << joined.call_error.value_or("");
    ASSERT_EQ(joined.media_encryption, true) << "call " << call;
    // Both cryptors are made: the peer's track is received, and the own one seen by the peer.
    ASSERT_TRUE(lists_participants(*controller, {peer_id})) << "call " << call << ": the peer's track was not received";
    const std::string identity = controller->with_state([](CallState& s) { return s.active_call->voice->own_identity(); });
    ASSERT_TRUE(reported_times(encrypted_peer, "track_subscribed", identity, call)) << "call " << call << ": the peer did not receive Tovren";
    test::run(leave_call(controller));
    ASSERT_EQ(controller->snapshot_call_state().phase, CallPhase::Idle);
    ASSERT_TRUE(reported_times(encrypted_peer, "participant_disconnected", identity, call, 30s)) << "call " << call;

    std::map<std::string, int> now = threads_by_name();
    if (call == 1) {
      // What the first call left once its release threads have ended.
      std::this_thread::sleep_for(2s);
      first = threads_by_name();
      first_kib = resident_kib();
      std::printf("after the first call: %d threads (%d of frame cryptors), %ld KiB:%s\n", threads_besides_frame_cryptors(first) + first[frame_cryptor_thread],
                  first[frame_cryptor_thread], first_kib, describe_threads(first).c_str());
      continue;
    }
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (threads_besides_frame_cryptors(now) > threads_besides_frame_cryptors(first) + 1 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(100ms);
      now = threads_by_name();
    }
    std::printf("after call %d: %d threads (%d of frame cryptors), %ld KiB\n", call, threads_besides_frame_cryptors(now) + now[frame_cryptor_thread],
                now[frame_cryptor_thread], resident_kib());
    EXPECT_LE(std::abs(threads_besides_frame_cryptors(now) - threads_besides_frame_cryptors(first)), 1)
        << "after call " << call << ":" << describe_threads(now) << "\nafter the first:" << describe_threads(first);
    EXPECT_LE(now[frame_cryptor_thread], first[frame_cryptor_thread] + 2 * (call - 1)) << "after call " << call;
  }
  // What the library keeps of each call (its session, peer connections and cryptors) is some
  // 1.1 MB; a call that left media or buffers of ours behind would add far more.
  const long grown_kib = resident_kib() - first_kib;
  std::printf("resident memory grew %ld KiB over %d calls after the first\n", grown_kib, calls - 1);
  EXPECT_LT(grown_kib, 3 * 1024 * (calls - 1)) << "KiB grown after the first call";

  auto client = lk::FfiClient::shared();
  ASSERT_TRUE(client) << client.error().full_text();
  auto bound = lk::AudioSource::create(*client);
  ASSERT_TRUE(bound) << bound.error().full_text();
  std::string held;
  for (lk::FfiHandleId id = 1; id < (*bound)->handle_id(); ++id)
    if ((*client)->drop_handle(id)) held += " " + std::to_string(id);
  EXPECT_EQ(held, "") << "handles of the library still held after the calls";
}

}  // namespace
}  // namespace tovren
