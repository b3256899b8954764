// The sync loop's back-off schedule, and its status channel against the test homeserver's fault
// switches: one message per change, each failure with its own text, SessionRejected for a rejected
// token, and the end of the loop when the UI drops its channel ends. An answer that brought anything
// is followed at once by the next long poll, an empty one by the pause. A limited sync's gap is
// filled beside the loop, and the session's notices name the filled events in order; a gap that
// keeps failing waits instead of being asked for after every sync; a history page the homeserver
// holds back holds back no sync.
#include <atomic>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "matrix/session/inboxes.h"
#include "matrix/sync_loop/sync_loop.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;

TEST(SyncLoopSchedule, PausesAfterConsecutiveFailures) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1}, {1, 4}, {2, 8}, {3, 16}, {4, 30}, {5, 30}, {100, 30}};
  for (auto [failures, seconds] : cases) EXPECT_EQ(sync_pause_units(failures), seconds) << failures;
}

TEST(SyncLoopSchedule, AGapThatKeepsFailingWaitsLongerBeforeItIsAskedForAgain) {
  using namespace std::chrono_literals;
  const std::pair<int, std::chrono::milliseconds> cases[] = {{0, 0ms}, {1, 0ms}, {2, 5s}, {3, 10s}, {4, 20s}, {7, 160s}, {8, 300s}, {1000, 300s}};
  for (const auto& [failures, delay] : cases) EXPECT_EQ(gap_retry_delay(failures), delay) << failures;
}

namespace {

class SyncLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_app();
    saved = sync_loop_timings();
    // Short units keep the test quick; the schedule itself is the one above.
    sync_loop_timings() = {std::chrono::milliseconds(5), std::chrono::milliseconds(20000), std::chrono::milliseconds(0)};
    alice = hs.register_user("alice", "pw-alice");
    client = client_for(hs, alice, dir.path() / "a");
  }
  void TearDown() override {
    // Whatever a test left running ends here, before the homeserver and the client go.
    hs.clear_faults();
    cancel.cancel();
    wake.reset();
    run(std::move(loop));
    sync_loop_timings() = saved;
  }

  // Starts the loop on this thread; the UI's ends are `status` and `wake`.
  void start() {
    auto [status_tx, status_rx] = make_channel<SyncStatus>();
    auto [wake_tx, wake_rx] = make_channel<SyncWake>();
    status = std::move(status_rx);
    wake = std::move(wake_tx);
    loop = sync_loop(client, std::move(status_tx), std::move(wake_rx), cancel);
  }

  std::optional<SyncStatus> next() {
    auto got = run(status.receive(std::chrono::milliseconds(20000)));
    return got.value;
  }
  Receiver<SyncStatus>::Outcome end() { return run(status.receive(std::chrono::milliseconds(20000))).outcome; }

  tovren::testing::TestHomeserver hs;
  TempDir dir;
  tovren::testing::TestUser alice;
  ClientPtr client;
  SyncLoopTimings saved;
  mx::CancelToken cancel;
  Receiver<SyncStatus> status;
  Sender<SyncWake> wake;
  QCoro::Task<void> loop = []() -> QCoro::Task<void> { co_return; }();
};

}  // namespace

TEST_F(SyncLoop, ReportsEachChangeOnceAndRecovers) {
  hs.set_fault({{"fail_count", 3}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  start();
  auto first = next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, SyncStatus::Kind::Failed);
  EXPECT_EQ(first->text, "M_UNKNOWN: Failure injected by the test fault switch");
  // Three equal failures are one message; the next is the recovery.
  auto second = next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, SyncStatus::Kind::Synced);
  hs.set_fault({{"fail_count", 1}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}});
  auto third = next();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->kind, SyncStatus::Kind::Failed);
  EXPECT_EQ(third->text, "M_FORBIDDEN: Failure injected by the test fault switch");
  EXPECT_EQ(next()->kind, SyncStatus::Kind::Synced);
  // Dropping the control channel's sender ends the loop at its next pause.
  wake.reset();
  EXPECT_EQ(end(), Receiver<SyncStatus>::Outcome::closed);
}

