// Helpers shared by the asset tests: temporary folders, files, environment variables, a GUI application.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/temp_dir.h"

namespace tovren::test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::filesystem::path source_dir() {
  const char* dir = std::getenv("TOVREN_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path(TOVREN_TEST_SOURCE_DIR);
}

inline std::filesystem::path build_dir() {
  const char* dir = std::getenv("TOVREN_BUILD_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path(TOVREN_TEST_BUILD_DIR);
}

using TempDir = tovren::testing::TempDir;

// Sets (or with nullopt unsets) an environment variable for the scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The one QGuiApplication of the test process, on the offscreen platform.
inline QGuiApplication& gui_app() {
  static int argc = 1;
  static char name[] = "tovren_assets_tests";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: Qt's own globals may be gone by the time static destructors run.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

}  // namespace tovren::test
