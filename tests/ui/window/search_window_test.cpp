// The message search panel in a signed-in window against the test homeserver: Ctrl+Shift+F opens
// it for every conversation, typed words find a message far back in another room, and a click on
// the hit opens that room at the message; the header's search field searches the open room only.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace {

QString hit_id(const std::string& room_id, const std::string& event_id) {
  return QStringLiteral("search-hit-") + QString::fromStdString(room_id) + QLatin1Char('-') + QString::fromStdString(event_id);
}

QString text_of(WindowSession& session, const QString& object_name) {
  QQuickItem* item = session.item(object_name);
  return item ? item->property("text").toString() : QString();
}

TEST(SearchWindow, AHitOnTheHomeserverOpensInItsConversation) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  hs.join_room(alice, chat);
  const std::string found = hs.send_message(bob, chat, "the quiet harbour at dawn");
  for (int i = 0; i < 80; ++i) hs.send_message(bob, chat, "chatter " + std::to_string(i));
  const std::string other = hs.send_message(bob, lounge, "no harbour here, only a lounge");
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, other);

  // Everywhere: both rooms' hits, newest first.
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("search-empty"), "visible", true);
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(chat, found), "visible", true);
  session.wait_for(hit_id(lounge, other), "visible", true);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));
  QQuickItem* newest = session.item(hit_id(lounge, other));
  QQuickItem* oldest = session.item(hit_id(chat, found));
  EXPECT_LT(newest->mapToScene(QPointF(0, 0)).y(), oldest->mapToScene(QPointF(0, 0)).y()) << "newest first";
  session.wait_for(hit_id(chat, found) + QStringLiteral("-snippet"), "text", QStringLiteral("the quiet harbour at dawn"));
  session.screenshot(QStringLiteral("message-search-results"));

  // The hit far back in the other room opens there, at the message, with the panel beside it.
  session.click(hit_id(chat, found));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Chat"));
  QQuickItem* row = wait_for_message(session, found);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("highlighted").toBool(); }, 15000)) << "the hit is not highlighted";
  EXPECT_TRUE(session.item(QStringLiteral("message-search-panel"))->isVisible());
  session.screenshot(QStringLiteral("message-search-opened"));

  // The scope menu narrows the search to the open conversation: the lounge's hit goes.
  session.click(QStringLiteral("search-scope"));
  session.click(QStringLiteral("search-current-channel"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 results"));
  EXPECT_EQ(session.item(hit_id(lounge, other)), nullptr);

  // Escape closes the panel; the header's search field opens it again with what was typed.
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  session.click(QStringLiteral("open-message-search"));
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("search-query"), "text", QStringLiteral("harbour"));
  session.wait_for(hit_id(chat, found), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SearchWindow, AFailedSearchSaysSoAndKeepsThePanelUsable) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, chat);
  const std::string found = hs.send_message(bob, chat, "a lighthouse keeper");
  open_room(session, chat, QStringLiteral("Chat"));
  wait_for_message(session, found);

  hs.set_fault({{"fail_path", "/search"}, {"fail_count", 1}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("lighthouse"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(session, QStringLiteral("search-notice")).startsWith(QStringLiteral("Search failed: ")); },
                              15000))
      << text_of(session, QStringLiteral("search-notice")).toStdString();
  // One more word asks again, and the homeserver answers.
  session.type(QStringLiteral(" keeper"));
  session.wait_for(hit_id(chat, found), "visible", true);
  session.wait_for(QStringLiteral("search-notice"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
