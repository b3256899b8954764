// Shared helpers of the account and service tests: one Qt application per test process, running a task
// to completion, fresh directories, and re-running this executable as a helper process.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "base/error.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tovren {
inline void PrintTo(const Error& error, std::ostream* os) { *os << '"' << error.full_text() << '"'; }
}  // namespace tovren

namespace tovren::test {

inline QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "tovren-tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

// Runs the task's coroutine to its end on this thread's event loop.
template <typename T>
T run(QCoro::Task<T> task) {
  app();
  return QCoro::waitFor(std::move(task));
}

// The value of a result that must have succeeded (the error's text shows when it did not).
template <typename T>
T value_of(std::expected<T, Error> result) {
  EXPECT_TRUE(result.has_value()) << (result ? std::string() : result.error().full_text());
  if (!result) return T{};
  return std::move(*result);
}

class TempDir {
 public:
  TempDir() { EXPECT_TRUE(dir_.isValid()); }
  std::filesystem::path path() const { return std::filesystem::path(dir_.path().toStdString()); }

 private:
  QTemporaryDir dir_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Names of the entries in `dir`, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The environment variable a helper test checks to know it was started by its parent test.
inline constexpr const char* helper_variable = "TOVREN_TEST_HELPER";

// True inside a helper run of `name`; a helper test returns at once otherwise.
inline bool is_helper(const char* name) {
  const char* v = std::getenv(helper_variable);
  return v && std::string(v) == name;
}

// Starts this executable running only the helper test `test` (Suite.Name) with extra environment.
inline std::unique_ptr<QProcess> start_helper(const QString& test, const QProcessEnvironment& extra = {}) {
  app();
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& key : extra.keys()) env.insert(key, extra.value(key));
  env.insert(QString::fromLatin1(helper_variable), test);
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
  return process;
}

// Waits for the helper to end (it may have ended already); true when it exited normally.
inline bool wait_for_exit(QProcess& process) {
  if (process.state() != QProcess::NotRunning && !process.waitForFinished(120000)) return false;
  return process.exitStatus() == QProcess::NormalExit;
}

// Reads the helper's standard output up to and including a line equal to `line`.
inline bool wait_for_line(QProcess& process, const QByteArray& line) {
  QByteArray seen;
  while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
    if (!process.canReadLine() && !process.waitForReadyRead(60000) && !process.canReadLine()) {
      if (process.state() == QProcess::NotRunning) break;
      continue;
    }
    while (process.canReadLine()) {
      if (process.readLine().trimmed() == line) return true;
    }
  }
  return false;
}

// A session bus with a Secret Service is there (the test script provides one).
inline bool have_session_bus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
}

}  // namespace tovren::test
