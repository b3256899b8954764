// Unread marks, read receipts and notification levels through the real window: another user's
// messages raise the unread marks of a room not open, opening it clears them and sends a receipt
// the other user sees, and a level chosen in the notification popup is stored in the account's push
// rules and still chosen after a restart.
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "signed_in_window.h"
#include "three_users.h"
#include "ui/regions/render_cause.h"
#include "ui/root/tovren.h"
#include "ui/test_seams.h"

namespace tovren::testing {
namespace notifications_window_test {

using json = nlohmann::json;

std::string send_mention(TestHomeserver& hs, const TestUser& from, const std::string& room, const TestUser& to, int n) {
  json content = {{"msgtype", "m.text"}, {"body", "alice, look " + std::to_string(n)}, {"m.mentions", {{"user_ids", {to.user_id}}}}};
  auto r = hs.request("PUT", "/_matrix/client/v3/rooms/" + hs.encode(room) + "/send/m.room.message/m" + std::to_string(n), content,
                      from.access_token);
  return r.body.value("event_id", "");
}

// Whether `reader`'s read receipt in the room reached `viewer`'s sync since `since`.
bool receipt_seen(TestHomeserver& hs, const TestUser& viewer, const std::string& since, const std::string& room,
                  const std::string& reader) {
  json sync = hs.sync(viewer, since);
  const json& events = sync["rooms"]["join"][room]["ephemeral"]["events"];
  if (!events.is_array()) return false;
  for (const json& e : events) {
    if (e.value("type", "") != "m.receipt") continue;
    for (const auto& [event_id, kinds] : e["content"].items())
      if (kinds.contains("m.read") && kinds["m.read"].contains(reader)) return true;
  }
  return false;
}

bool has_override_rule(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  json rules = hs.request("GET", "/_matrix/client/v3/pushrules/", nullptr, user.access_token).body;
  for (const json& rule : rules["global"]["override"])
    if (rule.value("rule_id", "") == room) return true;
  return false;
}

// The room's menu, then its "Notifications" entry, as the user opens the popup.
void open_notifications_from_the_menu(WindowSession& session, const QString& room_id) {
  const QString row = QStringLiteral("room-") + room_id;
  // The row's menu by its key, as a keyboard user opens it.
  session.wait_for(row, "visible", true);
  session.item(row)->forceActiveFocus(Qt::TabFocusReason);
  session.wait_for(row, "activeFocus", true);
  session.key(Qt::Key_Menu);
  session.wait_for(row + QStringLiteral("-menu"), "visible", true);
  // Tab walks the open menu's entries ("Copy Link", "Copy Room ID", "Notifications"); Enter chooses.
  for (int press = 0; press < 3; ++press) session.key(Qt::Key_Tab);
  session.wait_for(row + QStringLiteral("-notifications"), "activeFocus", true);
  session.key(Qt::Key_Return);
}

// Wheel notches over the middle of the timeline, upwards for positive counts, each a little later
// than the one before, until the list stands at its start (upwards) or its newest row (downwards).
void wheel_to_end(WindowSession& session, bool upwards) {
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_NE(list, nullptr);
  const char* end = upwards ? "atYBeginning" : "atYEnd";
  for (int notch = 0; notch < 400 && !list->property(end).toBool(); ++notch) wheel_notch(session, list, upwards);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 5000));
  EXPECT_TRUE(list->property(end).toBool()) << end;
}

// Whether `reader`'s read receipt for that event reached `viewer`'s sync since `since`.
bool receipt_for_seen(TestHomeserver& hs, const TestUser& viewer, const std::string& since, const std::string& room,
                      const std::string& reader, const std::string& event_id) {
  json sync = hs.sync(viewer, since);
  const json& events = sync["rooms"]["join"][room]["ephemeral"]["events"];
  if (!events.is_array()) return false;
  for (const json& e : events)
    if (e.value("type", "") == "m.receipt" && e["content"].contains(event_id) && e["content"][event_id].contains("m.read") &&
        e["content"][event_id]["m.read"].contains(reader))
      return true;
  return false;
}

bool timeline_holds(WindowSession& session, const std::string& event_id) {
  const auto& messages = session.root()->state().timeline.messages;
  return messages && std::any_of(messages->begin(), messages->end(), [&](const ChatMessage& m) { return m.event_id == event_id; });
}

