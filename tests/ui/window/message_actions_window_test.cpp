// A message's actions as a user reaches them: the pointer over a row shows its bar, "•••" opens
// its menu, "Copy Message Link" puts the message's permalink on the clipboard, and "Delete
// Message…" asks first, then redacts the message for everyone in the room.
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace {

// Moves the pointer over the row and opens its menu from the bar's "•••".
void open_message_menu(WindowSession& session, QQuickItem* row) {
  session.hover(row);
  const QString more = QStringLiteral("message-more-") + QString::number(row->property("index").toInt());
  session.wait_for(more, "visible", true);
  session.click(more);
  session.wait_for(QStringLiteral("message-menu"), "visible", true);
}

TEST(MessageActionsWindow, CopyLinkThenDeleteThroughTheConfirmation) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Lobby"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  hs.send_message(bob, room, "Welcome, everyone.");
  const std::string mine = hs.send_message(alice, room, "Sent to the wrong room, sorry.");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, mine);

  // "Copy Message Link": the room and the event, each percent-encoded.
  open_message_menu(session, row);
  session.screenshot(QStringLiteral("message-menu-open"));
  QGuiApplication::clipboard()->clear();
  session.click(QStringLiteral("message-menu-copy-link"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message link copied"));
  const QString link = QGuiApplication::clipboard()->text();
  const QString prefix = QString::fromStdString("https://matrix.to/#/" + room + "/");
  ASSERT_TRUE(link.startsWith(prefix)) << link.toStdString();
  const QString event_part = link.mid(prefix.size());
  EXPECT_FALSE(event_part.contains(QLatin1Char('$'))) << link.toStdString();
  EXPECT_EQ(QUrl::fromPercentEncoding(event_part.toUtf8()).toStdString(), mine);

  // "Delete Message…" asks first; "Cancel" leaves the message as it was.
  open_message_menu(session, row);
  session.click(QStringLiteral("message-menu-delete"));
  session.wait_for(QStringLiteral("message-editor-context"), "text", QStringLiteral("Lobby · alice"));
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);
  session.screenshot(QStringLiteral("message-delete-confirmation"));
  session.click(QStringLiteral("message-editor-cancel"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("message-editor-content")) == nullptr; }, 5000));
  EXPECT_FALSE(row->property("deleted").toBool());

  // Confirmed, the row becomes the placeholder and the other member sees the message redacted.
  open_message_menu(session, row);
  session.click(QStringLiteral("message-menu-delete"));
  session.wait_for(QStringLiteral("message-editor-delete"), "visible", true);
  session.click(QStringLiteral("message-editor-delete"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message deleted"));
  QQuickItem* deleted = wait_for_message(session, mine);
  EXPECT_TRUE(QTest::qWaitFor([&] { return deleted->property("deleted").toBool(); }, 5000));
  HttpResult seen = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/event/" +
                                          TestHomeserver::encode(mine), nullptr, bob.access_token);
  ASSERT_EQ(seen.status, 200) << seen.raw;
  EXPECT_FALSE(seen.body["content"].contains("body")) << seen.raw;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
