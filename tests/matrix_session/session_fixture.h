// The fixture of the tests against the test homeserver: fresh data and cache directories, the
// Secret Service of the test session bus, default time-outs, and helpers that run work on a
// session's runtime.
#pragma once

#include <gtest/gtest.h>

#include <QThread>

#include <cstdlib>
#include <filesystem>

#include "accounts/account_list.h"
#include "accounts/test_support.h"
#include "matrix/auth/session_flows.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "test_homeserver.h"

namespace tovren::matrix {

inline std::string error_text(const LockError& e) { return lock_error_text(e).full_text(); }

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_session_bus()) GTEST_SKIP() << "needs the Secret Service of a session bus";
    ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
    matrix_timeouts() = MatrixTimeouts{};
    test::app();
  }
  void TearDown() override { matrix_timeouts() = MatrixTimeouts{}; }

  std::filesystem::path data_dir() const { return home_.path() / "data" / "tovren"; }

  // Registers `name` on the homeserver and signs in as it.
  SessionPtr signed_in(const std::string& name) {
    hs_.register_user(name, "pw-" + name);
    auto session = test::run(sign_in(hs_.base_url(), name, "pw-" + name));
    EXPECT_TRUE(session) << (session ? std::string() : error_text(session.error()));
    return session ? session->ptr : nullptr;
  }

  // A released session lets go of its locks on its own runtime thread: waits until that happened.
  void wait_until_closed(const SavedAccount& account) {
    for (int i = 0; i < 500 && is_account_open_elsewhere(data_dir(), account).value_or(true); ++i) QThread::msleep(10);
    ASSERT_EQ(is_account_open_elsewhere(data_dir(), account), Result<bool>(false));
  }

  // Runs `body` (a QCoro::Task) on the session's I/O thread.
  template <typename F>
  static auto on_runtime(const SessionPtr& session, F body) {
    return test::run(spawn_on_runtime(session->runtime->get(), std::move(body)));
  }

  // One sync of the session's client and what follows it, as the sync loop does.
  static void sync(const SessionPtr& session) {
    ClientPtr client = session->client.get();
    auto done = on_runtime(session, [client]() -> QCoro::Task<std::string> {
      const mx::SyncSettings quick{std::chrono::milliseconds(0), true, false, {}};
      auto request = client->sync_once(quick);
      auto r = co_await std::move(request);
      if (!r) co_return r.error().text();
      auto after = after_sync(client);
      co_await std::move(after);
      co_return std::string();
    });
    EXPECT_EQ(done, std::optional<std::string>(std::string())) << "sync failed";
  }

  test::TempDir home_;
  testing::TestHomeserver hs_;
};

}  // namespace tovren::matrix
