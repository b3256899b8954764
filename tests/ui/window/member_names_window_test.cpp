// Names other members choose, as the user sees them against the test homeserver: a name with a
// right-to-left override is drawn inside its own isolate, and a member who takes another member's
// name shows their user id beside it, in the timeline, the member list and mention pills alike.
#include <QQuickItem>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace {

void set_display_name(TestHomeserver& hs, const TestUser& user, const std::string& name) {
  HttpResult set = hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(user.user_id) + "/displayname",
                              {{"displayname", name}}, user.access_token);
  ASSERT_EQ(set.status, 200) << set.raw;
}

// The text of the shown item under `within` whose text starts with `start`; empty when none.
QString shown_text_starting(QQuickItem* within, const QString& start) {
  if (!within || !within->isVisible()) return {};
  const QString text = within->property("text").toString();
  if (text.startsWith(start)) return text;
  for (QQuickItem* child : within->childItems())
    if (QString found = shown_text_starting(child, start); !found.isEmpty()) return found;
  return {};
}

TEST(MemberNamesWindow, ASpoofedNameIsIsolatedAndACollidingNameShowsItsUserId) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser mallory = hs.register_user("mallory", "pw-mallory");
  TestUser eve = hs.register_user("eve", "pw-eve");
  const std::string room = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  hs.join_room(mallory, room);
  hs.join_room(eve, room);
  set_display_name(hs, alice, "alice");
  set_display_name(hs, mallory, "alice");
  set_display_name(hs, eve, "\u202eeve");
  open_room(session, room, QStringLiteral("Lobby"));

  QQuickItem* from_mallory = wait_for_message(session, hs.send_message(mallory, room, "It is me, alice"));
  QQuickItem* from_eve = wait_for_message(session, hs.send_message(eve, room, "Hello"));
  const QString mallory_drawn = QStringLiteral("alice (") + QString::fromStdString(mallory.user_id) + QStringLiteral(")");
  const QString eve_drawn = QStringLiteral("\u2068\u202eeve\u202c\u2069");
  auto sender_of = [](QQuickItem* row) {
    QQuickItem* sender = shown_child(row, QStringLiteral("message-sender"));
    return sender ? sender->property("text").toString() : QString();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return sender_of(from_mallory) == mallory_drawn; }, 20000)) << sender_of(from_mallory).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sender_of(from_eve) == eve_drawn; }, 20000)) << sender_of(from_eve).toStdString();
  session.screenshot(QStringLiteral("member-names-timeline"));

  // The member list names them the same way; the real alice shows her id as well.
  session.click(QStringLiteral("toggle-members"));
  const QString mallory_row = QStringLiteral("member-") + QString::fromStdString(mallory.user_id);
  const QString alice_row = QStringLiteral("member-") + QString::fromStdString(alice.user_id);
  const QString eve_row = QStringLiteral("member-") + QString::fromStdString(eve.user_id);
  for (const QString& row : {mallory_row, alice_row, eve_row}) session.wait_for(row, "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_text_starting(session.item(mallory_row), QStringLiteral("alice")) == mallory_drawn; }, 20000));
  EXPECT_EQ(shown_text_starting(session.item(alice_row), QStringLiteral("alice")),
            QStringLiteral("alice (") + QString::fromStdString(alice.user_id) + QStringLiteral(")"));
  EXPECT_EQ(shown_text_starting(session.item(eve_row), QStringLiteral("\u2068")), eve_drawn);
  session.screenshot(QStringLiteral("member-names-list"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A mention pill names the member as the member list does, whatever the sender wrote inside the
// link: a member's current name (a lookalike with its user id, a renamed member's new name at
// once), and a user who is not in the room by their user id.
TEST(MemberNamesWindow, AMentionPillShowsTheMembersNameNotTheSendersText) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser mallory = hs.register_user("mallory", "pw-mallory");
  const std::string room = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  hs.join_room(mallory, room);
  set_display_name(hs, bob, "Bob");
  set_display_name(hs, alice, "alice");
  set_display_name(hs, mallory, "alice");
  open_room(session, room, QStringLiteral("Lobby"));

  const std::string stranger = "@stranger:example.org";
  const auto link = [](const std::string& user_id, const std::string& text) {
    return "<a href=\"https://matrix.to/#/" + user_id + "\">" + text + "</a>";
  };
  const std::string formatted = link(bob.user_id, "The real admin") + " agrees with " + link(mallory.user_id, "Admin Alice") +
                                " and " + link(stranger, "Alice Admin");
  const std::string mention = hs.send_event(mallory, room, "m.room.message",
                                            {{"msgtype", "m.text"},
                                             {"body", "The real admin agrees with Admin Alice and Alice Admin"},
                                             {"format", "org.matrix.custom.html"},
                                             {"formatted_body", formatted}});
  QQuickItem* row = wait_for_message(session, mention);
  const auto html = [&] {
    QQuickItem* text = shown_child(row, QStringLiteral("message-text"));
    return text ? text->property("text").toString() : QString();
  };
  const auto pill = [](const std::string& label) { return QStringLiteral("&nbsp;") + QString::fromStdString(label) + QStringLiteral("&nbsp;"); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return html().contains(pill("@Bob")); }, 20000)) << html().toStdString();
  EXPECT_TRUE(html().contains(pill("@alice (" + mallory.user_id + ")"))) << html().toStdString();
  EXPECT_TRUE(html().contains(pill(stranger))) << html().toStdString();
  for (const char* written : {"The real admin", "Admin Alice", "Alice Admin"})
    EXPECT_FALSE(html().contains(QLatin1String(written))) << written << " in " << html().toStdString();
  session.screenshot(QStringLiteral("member-names-pills"));

  // Bob takes another name: the pill shows it.
  set_display_name(hs, bob, "Robert");
  EXPECT_TRUE(QTest::qWaitFor([&] { return html().contains(pill("@Robert")); }, 20000)) << html().toStdString();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
