// The send queue: sent echoes leave once their event is known to be in the room (seen in a sync,
// cached, or in the gap of a limited sync) or grow old, the queue of a room is capped, and sends
// ride out transient server errors with their transaction id.
#include <gtest/gtest.h>

#include <set>

#include "mx/client/client.h"
#include "mx/store/echo_settlement.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "support.h"

using json = nlohmann::json;
using mx::store::QueuedSend;
using mx::store::SendState;

namespace {

// There is deliberately no transaction id in the event, so an echo can be matched to it only
// through the event id.
json queued_message(const std::string& id, const std::string& body) {
  return json{{"type", "m.room.message"}, {"event_id", id}, {"sender", "@me:s"}, {"content", {{"msgtype", "m.text"}, {"body", body}}}};
}

// Runs a sync body through the real parser and applier, so cache and echoes change just as they
// would after a server's answer. The timeline is marked as not limited, so gaps have to be
// reported separately in the settlement test.
mx::Result<mx::sync::SyncChanges> apply_queue_sync(mx::store::Stores& stores, const std::string& next, const std::string& room, std::vector<json> timeline) {
  json body = {{"next_batch", next},
               {"rooms", {{"join", {{room, {{"timeline", {{"events", std::move(timeline)}, {"limited", false}, {"prev_batch", "p"}}}}}}}}}};
  auto parsed = mx::api::parse_sync_response(std::move(body));
  if (!parsed) return std::unexpected(parsed.error());
  return mx::sync::apply_sync_response(stores, std::move(*parsed), {nullptr, nullptr, "@me:s"});
}

std::set<std::string> transactions(const std::vector<QueuedSend>& echoes) {
  std::set<std::string> out;
  for (const auto& e : echoes) out.insert(e.transaction_id);
  return out;
}

// Times are in milliseconds and passed in, so the test does not depend on the clock. long_ago lies
// 660,000 ms, or 11 minutes, before now and has to stay beyond the age at which sent echoes are
// dropped.
constexpr std::int64_t now = 10'000'000'000;
constexpr std::int64_t long_ago = now - 11 * 60 * 1000;

}  // namespace

TEST(SendQueue, SentEchoesSettleWhenTheirEventIsKnownOrTheyGrowOld) {
  mx_test::TempDir dir;
  auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key()).value();
  ASSERT_TRUE(apply_queue_sync(*stores, "s1", "!a:s", {queued_message("$cached", "in the cache")}));
  struct Echo {
    const char* txn;
    const char* room;
    SendState state;
    const char* event_id;
    std::int64_t created;
    bool stays;
  };
  // Each sent row that goes has one reason: its age, its event in the cache, or its room in the
  // list of gaps. Age alone does not remove echoes that are failed or still sending. To add a
  // case, add a row; the expected sets are built from the last column.
  const Echo echoes[] = {
      {"old-sent", "!a:s", SendState::sent, "$old", long_ago, false},
      {"cached-sent", "!a:s", SendState::sent, "$cached", now, false},
      {"gap-sent", "!gap:s", SendState::sent, "$gap", now, false},
      {"after-request", "!gap:s", SendState::sent, "$later", now, true},  // sent while the request ran
      {"fresh-sent", "!a:s", SendState::sent, "$fresh", now, true},
      {"old-failed", "!a:s", SendState::failed, "", long_ago, true},  // the user may retry these
      {"old-sending", "!a:s", SendState::sending, "", long_ago, true},
  };
  for (const auto& e : echoes) ASSERT_TRUE(stores->state->put_echo({e.room, e.txn, "m.room.message", json::object(), e.state, e.event_id, {}, e.created}));
  auto before = stores->state->sent_echoes().value();
  // The list stands for the echoes known when the sync request began. Leaving this one out makes
  // it a send that finished later: its room has a gap, but the answer says nothing about its
  // event, so it must stay.
  std::erase_if(before, [](const QueuedSend& e) { return e.transaction_id == "after-request"; });

  auto settled = mx::store::settle_sent_echoes(*stores, {before, {"!gap:s"}, now});
  ASSERT_TRUE(settled) << settled.error().text();
  std::set<std::string> expected_gone, expected_kept;
  for (const auto& e : echoes) (e.stays ? expected_kept : expected_gone).insert(e.txn);
  EXPECT_EQ(std::set<std::string>(settled->begin(), settled->end()), expected_gone);
  // Echoes are read per room, so the two rooms are merged before comparing with the table.
  auto kept = transactions(stores->state->echoes("!a:s").value());
  kept.merge(transactions(stores->state->echoes("!gap:s").value()));
  EXPECT_EQ(kept, expected_kept);

  // An event that comes back without its transaction id (as in a gappy or another device's sync)
  // still takes its sent echo along.
  auto changes = apply_queue_sync(*stores, "s2", "!a:s", {queued_message("$fresh", "fresh")});
  ASSERT_TRUE(changes) << changes.error().text();
  EXPECT_EQ(changes->echoes_replaced, std::vector<std::string>{"fresh-sent"});
  // Neither of the two left has an event id to match, so a sync cannot confirm them.
  // "after-request" is in the other room and so not listed here.
  EXPECT_EQ(transactions(stores->state->echoes("!a:s").value()), (std::set<std::string>{"old-failed", "old-sending"}));
}

