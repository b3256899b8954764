// Expired and refused access tokens against the test homeserver over real HTTP: requests that meet
// an expired token at the same moment share one refresh and go through, a send is retried with its
// own transaction id, and only a refused refresh (or a refusal without a refresh token) ends the
// session, each change reported with its cause and never a token.
#if __has_include("test_homeserver.h")
#include <QDeadlineTimer>
#include <QPromise>
#include <gtest/gtest.h>

#include "mx/client/client.h"
#include "support.h"
#include "test_homeserver.h"

using json = nlohmann::json;
using mx_test::run;

namespace {

const mx::SyncSettings quick_refresh_sync{std::chrono::milliseconds(0), true, false, {}};

class TokenRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    mx_test::ensure_app();
    hs.register_user("alice", "pw-alice");
    auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key());
    ASSERT_TRUE(stores) << stores.error().text();
    client = std::make_unique<mx::Client>(mx::Client::Options{QUrl(QString::fromStdString(hs.base_url())), *stores, nullptr, "test", 3});
    client->on_session_changed([this](const mx::SessionChange& c) { changes.push_back(c); });
    auto login = run(client->login_password("alice", "pw-alice"));
    ASSERT_TRUE(login) << login.error().text();
    ASSERT_TRUE(login->refresh_token) << "the homeserver hands out refresh tokens";
    session = *login;
    changes.clear();
  }

  [[nodiscard]] int count(mx::SessionChange::Kind kind) const {
    return static_cast<int>(std::count_if(changes.begin(), changes.end(), [kind](const auto& c) { return c.kind == kind; }));
  }
  // No reported cause carries a token of the session.
  void expect_no_token_in_causes() const {
    for (const auto& c : changes) {
      EXPECT_EQ(c.cause.find(session.access_token), std::string::npos) << c.cause;
      EXPECT_EQ(c.cause.find(*session.refresh_token), std::string::npos) << c.cause;
      EXPECT_EQ(c.cause.find(c.session.access_token), std::string::npos) << c.cause;
    }
  }

  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
  std::unique_ptr<mx::Client> client;
  mx::Session session;
  std::vector<mx::SessionChange> changes;
};

}  // namespace

TEST_F(TokenRefresh, RequestsMeetingAnExpiredTokenTogetherShareOneRefresh) {
  hs.expire_tokens(session.user_id);
  // Four requests on their way at once, each answered M_UNKNOWN_TOKEN.
  auto all = [](mx::Client& c) -> QCoro::Task<std::vector<mx::Result<std::string>>> {
    auto a = c.whoami();
    auto b = c.whoami();
    auto d = c.whoami();
    auto e = c.whoami();
    std::vector<mx::Result<std::string>> out;
    out.push_back(co_await std::move(a));
    out.push_back(co_await std::move(b));
    out.push_back(co_await std::move(d));
    out.push_back(co_await std::move(e));
    co_return out;
  };
  for (const auto& who : run(all(*client))) {
    ASSERT_TRUE(who) << who.error().text();
    EXPECT_EQ(*who, session.user_id);
  }
  EXPECT_EQ(count(mx::SessionChange::Kind::refreshed), 1);
  EXPECT_EQ(client->session_state(), mx::SessionState::active);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NE(changes[0].session.access_token, session.access_token);
  EXPECT_EQ(changes[0].session.device_id, session.device_id);
  EXPECT_NE(changes[0].cause.find("M_UNKNOWN_TOKEN"), std::string::npos) << changes[0].cause;
  // The refresh token used once is gone; the session holds the new one.
  EXPECT_EQ(client->session()->refresh_token, changes[0].session.refresh_token);
  EXPECT_NE(client->session()->refresh_token, session.refresh_token);
  expect_no_token_in_causes();
}

// A request that went out with the token a refresh then replaced is sent again with the new one,
// without a second refresh.
TEST_F(TokenRefresh, ARequestWithAReplacedTokenIsSentAgainWithoutRefreshingTwice) {
  hs.expire_tokens(session.user_id);
  ASSERT_TRUE(run(client->refresh_access_token()));
  ASSERT_EQ(count(mx::SessionChange::Kind::refreshed), 1);
  // The homeserver no longer knows the old token at all ("Unrecognised access token", no soft logout).
  auto recovered = run(client->recover_rejected_token(mx::Error{mx::ErrorKind::matrix, "Unrecognised access token",
                                                                "M_UNKNOWN_TOKEN", 401, {}, false, {}, {}},
                                                      session.access_token, "GET /_matrix/client/v3/account/whoami"));
  EXPECT_TRUE(recovered) << recovered.error().text();
  EXPECT_EQ(count(mx::SessionChange::Kind::refreshed), 1);
  EXPECT_TRUE(run(client->whoami()));
}