TEST(NotificationsWindow, UnreadMarksReceiptsAndLevels) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, lobby, games] = alice_in_bobs_lobby_and_games(session);
  hs.send_message(bob, lobby, "Hello in the lobby.");
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Hello in the lobby."));

  // A plain message marks the other room unread without a mention badge; mentions count on it.
  const QString unread = QStringLiteral("room-unread-") + q(games);
  const QString badge = QStringLiteral("room-badge-") + q(games);
  hs.send_message(bob, games, "Anyone for a game?");
  session.wait_for(unread, "visible", true);
  EXPECT_FALSE(session.item(badge)->isVisible());
  send_mention(hs, bob, games, alice, 1);
  session.wait_for(badge, "text", QStringLiteral("1"));
  for (int n = 2; n <= 100; ++n) send_mention(hs, bob, games, alice, n);
  session.wait_for(badge, "text", QStringLiteral("99+"));

  // Opening the room in the focused window clears its marks and sends a receipt that bob sees.
  session.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session.window()));
  const std::string since = hs.sync(bob)["next_batch"];
  open_room(session, games, QStringLiteral("Games"));
  session.wait_for(badge, "visible", false);
  for (int i = 0; i < 300 && !receipt_seen(hs, bob, since, games, alice.user_id); ++i) QTest::qWait(50);
  EXPECT_TRUE(receipt_seen(hs, bob, since, games, alice.user_id)) << session.root()->state().status_text;
  session.wait_for(unread, "visible", false);

  // The notification popup of the room: "Nothing" is stored as the room's override push rule.
  const QString off = QStringLiteral("notification-mode-") + q(games) + QStringLiteral("-Some(Off)");
  const QString use_default = QStringLiteral("notification-mode-") + q(games) + QStringLiteral("-None");
  open_notifications_from_the_menu(session, q(games));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", true);
  session.wait_for(use_default, "selected", true);
  session.click(off);
  session.wait_for(off, "selected", true);
  session.wait_for(QStringLiteral("notification-level-saving"), "visible", false);
  EXPECT_TRUE(has_override_rule(hs, alice, games));
  session.screenshot(QStringLiteral("channel-notifications-popup"));
  session.click(QStringLiteral("close-notifications"));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", false);

  // After a restart the level read back from the homeserver is still chosen.
  session.restart();
  wait_for_workspace(session, alice.user_id);
  session.wait_for(QStringLiteral("room-") + q(games), "visible", true);
  open_notifications_from_the_menu(session, q(games));
  session.wait_for(off, "selected", true);
  EXPECT_FALSE(session.item(use_default)->property("selected").toBool());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The user reads a room on another device: its read receipt alone, with no new message, clears the
// room's unread mark in this window at once: the receipt wakes a refresh pass of its own.
TEST(NotificationsWindow, AReceiptFromAnotherDeviceClearsTheUnreadMark) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, lobby, games] = alice_in_bobs_lobby_and_games(session);
  hs.send_message(bob, lobby, "Hello in the lobby.");
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Hello in the lobby."));
  const QString unread = QStringLiteral("room-unread-") + q(games);
  const std::string event = hs.send_message(bob, games, "Anyone for a game?");
  session.wait_for(unread, "visible", true);

  // The refresh passes the session's news wakes, as their profiling lines tell them.
  struct Passes {
    std::mutex mutex;
    int whole = 0, alone = 0;
  };
  static Passes passes;
  ui::override_profile_settings(ui::ProfileSettings{true, std::chrono::hours(1)});
  ui::set_profile_sink([](std::string_view line) {
    if (!line.starts_with("tovren refresh pass:")) return;
    std::lock_guard lock(passes.mutex);
    if (line.find("whole_list=1") != std::string_view::npos) ++passes.whole;
    if (line.find("whole_list=0") != std::string_view::npos) ++passes.alone;
  });
  struct Reset {
    ~Reset() {
      ui::set_profile_sink({});
      ui::override_profile_settings(std::nullopt);
    }
  } reset;
  TestUser phone = hs.login("alice", "pw-alice");
  ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/rooms/" + hs.encode(games) + "/receipt/m.read/" + hs.encode(event),
                       json::object(), phone.access_token)
                .status,
            200);
  session.wait_for(unread, "visible", false);
  {
    // The receipt woke a pass that applied it (reading the receipt's room alone unless a whole read
    // of the list was due, as one is every ten seconds), rather than waiting for the next whole read.
    std::lock_guard lock(passes.mutex);
    EXPECT_GE(passes.alone + passes.whole, 1) << "no pass woke for the receipt";
  }
  EXPECT_TRUE(session.item(QStringLiteral("room-") + q(games))->isVisible());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Mark as Read of the scope menu marks every unread room of the scope read on the homeserver and in
