// A room that holds very large formatted messages (20,000 nested tags, a 10,000-cell table,
// 12,000 levels of nesting with its text at the bottom, a 60 KB word), then new messages: the window keeps
// answering the keyboard, each new message shows, and each heavy message shows its text bounded.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "matrix/test_seams.h"
#include "matrix/timeline/converted_events.h"
#include "signed_in_window.h"

namespace tovren::testing {
namespace heavy_messages_window_test {

using nlohmann::json;

std::string repeated(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

std::string send_formatted(TestHomeserver& hs, const TestUser& from, const std::string& room, const std::string& body,
                           const std::string& html) {
  return hs.send_event(from, room, "m.room.message",
                       {{"msgtype", "m.text"}, {"body", body}, {"format", "org.matrix.custom.html"}, {"formatted_body", html}});
}

// The text the message's row shows, once it holds `part`.
QString wait_for_row_text(WindowSession& session, const std::string& event_id, const QString& part) {
  QString shown;
  for (int tries = 0; tries < 1500; ++tries) {
    QQuickItem* text = shown_child(wait_for_message(session, event_id), QStringLiteral("message-text"));
    shown = text ? text->property("text").toString() : QString();
    if (shown.contains(part)) return shown;
    QTest::qWait(10);
  }
  throw WindowTestFailure(("the message's row never showed " + part + "; it shows " + shown.left(200)).toStdString());
}

// The text a message's row shows now (empty without it).
QString text_of_row(WindowSession& session, const std::string& event_id) {
  QQuickItem* row = session.item(QStringLiteral("message-") + QString::fromStdString(event_id));
  QQuickItem* text = row ? shown_child(row, QStringLiteral("message-text")) : nullptr;
  return text ? text->property("text").toString() : QString();
}

// A key typed into the composer is drawn: the window answers.
void key_press_is_drawn(WindowSession& session, QString& typed) {
  const QString field = QStringLiteral("composer-input");
  session.type(QStringLiteral("k"));
  typed += QLatin1Char('k');
  session.wait_for(field, "text", typed);
}

TEST(HeavyMessagesWindow, TheWindowKeepsAnsweringAndEachMessageShows) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");

  std::string table = "<table>";
  for (int row = 0; row < 1000; ++row) table += "<tr>" + repeated("<td>x", 10);
  table += "</table>";
  // Each within the 65,536 bytes an event may have (a larger one is left out of the sync).
  const std::string nest = send_formatted(hs, bob, room, "nest", "top " + repeated("<b>", 20000) + "deep");
  const std::string divs = send_formatted(hs, bob, room, "divs", repeated("<div>", 12000) + "bottom text");
  const std::string cells = send_formatted(hs, bob, room, "cells", table);
  const std::string word = hs.send_message(bob, room, std::string(60000, 'w'));
  const std::string nest_again = send_formatted(hs, bob, room, "nest", "again " + repeated("<b>", 20000) + "deep");

  open_room(session, room, QStringLiteral("Heavy"));
  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  QString typed;
  key_press_is_drawn(session, typed);

  // Each heavy message shows something: the nest's first text, the text below 12,000 levels (no
  // blank row), the table's cells, the word collapsed behind "Show more".
  wait_for_row_text(session, nest, QStringLiteral("top"));
  wait_for_row_text(session, divs, QStringLiteral("bottom text"));
  wait_for_row_text(session, cells, QStringLiteral("x"));
  wait_for_row_text(session, word, QString(800, QLatin1Char('w')));
  wait_for_row_text(session, nest_again, QStringLiteral("again"));
  EXPECT_NE(shown_child(wait_for_message(session, word), QStringLiteral("message-expand")), nullptr);

  // "Show more" on the 60 KB word: the row shows its first part of 6,000 characters, the window answers.
  session.click(QStringLiteral("message-expand"), QStringLiteral("message-") + QString::fromStdString(word));
  // The word in pieces the layout can wrap (a zero-width space between them).
  const QString expanded = wait_for_row_text(session, word, QString(QChar(0x200B)));
  EXPECT_EQ(expanded.count(QLatin1Char('w')), 6000);
  EXPECT_EQ(shown_child(wait_for_message(session, word), QStringLiteral("message-expand")), nullptr);
  EXPECT_EQ(text_of(session, QStringLiteral("message-part")), QStringLiteral("Part 1 of 10"));
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  key_press_is_drawn(session, typed);

  // New messages, one after another: each shows, and the window answers a key after each.
  for (int i = 0; i < 5; ++i) {
    const std::string plain = hs.send_message(bob, room, "After the heavy ones " + std::to_string(i));
    wait_for_message(session, plain);
    session.wait_for_text(QString::fromStdString("After the heavy ones " + std::to_string(i)));
    key_press_is_drawn(session, typed);
  }
  const std::string with_picture = send_formatted(hs, bob, room, "picture", "<p>a picture <img src=\"mxc://elsewhere/abc\"></p>");
  wait_for_row_text(session, with_picture, QStringLiteral("a picture"));
  key_press_is_drawn(session, typed);

  const std::string last = hs.send_message(bob, room, "The last one.");
  wait_for_message(session, last);
  session.wait_for_text(QStringLiteral("The last one."));
  session.screenshot(QStringLiteral("heavy-messages"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A room whose name and topic are each some sixty thousand characters (as long as an event may be),
// with a right-to-left override
// in them: the name is shown cut and in its own order, the header's line of topic cut too (it is
// not laid out whole on every refresh), the header keeps its controls inside the window, and the
// window keeps answering the keyboard.
TEST(HeavyMessagesWindow, AHugeRoomNameAndTopicLeaveTheWindowAnswering) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");
  open_room(session, room, QStringLiteral("Heavy"));
  const std::string name = "Huge \u202e" + repeated("name ", 12000);
  const std::string topic = "Topic \u202e" + repeated("topic ", 10000);
  hs.set_state(bob, room, "m.room.name", "", {{"name", name}});
  hs.set_state(bob, room, "m.room.topic", "", {{"topic", topic}});
  const std::string after = hs.send_message(bob, room, "After the rename");
  wait_for_message(session, after);
  session.wait_for_text(QStringLiteral("After the rename"));

  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  QString typed;
  for (int i = 0; i < 3; ++i) key_press_is_drawn(session, typed);

  const QString shown = QStringLiteral("Huge ") + QString::fromStdString(repeated("name ", 50)).left(250) + QChar(0x2026);
  session.wait_for(QStringLiteral("room-header-title"), "text", shown);
  // The topic's override goes too: it would reorder what the header draws after it.
  const QString topic_line = QString::fromStdString(topic).remove(QChar(0x202e)).left(1000) + QChar(0x2026);
  session.wait_for(QStringLiteral("room-header-topic"), "text", topic_line);
  QQuickItem* header = session.item(QStringLiteral("room-header"));
  ASSERT_NE(header, nullptr);
  for (const char* control : {"channel-notifications", "browse-threads", "open-pinned-messages", "toggle-members", "open-message-search"}) {
    QQuickItem* item = session.item(QLatin1String(control));
    ASSERT_NE(item, nullptr) << control;
    const QRectF box = item->mapRectToItem(header, QRectF(0, 0, item->width(), item->height()));
    EXPECT_TRUE(item->isVisible() && box.left() >= 0 && box.right() <= header->width() && item->width() > 0)
        << control << " is not whole inside the header: " << box.left() << ".." << box.right() << " of " << header->width()
        << (item->isVisible() ? "" : " (hidden)");
  }
  session.screenshot(QStringLiteral("heavy-room-name"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}


// A message carrying a thousand of its sender's link previews, then three thousand events of types
// no row shows, sent while the homeserver gives at most five events of a room per sync (so gaps
// open and are filled): every event is converted once, and the window keeps answering.
TEST(HeavyMessagesWindow, EachEventOfARoomFullOfUnknownTypesIsConvertedOnce) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");
  json previews = json::array();
  for (int i = 0; i < 1000; ++i) previews.push_back({{"matched_url", "https://example.org/" + std::to_string(i)}, {"og:title", "T"}});
  const std::string carrier = hs.send_event(bob, room, "m.room.message",
                                            {{"msgtype", "m.text"}, {"body", "Many previews"}, {"com.beeper.linkpreviews", previews}});
  open_room(session, room, QStringLiteral("Heavy"));
  wait_for_message(session, carrier);
  hs.set_config({{"sync_timeline_limit", 5}});
  const std::uint64_t before = matrix::events_converted();
  constexpr int unknown = 3000;
  for (int i = 0; i < unknown; ++i) {
    hs.send_event(bob, room, "org.example.unknown", {{"n", i}});
    if (i % 50 == 0) QTest::qWait(1);
  }
  const std::string last = hs.send_message(bob, room, "After the unknown ones");
  wait_for_message(session, last);
  QTest::qWait(2000);  // the passes after it, which read the page again
  const std::uint64_t converted = matrix::events_converted() - before;
  // The unknown events and the last message, each once (a member or two of the room's state may
  // be read as well).
  EXPECT_LE(converted, static_cast<std::uint64_t>(unknown + 1 + 4));
  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  QString typed;
  key_press_is_drawn(session, typed);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The message rows the window shows: those the list holds for a message (a row waiting in its pool
// answers to no name) that reach into the list's view, as (top, bottom) in the list's content.
std::vector<std::pair<double, double>> shown_rows(QQuickItem* list) {
  std::vector<std::pair<double, double>> out;
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  if (!content) return out;
  const double top = list->property("contentY").toDouble();
  const double bottom = top + list->height();
  for (QQuickItem* row : content->childItems())
    if (row->isVisible() && row->objectName().startsWith(QStringLiteral("message-")) && row->height() > 0 &&
        row->y() < bottom && row->y() + row->height() > top)
      out.emplace_back(row->y(), row->y() + row->height());
  std::sort(out.begin(), out.end());
  return out;
}

// The list's place and the rows of its content that are shown, for a failure's message.
std::string rows_described(QQuickItem* list) {
  std::string out = "view " + std::to_string(list->property("contentY").toDouble()) + " to " +
                    std::to_string(list->property("contentY").toDouble() + list->height()) + ":";
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  std::vector<std::pair<double, std::string>> rows;
  for (QQuickItem* row : content ? content->childItems() : QList<QQuickItem*>())
    if (row->isVisible() && row->objectName().startsWith(QStringLiteral("message-")))
      rows.emplace_back(row->y(), " [" + std::to_string(row->property("index").toInt()) + " at " + std::to_string(row->y()) + ", " +
                                      std::to_string(row->height()) + " high]");
  std::sort(rows.begin(), rows.end());
  for (const auto& [y, text] : rows) out += text;
  return out;
}

// Whether the view is covered by rows from its top down to the last row shown: no stretch of it
// where the list made no row (the list's own intro at the top is not a row).
bool rows_fill_the_view(QQuickItem* list) {
  const auto rows = shown_rows(list);
  if (rows.empty()) return false;
  QQuickItem* header = list->property("headerItem").value<QQuickItem*>();
  double reached = list->property("contentY").toDouble();
  if (header && header->height() > 0) reached = std::max(reached, header->y() + header->height());
  for (const auto& [top, bottom] : rows) {
    if (top > reached + 0.5) return false;
    reached = std::max(reached, bottom);
  }
  return true;
}

// A 10,000-line code block among ordinary messages, newer ones after a gap the homeserver does not
// fill. Shown whole it is tens of thousands of pixels high, so the list's guess of where a row it has
// not made lies is far off: following the newest messages still draws the rows above the newest one,
// and wheel-scrolled up a dozen notches at a time through the block to the first message and back, the
// list comes to rest after each turn (it does not keep moving between places), its rows cover the
// view and no row is drawn over another.
TEST(HeavyMessagesWindow, WheelingThroughATenThousandLineCodeBlockSettlesAndRowsStayApart) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");
  open_room(session, room, QStringLiteral("Heavy"));
  const std::string first = hs.send_message(bob, room, "The first one.");
  wait_for_message(session, first);
  for (int i = 0; i < 8; ++i) hs.send_message(bob, room, "Before the code " + std::to_string(i));
  std::string code, html = "<pre><code>";
  for (int i = 0; i < 10000; ++i) code += "x\n";
  html += code + "</code></pre>";
  const std::string block = send_formatted(hs, bob, room, "```\n" + code + "```", html);
  const QString block_row = QStringLiteral("message-") + QString::fromStdString(block);
  // Collapsed, the block shows its first lines, not 400 one-letter lines.
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_NE(list, nullptr);
  EXPECT_LT(wait_for_message(session, block)->height(), 2000);
  const double collapsed_height = wait_for_message(session, block)->height();
  session.click(QStringLiteral("message-expand"), block_row);
  // Expanded, it shows a part of its lines at a time: a few screens high, not tens of thousands of pixels.
  ASSERT_TRUE(QTest::qWaitFor([&] { return wait_for_message(session, block)->height() > 2 * collapsed_height; }, 20000))
      << "the code block expanded is " << wait_for_message(session, block)->height() << " high";
  EXPECT_LT(wait_for_message(session, block)->height(), 8000);
  EXPECT_EQ(text_of(session, QStringLiteral("message-part")), QStringLiteral("Part 1 of 50"));
  std::string latest;
  for (int i = 0; i < 12; ++i) latest = hs.send_message(bob, room, "After the code " + std::to_string(i));
  // Back to the newest rows from the block's top, and from the first message, in one jump each:
  // the list makes the newest rows, guessing where the rows above them lie from the ones it made
  // last (when those were short, a screen's worth for all the rows, the room's intro among them);
  // the rows above the newest are drawn all the same, not the intro over an empty screen, also
  // before the view moves again.
  const auto back_to_newest = [&](const char* from) {
    if (shown(session, QStringLiteral("jump-to-latest"))) session.click(QStringLiteral("jump-to-latest"));
    wait_for_message(session, latest);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("atYEnd").toBool() && rows_fill_the_view(list); }, 3000))
        << "back at the newest from " << from << ", " << rows_described(list);
  };
  back_to_newest("the code block");
  for (int notch = 0; notch < 3000 && !list->property("atYBeginning").toBool(); ++notch) wheel_notch(session, list, true);
  ASSERT_TRUE(list->property("atYBeginning").toBool());
  back_to_newest("the first message");
  // A burst the homeserver cuts short, whose gap it then refuses to fill.
  hs.set_config({{"sync_timeline_limit", 5}});
  hs.set_fault({{"fail_count", 100000}, {"fail_status", 500}, {"fail_path", "/messages"}});
  hold_syncs(session, [&] { hs.send_message(bob, room, "Burst 0"); });
  for (int i = 1; i < 20; ++i) latest = hs.send_message(bob, room, "Burst " + std::to_string(i));
  hs.set_fault({{"hang_sync", false}});
  wait_for_message(session, latest);
  // Following the newest row: the rows above it are drawn, not an empty screen over it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("atYEnd").toBool() && rows_fill_the_view(list); }, 5000))
      << "the rows above the newest one are not drawn";

  // After a turn of the wheel the list comes to rest within a second, its rows whole and apart.
  const auto settles = [&](int turn) {
    double last = list->property("contentY").toDouble();
    int still = 0;
    for (int frame = 0; frame < 60 && still < 5; ++frame) {
      QTest::qWait(16);
      const double now = list->property("contentY").toDouble();
      still = std::abs(now - last) < 0.5 ? still + 1 : 0;
      last = now;
    }
    EXPECT_GE(still, 5) << "the list keeps moving after turn " << turn << " (at " << last << ")";
    const auto rows = shown_rows(list);
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_LE(rows[i - 1].second, rows[i].first + 0.5) << "rows drawn over each other after turn " << turn;
    EXPECT_TRUE(rows_fill_the_view(list)) << "part of the view shows no row after turn " << turn;
    return still >= 5 && !::testing::Test::HasFailure();
  };
  // A row in the list's view (the list also keeps its current row made out of view).
  const auto in_view = [&](const std::string& event_id) {
    QQuickItem* row = session.item(QStringLiteral("message-") + QString::fromStdString(event_id));
    if (!row || !row->isVisible()) return false;
    const double top = list->property("contentY").toDouble();
    return row->y() < top + list->height() && row->y() + row->height() > top;
  };
  // A quick turn of twelve notches; the view is covered by rows after each of them too, not only
  // once the list has come to rest.
  int notches = 0;
  std::vector<std::string> uncovered;
  const auto turn_wheel = [&](bool up) {
    for (int notch = 0; notch < 12; ++notch) {
      wheel_notch(session, list, up);
      ++notches;
      if (!rows_fill_the_view(list)) uncovered.push_back(rows_described(list));
    }
  };
  bool passed_block = false;
  for (int turn = 0; turn < 400 && !(in_view(first) && list->property("atYBeginning").toBool()); ++turn) {
    turn_wheel(true);
    if (!settles(turn)) break;
    passed_block = passed_block || in_view(block);
  }
  EXPECT_TRUE(passed_block) << "the code block never came into view";
  EXPECT_TRUE(in_view(first)) << "the first message never came into view";
  for (int turn = 0; turn < 400 && !list->property("atYEnd").toBool(); ++turn) {
    turn_wheel(false);
    if (!settles(turn)) break;
  }
  EXPECT_TRUE(list->property("atYEnd").toBool());
  EXPECT_TRUE(in_view(latest));
  EXPECT_TRUE(uncovered.empty()) << uncovered.size() << " of " << notches << " notches left part of the view without rows; the first: "
                                 << uncovered.front();
  hs.clear_faults();
  session.screenshot(QStringLiteral("heavy-code-block"));
}

// "Show more" on 5,000 emoji and on a 30,000-character word: each shows its text a part at a time,
// and every part of the word can be read in turn to the end ("Next part", then "Previous part"
// back), the row's top in view with each new part; the window answers a key after each.
TEST(HeavyMessagesWindow, ShowMoreOnAHugeWordAndOnThousandsOfEmojiShowsThemAndEveryPartReads) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Heavy");
  open_room(session, room, QStringLiteral("Heavy"));
  const QString field = QStringLiteral("composer-input");
  QString typed;

  std::string emoji;
  for (int i = 0; i < 5000; ++i) emoji += QString::fromUcs4(std::u32string(1, U'\U0001F600' + i % 64).c_str()).toStdString();
  const std::string faces = hs.send_message(bob, room, emoji);
  const QString faces_row = QStringLiteral("message-") + QString::fromStdString(faces);
  wait_for_message(session, faces);
  session.click(QStringLiteral("message-expand"), faces_row);
  // The first 1,500 of them (each counts four characters against a part's bound), with a break
  // chance (a zero-width space) in every 800 of them.
  const QString first_faces = QString::fromStdString(emoji).left(3000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of_row(session, faces).remove(QChar(0x200B)) == first_faces; }, 60000))
      << "the emoji never showed";
  session.wait_for(QStringLiteral("message-part"), "text", QStringLiteral("Part 1 of 4"));
  click_in_view(session, QStringLiteral("timeline"), QStringLiteral("message-part-next"), faces_row);
  session.wait_for(QStringLiteral("message-part"), "text", QStringLiteral("Part 2 of 4"));
  EXPECT_EQ(text_of_row(session, faces).remove(QChar(0x200B)), QString::fromStdString(emoji).mid(3000, 3000));
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  key_press_is_drawn(session, typed);

