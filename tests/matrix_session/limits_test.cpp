// The process-wide and per-batch limits: read-receipt batches keep at most 6 requests in flight and
// the link-preview gate at most 4 generations, each bounded by its time-out.
#include <gtest/gtest.h>

#include <QPromise>

#include "accounts/test_support.h"
#include "matrix/session/link_preview_gate.h"
#include "matrix/timeline/read_receipts.h"

namespace tovren::matrix {
namespace {

// Requests that wait until the test lets them finish.
struct HeldRequests {
  std::vector<std::string> started;
  std::vector<std::shared_ptr<QPromise<void>>> gates;
  int running = 0;
  int most = 0;
  bool no_wait = false;  // later requests finish at once
  void finish(std::size_t i) { gates.at(i)->finish(); }
};

QCoro::Task<Status> held_request(std::shared_ptr<HeldRequests> held, std::string id) {
  held->started.push_back(id);
  held->most = std::max(held->most, ++held->running);
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  held->gates.push_back(gate);
  if (!held->no_wait) co_await gate->future();
  --held->running;
  if (id == "!r2:s") co_return fail("boom");
  co_return Status{};
}

// Runs what is already queued on this thread's event loop (resumptions of finished waits).
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

std::vector<RoomSummary> rooms(int n) {
  std::vector<RoomSummary> out(n);
  for (int i = 0; i < n; ++i) out[i].id = "!r" + std::to_string(i) + ":s";
  return out;
}

TEST(ReadReceiptBatch, SixInFlightOutcomesAsTheyFinishAndNothingMoreForAGoneReader) {
  test::app();
  auto held = std::make_shared<HeldRequests>();
  RoomReadRequest request = [held](const RoomSummary& room) { return held_request(held, room.id); };
  auto outcomes = mark_rooms_read_with(rooms(10), request);
  EXPECT_EQ(held->started.size(), 6u);
  held->finish(3);
  auto first = test::run(outcomes.receive());
  ASSERT_TRUE(first.value);
  EXPECT_EQ(first.value->room.id, "!r3:s");
  EXPECT_EQ(held->started.size(), 7u);  // the seventh starts only when one finished
  for (std::size_t i = 0; i < held->gates.size(); ++i) {
    if (i != 3) held->finish(i);
  }
  std::map<std::string, std::string> results;
  for (;;) {
    auto next = test::run(outcomes.receive());
    if (!next.value) break;
    results[next.value->room.id] = next.value->result ? "ok" : next.value->result.error().text;
    for (std::size_t i = 0; i < held->gates.size(); ++i) held->finish(i);
  }
  EXPECT_EQ(results.size(), 9u);
  EXPECT_EQ(results["!r2:s"], "boom");
  EXPECT_EQ(results["!r9:s"], "ok");
  EXPECT_EQ(held->most, 6);

  // A reader that goes away: requests already started run on, no new one starts.
  auto later = std::make_shared<HeldRequests>();
  RoomReadRequest later_request = [later](const RoomSummary& room) { return held_request(later, room.id); };
  {
    auto dropped = mark_rooms_read_with(rooms(8), later_request);
  }
  later->finish(0);
  later->finish(1);
  settle();
  EXPECT_EQ(later->started.size(), 6u);
  for (std::size_t i = 2; i < 6; ++i) later->finish(i);
}

QCoro::Task<Result<int>> held_preview(std::shared_ptr<HeldRequests> held, std::string link) {
  auto status = held_request(held, link);
  auto done = co_await std::move(status);
  if (!done) co_return std::unexpected(done.error());
  co_return static_cast<int>(link.size());
}

TEST(LinkPreviewGate, FourGenerateAtOnceAndATimedOutOneFreesItsPermit) {
  test::app();
  auto held = std::make_shared<HeldRequests>();
  auto generate = [held](std::string link) { return held_preview(held, link); };
  std::vector<QCoro::Task<Result<int>>> previews;
  for (int i = 0; i < 6; ++i) previews.push_back(generate_link_preview_gated("https://l/" + std::to_string(i), generate));
  EXPECT_EQ(held->started.size(), 4u);
  EXPECT_EQ(link_preview_permits().available(), 0u);
  held->finish(0);
  EXPECT_EQ(test::run(std::move(previews[0])), Result<int>(11));
  settle();
  EXPECT_EQ(held->started.size(), 5u);
  held->no_wait = true;
  for (std::size_t g = 0; g < held->gates.size(); ++g) held->finish(g);
  for (int i = 1; i < 6; ++i) EXPECT_TRUE(test::run(std::move(previews[i])));
  EXPECT_EQ(link_preview_permits().available(), 4u);

  // A site that never answers: the time-out text, and the permit comes back.
  matrix_timeouts().link_preview = std::chrono::milliseconds(50);
  auto stuck = std::make_shared<HeldRequests>();
  auto never = [stuck](std::string link) { return held_preview(stuck, link); };
  auto timed_out = test::run(generate_link_preview_gated("https://slow", never));
  matrix_timeouts() = MatrixTimeouts{};
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text, "link preview timed out");
  EXPECT_EQ(link_preview_permits().available(), 4u);
  stuck->finish(0);
}

}  // namespace
}  // namespace tovren::matrix