// the list; when the homeserver refuses, the notice says so and the room's own error line names the
// change.
TEST(NotificationsWindow, MarkAsReadClearsTheScopesUnreadRoomsAndARefusalIsSaidForTheRoom) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}});
  const std::string games = hs.create_room(bob, {{"name", "Games"}});
  const std::string den = hs.create_room(bob, {{"name", "Den"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const std::string& room : {lobby, games, den}) {
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
  }
  hs.send_message(bob, lobby, "Hello in the lobby.");
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Hello in the lobby."));
  hs.send_message(bob, games, "Anyone for a game?");
  hs.send_message(bob, den, "Quiet in here.");
  for (const std::string& room : {games, den}) session.wait_for(q("room-unread-" + room), "visible", true);
  const std::string since = hs.sync(bob)["next_batch"];

  const QString header = QStringLiteral("sidebar-scope-header"), menu = QStringLiteral("sidebar-scope-menu");
  auto mark_as_read = [&] {
    session.click(header);
    session.wait_for(menu, "visible", true);
    session.click(QStringLiteral("sidebar-scope-mark-read"), menu);
    session.wait_for(menu, "visible", false);
  };
  mark_as_read();
  for (const std::string& room : {games, den}) {
    SCOPED_TRACE(room);
    session.wait_for(q("room-unread-" + room), "visible", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receipt_seen(hs, bob, since, room, alice.user_id); }, 15000)) << "bob sees alice read it";
  }

  // Refused: the rooms keep their marks, the notice says why, and the room's popup names the change.
  hs.send_message(bob, games, "One more round?");
  session.wait_for(q("room-unread-" + games), "visible", true);
  hs.set_fault({{"fail_count", 100000}, {"fail_status", 500}});
  mark_as_read();
  const QString notice = QStringLiteral("error-notice-text");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* text = session.item(notice);
    return text && text->isVisible() && text->property("text").toString().startsWith(QStringLiteral("Could not save read status: "));
  }, 90000)) << "no notice of the refusal";
  EXPECT_TRUE(session.item(notice)->property("text").toString().endsWith(QStringLiteral(". Try again from the conversation menu.")));
  // In plain words: the server's own, without its code.
  EXPECT_FALSE(session.item(notice)->property("text").toString().contains(QStringLiteral("M_UNKNOWN")))
      << session.item(notice)->property("text").toString().toStdString();
  EXPECT_TRUE(session.item(q("room-unread-" + games))->isVisible()) << "a refused room stays unread";
  session.screenshot(QStringLiteral("mark-as-read-refused"));
  hs.clear_faults();
  open_notifications_from_the_menu(session, q(games));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", true);
  const QString error = session.item(QStringLiteral("notification-level-error"))->property("text").toString();
  EXPECT_TRUE(error.startsWith(QStringLiteral("Could not mark read: ")) && error.endsWith(QStringLiteral(". Try again."))) << error.toStdString();
  EXPECT_FALSE(error.contains(QStringLiteral("M_UNKNOWN"))) << error.toStdString();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A message that comes in while the user reads older ones is not receipted until the user scrolls
// back down to it; there its receipt goes out at once.
TEST(NotificationsWindow, AReceiptWaitsUntilTheUserScrollsBackToTheNewestMessage) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string archive = hs.create_room(bob, {{"name", "Archive"}});
  for (int n = 0; n < 60; ++n) hs.send_message(bob, archive, "Archive entry " + std::to_string(n));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, archive, alice.user_id);
  hs.join_room(alice, archive);
  session.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session.window()));
  open_room(session, archive, QStringLiteral("Archive"));
  session.wait_for_text(QStringLiteral("Archive entry 59"));
  // The opening fills the conversation back to its start, each page keeping the list at its newest row.
  QObject* timeline = session.root()->timeline();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !timeline->property("hasOlder").toBool() && !timeline->property("loadingOlder").toBool(); },
                              20000));

  wheel_to_end(session, true);
  ASSERT_FALSE(session.root()->state().notifications.timeline_at_end) << "the list reported leaving its newest row";
  const std::string since = hs.sync(bob)["next_batch"];
  const std::string newer = hs.send_message(bob, archive, "A newer entry");
  ASSERT_TRUE(QTest::qWaitFor([&] { return timeline_holds(session, newer); }, 20000));
  // The sync round that brought the message evaluated the receipt: none for a list scrolled up.
  const auto& receipted = session.root()->state().notifications.receipted_events;
  auto entry = receipted.find(archive);
  EXPECT_TRUE(entry == receipted.end() || entry->second != newer) << "receipted while scrolled up";

  wheel_to_end(session, false);
  auto seen = [&] { return receipt_for_seen(hs, bob, since, archive, alice.user_id, newer); };
  for (int i = 0; i < 300 && !seen(); ++i) QTest::qWait(50);
  EXPECT_TRUE(seen()) << session.root()->state().status_text;
  entry = receipted.find(archive);
  ASSERT_NE(entry, receipted.end());
  EXPECT_EQ(entry->second, newer);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// With profiling on (every step timed), a message that arrives names its sync refresh, and the
