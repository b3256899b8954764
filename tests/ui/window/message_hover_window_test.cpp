// The hover bar of the timeline's rows while the wheel scrolls them under a pointer that stays
// still: only the row under the pointer shows its bar (and the row above it, whose bar reaches
// down under the pointer), also when rows are handed on from one message to the next as they
// scroll out of view and in again. A row not under the pointer stands on the conversation's own
// colour, in either contrast, and one under it shows its hover colour.
#include <QQuickItem>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signed_in_window.h"
#include "ui/test_seams.h"
#include "ui/theme/theme.h"

namespace tovren::testing {
namespace message_hover_window_test {

void collect_rows(QQuickItem* item, std::vector<QQuickItem*>& rows) {
  if (!item->isVisible()) return;
  if (item->objectName().startsWith(QStringLiteral("message-$"))) rows.push_back(item);
  for (QQuickItem* child : item->childItems()) collect_rows(child, rows);
}

TEST(MessageHoverWindow, OnlyTheRowUnderAStillPointerShowsItsBarWhileTheWheelScrolls) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  std::vector<std::string> events;
  for (int i = 0; i < 60; ++i) events.push_back(hs.send_message(bob, room, "Line " + std::to_string(i) + " of the holiday notes"));
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, events.back());
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_TRUE(list);
  struct Place {
    const char* what;
    double x;  // share of the list's width
  };
  // Over the rows' text, and at their right end, where each row's bar is drawn.
  const Place places[] = {{"over the text", 0.3}, {"where the bars are", 0.93}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    const QPointF pointer = list->mapToScene(QPointF(list->width() * place.x, list->height() / 2));
    QTest::mouseMove(session.window(), pointer.toPoint());
    // What is wrong with the bars shown: a bar neither on the row under the pointer nor under the
    // pointer itself, or bars on more rows than the one under the pointer and the one whose bar
    // reaches down over it (a bar is taller than a short row).
    auto wrong_bars = [&]() -> std::string {
      std::vector<QQuickItem*> rows;
      collect_rows(list, rows);
      std::string wrong;
      int bars = 0;
      for (QQuickItem* row : rows) {
        QQuickItem* bar = shown_child(row, QStringLiteral("message-actions-") + QString::number(row->property("index").toInt()));
        if (!bar) continue;
        ++bars;
        const bool on_row = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).contains(pointer);
        const bool on_bar = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).contains(pointer);
        if (!on_row && !on_bar) wrong += row->objectName().toStdString() + " shows its bar away from the pointer\n";
      }
      if (bars > 2) wrong += std::to_string(bars) + " rows show their bar\n";
      return wrong;
    };
    auto rows_match = [&] {
      std::string wrong;
      const bool matched = QTest::qWaitFor([&] { wrong = wrong_bars(); return wrong.empty(); }, 5000);
      EXPECT_TRUE(matched) << wrong;
      if (!matched) session.screenshot(QStringLiteral("message-hover-bars-wrong"));
      return matched;
    };
    const QString first = QStringLiteral("message-") + QString::fromStdString(events.front());
    ASSERT_TRUE(rows_match());
    for (int notch = 0; notch < 400 && !(session.item(first) && list->property("atYBeginning").toBool()); ++notch) {
      wheel_notch_at(session, pointer, true);
      if (!rows_match()) return;
    }
    ASSERT_TRUE(session.item(first)) << "the first message never came into view";
    for (int notch = 0; notch < 400 && !list->property("atYEnd").toBool(); ++notch) {
      wheel_notch_at(session, pointer, false);
      if (!rows_match()) return;
    }
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Each row stands on a ground of the conversation's own colour, in either contrast: at a row's right
// end, where it draws nothing, the conversation looks as it does without rows; under the pointer the
// row shows its hover colour there instead.
TEST(MessageHoverWindow, ARowsGroundIsTheConversationsColourAndTheHoveredRowShowsItsOwn) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_TRUE(list);
  ui::Theme* theme = ui::Theme::instance();
  const bool reduce_motion = theme->reduce_motion();
  auto pixel_at = [&](QPointF at) { return session.window()->grabWindow().pixelColor(at.toPoint()); };
  for (const bool high_contrast : {false, true}) {
    const std::string what = high_contrast ? "high contrast" : "normal contrast";
    theme->apply(ui::global_text_percent(), ui::global_density(), high_contrast, reduce_motion);
    QTest::mouseMove(session.window(), QPoint(1, 1));
    std::vector<QQuickItem*> rows;
    ASSERT_TRUE(QTest::qWaitFor([&] { rows.clear(); collect_rows(list, rows); return rows.size() >= 3; }, 5000)) << what;
    QQuickItem* row = rows[rows.size() / 2];
    const QPointF right_end = row->mapToScene(QPointF(row->width() - 3, row->height() / 2));
    const QColor ground = theme->main_background();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel_at(right_end) == ground; }, 5000)) << what << ": a row left alone";
    QTest::mouseMove(session.window(), row->mapToScene(QPointF(row->width() * 0.5, row->height() / 2)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel_at(right_end) != ground; }, 5000)) << what << ": the hovered row";
  }
  theme->apply(ui::global_text_percent(), ui::global_density(), false, reduce_motion);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A one-line row is lower than its hover bar: the bar reaches down over the next row and is drawn
// there whole, above that row, not under it.
TEST(MessageHoverWindow, TheBarOfAOneLineRowIsDrawnWholeOverTheRowBelow) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  std::vector<std::string> events;
  for (int i = 0; i < 5; ++i) events.push_back(hs.send_message(bob, room, "Short line " + std::to_string(i)));
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, events[2]);
  QQuickItem* next = wait_for_message(session, events[3]);
  ASSERT_FALSE(row->property("showHeader").toBool()) << "a row of a run, one line high";
  hover_message(session, row);
  const QString bar_name = QStringLiteral("message-actions-") + QString::number(row->property("index").toInt());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_child(row, bar_name) != nullptr; }, 5000));
  QQuickItem* bar = shown_child(row, bar_name);
  // Inside the bar, under its buttons, where it reaches over the next row.
  const QPointF inside = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 2.5));
  ASSERT_TRUE(next->mapRectToScene(QRectF(0, 0, next->width(), next->height())).contains(inside))
      << "the bar does not reach the next row";
  const QColor bar_colour = bar->property("color").value<QColor>();
  QColor seen;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (seen = session.window()->grabWindow().pixelColor(inside.toPoint())) == bar_colour; }, 5000))
      << "drawn " << seen.name().toStdString() << " where the bar (" << bar_colour.name().toStdString() << ") reaches over the next row";
  session.screenshot(QStringLiteral("message-hover-bar-over-next-row"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace message_hover_window_test
}  // namespace tovren::testing
