// A conversation of thousands of messages held in memory (the demo workspace's way of holding
// them), opened as the user opens it: its first frame draws its newest message, the thousands of
// older rows come in above it while that message stays at the bottom, and every one of them is
// there once, in order, up to the first message at the top. Left while its rows are still coming
// in and opened again, it shows the same rows once each. Left still a moment, its first steps up
// hand the messages coming into view to rows made while it was still.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls/message_row_item.h"
#include "ui/demo/demo.h"
#include "ui/room/room_view.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"
#include "first_frame_probe.h"
#include "window_session.h"

namespace tovren::testing {
namespace long_conversation_window_test {

const QString general_room = QStringLiteral("room-!general:demo.tovren.invalid");
const QString games_room = QStringLiteral("room-!games:demo.tovren.invalid");

std::string long_body(std::size_t i) { return "Long conversation message " + std::to_string(i); }

// The general room holds `count` messages, oldest first, every third with a reply to the one
// before and every fifth with a reaction, as a busy conversation does.
void fill_general_room(WindowSession& session, std::size_t count) {
  std::vector<ChatMessage> messages;
  messages.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    ChatMessage m = ui::demo::make_demo_message(i, i % 4, long_body(i));
    m.event_id = "$long-" + std::to_string(i);
    if (i % 3 == 2) m.reply_to = messages.back().event_id;
    if (i % 5 == 1) m.reactions.push_back(ChatReaction{"👍", {"$long-reaction-" + std::to_string(i)}, {m.sender}});
    messages.push_back(std::move(m));
  }
  session.root()->update([&](ui::RootUpdate& u) {
    u.state.timeline.local_pages["!general:demo.tovren.invalid"] = std::move(messages);
    u.state.timeline.timeline_cache.erase("!general:demo.tovren.invalid");
  });
}

QQuickItem* timeline_list(WindowSession& session) {
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  if (!list) throw WindowTestFailure("no timeline is shown");
  return list;
}

// The conversation's scroll bar and the handle a user drags.
struct ScrollGrip {
  QQuickItem* bar = nullptr;
  QQuickItem* handle = nullptr;
};
ScrollGrip timeline_scroll_grip(WindowSession& session) {
  ScrollGrip grip;
  grip.bar = session.item(QStringLiteral("timeline-scrollbar"));
  if (!grip.bar) throw WindowTestFailure("no scroll bar is shown");
  grip.handle = grip.bar->property("contentItem").value<QQuickItem*>();
  if (!grip.handle) throw WindowTestFailure("the scroll bar has no handle");
  return grip;
}

// Every message has its row, once and in order, with the newest message shown at the bottom.
void expect_every_row_in_order(WindowSession& session, std::size_t count) {
  QQuickItem* list = timeline_list(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == static_cast<int>(count); }, 20000))
      << list->property("count").toInt();
  const auto& rows = session.root()->timeline()->row_model().rows();
  ASSERT_EQ(rows.size(), count);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(rows[i].message.body, long_body(i)) << i;
  session.wait_for_text(QString::fromStdString(long_body(count - 1)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("atYEnd").toBool(); }, 5000));
}