  const std::string word = hs.send_message(bob, room, std::string(30000, 'w'));
  const QString word_row = QStringLiteral("message-") + QString::fromStdString(word);
  // Reading a part took the list away from its newest row: back there for the word.
  session.wait_for(QStringLiteral("jump-to-latest"), "visible", true);
  session.click(QStringLiteral("jump-to-latest"));
  wait_for_message(session, word);
  session.click(QStringLiteral("message-expand"), word_row);
  wait_for_row_text(session, word, QString(QChar(0x200B)));
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  key_press_is_drawn(session, typed);
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_NE(list, nullptr);
  // Each part in turn: its label, its text, and the row's top in the list's view.
  int letters = 0;
  // The label of the word's row (the emoji's row has its own).
  const auto part_label_is = [&](const QString& label) {
    return QTest::qWaitFor([&] {
      QQuickItem* shown = shown_child(wait_for_message(session, word), QStringLiteral("message-part"));
      return shown && shown->property("text").toString() == label;
    }, 10000);
  };
  for (int part = 1; part <= 5; ++part) {
    ASSERT_TRUE(part_label_is(QStringLiteral("Part %1 of 5").arg(part))) << "part " << part;
    const QString shown = text_of_row(session, word);
    EXPECT_EQ(shown.count(QLatin1Char('w')), 6000) << "part " << part;
    letters += static_cast<int>(shown.count(QLatin1Char('w')));
    QQuickItem* row = wait_for_message(session, word);
    if (part > 1)
      EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(row->y() - list->property("contentY").toDouble()) < 2; }, 5000))
          << "part " << part << ": the row's top at " << row->y() << ", the view's at " << list->property("contentY").toDouble();
    EXPECT_EQ(shown_child(row, QStringLiteral("message-part-previous")) != nullptr, part > 1) << "part " << part;
    EXPECT_EQ(shown_child(row, QStringLiteral("message-part-next")) != nullptr, part < 5) << "part " << part;
    if (part < 5) click_in_view(session, QStringLiteral("timeline"), QStringLiteral("message-part-next"), word_row);
  }
  EXPECT_EQ(letters, 30000);
  click_in_view(session, QStringLiteral("timeline"), QStringLiteral("message-part-previous"), word_row);
  EXPECT_TRUE(part_label_is(QStringLiteral("Part 4 of 5")));
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  key_press_is_drawn(session, typed);
  session.screenshot(QStringLiteral("heavy-word-parts"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace heavy_messages_window_test
}  // namespace tovren::testing
