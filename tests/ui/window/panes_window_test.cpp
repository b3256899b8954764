// The invitations pane and the mentions inbox in a signed-in window against the test homeserver:
// an invitation reaches the pane from the sidebar's Invitations row with its room's picture and
// the inviter's profile block, Accept opens the room with its intro; a mention from another user
// raises the Mentions row's count, the inbox lists it and opens its room at the message; when the
// notification history fails, the inbox says so and still shows the mentions the session holds.
#include <QCoreApplication>
#include <QQuickItem>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/members/members_view.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace panes_window_test {

using nlohmann::json;

QString id_of(const char* prefix, const std::string& room_id) { return QString::fromLatin1(prefix) + QString::fromStdString(room_id); }

void set_display_name(TestHomeserver& hs, const TestUser& user, const std::string& name) {
  HttpResult set = hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(user.user_id) + "/displayname",
                              {{"displayname", name}}, user.access_token);
  ASSERT_EQ(set.status, 200) << set.raw;
}

// A message of `from` that names `to` in its mention list, so the homeserver counts it as a highlight.
std::string send_mention(TestHomeserver& hs, const TestUser& from, const std::string& room_id, const TestUser& to,
                         const std::string& body) {
  return hs.send_event(from, room_id, "m.room.message",
                       {{"msgtype", "m.text"}, {"body", body}, {"m.mentions", {{"user_ids", json::array({to.user_id})}}}});
}

// One wheel notch over the middle of an item, as a mouse sends it.
void wheel_over(WindowSession& session, const QString& object_name, bool up) {
  if (QQuickItem* over = session.item(object_name)) wheel_notch(session, over, up);
}
void wheel_up(WindowSession& session) { wheel_over(session, QStringLiteral("timeline"), true); }

TEST(PanesWindow, InvitationsPaneCardAcceptAndRoomIntro) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  set_display_name(hs, bob, "Bob Builder");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"topic", "Board games"}});
  const std::string hello = hs.send_message(bob, lobby, "Welcome aboard");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, lobby, alice.user_id);

  // The row counts the invitation; the cards live in the pane it opens.
  session.wait_for(QStringLiteral("scope-invites-badge"), "visible", true);
  // A screen reader reads the row by the word it shows.
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("scope-invites"))), QStringLiteral("Invites"));
  session.click(QStringLiteral("scope-invites"));
  session.wait_for(id_of("invite-", lobby), "visible", true);
  EXPECT_EQ(session.root()->layers()->property("mainView").toInt(), 4);
  session.wait_for(id_of("invite-", lobby) + QStringLiteral("-avatar"), "visible", true);
  session.wait_for(id_of("invite-sender-", lobby), "visible", true);
  session.wait_for(id_of("invite-sender-", lobby) + QStringLiteral("-name"), "text", QStringLiteral("Bob Builder"));
  session.screenshot(QStringLiteral("invitations-pane"));

  // The inviter's block opens their profile popup, which does not open the card's room; Escape
  // closes it and the inviter's name stays shown.
  session.click(id_of("invite-sender-", lobby));
  session.wait_for(QStringLiteral("profile-user-id"), "text", QString::fromStdString(bob.user_id));
  EXPECT_EQ(session.root()->topmost_layer(), QStringLiteral("user-profile-popup-layer"));
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("user-profile-popup")) == nullptr; }, 5000));
  EXPECT_EQ(text_of(session, id_of("invite-sender-", lobby) + QStringLiteral("-name")), QStringLiteral("Bob Builder"));

  session.click(QStringLiteral("button-Accept"), id_of("invite-", lobby));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));
  wait_for_message(session, hello);
  // A short room shows its start: the user turns the wheel up at its first message, the history's
  // start comes in and the intro is drawn above the first message.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (!session.root()->timeline()->property("hasOlder").toBool()) return true;
    wheel_up(session);
    return false;
  }, 15000)) << "the start of the room's history never came";
  session.wait_for(QStringLiteral("room-intro"), "visible", true);
  session.wait_for(QStringLiteral("room-intro-title"), "text", QStringLiteral("Welcome to #Lobby!"));
  session.wait_for(QStringLiteral("room-intro-text"), "text", QStringLiteral("This is the start of the #Lobby channel."));
  session.screenshot(QStringLiteral("room-intro"));

  // Back in the Invitations pane nothing is pending.
  session.click(QStringLiteral("scope-invites"));
  session.wait_for(QStringLiteral("invites-empty"), "visible", true);
  EXPECT_EQ(text_of(session, QStringLiteral("invites-empty")), QStringLiteral("No pending invitations"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(PanesWindow, AMentionRaisesTheCountAndOpensItsRoomAtTheMessage) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  hs.join_room(alice, chat);
  open_room(session, lounge, QStringLiteral("Lounge"));
  // The lounge's member panel is open: it stays with the lounge, not beside the inbox.
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("member-list"), "visible", true);

  hs.send_message(bob, chat, "before the mention");
  const std::string mentioned = send_mention(hs, bob, chat, alice, "alice, the board is set up");
  hs.send_message(bob, chat, "after the mention");
  session.wait_for(QStringLiteral("mentions-activity-badge"), "visible", true);
  EXPECT_EQ(session.item(QStringLiteral("mentions-activity-badge"))->property("text").toString(), QStringLiteral("1"));
  // Read out by a screen reader with the row: "Mentions", then the badge's count.
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("mentions-activity"))), QStringLiteral("Mentions"));
  EXPECT_EQ(accessible_description(session.item(QStringLiteral("mentions-activity"))), QStringLiteral("1"));

  session.click(QStringLiteral("mentions-activity"));
  session.wait_for(QStringLiteral("mention-0-body"), "text", QStringLiteral("alice, the board is set up"));
  EXPECT_EQ(session.root()->layers()->property("mainView").toInt(), 5);
  EXPECT_EQ(session.item(QStringLiteral("mention-1")), nullptr) << "only the mention is listed";
  // Each entry is read out by who wrote what where; the action follows.
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("mention-0"))), QStringLiteral("bob in Chat: alice, the board is set up"));
  EXPECT_EQ(accessible_description(session.item(QStringLiteral("mention-0"))), QStringLiteral("Open mention in conversation"));
  session.wait_for(QStringLiteral("refresh-mentions"), "text", QStringLiteral("Refresh"));
  EXPECT_FALSE(session.root()->member_list()->property("visible").toBool()) << "the lounge's members stand beside the inbox";
  EXPECT_FALSE(shown(session, QStringLiteral("member-list")));
  session.screenshot(QStringLiteral("mentions-inbox"));

  session.click(QStringLiteral("mention-0"));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Chat"));
  QQuickItem* row = wait_for_message(session, mentioned);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("highlighted").toBool(); }, 15000)) << "the mention is not highlighted";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The row lies inside the list's visible part.