TEST_F(TokenRefresh, ASendThatMeetsAnExpiredTokenGoesOnceWithItsTransactionId) {
  auto room = hs.create_room(hs.login("alice", "pw-alice"));
  ASSERT_TRUE(run(client->sync_once(quick_refresh_sync)));
  hs.expire_tokens(session.user_id);
  auto sent = run(client->send_text(room, "once", "tovren-expired-1"));
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(count(mx::SessionChange::Kind::refreshed), 1);
  // The same transaction again is the same event: the retry after the refresh carried that id.
  auto again = run(client->send_text(room, "once", "tovren-expired-1"));
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, *sent);
  ASSERT_TRUE(run(client->sync_once(quick_refresh_sync)));
  auto events = run(client->cached_events(room)).value();
  int bodies = 0;
  for (const auto& e : events) bodies += e.type() == "m.room.message" && e.event()["content"].value("body", "") == "once";
  EXPECT_EQ(bodies, 1);
}

TEST_F(TokenRefresh, ASyncAndADownloadThatMeetAnExpiredTokenGoThrough) {
  auto uri = run(client->upload(QByteArray("picture"), "image/png", "a.png"));
  ASSERT_TRUE(uri) << uri.error().text();
  hs.expire_tokens(session.user_id);
  ASSERT_TRUE(run(client->sync_once(quick_refresh_sync)));
  hs.expire_tokens(session.user_id);
  (void)client->stores()->media->remove(*uri);
  auto media = run(client->download(*uri));
  ASSERT_TRUE(media) << media.error().text();
  EXPECT_EQ(media->content, "picture");
  EXPECT_EQ(count(mx::SessionChange::Kind::refreshed), 2);
  EXPECT_EQ(client->session_state(), mx::SessionState::active);
}

// Which answers end the session: only a refused refresh, or a rejection without a refresh token; a
// refresh that meets no usable answer leaves the session, and the next request refreshes.
TEST_F(TokenRefresh, OnlyARefusedRefreshOrNoRefreshTokenRejectsTheSession) {
  // The refresh fails on the way (the server is overloaded): reported, the session stays.
  hs.expire_tokens(session.user_id);
  hs.set_fault({{"fail_count", 1}, {"fail_status", 503}, {"fail_errcode", "M_UNKNOWN"}, {"fail_path", "/refresh"}});
  auto failed = run(client->whoami());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().http_status, 503);
  EXPECT_EQ(client->session_state(), mx::SessionState::active);
  EXPECT_EQ(count(mx::SessionChange::Kind::refresh_failed), 1);
  EXPECT_TRUE(run(client->whoami())) << "the next request refreshes";
  EXPECT_EQ(count(mx::SessionChange::Kind::refreshed), 1);

  // The homeserver refuses the refresh: the session ends, for signing in again on this device.
  hs.expire_tokens(session.user_id, true);
  auto refused = run(client->whoami());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().errcode, "M_UNKNOWN_TOKEN");
  EXPECT_EQ(client->session_state(), mx::SessionState::soft_logged_out);
  ASSERT_EQ(count(mx::SessionChange::Kind::rejected), 1);
  EXPECT_NE(changes.back().cause.find("refused"), std::string::npos) << changes.back().cause;
  // Later requests meet the ended session without asking for another refresh.
  EXPECT_FALSE(run(client->whoami()));
  EXPECT_EQ(count(mx::SessionChange::Kind::rejected), 1);
  expect_no_token_in_causes();

  // Without a refresh token the homeserver's word decides: soft logout or signed out.
  struct Case {
    bool soft;
    mx::SessionState state;
  };
  for (const Case& c : {Case{true, mx::SessionState::soft_logged_out}, Case{false, mx::SessionState::logged_out}}) {
    auto device = hs.login("alice", "pw-alice");
    client->restore_session(mx::Session{device.user_id, device.device_id, device.access_token, std::nullopt});
    if (c.soft) hs.expire_tokens(device.user_id);
    else ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/logout", json::object(), device.access_token).status, 200);
    auto rejected = run(client->sync_once(quick_refresh_sync));
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().errcode, "M_UNKNOWN_TOKEN");
    EXPECT_EQ(client->session_state(), c.state) << c.soft;
  }

  // With a refresh token as well: a device deleted elsewhere (its rejection without soft logout, its
  // refresh token refused too) is signed out for good, not kept for signing in again on it.
  auto renewed = run(client->login_password("alice", "pw-alice"));
  ASSERT_TRUE(renewed) << renewed.error().text();
  ASSERT_TRUE(renewed->refresh_token);
  ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/logout", json::object(), renewed->access_token).status, 200);
  auto gone = run(client->whoami());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().errcode, "M_UNKNOWN_TOKEN");
  EXPECT_EQ(client->session_state(), mx::SessionState::logged_out);
}
// Spins the event loop until `done` holds or `ms` pass; whether it holds.
template <typename F>
bool spin_until(F done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The tokens a refresh brings are kept before anything uses them: the request that met the expired
// token, and one that comes meanwhile, wait until the saver is done, and then go through on that
// one refresh.
TEST_F(TokenRefresh, RefreshedTokensAreSavedBeforeAnyRequestUsesThem) {
  QPromise<void> saved;
  saved.start();
  std::vector<mx::Session> handed;
  client->on_tokens_refreshed([&](const mx::SessionChange& change) {
    handed.push_back(change.session);
    return saved.future();
  });
  hs.expire_tokens(session.user_id);
  auto first = client->whoami();
  ASSERT_TRUE(spin_until([&] { return !handed.empty(); }, 15000)) << "no refresh came";
  auto second = client->whoami();
  spin_until([] { return false; }, 300);
  EXPECT_FALSE(first.isReady()) << "a request went out before the tokens were saved";
  EXPECT_FALSE(second.isReady()) << "a request went out before the tokens were saved";
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], *client->session()) << "the saver is handed the tokens the client holds";
  EXPECT_NE(handed[0].refresh_token, session.refresh_token);

  saved.finish();
  auto a = run(std::move(first));
  auto b = run(std::move(second));
  ASSERT_TRUE(a) << a.error().text();
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(handed.size(), 1u);
  EXPECT_EQ(count(mx::SessionChange::Kind::refreshed), 1);
}