// A session whose stored position is already current (the program started again with nothing new
// meanwhile) learns at once that it is in step: the first attempt does not wait for news.
TEST_F(SyncLoop, TheFirstAttemptReportsAtOnceWhenNothingIsNew) {
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  cancel.cancel();
  wake.reset();
  run(std::move(loop));
  cancel = mx::CancelToken();
  // Far longer than the wait for the status below.
  sync_loop_timings().long_poll = std::chrono::milliseconds(120000);
  sync_loop_timings().attempt_limit = std::chrono::milliseconds(180000);
  start();
  auto first = next();
  ASSERT_TRUE(first) << "the first attempt waited for news";
  EXPECT_EQ(first->kind, SyncStatus::Kind::Synced);
}

// After a failure the next attempt does not wait for news either: the banner goes as soon as the
// homeserver answers again.
TEST_F(SyncLoop, TheAttemptAfterAFailureReportsAtOnceWhenNothingIsNew) {
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  // The pause keeps the loop from starting its next attempt before the timings below are in place.
  sync_loop_timings().pause_unit = std::chrono::milliseconds(200);
  hs.set_fault({{"fail_count", 1}, {"fail_status", 502}, {"fail_errcode", "M_UNKNOWN"}});
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Failed);
  sync_loop_timings().long_poll = std::chrono::milliseconds(120000);
  sync_loop_timings().attempt_limit = std::chrono::milliseconds(180000);
  auto recovered = next();
  ASSERT_TRUE(recovered) << "the attempt after the failure waited for news";
  EXPECT_EQ(recovered->kind, SyncStatus::Kind::Synced);
}

namespace {

// Runs the event loop (the sync loop's requests and answers with it) until `done` holds; false when
// it never did within the limit.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    run(QCoro::sleepFor(std::chrono::milliseconds(10)));
  }
  return true;
}

}  // namespace

// After an answer that brought anything the next long poll starts at once: with a pause far longer
// than the test waits, each message still comes in after the one before it was taken.
TEST_F(SyncLoop, AnAnswerWithNewsIsFollowedAtOnceByTheNextLongPoll) {
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  sync_loop_timings().pause_unit = std::chrono::milliseconds(600000);
  sync_loop_timings().long_poll = std::chrono::milliseconds(20000);
  std::vector<std::string> bodies;  // what the client's handlers were given, in order
  client->handlers().timeline.push_back([&bodies](const std::string&, const mx::TimelineEvent& event) {
    const std::string body = mx::json_string(event.event().value("content", nlohmann::json::object()), "body");
    if (!body.empty()) bodies.push_back(body);
  });
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  std::vector<std::string> sent;
  for (const std::string body : {"first", "second", "third"}) {
    hs.send_message(alice, room, body);
    sent.push_back(body);
    ASSERT_TRUE(spin_until([&] { return bodies == sent; })) << body << " never came in (" << bodies.size() << " did)";
  }
  // The loop ends in its long poll.
  cancel.cancel();
  wake.reset();
  run(std::move(loop));
  client->handlers().timeline.pop_back();
}

// An empty answer (a homeserver that answers at once with nothing) is followed by the pause: no
// further sync until the pause ends or a wake cuts it short; the wake then asks again at once.
TEST_F(SyncLoop, AnEmptyAnswerIsFollowedByThePause) {
  sync_loop_timings().pause_unit = std::chrono::milliseconds(600000);
  sync_loop_timings().long_poll = std::chrono::milliseconds(0);
  const int before = hs.syncs_answered();
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  // The first answer moved the position, so the loop asked again at once and was answered empty.
  ASSERT_TRUE(spin_until([&] { return hs.syncs_answered() >= before + 2; }));
  const int paused_at = hs.syncs_answered();
  EXPECT_EQ(paused_at, before + 2);
  // Without the pause the loop would ask again within a few milliseconds, many times over.
  run(QCoro::sleepFor(std::chrono::milliseconds(300)));
  EXPECT_EQ(hs.syncs_answered(), paused_at) << "the loop asked again after an empty answer without pausing";
  wake.send(SyncWake{});
  EXPECT_TRUE(spin_until([&] { return hs.syncs_answered() > paused_at; })) << "the wake did not end the pause";
}

