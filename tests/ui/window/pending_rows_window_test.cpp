// A message the user sends shows at once as its own row, greyed while the homeserver has not
// answered; the event the sync brings takes its place, once. A send the homeserver refuses shows
// "Not sent" with Retry (its tooltip the refusal) and Remove. A reaction is on its chip before the
// homeserver answers.
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace pending_rows_window_test {

void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted, std::vector<QQuickItem*>& found) {
  if (!item || !item->isVisible()) return;
  if (wanted(item)) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, wanted, found);
}

// The shown message rows whose objectName starts with the prefix ("message-local:" for rows not sent).
std::vector<QQuickItem*> shown_rows(const WindowSession& session, const QString& prefix) {
  std::vector<QQuickItem*> found;
  collect(session.window()->contentItem(), [&](QQuickItem* i) { return i->objectName().startsWith(prefix); }, found);
  return found;
}

// The shown rows whose body text contains `text`.
std::size_t rows_with_text(const WindowSession& session, const QString& text) {
  std::size_t count = 0;
  for (QQuickItem* row : shown_rows(session, QStringLiteral("message-")))
    if (QQuickItem* body = shown_child(row, QStringLiteral("message-text")); body && body->property("text").toString().contains(text))
      ++count;
  return count;
}

// Waits for the one shown row not yet sent.
QQuickItem* wait_for_local_row(const WindowSession& session) {
  QQuickItem* row = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto rows = shown_rows(session, QStringLiteral("message-local:"));
        row = rows.size() == 1 ? rows.front() : nullptr;
        return row != nullptr;
      },
      15000))
      << "no row of the message being sent";
  return row;
}

// The room's event with this body as the user's sync reads it (null when none yet).
nlohmann::json event_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& body) {
  nlohmann::json sync = hs.sync(user);
  const auto& joined = sync["rooms"]["join"];
  if (!joined.contains(room)) return nullptr;
  for (const auto& event : joined[room]["timeline"]["events"])
    if (event["content"].value("body", "") == body) return event;
  return nullptr;
}

TEST(PendingRowsWindow, ASentMessageShowsAtOnceAndItsEventTakesItsRowOnce) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "Games at eight?");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, question);

  // The homeserver holds every answer back a while: the row shows meanwhile, greyed and "Sending".
  hs.set_fault({{"delay_ms", 3000}});
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("On my way"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  QQuickItem* local = wait_for_local_row(session);
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->property("pending").toBool());
  EXPECT_TRUE(accessible_name(local).endsWith(QStringLiteral("Sending"))) << accessible_name(local).toStdString();
  EXPECT_EQ(rows_with_text(session, QStringLiteral("On my way")), 1u);
  const int place = local->property("index").toInt();
  session.screenshot(QStringLiteral("pending-row-sending"));
  hs.clear_faults();

  // The echo replaces the row in its place: one row of the text, the event's.
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = event_with_body(hs, bob, room, "On my way")).is_null(); }, 15000));
  QQuickItem* echoed = wait_for_message(session, sent["event_id"].get<std::string>());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_rows(session, QStringLiteral("message-local:")).empty(); }, 15000));
  EXPECT_EQ(rows_with_text(session, QStringLiteral("On my way")), 1u);
  EXPECT_EQ(echoed->property("index").toInt(), place);
  EXPECT_FALSE(echoed->property("pending").toBool());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A row being sent draws its Markdown as the message will show: no asterisks while it waits.