// Forty requests meet the expired token at once and wait on one refresh that fails: refused by the
// homeserver, answered 503, or dropped without an answer. Each of them gets that failure whole (its
// text and code), none an empty error.
TEST_F(TokenRefresh, EveryRequestWaitingOnAFailedRefreshGetsItsWholeError) {
  struct Case {
    const char* name;
    json fault;          // on /refresh; none: the homeserver forgets the refresh token
    std::string errcode; // what each request gets; empty: no Matrix error (the connection dropped)
    int status;
  };
  const std::vector<Case> cases = {
      {"answered 503", {{"fail_count", 1000}, {"fail_status", 503}, {"fail_errcode", "M_UNKNOWN"}, {"fail_path", "/refresh"}}, "M_UNKNOWN", 503},
      {"dropped", {{"drop_count", 1000}, {"fail_path", "/refresh"}}, "", 0},
      {"refused", nullptr, "M_UNKNOWN_TOKEN", 401},
  };
  constexpr int waiters = 40;
  auto all = [](mx::Client& c) -> QCoro::Task<std::vector<mx::Result<std::string>>> {
    std::vector<QCoro::Task<mx::Result<std::string>>> asked;
    for (int i = 0; i < waiters; ++i) asked.push_back(c.whoami());
    std::vector<mx::Result<std::string>> out;
    for (auto& a : asked) out.push_back(co_await std::move(a));
    co_return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto login = run(client->login_password("alice", "pw-alice"));
    ASSERT_TRUE(login) << login.error().text();
    changes.clear();
    if (c.fault.is_null()) {
      hs.expire_tokens(session.user_id, true);
    } else {
      hs.expire_tokens(session.user_id);
      hs.set_fault(c.fault);
    }
    const auto answers = run(all(*client));
    hs.clear_faults();
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(waiters));
    int empty = 0;
    for (const auto& a : answers) {
      ASSERT_FALSE(a) << "a request went through a failed refresh";
      if (a.error().message.empty()) ++empty;
      EXPECT_EQ(a.error().errcode, c.errcode) << a.error().text();
      EXPECT_EQ(a.error().http_status, c.status) << a.error().text();
    }
    EXPECT_EQ(empty, 0) << "requests given an empty error";
    // They shared refreshes: far fewer failed than requests waited.
    const int failures = count(mx::SessionChange::Kind::refresh_failed) + count(mx::SessionChange::Kind::rejected);
    EXPECT_GE(failures, 1);
    EXPECT_LT(failures, waiters / 2);
  }
  EXPECT_EQ(client->session_state(), mx::SessionState::soft_logged_out);
}
#endif
