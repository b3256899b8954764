// Switching conversations as the user does, against the test homeserver: a long conversation is
// filled back to a hundred messages when it opens, keeps the place the user scrolled to while
// another conversation is open, pages older messages in when scrolled to its top, and shows a
// failed page with its error, which the next scroll to the top retries. Coming back to a room draws
// the rows of its place first (its newest rows, or those around where it was left) and the others
// after them. A row is drawn where it stays (opened again, chosen again, after a restart; a busy
// conversation's newest row whole from its first frame) and takes a quick click at once. A scope switch shows the rows of the room it opens, never those of the
// room left behind under the new header.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "first_frame_probe.h"
#include "signed_in_window.h"
#include "ui/rail/rail_view.h"
#include "ui/room/room_view.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::testing {
namespace room_switch_window_test {

constexpr int long_history = 160;

struct Place {
  QString event_id;
  double y = 0;  // the row's top in the window
};

QQuickItem* timeline_list(WindowSession& session) {
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  if (!list) throw WindowTestFailure("no timeline is shown");
  return list;
}

int message_count(WindowSession& session) { return session.root()->timeline()->property("messageCount").toInt(); }

// Wheel notches over the middle of the timeline, upwards for positive counts, as a mouse sends
// them (each a little later than the one before; the list reads its speed from the times); the
// window draws a frame after each.
void wheel(WindowSession& session, int notches) {
  QQuickItem* list = timeline_list(session);
  for (int i = 0; i < std::abs(notches); ++i) wheel_notch(session, list, notches > 0);
}

// The message row at the top of the list and where it stands.
Place top_place(WindowSession& session) {
  QQuickItem* list = timeline_list(session);
  QVariant place;
  QMetaObject::invokeMethod(list, "topPlace", Q_RETURN_ARG(QVariant, place));
  const int row = place.value<ui::ListTopPlaceItem>().row;
  QQuickItem* item = nullptr;
  if (row >= 0) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
  if (!item) throw WindowTestFailure("the timeline shows no row at its top");
  return {item->property("eventId").toString(), item->mapToScene({0, 0}).y()};
}

// Waits until the list has stopped moving.
void settle(WindowSession& session) {
  QQuickItem* list = timeline_list(session);
  if (!QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 5000)) throw WindowTestFailure("the timeline keeps moving");
  QTest::qWait(50);
}

// Scrolls to the top of the loaded rows: the user turns the wheel until the first loaded message
// shows (at least one notch, as when the rows fit and nothing moves).
void scroll_to_top(WindowSession& session) {
  QQuickItem* list = timeline_list(session);
  int notches = 0;
  do {
    wheel(session, 1);
  } while (++notches < 400 && !list->property("atYBeginning").toBool());
  settle(session);
}

bool loading_older(WindowSession& session) { return session.root()->timeline()->property("loadingOlder").toBool(); }

void wait_for_status(WindowSession& session, const QString& text) {
  QObject* layers = session.root()->property("layers").value<QObject*>();
  if (!QTest::qWaitFor([&] { return layers->property("statusText").toString().startsWith(text); }, 20000))
    throw WindowTestFailure("the status line shows \"" + layers->property("statusText").toString().toStdString() + "\", not \"" +
                            text.toStdString() + "\"");
}

struct Rooms {
  std::string archive, lounge;
};

Rooms two_rooms(WindowSession& session) {
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  Rooms rooms{hs.create_room(bob, {{"name", "Archive"}}), hs.create_room(bob, {{"name", "Lounge"}})};
  for (int i = 0; i < long_history; ++i) hs.send_message(bob, rooms.archive, "Archive message " + std::to_string(i));
  for (int i = 0; i < 5; ++i) hs.send_message(bob, rooms.lounge, "Lounge message " + std::to_string(i));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const std::string& room : {rooms.archive, rooms.lounge}) {
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
  }
  return rooms;
}

// Opens the long conversation and waits until it is filled back to a hundred messages and its
// older page has loaded.
void open_the_filled_archive(WindowSession& session, const Rooms& rooms) {
  open_room(session, rooms.archive, QStringLiteral("Archive"));
  session.wait_for_text(QStringLiteral("Archive message 159"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return message_count(session) >= 100; }, 20000)) << message_count(session);
  wait_for_status(session, QStringLiteral("Older messages loaded"));
}