bool shown_in(WindowSession& session, QQuickItem* row, const QString& list) {
  QQuickItem* view = session.item(list);
  if (!row || !view || !row->isVisible()) return false;
  const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
  const QPointF top = row->mapToScene(QPointF(0, 0));
  return top.y() >= area.top() - 1 && top.y() < area.bottom();
}

TEST(PanesWindow, AMentionOlderThanTheLoadedPageOpensAtItsMessage) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  hs.join_room(alice, chat);
  for (int i = 0; i < 30; ++i) hs.send_message(bob, chat, "early " + std::to_string(i));
  const std::string mentioned = send_mention(hs, bob, chat, alice, "alice, look at this one from long ago");
  std::string last;
  // More than the conversation loads when it opens (it fills up to 100 messages).
  for (int i = 0; i < 160; ++i) last = hs.send_message(bob, chat, "later " + std::to_string(i));
  open_room(session, chat, QStringLiteral("Chat"));
  wait_for_message(session, last);
  EXPECT_EQ(session.item(id_of("message-", mentioned)), nullptr) << "the mention is beyond the loaded page";
  open_room(session, lounge, QStringLiteral("Lounge"));

  session.click(QStringLiteral("mentions-activity"));
  session.wait_for(QStringLiteral("mention-0-body"), "text", QStringLiteral("alice, look at this one from long ago"));
  session.click(QStringLiteral("mention-0"));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Chat"));
  QQuickItem* row = wait_for_message(session, mentioned);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("highlighted").toBool(); }, 15000)) << "the mention is not highlighted";
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_in(session, row, QStringLiteral("timeline")); }, 15000))
      << "the list was not scrolled to the mention";
  EXPECT_TRUE(session.root()->timeline()->property("hasNewer").toBool()) << "newer history pages in below the context";
  session.screenshot(QStringLiteral("mention-opened-in-context"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(PanesWindow, AFailedHistoryStillShowsTheMentionsTheSessionHolds) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, chat);
  const std::string mentioned = send_mention(hs, bob, chat, alice, "seen on this device");
  open_room(session, chat, QStringLiteral("Chat"));
  wait_for_message(session, mentioned);

  hs.set_fault({{"fail_path", "/notifications"}, {"fail_count", 1}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  session.click(QStringLiteral("mentions-activity"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return text_of(session, QStringLiteral("mentions-notice")).startsWith(QStringLiteral("Could not load notification history: "));
  }, 15000)) << text_of(session, QStringLiteral("mentions-notice")).toStdString();
  EXPECT_TRUE(text_of(session, QStringLiteral("mentions-notice")).endsWith(QStringLiteral(". Showing locally available mentions.")));
  session.wait_for(QStringLiteral("mention-0-body"), "text", QStringLiteral("seen on this device"));

  // Refresh asks again and the history answers: the notice goes.
  session.click(QStringLiteral("refresh-mentions"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* notice = session.item(QStringLiteral("mentions-notice"));
    return notice && !notice->isVisible();
  }, 15000)) << "the notice stayed";
  session.wait_for(QStringLiteral("mention-0-body"), "text", QStringLiteral("seen on this device"));
  EXPECT_EQ(session.item(QStringLiteral("mention-1")), nullptr) << "the same message is listed once";

  // More mentions than one page of the history: "Load older mentions" brings the rest, each once,
  // and goes once the history is exhausted.
  for (int i = 0; i < 50; ++i) send_mention(hs, bob, chat, alice, "mention " + std::to_string(i));
  session.click(QStringLiteral("refresh-mentions"));
  session.wait_for(QStringLiteral("more-mentions"), "visible", true);
  session.wait_for(QStringLiteral("mention-0-body"), "text", QStringLiteral("mention 49"));
  // The wheel brings the button up from under the list.
  ASSERT_NO_FATAL_FAILURE(click_in_view(session, QStringLiteral("mentions-scroll"), QStringLiteral("more-mentions"), {}, ScrollBy::Wheel));
  session.wait_for(QStringLiteral("more-mentions"), "visible", false);
  session.wait_for(QStringLiteral("mention-50-body"), "text", QStringLiteral("seen on this device"));
  EXPECT_EQ(session.item(QStringLiteral("mention-51")), nullptr) << "a mention is listed twice";
}

