// A signed-in window with nothing happening draws nothing: once the open conversation's first
// page is shown and its rows have made their parts, a second passes without a frame. The loading
// spinner shown before the page came is gone with it, rather than left hidden to fade out (which
// drew frames at the window's full rate for a quarter of a second after every room opened).
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace idle_window_test {

// Frames the window swaps while the event loop runs for a second with nothing arriving.
int frames_in_a_second(WindowSession& session) {
  int frames = 0;
  auto counting = QObject::connect(session.window(), &QQuickWindow::frameSwapped, session.window(), [&] { ++frames; });
  QEventLoop idle;
  QTimer::singleShot(1000, &idle, &QEventLoop::quit);
  idle.exec();
  QObject::disconnect(counting);
  return frames;
}

TEST(IdleWindow, AnOpenConversationWithNothingHappeningDrawsNoFrame) {
  WindowSession session({.homeserver = true});
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Quiet room");
  const std::string last = session.homeserver().send_message(bob, room, "Nothing after this");
  open_room(session, room, QStringLiteral("Quiet room"));
  QQuickItem* row = wait_for_message(session, last);
  EXPECT_EQ(session.item(QStringLiteral("timeline-loading-spinner")), nullptr) << "the loading spinner outlived the page";
  session.wait_for(row->objectName(), "partsAhead", true);

  // The frame that draws the row's parts may still be on its way: a silent second comes after it,
  // and a window that keeps drawing never has one.
  int frames = frames_in_a_second(session);
  for (int second = 1; second < 3 && frames > 0; ++second) frames = frames_in_a_second(session);
  EXPECT_EQ(frames, 0) << "frames in each of three idle seconds";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace idle_window_test
}  // namespace tovren::testing