TEST(RoomSwitchWindow, EachRoomKeepsItsPlaceAndTheTopPagesOlderMessagesIn) {
  WindowSession session({.homeserver = true});
  const Rooms rooms = two_rooms(session);

  // Opening the long conversation fills it back to a hundred messages, no more than a page over.
  open_the_filled_archive(session, rooms);
  if (HasFatalFailure()) return;
  const int filled = message_count(session);
  EXPECT_LT(filled, long_history);

  // Scrolled up some way, left for the other room and opened again: the same row at the same place.
  const double newest_y = timeline_list(session)->property("contentY").toDouble();
  wheel(session, 6);
  settle(session);
  ASSERT_LT(timeline_list(session)->property("contentY").toDouble(), newest_y) << "the wheel moved the list up";
  const Place before = top_place(session);
  EXPECT_FALSE(before.event_id.isEmpty());
  open_room(session, rooms.lounge, QStringLiteral("Lounge"));
  session.wait_for_text(QStringLiteral("Lounge message 4"));
  EXPECT_EQ(session.item(QStringLiteral("message-") + before.event_id), nullptr);
  open_room(session, rooms.archive, QStringLiteral("Archive"));
  session.wait_for(QStringLiteral("message-") + before.event_id, "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return top_place(session).event_id == before.event_id; }, 5000))
      << "top row " << top_place(session).event_id.toStdString() << ", was " << before.event_id.toStdString();
  EXPECT_NEAR(top_place(session).y, before.y, 1.0);
  EXPECT_EQ(message_count(session), filled) << "coming back fetched nothing";
  session.screenshot(QStringLiteral("room-switch-kept-place"));

  // At the top of the loaded rows the next older page comes in above them; the rows on screen stay.
  scroll_to_top(session);
  const Place at_top = top_place(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return message_count(session) > filled; }, 20000))
      << "top " << at_top.event_id.toStdString() << " contentY " << timeline_list(session)->property("contentY").toDouble();
  wait_for_status(session, QStringLiteral("Older messages loaded"));
  session.wait_for(QStringLiteral("message-") + at_top.event_id, "visible", true);
  EXPECT_NEAR(session.item(QStringLiteral("message-") + at_top.event_id)->mapToScene({0, 0}).y(), at_top.y, 1.0);
  // Until the start of the history: its first message shows.
  for (int i = 0; i < 6 && session.root()->timeline()->property("hasOlder").toBool(); ++i) {
    scroll_to_top(session);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loading_older(session); }, 20000));
  }
  EXPECT_FALSE(session.root()->timeline()->property("hasOlder").toBool());
  scroll_to_top(session);
  session.wait_for_text(QStringLiteral("Archive message 0"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSwitchWindow, ALongConversationOpensAtItsNewestMessageAndItsOlderRowsFollow) {
  WindowSession session({.homeserver = true});
  const Rooms rooms = two_rooms(session);
  open_the_filled_archive(session, rooms);
  if (HasFatalFailure()) return;
  const int loaded = message_count(session);
  open_room(session, rooms.lounge, QStringLiteral("Lounge"));
  session.wait_for_text(QStringLiteral("Lounge message 4"));

  // Back at the long conversation, kept at its newest message: its first frame draws that message.
  FirstFrameProbe probe(session, QStringLiteral("Archive"));
  open_room(session, rooms.archive, QStringLiteral("Archive"));
  session.wait_for_text(QStringLiteral("Archive message 159"));
  ASSERT_TRUE(probe.seen);
  EXPECT_EQ(probe.newest, QStringLiteral("Archive message 159"));
  EXPECT_GT(probe.rows, 0);
  EXPECT_LE(probe.rows, loaded);
  // The older rows come in above it while the newest message stays in view at the bottom.
  QQuickItem* list = timeline_list(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == loaded; }, 5000)) << list->property("count").toInt();
  settle(session);
  session.wait_for_text(QStringLiteral("Archive message 159"));
  EXPECT_TRUE(list->property("atYEnd").toBool());
  session.screenshot(QStringLiteral("room-switch-opened-at-newest"));
  // Every loaded row is there above it, in order: the list's first row is the oldest loaded message.
  const auto& rows = session.root()->timeline()->row_model().rows();
  ASSERT_EQ(static_cast<int>(rows.size()), loaded);
  for (int i = 0; i < loaded; ++i)
    ASSERT_EQ(rows[static_cast<std::size_t>(i)].message.body, "Archive message " + std::to_string(long_history - loaded + i)) << i;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The row at the top of the list, by its place in the list.
