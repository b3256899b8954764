// Hostile events against the program's own sync loop: a session as the sign-in builds it (event
// handlers, end-to-end encryption, the session runtime) syncing through start_sync against the test
// homeserver. After each hostile event an ordinary message sent afterwards still reaches the loop's
// timeline handlers; a failing sync shows its own error text in the loop's status.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mx/crypto/olm_machine.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/session_handle.h"
#include "matrix/sync_loop/sync_loop.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;
using json = nlohmann::json;

namespace {

// Alice's signed-in session in an encrypted room with Bob; Mallory shares no room with her, and
// `other` is a second device of Alice's account.
class SignedInSession : public ::testing::Test {
 public:
  void SetUp() override {
    ensure_app();
    saved = sync_loop_timings();
    // Short pauses and long polls keep the loop quick; the schedule is the program's.
    sync_loop_timings() = {std::chrono::milliseconds(5), std::chrono::milliseconds(20000), std::chrono::milliseconds(1000)};
    alice = hs.register_user("alice", "pw-alice");
    bob = hs.register_user("bob", "pw-bob");
    mallory = hs.register_user("mallory", "pw-mallory");
    other = hs.login("alice", "pw-alice", "OTHERDEVICE");
    room_id = hs.create_room(alice, {{"name", "Lobby"},
                                     {"initial_state", json::array({{{"type", "m.room.encryption"},
                                                                     {"state_key", ""},
                                                                     {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}})}});
    hs.invite(alice, room_id, bob.user_id);
    hs.join_room(bob, room_id);

    auto runtime = build_matrix_runtime();
    ASSERT_TRUE(runtime) << runtime.error().full_text();
    RuntimePtr rt = runtime->ptr;
    auto [tx, rx] = make_channel<std::string>();
    bodies = std::move(rx);
    // Built on the runtime's thread, where the client lives, in the order the sign-in uses.
    auto make = [this, rt, tx = std::move(tx)]() -> QCoro::Task<std::optional<std::pair<ClientPtr, SessionInboxes>>> {
      auto client = client_for(hs, alice, dir.path() / "a");
      SessionInboxes inboxes = register_event_handlers(*client);
      client->handlers().timeline.push_back([tx, room = room_id](const std::string& r, const mx::TimelineEvent& e) {
        const json* content = mx::json_object(e.event(), "content");
        if (r == room && content) tx.send(mx::json_string(*content, "body"));
      });
      auto crypto = co_await start_session_crypto(rt, client, inboxes, dir.path() / "a", test_store_key());
      if (!crypto) co_return std::nullopt;
      auto synced = co_await client->sync_once(quick_sync);
      if (!synced) co_return std::nullopt;
      co_await after_sync(client);  // device and one-time keys go up
      co_return std::pair{client, inboxes};
    };
    auto made = run(spawn_on_runtime(rt->get(), std::move(make)));
    ASSERT_TRUE(made && *made) << "the session could not be started";
    client = (*made)->first;
    session = std::make_shared<SessionHandle>(hs.base_url(), "identity", rt, client, (*made)->second);
    curve_key = client->crypto()->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.identity_keys().curve25519; });
    channels = start_sync(*session);
    auto first = next_status();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->kind, SyncStatus::Kind::Synced) << first->text;
  }

  void TearDown() override {
    hs.clear_faults();
    if (session) stop_sync(*session);
    channels.control.reset();
    // The loop has ended once its status channel closes; only then does the session go.
    while (run(channels.status.receive(std::chrono::milliseconds(20000))).value) {
    }
    client.reset();
    session.reset();
    sync_loop_timings() = saved;
  }

  std::optional<SyncStatus> next_status() { return run(channels.status.receive(std::chrono::milliseconds(20000))).value; }

  // Waits for `body` to reach the timeline handlers (up to 15 seconds), noting what the loop
  // reported meanwhile.
  bool arrives(const std::string& body) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < give_up) {
      auto got = run(bodies.receive(std::chrono::milliseconds(200)));
      while (auto s = channels.status.try_receive()) {
        if (s->kind == SyncStatus::Kind::Failed) failures.push_back(s->text);
        last_status = *s;
      }
      if (got.value && *got.value == body) return true;
    }
    return false;
  }

  // What the loop reported since the set-up: its failures, then its last status.
  std::string reported() const {
    std::string out;
    for (const auto& f : failures) out += "failed: " + f + "; ";
    switch (last_status.kind) {
      case SyncStatus::Kind::Synced: return out + "now synced";
      case SyncStatus::Kind::Failed: return out + "still failing";
      case SyncStatus::Kind::SessionRejected: return out + "session rejected";
      case SyncStatus::Kind::Connecting: break;
    }
    return out + "no status change";
  }

  void send_to_device(const tovren::testing::TestUser& from, const std::string& type, const json& content) {
    auto sent = hs.request("PUT", "/_matrix/client/v3/sendToDevice/" + hs.encode(type) + "/hostile-" + std::to_string(++txn),
                           json{{"messages", {{alice.user_id, {{alice.device_id, content}}}}}}, from.access_token);
    ASSERT_EQ(sent.status, 200) << sent.raw;
  }

  tovren::testing::TestHomeserver hs;
  TempDir dir;
  SyncLoopTimings saved;
  tovren::testing::TestUser alice, bob, mallory, other;
  std::string room_id;
  std::string curve_key;
  ClientPtr client;
  SessionPtr session;
  SyncChannels channels;
  Receiver<std::string> bodies;
  SyncStatus last_status;
  std::vector<std::string> failures;
  int txn = 0;
};

