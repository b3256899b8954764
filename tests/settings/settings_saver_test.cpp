/*
 * Drives a SettingsSaver through a real Qt event loop and judges it by the bytes on disk, its
 * count of finished writes and what it prints to stderr. Each test gets its own temporary folder
 * from the fixture, and the settings path lies in subfolders that do not exist yet, so saving has
 * to create them. Records differ only in their skin tone, so comparing the file with the
 * serialized record shows which request was written. Requests carry a generation number that has
 * to rise for a request to count.
 */
#include "settings/settings_saver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <functional>
#include <thread>

#include "settings/live_settings.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct SaverTempDir {
  fs::path path;
  SaverTempDir() {
    std::string pattern = (fs::temp_directory_path() / "tovren-saver-XXXXXX").string();
    // mkdtemp() replaces the X's in the buffer itself, so the pattern has to be a writable string
    // and not a literal.
    path = mkdtemp(pattern.data());
  }
  ~SaverTempDir() { fs::remove_all(path); }
};

std::string read_saved_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Qt allows one application object per process and keeps references to argc and argv, so all of
// these are static and shared by the tests.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "tovren_settings_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Runs the event loop for `span`, or until `done` holds when given.
bool run_events(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
  auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    // Asked before events are processed, so a condition that already holds returns without
    // waiting.
    if (done && done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(2ms);
  }
  // A last look after the deadline, for a condition met during the final pass. Without `done` the
  // result is false, so callers that only let time pass ignore it.
  return done && done();
}

SettingsFile record_with_skin_tone(std::uint8_t tone) {
  LiveSettings live;
  live.emoji_skin_tone = tone;
  return settings_file_from_live(live);
}

std::string text_of(const SettingsFile& record) { return serialize_settings_file(record).value(); }

class SettingsSaverTest : public testing::Test {
 protected:
  // Runs before the test body, so the application exists before a saver is made.
  void SetUp() override { app(); }
  SaverTempDir dir;
  // Has to stay below `dir`: members are initialised in order of declaration, and this one reads
  // dir.path.
  fs::path path = dir.path / "config" / "tovren" / "settings.toml";
};

TEST_F(SettingsSaverTest, ABurstOfRequestsWritesTheNewestRecordOnce) {
  SettingsSaver saver(path, false);
  saver.request_save(record_with_skin_tone(1), 1);
  run_events(100ms);
  saver.request_save(record_with_skin_tone(2), 2);
  run_events(100ms);
  saver.request_save(record_with_skin_tone(3), 3);
  saver.request_save(record_with_skin_tone(4), 2);  // older than the newest request: ignored
  // About 200 ms after the first request nothing may be on disk yet, which shows that the requests
  // are gathered and not written one by one.
  EXPECT_FALSE(fs::exists(path));

  ASSERT_TRUE(run_events(5s, [&] { return saver.writes_finished() == 1; }));
  // Leaves time for a wrong second write to appear; the count below would then be 2.
  run_events(700ms);
  EXPECT_EQ(saver.writes_finished(), 1u);
  EXPECT_EQ(read_saved_file(path), text_of(record_with_skin_tone(3)));
  // The file must be 0600 and its folder 0700, so that only the owner can read the settings.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  saver.request_save(record_with_skin_tone(5), 4);
  ASSERT_TRUE(run_events(5s, [&] { return saver.writes_finished() == 2; }));
  EXPECT_EQ(read_saved_file(path), text_of(record_with_skin_tone(5)));
}

TEST_F(SettingsSaverTest, FlushWritesAPendingRequestAtOnce) {
  {
    SettingsSaver saver(path, false);
    saver.request_save(record_with_skin_tone(2), 1);
    EXPECT_TRUE(saver.save_pending());
    // No event loop runs here, so the write has to be complete when flush() returns.
    EXPECT_TRUE(saver.flush());
    EXPECT_FALSE(saver.save_pending());
    EXPECT_EQ(saver.writes_finished(), 1u);
    EXPECT_EQ(read_saved_file(path), text_of(record_with_skin_tone(2)));

    saver.request_save(record_with_skin_tone(3), 2);
  }  // the window goes away with a request pending: it is written, not lost
  EXPECT_EQ(read_saved_file(path), text_of(record_with_skin_tone(3)));
  // The first save found no file and the second found the saver's own, so neither had anything to
  // back up.
  EXPECT_FALSE(fs::exists(path.string() + ".bak"));
}