TEST_F(SyncLoop, RejectedTokenEndsTheLoopWithSessionRejected) {
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  hs.expire_tokens(alice.user_id);  // answered M_UNKNOWN_TOKEN with soft_logout
  auto rejected = next();
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->kind, SyncStatus::Kind::SessionRejected);
  EXPECT_EQ(end(), Receiver<SyncStatus>::Outcome::closed);
}

TEST_F(SyncLoop, AnAttemptOverItsLimitFailsWithTheTimeOutText) {
  sync_loop_timings().attempt_limit = std::chrono::milliseconds(300);
  hs.set_fault({{"hang_sync", true}});
  start();
  auto failed = next();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, SyncStatus::Kind::Failed);
  EXPECT_EQ(failed->text, sync_timed_out_text);
  hs.clear_faults();
  EXPECT_EQ(next()->kind, SyncStatus::Kind::Synced);
}

// An attempt whose application throws (here the crypto hooks, which run before anything is stored)
// reports what it threw, at once and not as a time-out, and the next attempt syncs again.
TEST_F(SyncLoop, AnAttemptThatThrowsReportsItsOwnText) {
  struct RefusingHooks : mx::SyncCryptoHooks {
    std::atomic<bool> armed{false};
    mx::Result<std::vector<nlohmann::json>> receive_sync_changes(const mx::SyncCryptoChanges& changes) override {
      if (armed.exchange(false)) throw std::runtime_error("the hooks refused the answer");
      return changes.to_device;
    }
  };
  auto hooks = std::make_shared<RefusingHooks>();
  client->set_crypto_hooks(hooks.get());
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  hooks->armed = true;
  hs.send_message(alice, hs.create_room(alice, {{"name", "Lobby"}}), "refused");
  auto failed = next();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, SyncStatus::Kind::Failed);
  EXPECT_EQ(failed->text, "could not apply the sync answer: the hooks refused the answer");
  EXPECT_EQ(next()->kind, SyncStatus::Kind::Synced);
  // The loop ends before the hooks go.
  cancel.cancel();
  wake.reset();
  run(std::move(loop));
  client->set_crypto_hooks(nullptr);
}

TEST_F(SyncLoop, AbortingTheTaskClosesTheStatusChannel) {
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  cancel.cancel();
  wake.send(SyncWake{});
  EXPECT_EQ(end(), Receiver<SyncStatus>::Outcome::closed);
}

TEST_F(SyncLoop, ALimitedSyncsGapIsFilledBesideTheLoop) {
  SessionInboxes inboxes = register_event_handlers(*client);
  const std::string room = hs.create_room(alice);
  for (int i = 0; i < 3; ++i) hs.send_message(alice, room, "early " + std::to_string(i));
  ASSERT_TRUE(run(client->sync_once({std::chrono::milliseconds(0), true, false, {}})));
  (void)take_pending_session_items(inboxes);

  hs.set_config({{"sync_timeline_limit", 3}});
  std::vector<std::string> sent;
  for (int i = 0; i < 30; ++i) sent.push_back(hs.send_message(alice, room, "burst " + std::to_string(i)));
  start();
  auto synced = next();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->kind, SyncStatus::Kind::Synced);
  for (int i = 0; i < 400 && !run(client->rooms_with_gaps()).value().empty(); ++i) run(QCoro::sleepFor(std::chrono::milliseconds(50)));

  std::vector<std::string> cached;
  auto events = run(client->cached_events(room)).value();
  for (const auto& e : events) {
    if (e.type() == "m.room.message") cached.push_back(e.event()["content"].value("body", ""));
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.push_back("early " + std::to_string(i));
  for (int i = 0; i < 30; ++i) expected.push_back("burst " + std::to_string(i));
  EXPECT_EQ(cached, expected);
  EXPECT_TRUE(run(client->rooms_with_gaps()).value().empty());

  // The filled events reach the window's notices, oldest first within each step, steps newest first.
  std::vector<std::vector<std::string>> steps;
  for (const auto& item : take_pending_session_items(inboxes)) {
    if (item.filled_gap && item.room_id == room) steps.push_back(item.event_ids);
  }
  ASSERT_FALSE(steps.empty());
  std::vector<std::string> filled;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) filled.insert(filled.end(), it->begin(), it->end());
  EXPECT_EQ(filled, std::vector<std::string>(sent.begin(), sent.end() - 3));
}

