// Shared helpers of the timeline tests: a Qt application for the event loop, fresh store
// directories, clients of the test homeserver's users, and running a task to completion.
#pragma once

#include <QCoreApplication>
#include <QUrl>
#include <filesystem>
#include <qcoro/qcorotask.h>
#include <random>
#include <string>

#include "matrix/session/matrix_client.h"
#include "test_homeserver.h"

namespace timeline_test {

inline void ensure_app() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "timeline-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
}

template <typename T>
T run(QCoro::Task<T>&& task) {
  ensure_app();
  return QCoro::waitFor(std::move(task));
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("timeline-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A client of `user` with its stores in `dir` (one store key for the whole test process), living on
// the test thread; `base_url` replaces the homeserver's address when given.
inline tovren::matrix::ClientPtr client_for(const tovren::testing::TestHomeserver& hs, const tovren::testing::TestUser& user,
                                            const std::filesystem::path& dir, const std::string& base_url = {}) {
  static const auto key = mx::store::random_store_key();
  std::filesystem::create_directories(dir);
  auto stores = mx::store::Stores::open(dir, key);
  const std::string url = base_url.empty() ? hs.base_url() : base_url;
  auto client = std::make_shared<tovren::matrix::MatrixClient>(
      mx::Client::Options{QUrl(QString::fromStdString(url)), *stores, nullptr, "timeline test", 3});
  client->restore_session(mx::Session{user.user_id, user.device_id, user.access_token, std::nullopt});
  return client;
}

inline const mx::SyncSettings quick_sync{std::chrono::milliseconds(0), true, false, {}};

}  // namespace timeline_test
