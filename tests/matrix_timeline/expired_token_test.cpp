// A session holding a refresh token against the test homeserver: an upload and the sync loop that
// meet an expired access token go on after one refresh, and the loop reports SessionRejected only
// once the homeserver refuses the refresh.
#include <gtest/gtest.h>

#include <algorithm>

#include "matrix/send/upload.h"
#include "matrix/sync_loop/sync_loop.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;

namespace {

class ExpiredToken : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_app();
    saved = sync_loop_timings();
    sync_loop_timings() = {std::chrono::milliseconds(5), std::chrono::milliseconds(20000), std::chrono::milliseconds(0)};
    auto alice = hs.register_user("alice", "pw-alice");
    bob = hs.register_user("bob", "pw-bob");
    room = hs.create_room(bob, {{"name", "Lobby"}});
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
    std::filesystem::create_directories(dir.path());
    auto stores = mx::store::Stores::open(dir.path(), test_store_key());
    ASSERT_TRUE(stores) << stores.error().text();
    client = std::make_shared<MatrixClient>(
        mx::Client::Options{QUrl(QString::fromStdString(hs.base_url())), *stores, nullptr, "expired token test", 3});
    client->on_session_changed([this](const mx::SessionChange& c) {
      if (c.kind == mx::SessionChange::Kind::refreshed) ++refreshes;
    });
    client->handlers().timeline.push_back([this](const std::string&, const mx::TimelineEvent& e) {
      bodies.push_back(e.event()["content"].value("body", ""));
    });
    auto login = run(client->login_password("alice", "pw-alice"));
    ASSERT_TRUE(login) << login.error().text();
    ASSERT_TRUE(login->refresh_token);
    user_id = login->user_id;
  }
  void TearDown() override {
    cancel.cancel();
    wake.reset();
    run(std::move(loop));
    sync_loop_timings() = saved;
  }

  void start() {
    auto [status_tx, status_rx] = make_channel<SyncStatus>();
    auto [wake_tx, wake_rx] = make_channel<SyncWake>();
    status = std::move(status_rx);
    wake = std::move(wake_tx);
    loop = sync_loop(client, std::move(status_tx), std::move(wake_rx), cancel);
  }
  std::optional<SyncStatus> next() { return run(status.receive(std::chrono::milliseconds(20000))).value; }
  // Waits until `want` refreshes happened and a sync brought `body`; false when the loop stopped or
  // reported the session rejected meanwhile. (A token that runs out again between a refresh and the
  // request sent again fails that attempt, and the next one refreshes: no rejection either.)
  QCoro::Task<bool> synced_after_refresh(int want, std::string body) {
    auto done = [&] { return refreshes >= want && std::find(bodies.begin(), bodies.end(), body) != bodies.end(); };
    for (int i = 0; i < 2000 && !done(); ++i) {
      auto pause = status.receive(std::chrono::milliseconds(10));
      auto got = co_await std::move(pause);
      if (got.outcome == Receiver<SyncStatus>::Outcome::closed) co_return false;
      if (got.value && got.value->kind == SyncStatus::Kind::SessionRejected) co_return false;
    }
    co_return done();
  }

  tovren::testing::TestHomeserver hs;
  TempDir dir;
  ClientPtr client;
  std::string user_id;
  tovren::testing::TestUser bob;
  std::string room;
  int refreshes = 0;
  std::vector<std::string> bodies;
  SyncLoopTimings saved;
  mx::CancelToken cancel;
  Receiver<SyncStatus> status;
  Sender<SyncWake> wake;
  QCoro::Task<void> loop = []() -> QCoro::Task<void> { co_return; }();
};

}  // namespace

// The pasted picture of a session whose token ran out meanwhile: the upload is refreshed and sent again.
TEST_F(ExpiredToken, AnUploadIsSentAgainAfterOneRefresh) {
  hs.expire_tokens(user_id);
  std::uint64_t reported = 0;
  auto uri = run(upload_with_progress(*client, QByteArray("pasted picture"), "image/png", "paste.png",
                                      [&](std::uint64_t sent, std::uint64_t) { reported = sent; }, upload_stall_limit,
                                      "stalled"));
  ASSERT_TRUE(uri) << uri.error().text;
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(reported, 14u);
  auto media = run(client->download(*uri));
  ASSERT_TRUE(media) << media.error().text();
  EXPECT_EQ(media->content, "pasted picture");

  // A refused refresh ends the upload with the homeserver's refusal.
  hs.expire_tokens(user_id, true);
  auto refused = run(upload_with_progress(*client, QByteArray("second"), "image/png", "b.png", {}, upload_stall_limit,
                                          "stalled"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("M_UNKNOWN_TOKEN"), std::string::npos) << refused.error().text;
  EXPECT_EQ(client->session_state(), mx::SessionState::soft_logged_out);
}

TEST_F(ExpiredToken, TheSyncLoopRefreshesAndStopsOnlyWhenTheRefreshIsRefused) {
  start();
  ASSERT_EQ(next()->kind, SyncStatus::Kind::Synced);
  // Expired twice: each time the next sync (the loop does not long-poll here) refreshes and brings
  // Bob's message.
  for (int round = 1; round <= 2; ++round) {
    hs.expire_tokens(user_id);
    const std::string body = "round " + std::to_string(round);
    hs.send_message(bob, room, body);
    ASSERT_TRUE(run(synced_after_refresh(round, body))) << body;
  }
  hs.expire_tokens(user_id, true);
  auto rejected = next();
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->kind, SyncStatus::Kind::SessionRejected);
  EXPECT_EQ(client->session_state(), mx::SessionState::soft_logged_out);
}