TEST(PendingRowsWindow, ARowBeingSentShowsItsFormatting) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "When?");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, question);

  hs.set_fault({{"delay_ms", 3000}});
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("At **eight** sharp"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  QQuickItem* local = wait_for_local_row(session);
  ASSERT_TRUE(local);
  QQuickItem* body = shown_child(local, QStringLiteral("message-text"));
  ASSERT_TRUE(body);
  const QString drawn = body->property("text").toString();
  EXPECT_FALSE(drawn.contains(QStringLiteral("**"))) << drawn.toStdString();
  EXPECT_TRUE(drawn.contains(QStringLiteral("<strong>eight</strong>")) || drawn.contains(QStringLiteral("<b>eight</b>")))
      << drawn.toStdString();
  session.screenshot(QStringLiteral("pending-row-formatted"));
  hs.clear_faults();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_rows(session, QStringLiteral("message-local:")).empty(); }, 15000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(PendingRowsWindow, ARefusedSendShowsNotSentAndIsRetriedOrRemoved) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string hello = hs.send_message(bob, room, "Only moderators from now on");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, hello);
  set_events_default(hs, bob, room, 50);
  QAccessible::setActive(true);
  // The rows a screen reader meets that read `text`: a row replaced or removed is none of them.
  auto read_out = [&](const QString& text) {
    return accessible_names_under(session.window(), QAccessible::ListItem).filter(text).size();
  };

  // Refused by the homeserver: the row stays with "Not sent", Retry and Remove.
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("Let me speak"));
  session.key(Qt::Key_Return);
  QQuickItem* local = wait_for_local_row(session);
  ASSERT_TRUE(local);
  const QString row_name = local->objectName();
  session.wait_for(QStringLiteral("send-failed"), "text", QStringLiteral("Not sent"));
  auto status_line = [&] { return session.root()->property("layers").value<QObject*>()->property("statusText").toString(); };
  EXPECT_TRUE(status_line().startsWith(QStringLiteral("Could not send message: "))) << status_line().toStdString();
  EXPECT_FALSE(local->property("pending").toBool());
  EXPECT_TRUE(accessible_name(local).endsWith(QStringLiteral("Not sent"))) << accessible_name(local).toStdString();
  // Retry's tooltip, shown on hover and read out after its name, is the homeserver's refusal in
  // its words, without its error code.
  QQuickItem* retry = session.item_within(row_name, QStringLiteral("retry-send"));
  ASSERT_TRUE(retry);
  session.hover(retry);
  session.wait_for(QStringLiteral("button-tooltip-retry-send"), "visible", true);
  EXPECT_TRUE(accessible_description(retry).contains(QStringLiteral("You don't have permission to send"))) << accessible_description(retry).toStdString();
  EXPECT_FALSE(accessible_description(retry).contains(QStringLiteral("M_FORBIDDEN"))) << accessible_description(retry).toStdString();
  session.screenshot(QStringLiteral("pending-row-not-sent"));

  // Allowed again, Retry sends it: the event takes the row's place.
  set_events_default(hs, bob, room, 0);
  session.click(QStringLiteral("retry-send"), row_name);
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = event_with_body(hs, bob, room, "Let me speak")).is_null(); }, 15000));
  wait_for_message(session, sent["event_id"].get<std::string>());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_rows(session, QStringLiteral("message-local:")).empty(); }, 15000));
  EXPECT_EQ(rows_with_text(session, QStringLiteral("Let me speak")), 1u);
  EXPECT_EQ(read_out(QStringLiteral("Let me speak")), 1) << accessible_names_under(session.window(), QAccessible::ListItem).join(QStringLiteral(" | ")).toStdString();
  // Sent after all: the line's old failure is over.
  const QString failed = QStringLiteral("Could not send message: ");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !status_line().startsWith(failed); }, 5000)) << status_line().toStdString();

  // Refused again and removed: the row goes, and nothing reaches the room.
  set_events_default(hs, bob, room, 50);
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Never mind"));
  session.key(Qt::Key_Return);
  QQuickItem* second = wait_for_local_row(session);
  ASSERT_TRUE(second);
  const QString second_name = second->objectName();
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item_within(second_name, QStringLiteral("send-failed")) != nullptr; }, 15000));
  EXPECT_TRUE(status_line().startsWith(QStringLiteral("Could not send message: "))) << status_line().toStdString();
  session.click(QStringLiteral("remove-send"), second_name);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_rows(session, QStringLiteral("message-local:")).empty(); }, 15000));
  EXPECT_FALSE(status_line().startsWith(failed)) << "the removed message's failure stays";
  EXPECT_EQ(rows_with_text(session, QStringLiteral("Never mind")), 0u);
  EXPECT_EQ(read_out(QStringLiteral("Never mind")), 0) << accessible_names_under(session.window(), QAccessible::ListItem).join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(event_with_body(hs, bob, room, "Never mind").is_null());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Bob's room lets only moderators react; the homeserver takes its time to say so. Alice's reaction
// is on the chip while the homeserver has not answered, and goes when it refuses it.
TEST(PendingRowsWindow, AReactionIsOnTheChipBeforeTheAnswerAndGoesWhenRefused) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string message = hs.send_message(bob, room, "Games at eight?");
  HttpResult current = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/m.room.power_levels",
                                  nullptr, bob.access_token);
  ASSERT_EQ(current.status, 200) << current.raw;
  nlohmann::json levels = current.body;
  levels["events"]["m.reaction"] = 50;
  hs.set_state(bob, room, "m.room.power_levels", "", levels);
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, message);
  const int place = row->property("index").toInt();
  const QString chip = QStringLiteral("message-reaction-%1-0").arg(place);

  hover_message(session, row);
  const QString quick = QStringLiteral("quick-react-%1-0").arg(place);
  session.wait_for(quick, "visible", true);
  hs.set_fault({{"delay_ms", 3000}});
  session.click(quick);
  session.wait_for(chip + QStringLiteral("-count"), "text", QStringLiteral("1"));
  session.screenshot(QStringLiteral("pending-reaction"));
  // Refused: the chip goes again, and the status line says why.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, chip); }, 15000));
  hs.clear_faults();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* status = session.item(QStringLiteral("status-line"));
    return status && status->property("text").toString().startsWith(QStringLiteral("Reaction failed: "));
  }, 15000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace pending_rows_window_test
}  // namespace tovren::testing
