// Shared helpers of the Matrix library tests: a Qt application for the event loop, fresh
// temporary store directories, and running a task to completion.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <qcoro/qcorotask.h>
#include <random>
#include <string>

namespace mx_test {

inline void ensure_app() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "mx-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("mx-test-" + std::to_string(rd()) + std::to_string(rd()));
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

template <typename T>
T run(QCoro::Task<T>&& task) {
  ensure_app();
  return QCoro::waitFor(std::move(task));
}

}  // namespace mx_test