int top_row(WindowSession& session) {
  QVariant place;
  QMetaObject::invokeMethod(timeline_list(session), "topPlace", Q_RETURN_ARG(QVariant, place));
  return place.value<ui::ListTopPlaceItem>().row;
}

// Watches the frames after a switch: the first one under the header of `title`, whether the list
// held the row of `event_id` then, how many rows it held and where the room's kept place stood.
struct KeptPlaceProbe {
  WindowSession& session;
  QString title, event_id;
  bool seen = false;
  bool row_made = false;
  int rows = 0;
  std::size_t kept_row = 0;
  QMetaObject::Connection watching;

  KeptPlaceProbe(WindowSession& s, QString t, QString id) : session(s), title(std::move(t)), event_id(std::move(id)) {
    watching = QObject::connect(session.window(), &QQuickWindow::afterAnimating, session.window(), [this] {
      if (seen || session.root()->room_header()->property("title").toString() != title) return;
      seen = true;
      const auto& model = session.root()->timeline()->row_model().rows();
      rows = static_cast<int>(model.size());
      for (const auto& row : model) row_made = row_made || QString::fromStdString(row.message.event_id) == event_id;
      kept_row = session.root()->state().timeline.scroll.first_row;
    }, Qt::DirectConnection);
  }
  ~KeptPlaceProbe() { QObject::disconnect(watching); }
};