// conversation's render and the frame that presents it are timed with the room they show.
TEST(NotificationsWindow, ProfilingNamesTheSyncRefreshAndTimesTheConversationAndTheFrame) {
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> seen;
  };
  static Lines lines;
  ui::override_profile_settings(ui::ProfileSettings{true, std::chrono::milliseconds(0)});
  ui::set_profile_sink([](std::string_view line) {
    std::lock_guard lock(lines.mutex);
    lines.seen.emplace_back(line);
  });
  struct Reset {
    ~Reset() {
      ui::set_profile_sink({});
      ui::override_profile_settings(std::nullopt);
    }
  } reset;
  auto seen = [](const std::string& start) {
    std::lock_guard lock(lines.mutex);
    return std::any_of(lines.seen.begin(), lines.seen.end(), [&](const std::string& l) { return l.starts_with(start) && l.ends_with("\n"); });
  };
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, lobby, games] = alice_in_bobs_lobby_and_games(session);
  open_room(session, lobby, QStringLiteral("Lobby"));
  hs.send_message(bob, lobby, "Hello in the lobby.");
  session.wait_for_text(QStringLiteral("Hello in the lobby."));
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen("tovren render cause: sync refresh rooms_changed="); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen("tovren timeline render: room=" + lobby + " messages="); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen("tovren frame: room=" + lobby + " total-to-present="); }, 10000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The user's read receipt requests in the room, as the homeserver took them: event id and receipt
// thread, in order.
std::vector<std::pair<std::string, std::string>> receipts_sent(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const json& r : hs.receipt_requests())
    if (r.value("user_id", "") == user.user_id && r.value("room_id", "") == room)
      out.emplace_back(r.value("event_id", ""), r.value("thread_id", ""));
  return out;
}

