// The main window's close sequence on a real window: the drafts are written before it goes, and a
// drafts file that cannot be written keeps the window open with the text in the composer.
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "drafts/draft_store.h"
#include "ui/root/tovren.h"

namespace tovren::ui::window_close_test {
namespace {

namespace fs = std::filesystem;

// A fresh home for one test, so the root's settings and accounts are its own.
struct ScratchHome {
  QTemporaryDir dir;
  QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
  ScratchHome() {
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  }
  ~ScratchHome() {
    qputenv("HOME", home);
    data.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", data);
    config.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
  }
  fs::path path() const { return dir.path().toStdString(); }
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RoomSummary room(const std::string& id) {
  RoomSummary r;
  r.id = id;
  r.name = "general";
  return r;
}

TEST(WindowClose, AFailedDraftsWriteKeepsTheWindowAndItsTextAndTheNextCloseStartsOver) {
  ScratchHome home;
  const std::string account(64, 'c');
  auto store = load_drafts_file(home.path() / "drafts", account);
  ASSERT_TRUE(store) << store.error().full_text();
  const fs::path file = home.path() / "drafts" / account / "drafts.json";
  // The file's place is taken by a folder: the write fails however privileged the test runs.
  fs::create_directories(file / "blocker");

  QQuickWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Tovren root(&window, nullptr, false);
  // The saved-accounts list is read in the background at start; let it land first so its own
  // status line is not what the close's message is compared against.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !root.state().loading_saved_accounts; }, 15000));
  root.state().usage_report.reset();
  root.state().timeline.drafts.store = *store;
  root.update([](RootUpdate& u) {
    u.state.replace_room_list({room("!general:x")});
    u.state.selected_room_id = "!general:x";
  });
  root.composer_input()->edited(QStringLiteral("half a thought"));

  window.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !root.state().window_close.close_in_progress; }, 15000));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(root.composer_input()->text(), QStringLiteral("half a thought"));
  const std::string shown = root.state().status_text;
  EXPECT_TRUE(shown.starts_with("Could not save drafts before closing: could not save drafts: ")) << shown;
  EXPECT_EQ(root.state().timeline.drafts.error, shown);
  EXPECT_FALSE(root.state().window_close.finished);

  // The way is clear again: the next close writes the draft and the window goes.
  fs::remove_all(file);
  window.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 15000));
  auto saved = load_drafts_file(home.path() / "drafts", account);
  ASSERT_TRUE(saved) << saved.error().full_text();
  std::map<std::string, std::string> texts;
  for (const auto& [key, draft] : snapshot_drafts(**saved).drafts) texts[key] = draft.body;
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"!general:x", "half a thought"}}));
}

TEST(WindowClose, WithNothingToWaitForTheWindowClosesAtOnce) {
  ScratchHome home;
  QQuickWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Tovren root(&window, nullptr, false);
  root.state().usage_report.reset();  // no usage client, no drafts store, no call
  EXPECT_TRUE(root.handle_close_request());
  EXPECT_FALSE(root.state().window_close.close_in_progress);
}

}  // namespace
}  // namespace tovren::ui::window_close_test
