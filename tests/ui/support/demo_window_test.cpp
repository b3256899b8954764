// The harness on the demo workspace: a click opens a channel, F6 walks the regions, typing reaches
// the composer's input, and the workspace is screenshotted; and the program's own start, twice.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ui/demo/demo.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_view.h"
#include "window_session.h"

namespace tovren::testing {
namespace demo_window_test {

const QString games_room = QStringLiteral("room-!games:demo.tovren.invalid");

TEST(DemoWindow, ClickingAChannelShowsItsMessages) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  session.screenshot(QStringLiteral("demo-workspace"));

  session.click(games_room);
  session.wait_for_text(QStringLiteral("Tonight, 8pm. Bring something co-op and a questionable snack."));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("game-night"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A start loads none of the documents of the parts it does not show: they are made from their
// files when first shown. A document the engine has not loaded is still loading when asked for
// without waiting; one it has loaded is ready at once. (The hover bar is left out: the pointer may
// rest on a message as the window opens.)
TEST(DemoWindow, TheStartLoadsNoneOfThePartsItDoesNotShow) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Anyone around for a few games tonight?"));
  QQmlEngine* engine = qmlEngine(session.window());
  ASSERT_NE(engine, nullptr);
  auto loaded = [engine](const char* file) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovren/") + QLatin1String(file)),
                            QQmlComponent::Asynchronous);
    return component.isReady();
  };
  EXPECT_TRUE(loaded("composer/Composer.qml"));
  EXPECT_TRUE(loaded("timeline/MessageRow.qml"));
  for (const char* file : {"emoji/EmojiPicker.qml", "emoji/EmojiSuggestionList.qml", "composer/MentionSuggestionList.qml",
                           "room/PinnedMessages.qml", "video_player/VideoPlayerView.qml", "timeline/InlineMessageEditor.qml",
                           "timeline/SendFailedBar.qml", "banners/ErrorNotice.qml", "attachments/AttachmentPreview.qml"})
    EXPECT_FALSE(loaded(file)) << file << " was loaded before it was shown";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The demo's call: the user widget, the lounge's stage and its call bar show it connected, from the
// same views as a real call, while the call controller itself stays idle.
TEST(DemoWindow, TheLoungeShowsTheDemoCallOnItsStageAndBar) {
  WindowSession session({.demo = true});
  session.wait_for(QStringLiteral("voice-disconnect"), "visible", true);
  // The demo's call has no media whose encryption could be known: grey, with the warning sign.
  session.wait_for(QStringLiteral("call-encryption-notice"), "text", QStringLiteral("Encryption status unknown"));
  QQuickItem* notice = session.item(QStringLiteral("call-encryption-notice"));
  EXPECT_EQ(notice->property("colour").value<QColor>(), QColor(0x949BA4));
  EXPECT_EQ(notice->property("iconName").toString(), QStringLiteral("warning"));
  EXPECT_EQ(notice->property("tooltip").toString(), QStringLiteral("Encryption status is not available yet."));
  const auto& voice_rows = session.root()->channel_sidebar()->snapshot().voice_rows;
  ASSERT_EQ(voice_rows.size(), 1u);
  session.click(QString::fromStdString(voice_rows.front().element_id));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("lounge"));
  session.wait_for(QStringLiteral("call-hangup"), "visible", true);
  session.wait_for(QStringLiteral("call-mute"), "visible", true);
  EXPECT_FALSE(session.item(QStringLiteral("call-join"))->isVisible()) << "the bar offers to join the call it is in";
  const QString own_tile = QStringLiteral("participant-") + QString::fromStdString(ui::demo::demo_member_user_id(0));
  session.wait_for(own_tile, "visible", true);
  session.wait_for_text(QStringLiteral("4 connected"));
  session.screenshot(QStringLiteral("demo-call"));
  const CallSnapshot controller = session.root()->call_controller().snapshot_call_state();
  EXPECT_EQ(controller.phase, CallPhase::Idle);
  EXPECT_FALSE(controller.call_room_id.has_value());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(DemoWindow, F6CyclesTheRegionsAndTypingReachesTheComposer) {
  WindowSession session({.demo = true});
  const QString sidebar = QStringLiteral("channel-list"), composer = QStringLiteral("composer-input");
  session.key(Qt::Key_F6);
  session.wait_for(sidebar, "activeFocus", true);
  session.key(Qt::Key_F6);
  session.wait_for(composer, "activeFocus", true);
  session.key(Qt::Key_F6, Qt::ShiftModifier);
  session.wait_for(sidebar, "activeFocus", true);

  session.click(composer);
  session.wait_for(composer, "activeFocus", true);
  session.type(QStringLiteral("Bubbles at eight?"));
  session.wait_for(composer, "text", QStringLiteral("Bubbles at eight?"));
  // The text reached the root's composer input, not only the field.
  EXPECT_EQ(session.root()->composer_input()->property("text").toString(), QStringLiteral("Bubbles at eight?"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(DemoWindow, AFailedWaitSaysWhatWasSeenAndRestartOpensTheWindowAgain) {
  WindowSession session({.demo = true});
  session.set_wait_deadline(std::chrono::milliseconds(300));  // these waits are meant to fail
  struct Case {
    std::function<void()> step;
    std::string said;
  };
  for (const Case& c : {Case{[&] { session.wait_for(QStringLiteral("composer-input"), "text", QStringLiteral("never typed")); },
                             "item \"composer-input\" kept text = \""},
                        Case{[&] { session.wait_for_text(QStringLiteral("never shown")); }, "shown texts: "},
                        Case{[&] { session.click(QStringLiteral("no-such-control")); }, "no item \"no-such-control\" to click"}}) {
    try {
      c.step();
      ADD_FAILURE() << "the step did not fail: " << c.said;
    } catch (const WindowTestFailure& failure) {
      std::string what = failure.what();
      EXPECT_NE(what.find(c.said), std::string::npos) << what;
      EXPECT_NE(what.find("screenshots/DemoWindow.AFailedWaitSaysWhatWasSeenAndRestartOpensTheWindowAgain-failed.png"),
                std::string::npos)
          << what;
    }
  }
  session.set_wait_deadline(std::chrono::seconds(15));

  QQuickWindow* first = session.window();
  session.restart();
  EXPECT_NE(session.window(), first);
  session.click(games_room);
  session.wait_for_text(QStringLiteral("Tonight, 8pm."));
}

// Without the demo the program starts as it does for a user: settings, saved accounts from the
// keyring, and a second start in the same folders next to the same homeserver.
TEST(ProgramWindow, StartsWithAHomeserverAndStartsAgain) {
  WindowSession session({.homeserver = true});
  EXPECT_FALSE(session.root()->demo());
  auto alice = session.homeserver().register_user("alice", "pw");
  std::string base_url = session.homeserver().base_url();
  session.screenshot(QStringLiteral("program-first-start"));
  session.restart();
  EXPECT_EQ(session.homeserver().base_url(), base_url);
  EXPECT_NO_THROW(session.homeserver().login("alice", "pw"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace demo_window_test
}  // namespace tovren::testing
