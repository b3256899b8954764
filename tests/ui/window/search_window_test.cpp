// The message search panel in a signed-in window against the test homeserver: Ctrl+Shift+F opens
// it for every conversation, typed words find what the device holds, older pages of one room bring
// a message far back into the index, and a click on the hit opens that room at the message; the
// header's search field searches the open room only.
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

  // Everywhere: the downloaded history of both rooms; the message far back is not in it yet.
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(lounge, other), "visible", true);

  // Within the chat alone, older pages are loaded into the index until the message is found.
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  open_room(session, chat, QStringLiteral("Chat"));
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  for (int page = 0; page < 10 && !session.item(hit_id(chat, found)); ++page) {
    session.wait_for(QStringLiteral("load-older-search-history"), "enabled", true);
    session.click(QStringLiteral("load-older-search-history"));
    QTest::qWaitFor([&] { return session.item(hit_id(chat, found)) != nullptr; }, 3000);
  }
  session.wait_for(hit_id(chat, found), "visible", true);
  session.wait_for(hit_id(chat, found) + QStringLiteral("-snippet"), "plainText", QStringLiteral("the quiet harbour at dawn"));

  // Everywhere again: both rooms' hits, newest first.
  session.click(QStringLiteral("search-scope"));
  session.click(QStringLiteral("search-scope-everywhere"));
  session.wait_for(hit_id(lounge, other), "visible", true);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));
  // The list lays its rows out after the count changes: wait until the user sees the order.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* newest = session.item(hit_id(lounge, other));
    QQuickItem* oldest = session.item(hit_id(chat, found));
    return newest && oldest && newest->mapToScene(QPointF(0, 0)).y() < oldest->mapToScene(QPointF(0, 0)).y();
  }, 15000)) << "newest first";
  session.screenshot(QStringLiteral("message-search-results"));
  open_room(session, lounge, QStringLiteral("Lounge"));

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

// Disabled: the index reads a conversation's newest page from this device's own copy of the room,
// which the sync has already filled, so no request reaches the homeserver for the fault to fail.
// The failure path needs a way in that does not go through the homeserver.
TEST(SearchWindow, DISABLED_AFailedHistoryReadSaysSoAndKeepsThePanelUsable) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  const std::string archive = hs.create_room(bob, {{"name", "Archive"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, chat);
  hs.join_room(alice, archive);
  const std::string found = hs.send_message(bob, archive, "a lighthouse keeper");
  const std::string greeting = hs.send_message(bob, chat, "good morning");
  open_room(session, chat, QStringLiteral("Chat"));
  wait_for_message(session, greeting);

  // The first read of the archive's history fails: the panel says so and offers to refresh. The
  // archive is not open, so only the index reads its history.
  hs.set_fault({{"fail_path", "/messages"}, {"fail_room", archive}, {"fail_count", 1}, {"fail_status", 500},
                {"fail_errcode", "M_UNKNOWN"}});
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("lighthouse"));
  session.wait_for(QStringLiteral("search-job-status"), "text",
                   QStringLiteral("Could not index 1 conversations. Refresh to retry; existing results are kept."));
  EXPECT_EQ(session.item(hit_id(archive, found)), nullptr);
  // Refreshing reads it again, and the message is found.
  session.click(QStringLiteral("refresh-message-search"));
  session.wait_for(hit_id(archive, found), "visible", true);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