// A reply's quote opens a stretch of history around a message far back; newer messages arrive.
// Scrolled to the end of that stretch, which is not the room's newest message, no receipt goes out
// and the room stays unread, as the list shows once another room is open; back at the present,
// the newest message is receipted in the main timeline and the room reads as read.
TEST(NotificationsWindow, TheEndOfAStretchOfHistoryIsNotReadAndTheRoomStaysUnread) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Far back"}, {"preset", "public_chat"}});
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string far = hs.send_message(bob, room, "The far message");
  for (int i = 0; i < 120; ++i) hs.send_message(bob, room, "Filler " + std::to_string(i));
  const std::string reply = hs.send_event(bob, room, "m.room.message",
                                          {{"msgtype", "m.text"},
                                           {"body", "About the far message"},
                                           {"m.relates_to", {{"m.in_reply_to", {{"event_id", far}}}}}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  hs.join_room(alice, lobby);
  session.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session.window()));
  open_room(session, room, QStringLiteral("Far back"));
  wait_for_message(session, reply);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->timeline()->property("loadingOlder").toBool(); }, 20000));

  session.click(QStringLiteral("reply-preview"));
  session.wait_for(QStringLiteral("message-") + q(far), "visible", true);
  ASSERT_TRUE(session.root()->timeline()->property("jumpWindow").toBool());
  std::string newest;
  for (int n = 0; n < 3; ++n) newest = hs.send_message(bob, room, "After the jump " + std::to_string(n));
  auto room_unread = [&] {
    const RoomSummary* r = session.root()->state().room_by_id(room);
    return r && r->unread > 0;
  };
  ASSERT_TRUE(QTest::qWaitFor(room_unread, 20000)) << "the newer messages did not arrive";

  // The list at the end of the stretch: it reports its end, yet nothing is receipted.
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_NE(list, nullptr);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().notifications.timeline_at_end; }, 10000))
      << "the list did not report its end";
  ASSERT_TRUE(session.root()->state().timeline.history_window.has_value());
  QTest::qWait(2000);  // a sync refresh or two evaluate the receipt again
  EXPECT_TRUE(receipts_sent(hs, alice, room).empty()) << "a receipt went out from the stretch of history";
  EXPECT_TRUE(room_unread()) << "the room reads as read with newer messages unread";
  const QString unread = QStringLiteral("room-unread-") + q(room);
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for(unread, "visible", true);
  session.screenshot(QStringLiteral("history-stretch-left-unread"));

  // At the present the newest message is receipted in the main timeline and the mark goes.
  open_room(session, room, QStringLiteral("Far back"));
  wait_for_message(session, newest);
  QQuickItem* jump = session.item(QStringLiteral("jump-to-latest"));
  if (jump && jump->isVisible()) session.click(QStringLiteral("jump-to-latest"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto sent = receipts_sent(hs, alice, room);
    return !sent.empty() && sent.back() == std::make_pair(newest, std::string("main"));
  }, 20000)) << receipts_sent(hs, alice, room).size() << " receipts";
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for(unread, "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Another device marked the room unread. While the homeserver refuses the receipt the room stays
// unread and the status line says why; once it is accepted the room reads as read here and the mark
// is cleared on the homeserver, so after a restart the room is still read and its receipt is not
// sent a second time.
TEST(NotificationsWindow, ReadingARoomMarkedUnreadElsewhereClearsTheMarkOnTheHomeserver) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, lobby, games] = alice_in_bobs_lobby_and_games(session);
  hs.send_message(bob, lobby, "Hello in the lobby.");
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for_text(QStringLiteral("Hello in the lobby."));
  const std::string newest = hs.send_message(bob, games, "Anyone for a game?");
  const QString unread = QStringLiteral("room-unread-") + q(games);
  session.wait_for(unread, "visible", true);
  const std::string marked_path = "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/rooms/" + hs.encode(games) +
                                  "/account_data/m.marked_unread";
  TestUser phone = hs.login("alice", "pw-alice");
  ASSERT_EQ(hs.request("PUT", marked_path, {{"unread", true}}, phone.access_token).status, 200);
  auto marked = [&] { return hs.request("GET", marked_path, nullptr, phone.access_token).body.value("unread", false); };
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const RoomSummary* r = session.root()->state().room_by_id(games);
    return r && r->marked_unread;
  }, 20000)) << "the mark did not arrive";

  // Refused: the status line says so, and the room is still unread once another room is open.
  session.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session.window()));
  hs.set_fault({{"fail_count", 100000}, {"fail_status", 500}, {"fail_path", "/receipt/m.read/" + newest}});
  open_room(session, games, QStringLiteral("Games"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().status_text.starts_with("Could not save read state: "); }, 30000))
      << session.root()->state().status_text;
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for(unread, "visible", true);
  EXPECT_TRUE(marked());

  // Accepted: read here and on the homeserver, in the main timeline.
  hs.clear_faults();
  open_room(session, games, QStringLiteral("Games"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto sent = receipts_sent(hs, alice, games);
    return !sent.empty() && sent.back() == std::make_pair(newest, std::string("main"));
  }, 20000)) << receipts_sent(hs, alice, games).size() << " receipts";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !marked(); }, 20000)) << "the mark stayed set on the homeserver";
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.wait_for(unread, "visible", false);
  const std::size_t before_restart = receipts_sent(hs, alice, games).size();

  // After a restart the room is read; opened, its receipt is not sent a second time.
  session.restart();
  wait_for_workspace(session, alice.user_id);
  session.wait_for(QStringLiteral("room-") + q(games), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().loops.healthy_at_last_refresh; }, 30000)) << "no sync";
  QTest::qWait(2000);  // the synced room list shown
  EXPECT_FALSE(session.item(unread)->isVisible()) << "unread again after the restart";
  session.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session.window()));
  open_room(session, games, QStringLiteral("Games"));
  session.wait_for_text(QStringLiteral("Anyone for a game?"));
  QTest::qWait(3000);  // the newest message shown, the receipt is decided again
  EXPECT_EQ(receipts_sent(hs, alice, games).size(), before_restart) << "the receipt was sent again";
  EXPECT_FALSE(marked());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace notifications_window_test
}  // namespace tovren::testing