TEST(SendQueue, ARoomsQueueIsCappedDroppingTheOldestSentFirst) {
  mx_test::TempDir dir;
  auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key()).value();
  const std::int64_t cap = mx::store::max_echoes_per_room;
  auto put = [&](const std::string& txn, SendState state, std::int64_t created) {
    // An assertion inside a lambda leaves only the lambda, so a failed put is reported but the
    // test goes on.
    ASSERT_TRUE(stores->state->put_echo({"!r:s", txn, "m.room.message", json::object(), state, "$" + txn, {}, created}));
  };
  // It is the oldest of all but failed, so it must outlive sent echoes that are newer. With the
  // cap + 1 sent ones the room gets cap + 2 echoes, two too many, and sent-1 and sent-2 are the
  // ones to go.
  put("failed-oldest", SendState::failed, 0);
  for (std::int64_t i = 1; i <= cap + 1; ++i) put("sent-" + std::to_string(i), SendState::sent, i);
  auto echoes = stores->state->echoes("!r:s").value();
  ASSERT_EQ(static_cast<std::int64_t>(echoes.size()), cap);
  auto txns = transactions(echoes);
  EXPECT_TRUE(txns.contains("failed-oldest"));
  EXPECT_FALSE(txns.contains("sent-1"));
  EXPECT_FALSE(txns.contains("sent-2"));
  EXPECT_TRUE(txns.contains("sent-3"));
  // Once no sent echo is left, the oldest of the rest goes.
  for (std::int64_t i = 1; i <= cap; ++i) put("failed-" + std::to_string(i), SendState::failed, 1000 + i);
  txns = transactions(stores->state->echoes("!r:s").value());
  EXPECT_EQ(static_cast<std::int64_t>(txns.size()), cap);
  EXPECT_FALSE(txns.contains("failed-oldest"));
  EXPECT_FALSE(txns.contains("sent-" + std::to_string(cap + 1)));
}

#if __has_include("test_homeserver.h")
#include "test_homeserver.h"

namespace {

// The zero timeout makes a sync return at once instead of waiting for new events.
const mx::SyncSettings quick_sync{std::chrono::milliseconds(0), true, false, {}};

// The framework builds a new fixture for each test, so rooms, stored data and injected errors of
// one test do not reach the next.
class SendQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mx_test::ensure_app();
    alice = hs.register_user("alice", "pw-alice");
    room_id = hs.create_room(alice);
  }

  // Call it once per test: each call opens the same directory under a new random key. The time
  // bound limits how long a send may go on retrying and is lowered by the test that wants to see
  // it run out.
  std::unique_ptr<mx::Client> client(std::chrono::milliseconds send_time_bound = std::chrono::seconds(60)) {
    auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key());
    // This cannot be an assertion, since those need a function that returns void.
    EXPECT_TRUE(stores) << stores.error().text();
    mx::Client::Options options{QUrl(QString::fromStdString(hs.base_url())), *stores, nullptr, "test", 3};
    options.send_time_bound = send_time_bound;
    auto c = std::make_unique<mx::Client>(options);
    c->restore_session(mx::Session{alice.user_id, alice.device_id, alice.access_token, std::nullopt});
    return c;
  }

  // How often each body appears among the room's cached messages.
  std::map<std::string, int> body_counts(mx::Client& c) {
    std::map<std::string, int> out;
    auto events = mx_test::run(c.cached_events(room_id)).value();
    for (const auto& e : events) {
      if (auto body = mx::json_path(e.event(), {"content", "body"}); body && body->is_string()) ++out[body->get<std::string>()];
    }
    return out;
  }

  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
  tovren::testing::TestUser alice;
  std::string room_id;
};

}  // namespace