// Without the homeserver's history, a message that calls the user by display name or holds one of
// the user's keywords is still a mention: the push rules the session holds highlight it.
TEST(PanesWindow, ADisplayNameOrKeywordMentionIsFoundOnThisDeviceWhenTheHistoryFails) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  ASSERT_EQ(hs.request("PUT", "/_matrix/client/v3/profile/" + hs.encode(alice.user_id) + "/displayname",
                       {{"displayname", "Wren Harbour"}}, alice.access_token).status, 200);
  ASSERT_EQ(hs.request("PUT", "/_matrix/client/v3/pushrules/global/content/lighthouse",
                       {{"pattern", "lighthouse"}, {"actions", {"notify", {{"set_tweak", "highlight"}}}}}, alice.access_token)
                .status,
            200);
  hs.join_room(alice, chat);
  hs.send_message(bob, chat, "The lighthouse is lit tonight");
  hs.send_message(bob, chat, "Nothing for anyone in particular");
  const std::string named = hs.send_message(bob, chat, "Wren Harbour, are you coming along?");
  open_room(session, chat, QStringLiteral("Chat"));
  wait_for_message(session, named);

  hs.set_fault({{"fail_path", "/notifications"}, {"fail_count", 1}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  session.click(QStringLiteral("mentions-activity"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return text_of(session, QStringLiteral("mentions-notice")).startsWith(QStringLiteral("Could not load notification history: "));
  }, 15000)) << text_of(session, QStringLiteral("mentions-notice")).toStdString();
  session.wait_for(QStringLiteral("mention-0-body"), "text", QStringLiteral("Wren Harbour, are you coming along?"));
  session.wait_for(QStringLiteral("mention-1-body"), "text", QStringLiteral("The lighthouse is lit tonight"));
  EXPECT_EQ(session.item(QStringLiteral("mention-2")), nullptr) << "a message that names nobody is listed";
  session.screenshot(QStringLiteral("mentions-by-name-and-keyword"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace panes_window_test
}  // namespace tovren::testing
