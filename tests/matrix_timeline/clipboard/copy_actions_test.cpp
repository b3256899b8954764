// "Copy Text" and "Copy Message Link" on the application's real clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <string>
#include <vector>

#include "matrix/message_ops/copy_actions.h"

using namespace tovren::matrix;

namespace {

// The application is built on the first call and never deleted, so both tests share one clipboard
// and each must set its own starting text.
QClipboard& clipboard() {
  // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come first;
  // a value already set is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication holds argc by reference and needs argv for its whole lifetime, hence static
  // storage.
  static int argc = 1;
  static char name[] = "copy-actions-tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);
  return *app->clipboard();
}

struct Notifications {
  std::vector<std::string> shown;
  // The callback captures this, so it must not outlive the Notifications object.
  WindowNotifier notifier() {
    return [this](const std::string& message) { shown.push_back(message); };
  }
};

}  // namespace

TEST(CopyActions, TextReplacesTheClipboardAndIsConfirmedEachTime) {
  auto& board = clipboard();
  board.setText("held before");
  Notifications window;
  const std::string text = "hello **world**\nsecond line";
  copy_message_text(text, board, window.notifier());
  // Copying identical text again must still notify, giving two entries.
  copy_message_text(text, board, window.notifier());
  EXPECT_EQ(board.text().toStdString(), text);
  EXPECT_EQ(window.shown, (std::vector<std::string>{"Message text copied", "Message text copied"}));
}

TEST(CopyActions, LinkIsCopiedOnlyWhenThereIsOne) {
  auto& board = clipboard();
  board.setText("held before");
  Notifications window;
  copy_message_link(std::nullopt, board, window.notifier());
  // Without a link, the earlier text stays and nothing is shown.
  EXPECT_EQ(board.text().toStdString(), "held before");
  EXPECT_TRUE(window.shown.empty());

  const std::string link = "https://matrix.to/#/!room:example.org/$event";
  copy_message_link(link, board, window.notifier());
  copy_message_link(link, board, window.notifier());
  EXPECT_EQ(board.text().toStdString(), link);
  EXPECT_EQ(window.shown, (std::vector<std::string>{"Message link copied", "Message link copied"}));
}