// A gap whose history the homeserver keeps failing to give: the loop asks for it after the sync
// that left it and after the next, then waits, while the syncs go on and report Synced.
TEST_F(SyncLoop, AGapThatKeepsFailingIsNotAskedForAfterEverySync) {
  const std::string room = hs.create_room(alice);
  for (int i = 0; i < 3; ++i) hs.send_message(alice, room, "early " + std::to_string(i));
  ASSERT_TRUE(run(client->sync_once({std::chrono::milliseconds(0), true, false, {}})));
  hs.set_config({{"sync_timeline_limit", 3}});
  for (int i = 0; i < 30; ++i) hs.send_message(alice, room, "burst " + std::to_string(i));
  constexpr int failing = 1000;
  hs.set_fault({{"fail_path", "/messages"}, {"fail_count", failing}, {"fail_status", 500}});
  const int before = hs.syncs_answered();
  start();
  auto synced = next();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->kind, SyncStatus::Kind::Synced);
  // Each empty answer is followed by the next after one short pause: many syncs in a second.
  for (int i = 0; i < 400 && hs.syncs_answered() < before + 20; ++i) run(QCoro::sleepFor(std::chrono::milliseconds(50)));
  ASSERT_GE(hs.syncs_answered(), before + 20);
  auto faults = hs.request("GET", "/_tovren_test/faults");
  ASSERT_EQ(faults.status, 200);
  EXPECT_EQ(failing - faults.body.value("fail_count", 0), gap_failures_before_waiting) << "history pages asked for";
  EXPECT_EQ(run(client->rooms_with_gaps()).value(), std::vector<std::string>{room});
}

// One room's history is slow to come: the syncs go on meanwhile, and another room's message is in
// the cache long before the held page answers.
TEST_F(SyncLoop, AHistoryPageHeldBackHoldsBackNoSync) {
  const std::string slow = hs.create_room(alice);
  const std::string other = hs.create_room(alice);
  for (int i = 0; i < 3; ++i) hs.send_message(alice, slow, "early " + std::to_string(i));
  ASSERT_TRUE(run(client->sync_once({std::chrono::milliseconds(0), true, false, {}})));
  hs.set_config({{"sync_timeline_limit", 3}});
  for (int i = 0; i < 30; ++i) hs.send_message(alice, slow, "burst " + std::to_string(i));
  hs.set_fault({{"slow_path", "/messages"}, {"slow_ms", 15000}});
  start();
  auto synced = next();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->kind, SyncStatus::Kind::Synced);
  hs.send_message(alice, other, "news from elsewhere");
  auto arrived = [&] {
    auto events = run(client->cached_events(other));
    if (!events) return false;
    for (const auto& e : *events)
      if (e.type() == "m.room.message" && e.event()["content"].value("body", "") == "news from elsewhere") return true;
    return false;
  };
  for (int i = 0; i < 200 && !arrived(); ++i) run(QCoro::sleepFor(std::chrono::milliseconds(50)));
  ASSERT_TRUE(arrived()) << "the other room's message never reached the cache";
  // It came while the slow room's history was still held back.
  EXPECT_EQ(run(client->rooms_with_gaps()).value(), std::vector<std::string>{slow}) << "the sync waited for the held page";
}