// Back at a long conversation left scrolled up: its first frame holds the rows around the kept
// place (not every loaded row), the rows below and above follow, and the place stays where it was.
TEST(RoomSwitchWindow, AConversationLeftScrolledUpOpensAtItsPlaceAndItsOtherRowsFollow) {
  WindowSession session({.homeserver = true});
  const Rooms rooms = two_rooms(session);
  open_the_filled_archive(session, rooms);
  if (HasFatalFailure()) return;
  const int loaded = message_count(session);
  // Up far enough that the rows below the screen are more than the first frame makes.
  for (int i = 0; i < 300 && top_row(session) > loaded - 70; ++i) wheel(session, 1);
  settle(session);
  const int kept_row = top_row(session);
  ASSERT_GT(kept_row, 10);
  ASSERT_LE(kept_row, loaded - 70);
  const Place before = top_place(session);
  open_room(session, rooms.lounge, QStringLiteral("Lounge"));
  session.wait_for_text(QStringLiteral("Lounge message 4"));

  KeptPlaceProbe probe(session, QStringLiteral("Archive"), before.event_id);
  open_room(session, rooms.archive, QStringLiteral("Archive"));
  session.wait_for(QStringLiteral("message-") + before.event_id, "visible", true);
  ASSERT_TRUE(probe.seen);
  EXPECT_TRUE(probe.row_made);
  EXPECT_GT(probe.rows, 0);
  EXPECT_LT(probe.rows, loaded);
  // The place the list told then counts the rows not made yet above it.
  EXPECT_EQ(probe.kept_row, static_cast<std::size_t>(kept_row));
  QQuickItem* list = timeline_list(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == loaded; }, 5000)) << list->property("count").toInt();
  settle(session);
  EXPECT_EQ(top_place(session).event_id, before.event_id);
  EXPECT_NEAR(top_place(session).y, before.y, 1.0);
  EXPECT_EQ(top_row(session), kept_row);
  EXPECT_EQ(session.root()->state().timeline.scroll.first_row, static_cast<std::size_t>(kept_row));
  session.screenshot(QStringLiteral("room-switch-opened-at-kept-place"));
  const auto& rows = session.root()->timeline()->row_model().rows();
  ASSERT_EQ(static_cast<int>(rows.size()), loaded);
  for (int i = 0; i < loaded; ++i)
    ASSERT_EQ(rows[static_cast<std::size_t>(i)].message.body, "Archive message " + std::to_string(long_history - loaded + i)) << i;
  EXPECT_EQ(message_count(session), loaded) << "coming back fetched nothing";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSwitchWindow, AFailedPageShowsItsErrorAndTheNextScrollToTheTopRetries) {
  WindowSession session({.homeserver = true});
  const Rooms rooms = two_rooms(session);
  TestHomeserver& hs = session.homeserver();
  open_room(session, rooms.lounge, QStringLiteral("Lounge"));
  session.wait_for_text(QStringLiteral("Lounge message 4"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loading_older(session); }, 20000));

  // Every page the homeserver is asked for fails while the switch fills the conversation.
  hs.set_fault({{"fail_count", 1000}, {"fail_status", 502}, {"fail_errcode", "M_UNKNOWN"}, {"fail_path", "/messages"}});
  open_room(session, rooms.archive, QStringLiteral("Archive"));
  session.wait_for_text(QStringLiteral("Archive message 159"));
  wait_for_status(session, QStringLiteral("Could not load older messages: "));
  const int shown = message_count(session);
  EXPECT_LT(shown, 100);
  session.screenshot(QStringLiteral("room-switch-page-failed"));

  // The homeserver answers again: scrolling to the top asks for the same page, which comes in.
  hs.clear_faults();
  scroll_to_top(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return message_count(session) > shown; }, 20000)) << message_count(session);
  wait_for_status(session, QStringLiteral("Older messages loaded"));

  // What the line said about the Archive's pages is over once the Lounge is open.
  open_room(session, rooms.lounge, QStringLiteral("Lounge"));
  session.wait_for_text(QStringLiteral("Lounge message 4"));
  QObject* layers = session.root()->property("layers").value<QObject*>();
  EXPECT_FALSE(layers->property("statusText").toString().startsWith(QStringLiteral("Older messages loaded")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// Watches every frame the window prepares: each message row it holds must be of the room the
// header names (the rows' texts start with their room's name).
struct RowsUnderHeaderProbe {
  WindowSession& session;
  QStringList wrong;
  int frames = 0;
  QMetaObject::Connection watching;

  explicit RowsUnderHeaderProbe(WindowSession& s) : session(s) {
    watching = QObject::connect(session.window(), &QQuickWindow::afterAnimating, session.window(), [this] {
      ++frames;
      const QString title = session.root()->room_header()->property("title").toString();
      for (const auto& row : session.root()->timeline()->row_model().rows()) {
        const QString room = QString::fromStdString(row.message.body).section(QLatin1Char(' '), 0, 0);
        if (!title.contains(room)) wrong.append(QStringLiteral("%1 under %2").arg(QString::fromStdString(row.message.body), title));
      }
    }, Qt::DirectConnection);
  }
  ~RowsUnderHeaderProbe() { QObject::disconnect(watching); }
};

TEST(RoomSwitchWindow, AScopeSwitchShowsTheRowsOfTheRoomItOpensOnly) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  struct Scope {
    std::string name, room, space;
  };
  std::vector<Scope> scopes{{"Archive"}, {"Lounge"}, {"Cellar"}};
  for (Scope& s : scopes) {
    s.room = hs.create_room(bob, {{"name", s.name}, {"preset", "public_chat"}});
    for (int i = 0; i < 20; ++i) hs.send_message(bob, s.room, s.name + " message " + std::to_string(i));
    s.space = create_space(hs, bob, s.name + " space", {s.room});
    hs.join_room(alice, s.space);
    hs.join_room(alice, s.room);
  }
  // Each space once with its room open: that room is the one the space opens again.
  for (const Scope& s : scopes) {
    session.wait_for(q("space-" + s.space), "visible", true);
    session.click(q("space-" + s.space));
    session.wait_for(q("space-room-" + s.room), "visible", true);
    session.click(q("space-room-" + s.room));
    session.wait_for(QStringLiteral("room-header-title"), "text", q(s.name));
    session.wait_for_text(q(s.name + " message 19"));
  }

  {
    RowsUnderHeaderProbe probe(session);
    session.click(q("space-" + scopes[0].space));
    session.wait_for(QStringLiteral("room-header-title"), "text", q(scopes[0].name));
    session.wait_for_text(q(scopes[0].name + " message 19"));
    EXPECT_GT(probe.frames, 0);
    EXPECT_TRUE(probe.wrong.isEmpty()) << probe.wrong.join(QLatin1Char('\n')).toStdString();
  }

  // A second switch before the first one's rows are drawn: the second room's rows show.
  {
    RowsUnderHeaderProbe probe(session);
    QObject* rail = session.root()->server_rail();
    QMetaObject::invokeMethod(rail, "selectScope", Q_ARG(QString, q(scopes[2].space)));
    QMetaObject::invokeMethod(rail, "selectScope", Q_ARG(QString, q(scopes[1].space)));
    session.wait_for(QStringLiteral("room-header-title"), "text", q(scopes[1].name));
    session.wait_for_text(q(scopes[1].name + " message 19"));
    EXPECT_TRUE(probe.wrong.isEmpty()) << probe.wrong.join(QLatin1Char('\n')).toStdString();
    for (const auto& row : session.root()->timeline()->row_model().rows())
      EXPECT_TRUE(row.message.body.starts_with(scopes[1].name)) << row.message.body;
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace room_switch_window_test
}  // namespace tovren::testing

namespace tovren::testing {
namespace room_switch_window_test {

// Watches the frames drawn while `title` is the open conversation: where the row of `event_id`
// stood in the list each time it was drawn, and which item drew it.
struct RowPlaceProbe {
  WindowSession& session;
  QString title, row_name;
  struct Seen {
    const QQuickItem* item;
    double y;  // the row's top in the list
  };
  std::vector<Seen> frames;
  QMetaObject::Connection watching;

  RowPlaceProbe(WindowSession& s, QString t, const std::string& event_id)
      : session(s), title(std::move(t)), row_name(QStringLiteral("message-") + QString::fromStdString(event_id)) {
    watching = QObject::connect(session.window(), &QQuickWindow::afterAnimating, session.window(), [this] {
      if (session.root()->room_header()->property("title").toString() != title) return;
      QQuickItem* list = session.item(QStringLiteral("timeline"));
      QQuickItem* row = session.item(row_name);
      if (list && row && row->isVisible()) frames.push_back({row, row->mapToItem(list, QPointF(0, 0)).y()});
    }, Qt::DirectConnection);
  }
  ~RowPlaceProbe() { QObject::disconnect(watching); }

  // Every frame drew the row where it stands now, settled.
  void expect_never_moved(const char* when) {
    QQuickItem* list = session.item(QStringLiteral("timeline"));
    QQuickItem* row = session.item(row_name);
    ASSERT_TRUE(list && row) << when;
    ASSERT_FALSE(frames.empty()) << when << ": the row was never drawn";
    const double settled = row->mapToItem(list, QPointF(0, 0)).y();
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_NEAR(frames[i].y, settled, 0.5) << when << ": frame " << i << " of " << frames.size() << " drew the row elsewhere";
  }
};

// The list has stopped moving, the connection is live (no banner above the workspace) and a frame
// was drawn since.
void settled_and_drawn(WindowSession& session) {
  settle(session);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* banner = session.item(QStringLiteral("connection-banner"));
    return !banner || !banner->isVisible();
  }, 15000));
  session.window()->grabWindow();
}

// Presses and releases on the thread summary of `row` as soon as it shows, as a quick user does,
// and waits for the thread to open.
void click_thread_summary_at_once(WindowSession& session, QQuickItem* row) {
  const QString name = QStringLiteral("open-message-thread-") + QString::number(row->property("index").toInt());
  QQuickItem* summary = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (summary = shown_child(row, name)) != nullptr; }, 15000));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  session.click(QStringLiteral("close-thread"));
  session.wait_for(QStringLiteral("thread-pane"), "visible", false);
}