TEST_F(SendQueueTest, EchoesOfSendsThatALimitedSyncSkippedAreAllGone) {
  auto a = client();
  // This first sync sets the position, so the later one asks only for what came after it and can
  // find a gap.
  ASSERT_TRUE(mx_test::run(a->sync_once(quick_sync)));
  // The number has to be larger than the timeline one sync returns, or there would be no gap to
  // test.
  const int sends = 200;
  for (int i = 0; i < sends; ++i) {
    auto sent = mx_test::run(a->send_text(room_id, "m" + std::to_string(i), "txn-" + std::to_string(i)));
    ASSERT_TRUE(sent) << sent.error().text();
  }
  // A successful send does not remove its echo; that happens only when a sync accounts for the
  // event.
  ASSERT_EQ(mx_test::run(a->local_echoes(room_id)).value().size(), static_cast<std::size_t>(sends));

  auto gappy = mx_test::run(a->sync_once(quick_sync));
  ASSERT_TRUE(gappy) << gappy.error().text();
  // Checks the premise of the test: fewer distinct bodies than sends means some events were never
  // delivered, so their echoes cannot have been matched one by one.
  ASSERT_LT(body_counts(*a).size(), static_cast<std::size_t>(sends)) << "the sync is expected to be limited";
  ASSERT_TRUE(mx_test::run(a->sync_once(quick_sync)));
  EXPECT_TRUE(mx_test::run(a->local_echoes(room_id)).value().empty());
}

TEST_F(SendQueueTest, TransientServerErrorsAreRetriedAndTheEventArrivesOnce) {
  auto a = client();
  ASSERT_TRUE(mx_test::run(a->sync_once(quick_sync)));
  struct Case {
    int status;
    int failures;
  };
  std::map<std::string, int> expected;
  for (auto c : {Case{502, 1}, Case{503, 2}, Case{504, 1}}) {
    std::string body = "through " + std::to_string(c.status);
    // The server fails this many requests and then recovers: with 503 and 2, the third attempt
    // gets through. All attempts share one transaction id, so the server can recognise a repeat.
    hs.set_fault({{"fail_count", c.failures}, {"fail_status", c.status}});
    auto sent = mx_test::run(a->send_text(room_id, body, "txn-" + std::to_string(c.status)));
    ASSERT_TRUE(sent) << c.status << ": " << sent.error().text();
    expected[body] = 1;
  }
  ASSERT_TRUE(mx_test::run(a->sync_once(quick_sync)));
  // The whole map is compared, so a duplicate, a lost message or an unexpected text would each
  // fail.
  EXPECT_EQ(body_counts(*a), expected);
}

TEST_F(SendQueueTest, TextThatIsNotUtf8IsSentWithReplacementCharacters) {
  auto a = client();
  // The byte e9 opens a multi-byte sequence in UTF-8, but a dot follows, so the text is invalid.
  // The JSON library throws by default when it writes such a string, so it has to be repaired
  // first; the bad byte becomes U+FFFD, the bytes ef bf bd.
  auto sent = mx_test::run(a->send_text(room_id, "caf\xe9.txt", "txn-latin1"));
  ASSERT_TRUE(sent) << sent.error().text();
  ASSERT_TRUE(mx_test::run(a->sync_once(quick_sync)));
  EXPECT_EQ(body_counts(*a), (std::map<std::string, int>{{"caf\xef\xbf\xbd.txt", 1}}));
}

TEST_F(SendQueueTest, RetriesEndWithTheSendsTimeBound) {
  auto a = client(std::chrono::seconds(1));
  // Ten failures are meant to outlast the one second of retries, so the send ends by time and not
  // by success.
  hs.set_fault({{"fail_count", 10}, {"fail_status", 503}});
  auto sent = mx_test::run(a->send_text(room_id, "never", "txn-bounded"));
  // Removes the failures that were not used up, which would otherwise hit the requests below.
  hs.clear_faults();
  ASSERT_FALSE(sent);
  // The caller gets the server's last answer, not a general timeout error, and the echo stays as
  // failed so that the user can try again.
  EXPECT_EQ(sent.error().http_status, 503);
  auto echoes = mx_test::run(a->local_echoes(room_id)).value();
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_EQ(echoes[0].state, SendState::failed);
  // Not a transient error: answered at once, not retried.
  hs.set_fault({{"fail_count", 1}, {"fail_status", 500}});
  auto refused = mx_test::run(a->send_text(room_id, "refused", "txn-500"));
  EXPECT_FALSE(refused);
  auto after = mx_test::run(a->send_text(room_id, "after", "txn-after"));
  ASSERT_TRUE(after) << after.error().text();
}
#endif