TEST_F(SettingsSaverTest, DemoModeAndNoPathWriteNothing) {
  SettingsSaver demo(path, true);
  SettingsSaver nowhere(std::nullopt, false);
  // The generations rise from 1 to 3, so no request can be dropped merely for being old.
  for (std::uint64_t generation = 1; generation <= 3; ++generation) {
    demo.request_save(record_with_skin_tone(1), generation);
    nowhere.request_save(record_with_skin_tone(1), generation);
  }
  EXPECT_FALSE(demo.save_pending());
  run_events(700ms);
  EXPECT_TRUE(demo.flush());
  EXPECT_TRUE(nowhere.flush());
  EXPECT_EQ(demo.writes_finished() + nowhere.writes_finished(), 0u);
  // Checks the top folder and not just the file: even creating the parent folders would be a
  // fault.
  EXPECT_FALSE(fs::exists(dir.path / "config"));
}

TEST_F(SettingsSaverTest, AnUnusableFileIsKeptAsABackupOnce) {
  struct Case {
    std::string name, old_text;
    bool backed_up;
  } cases[] = {
      {"one bad value", "ptt_keys = []\nevdev_ptt = false\nptt_release_delay_ms = 0\n"
                        "voice_activation_threshold = 300\nvoice_mode = \"continuous\"\n", true},
      {"not TOML", "\xff\xfe garbage [", true},
      {"readable", text_of(record_with_skin_tone(4)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(path.parent_path());
    fs::remove(path.string() + ".bak");
    // This marker tells a replaced backup from one left alone. The unnamed stream closes at the
    // end of the statement, so the text is on disk before the saver starts.
    std::ofstream(path.string() + ".bak") << "an older backup";
    std::ofstream(path, std::ios::binary) << c.old_text;

    // The capture spans the saver's whole life, its destructor included, so a message from any
    // stage is counted.
    testing::internal::CaptureStderr();
    {
      SettingsSaver saver(path, false);
      saver.request_save(record_with_skin_tone(1), 1);
      ASSERT_TRUE(saver.flush());
      std::ofstream(path, std::ios::binary) << "broken again";  // ours now: a second save does not back it up
      saver.request_save(record_with_skin_tone(2), 2);
      ASSERT_TRUE(saver.flush());
    }
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(read_saved_file(path), text_of(record_with_skin_tone(2)));
    if (c.backed_up) {
      // Holds the text from before the first save; "broken again" here would mean that the second
      // save made a backup too.
      EXPECT_EQ(read_saved_file(path.string() + ".bak"), c.old_text);
      EXPECT_TRUE(err.starts_with("tovren: ")) << err;
      EXPECT_NE(err.find("settings.toml.bak"), std::string::npos) << err;
      // One newline for two saves: the backup is reported once, on a single line.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(read_saved_file(path.string() + ".bak"), "an older backup");
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(SettingsSaverTest, AFailedWriteIsReportedAndTheNextRequestTriesAgain) {
  fs::create_directories(dir.path / "config");
  // A plain file takes the place of the parent folder, so the folder cannot be created and the
  // write has to fail.
  std::ofstream(dir.path / "config" / "tovren") << "a file where the folder should be";
  SettingsSaver saver(path, false);
  testing::internal::CaptureStderr();
  saver.request_save(record_with_skin_tone(1), 1);
  // True although the write failed: the result does not tell whether the file was saved, only
  // stderr does.
  ASSERT_TRUE(saver.flush());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("tovren: could not save settings: ")) << err;

  fs::remove(dir.path / "config" / "tovren");
  // The same saver is used again, so an earlier failure must not stop it from writing a newer
  // generation.
  saver.request_save(record_with_skin_tone(2), 2);
  ASSERT_TRUE(saver.flush());
  EXPECT_EQ(read_saved_file(path), text_of(record_with_skin_tone(2)));
}

}  // namespace
}  // namespace tovren