TEST(LongConversationWindow, ItsNewestMessageIsDrawnFirstAndEveryOlderRowFollowsUpToTheFirst) {
  constexpr std::size_t count = 4000;
  WindowSession session({.demo = true});
  fill_general_room(session, count);
  session.click(games_room);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("game-night"));

  FirstFrameProbe probe(session, QStringLiteral("general"));
  session.click(general_room);
  session.wait_for_text(QString::fromStdString(long_body(count - 1)));
  ASSERT_TRUE(probe.seen);
  EXPECT_EQ(probe.newest.toStdString(), long_body(count - 1));
  EXPECT_TRUE(probe.newest_whole) << "the newest message is drawn whole at the bottom, not cut off";
  EXPECT_GT(probe.rows, 0);
  EXPECT_LT(probe.rows, static_cast<int>(count)) << "the first frame waits for no more rows than it shows";
  expect_every_row_in_order(session, count);
  session.screenshot(QStringLiteral("long-conversation-opened-at-newest"));

  // The scroll bar's handle dragged all the way up: the first message shows at the top.
  QQuickItem* list = timeline_list(session);
  const auto [bar, handle] = timeline_scroll_grip(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return handle->isVisible() && handle->height() > 0; }, 5000));
  const QPoint from = handle->mapToScene({handle->width() / 2, handle->height() / 2}).toPoint();
  const QPoint top = bar->mapToScene({bar->width() / 2, 0}).toPoint();
  QTest::mousePress(session.window(), Qt::LeftButton, {}, from);
  for (int step = 1; step <= 10; ++step) {
    QTest::mouseMove(session.window(), from + (top - from) * step / 10);
    QTest::qWait(16);
  }
  QTest::mouseMove(session.window(), top - QPoint(0, 40));
  QTest::mouseRelease(session.window(), Qt::LeftButton, {}, top - QPoint(0, 40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("atYBeginning").toBool(); }, 5000)) << list->property("contentY").toDouble();
  session.wait_for_text(QString::fromStdString(long_body(0)));
  session.screenshot(QStringLiteral("long-conversation-at-its-first-message"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The message rows the list has made, and those of them that show a message (the others wait in
// its pool for the next message that comes into view).
struct RowsMade {
  int made = 0;
  int showing = 0;
};
RowsMade rows_made(QQuickItem* list) {
  RowsMade out;
  auto* content = list->property("contentItem").value<QQuickItem*>();
  if (!content) return out;
  for (QQuickItem* child : content->childItems())
    if (auto* row = qobject_cast<ui::MessageRowItem*>(child)) {
      ++out.made;
      if (!row->pooled()) ++out.showing;
    }
  return out;
}

TEST(LongConversationWindow, StillAMomentItsFirstStepsUpTakeRowsMadeWhileItWasStill) {
  constexpr std::size_t count = 1000;
  WindowSession session({.demo = true});
  fill_general_room(session, count);
  session.click(general_room);
  expect_every_row_in_order(session, count);
  QQuickItem* list = timeline_list(session);
  // Still: rows beyond those on screen are made and wait in the pool.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("spareRowsMade").toBool(); }, 5000));
  ASSERT_GT(rows_made(list).made, rows_made(list).showing);
  const int made = rows_made(list).made;
  const double from = list->property("contentY").toDouble();
  // The scroll bar's handle dragged up a screen of messages at each move, as a quick drag takes it.
  const auto [bar, handle] = timeline_scroll_grip(session);
  const double screen = bar->height() * list->height() / list->property("contentHeight").toDouble();
  const QPointF grip = handle->mapToScene({handle->width() / 2, handle->height() / 2});
  QTest::mousePress(session.window(), Qt::LeftButton, {}, grip.toPoint());
  for (int step = 1; step <= 3; ++step) {
    QTest::mouseMove(session.window(), (grip - QPointF(0, screen * 0.9 * step)).toPoint());
    QTest::qWait(16);
  }
  QTest::mouseRelease(session.window(), Qt::LeftButton, {}, (grip - QPointF(0, screen * 2.7)).toPoint());
  ASSERT_GT(from - list->property("contentY").toDouble(), list->height() * 2) << "the drag scrolled the list up";
  EXPECT_EQ(rows_made(list).made, made) << "the steps up made rows of their own";
  EXPECT_FALSE(list->property("atYEnd").toBool());
  // The rows show the older messages: the one now at the top is drawn.
  int top = -1;
  QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, top), Q_ARG(qreal, list->width() / 2),
                            Q_ARG(qreal, list->property("contentY").toDouble() + 1));
  ASSERT_GE(top, 0);
  session.wait_for_text(QString::fromStdString(long_body(static_cast<std::size_t>(top))));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(LongConversationWindow, LeftWhileItsRowsComeInAndOpenedAgainItHoldsEachRowOnce) {
  constexpr std::size_t count = 6000;
  WindowSession session({.demo = true});
  fill_general_room(session, count);
  session.click(games_room);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("game-night"));
  session.click(general_room);
  session.wait_for_text(QString::fromStdString(long_body(count - 1)));
  // Away at once, most of the older rows not yet in the list, and back.
  session.click(games_room);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("game-night"));
  session.click(general_room);
  session.wait_for_text(QString::fromStdString(long_body(count - 1)));
  expect_every_row_in_order(session, count);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace long_conversation_window_test
}  // namespace tovren::testing