// One hostile event, sent by whom the row says. Each row gets a session of its own, so that a row
// that stops the loop does not hide what the others do.
struct HostileRow {
  const char* name;
  std::function<void(SignedInSession&)> send;
};

void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.name; }

class HostileEvent : public SignedInSession, public ::testing::WithParamInterface<HostileRow> {};

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

const HostileRow hostile_rows[] = {
    {"StrangerOlmWithNumericAlgorithm",
     [](SignedInSession& t) {
       t.send_to_device(t.mallory, "m.room.encrypted", {{"algorithm", 5}, {"sender_key", "c2VuZGVy"}, {"ciphertext", json::object()}});
     }},
    {"StrangerOlmWithNumericSenderKey",
     [](SignedInSession& t) {
       t.send_to_device(t.mallory, "m.room.encrypted",
                        {{"algorithm", "m.olm.v1.curve25519-aes-sha2"}, {"sender_key", 12345},
                         {"ciphertext", {{t.curve_key, {{"type", 0}, {"body", "AwogAAAA"}}}}}});
     }},
    {"StrangerVerificationRequestWithNumericTransactionId",
     [](SignedInSession& t) {
       t.send_to_device(t.mallory, "m.key.verification.request",
                        {{"from_device", t.mallory.device_id}, {"methods", {"m.sas.v1"}}, {"timestamp", now_ms()}, {"transaction_id", 42}});
     }},
    {"StrangerVerificationRequestWithTextTimestamp",
     [](SignedInSession& t) {
       t.send_to_device(t.mallory, "m.key.verification.request",
                        {{"from_device", t.mallory.device_id}, {"methods", {"m.sas.v1"}}, {"timestamp", "now"}, {"transaction_id", "t-1"}});
     }},
    {"MemberMegolmWithNumericAlgorithm",
     [](SignedInSession& t) {
       t.hs.send_event(t.bob, t.room_id, "m.room.encrypted",
                       {{"algorithm", 1}, {"ciphertext", "AwgAEiAA"}, {"session_id", "S"}, {"sender_key", "K"}, {"device_id", t.bob.device_id}});
     }},
    {"OwnDeviceKeyRequestWithNumericAction",
     [](SignedInSession& t) {
       t.send_to_device(t.other, "m.room_key_request",
                        {{"action", 1}, {"requesting_device_id", t.other.device_id}, {"request_id", "req-1"},
                         {"body", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"room_id", t.room_id}, {"sender_key", "K"}, {"session_id", "S"}}}});
     }},
    {"MemberVerificationStartWithTextRelation",
     [](SignedInSession& t) {
       t.hs.send_event(t.bob, t.room_id, "m.key.verification.start",
                       {{"from_device", t.bob.device_id}, {"method", "m.sas.v1"}, {"key_agreement_protocols", {"curve25519-hkdf-sha256"}},
                        {"hashes", {"sha256"}}, {"message_authentication_codes", {"hkdf-hmac-sha256.v2"}},
                        {"short_authentication_string", {"emoji", "decimal"}}, {"m.relates_to", "$somewhere"}});
     }},
    {"MessageWithNumericMsgtypeAndObjectBody",
     [](SignedInSession& t) { t.hs.send_event(t.bob, t.room_id, "m.room.message", {{"msgtype", 5}, {"body", {{"text", "hi"}}}}); }},
    {"MessageNestedThreeHundredLevelsDeep",
     [](SignedInSession& t) {
       nlohmann::json deep = nlohmann::json::array();
       for (int i = 0; i < 300; ++i) deep = nlohmann::json::array({std::move(deep)});
       t.hs.send_event(t.bob, t.room_id, "m.room.message", {{"msgtype", "m.text"}, {"body", "deep"}, {"n", std::move(deep)}});
     }},
    {"StrangerToDeviceNestedThreeHundredLevelsDeep",
     [](SignedInSession& t) {
       nlohmann::json deep = nlohmann::json::object();
       for (int i = 0; i < 300; ++i) deep = nlohmann::json{{"n", std::move(deep)}};
       t.send_to_device(t.mallory, "m.dummy", deep);
     }},
};

}  // namespace

// Whether the two land in one sync response or in two, the message arrives and no sync fails.
TEST_P(HostileEvent, AnOrdinaryMessageSentAfterItStillArrives) {
  GetParam().send(*this);
  hs.send_message(bob, room_id, "ordinary message");
  EXPECT_TRUE(arrives("ordinary message")) << GetParam().name << " -- sync loop: " << reported();
  EXPECT_TRUE(failures.empty()) << GetParam().name << " -- sync loop: " << reported();
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileEvent, ::testing::ValuesIn(hostile_rows),
                         [](const ::testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

// A /sync the homeserver fails: the loop's status carries the homeserver's own error, then the
// loop recovers.
TEST_F(SignedInSession, AFailedSyncShowsItsOwnErrorText) {
  hs.set_fault({{"fail_count", 2}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  auto failed = next_status();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, SyncStatus::Kind::Failed);
  EXPECT_EQ(failed->text, "M_UNKNOWN: Failure injected by the test fault switch");
  EXPECT_NE(failed->text, sync_timed_out_text);
  auto recovered = next_status();
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->kind, SyncStatus::Kind::Synced);
  hs.send_message(bob, room_id, "after the failure");
  EXPECT_TRUE(arrives("after the failure")) << reported();
}