// A row is drawn where it stays: a conversation opened again, the open conversation chosen again and
// the conversation after a restart (with its connection banner above the workspace until the first
// sync answers) draw their rows at their place from the first frame, and the list keeps the rows it
// made while only its place is asked for again.
TEST(RoomSwitchWindow, ARowIsDrawnWhereItStaysWhenItsConversationOpensAgainAndAfterARestart) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string garden = hs.create_room(alice, {{"name", "Garden"}});
  const std::string board = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, board, "I can bring Catan");
  const std::string snacks = hs.send_message(bob, room, "And snacks?");
  thread_reply(hs, bob, room, snacks, "Crisps");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, snacks);
  settled_and_drawn(session);

  {
    open_room(session, garden, QStringLiteral("Garden"));
    RowPlaceProbe probe(session, QStringLiteral("Lobby"), board);
    open_room(session, room, QStringLiteral("Lobby"));
    wait_for_message(session, board);
    settled_and_drawn(session);
    probe.expect_never_moved("opened again");
  }
  {
    // Chosen again while open: the same items keep drawing the rows, at the same place.
    QQuickItem* row = wait_for_message(session, board);
    const double y = row->mapToItem(timeline_list(session), QPointF(0, 0)).y();
    RowPlaceProbe probe(session, QStringLiteral("Lobby"), board);
    open_room(session, room, QStringLiteral("Lobby"));
    session.window()->grabWindow();
    settled_and_drawn(session);
    probe.expect_never_moved("chosen again");
    for (const RowPlaceProbe::Seen& seen : probe.frames) EXPECT_EQ(seen.item, row) << "the row was made again";
    EXPECT_NEAR(row->mapToItem(timeline_list(session), QPointF(0, 0)).y(), y, 0.5);
    // A press on the row's thread summary right after it is chosen again opens the thread.
    open_room(session, room, QStringLiteral("Lobby"));
    click_thread_summary_at_once(session, row);
  }

  restart_into_saved_session(session, alice.user_id);
  {
    RowPlaceProbe probe(session, QStringLiteral("Lobby"), board);
    wait_for_workspace(session, alice.user_id);
    open_room(session, room, QStringLiteral("Lobby"));
    click_thread_summary_at_once(session, wait_for_message(session, board));
    if (HasFatalFailure()) return;
    settled_and_drawn(session);
    probe.expect_never_moved("after a restart");
  }
  session.screenshot(QStringLiteral("room-switch-rows-drawn-where-they-stay"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A long conversation opened again at its newest message draws that row whole at its place from
// the first frame, while the rows above it (replies, reactions) settle at their heights and the
// older ones come in.
TEST(RoomSwitchWindow, ALongConversationsNewestRowIsDrawnWhereItStays) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Busy");
  const std::string quiet = hs.create_room(alice, {{"name", "Quiet"}});
  std::string newest, before;
  for (int i = 0; i < 80; ++i) {
    nlohmann::json content{{"msgtype", "m.text"}, {"body", "Busy message " + std::to_string(i)}};
    if (i % 3 == 1) content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", before}}}};
    newest = hs.send_event(bob, room, "m.room.message", content);
    if (i % 4 == 0)
      hs.send_event(alice, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", newest}, {"key", "👍"}}}});
    before = newest;
  }
  open_room(session, room, QStringLiteral("Busy"));
  wait_for_message(session, newest);
  QQuickItem* list = timeline_list(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == message_count(session); }, 5000));
  settled_and_drawn(session);
  open_room(session, quiet, QStringLiteral("Quiet"));
  RowPlaceProbe probe(session, QStringLiteral("Busy"), newest);
  open_room(session, room, QStringLiteral("Busy"));
  wait_for_message(session, newest);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == message_count(session); }, 5000));
  settled_and_drawn(session);
  EXPECT_TRUE(list->property("atYEnd").toBool());
  probe.expect_never_moved("opened again at its newest message");
  session.screenshot(QStringLiteral("room-switch-busy-conversation-at-newest"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace room_switch_window_test
}  // namespace tovren::testing
