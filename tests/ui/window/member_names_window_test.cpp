// Names other members choose, as the user sees them against the test homeserver: a name's own
// right-to-left override reorders nothing, and a member who takes another member's name, or one
// that can be mistaken for it, shows their user id beside it, in the timeline, the member list and
// mention pills alike; a reaction key of any length stays inside the timeline.
#include <QQuickItem>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace member_names_window_test {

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

TEST(MemberNamesWindow, ASpoofedNameReadsInItsOwnOrderAndLookAlikeNamesShowTheirUserIds) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser mallory = hs.register_user("mallory", "pw-mallory");
  TestUser eve = hs.register_user("eve", "pw-eve");
  TestUser carol = hs.register_user("carol", "pw-carol");
  TestUser dave = hs.register_user("dave", "pw-dave");
  const std::string room = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const TestUser* user : {&alice, &mallory, &eve, &carol, &dave}) hs.join_room(*user, room);
  // Mallory takes Alice's name and Dave the same with a Cyrillic "а"; Carol takes Bob's long name
  // with a Cyrillic "а" too.
  const std::string long_name = "rchibald Wonderland, keeper of the looking glass and every key in it";
  set_display_name(hs, alice, "alice");
  set_display_name(hs, mallory, "alice");
  set_display_name(hs, dave, "\u0430lice");
  set_display_name(hs, eve, "mallory \u202egnp.exe\u202c admin");
  set_display_name(hs, bob, "A" + long_name);
  set_display_name(hs, carol, "\u0410" + long_name);
  open_room(session, room, QStringLiteral("Lobby"));

  QQuickItem* from_mallory = wait_for_message(session, hs.send_message(mallory, room, "It is me, alice"));
  QQuickItem* from_eve = wait_for_message(session, hs.send_message(eve, room, "Hello"));
  QQuickItem* from_carol = wait_for_message(session, hs.send_message(carol, room, "Hi"));
  QQuickItem* from_dave = wait_for_message(session, hs.send_message(dave, room, "Hi, I am alice too"));
  const QString mallory_drawn = QStringLiteral("alice (") + QString::fromStdString(mallory.user_id) + QStringLiteral(")");
  const QString eve_drawn = QStringLiteral("mallory gnp.exe admin");
  auto sender_of = [](QQuickItem* row) {
    QQuickItem* sender = shown_child(row, QStringLiteral("message-sender"));
    return sender ? sender->property("text").toString() : QString();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return sender_of(from_mallory) == mallory_drawn; }, 20000)) << sender_of(from_mallory).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sender_of(from_eve) == eve_drawn; }, 20000)) << sender_of(from_eve).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sender_of(from_dave) == QString::fromStdString("\u0430lice (" + dave.user_id + ")"); }, 20000))
      << sender_of(from_dave).toStdString();
  // Her long name is cut shorter before her user id, so the id stays on the line.
  const QString carol_drawn = QString::fromStdString("\u0410" + long_name.substr(0, 31) + "\u2026 (" + carol.user_id + ")");
  EXPECT_TRUE(QTest::qWaitFor([&] { return sender_of(from_carol) == carol_drawn; }, 20000)) << sender_of(from_carol).toStdString();
  QQuickItem* carol_sender = shown_child(from_carol, QStringLiteral("message-sender"));
  ASSERT_NE(carol_sender, nullptr);
  EXPECT_FALSE(carol_sender->property("truncated").toBool()) << "the sender line cuts the user id";
  session.screenshot(QStringLiteral("member-names-timeline"));

  // The member list names them the same way, the user id on a line under the name; the real alice
  // shows her id as well. Carol's long name is cut where the row ends; her user id has a line of its own.
  session.click(QStringLiteral("toggle-members"));
  const auto row_of = [](const TestUser& user) { return QStringLiteral("member-") + QString::fromStdString(user.user_id); };
  for (const TestUser* user : {&mallory, &alice, &eve, &carol, &dave}) session.wait_for(row_of(*user), "visible", true);
  const auto name_of = [&](const TestUser& user) {
    QQuickItem* name = session.item(QStringLiteral("member-name-") + QString::fromStdString(user.user_id));
    QQuickItem* id = session.item(QStringLiteral("member-id-") + QString::fromStdString(user.user_id));
    QString shown = name ? name->property("text").toString() : QString();
    if (id && id->isVisible()) shown += QStringLiteral(" (") + id->property("text").toString() + QStringLiteral(")");
    return shown;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return name_of(mallory) == mallory_drawn; }, 20000)) << name_of(mallory).toStdString();
  EXPECT_EQ(name_of(alice), QStringLiteral("alice (") + QString::fromStdString(alice.user_id) + QStringLiteral(")"));
  EXPECT_EQ(name_of(eve), eve_drawn);
  EXPECT_EQ(name_of(dave), QString::fromStdString("\u0430lice (" + dave.user_id + ")"));
  QQuickItem* carol_name = session.item(QStringLiteral("member-name-") + QString::fromStdString(carol.user_id));
  QQuickItem* carol_id = session.item(QStringLiteral("member-id-") + QString::fromStdString(carol.user_id));
  ASSERT_TRUE(carol_name && carol_id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return carol_name->property("truncated").toBool(); }, 20000)) << "the long name is cut";
  EXPECT_EQ(carol_id->property("text").toString(), QString::fromStdString(carol.user_id));
  // On its own line the id has the row's whole width: a narrow row cuts it in the middle, keeping
  // the start and the server, never for the name's sake.
  EXPECT_TRUE(carol_id->isVisible());
  EXPECT_EQ(carol_id->width(), carol_name->width());
  session.screenshot(QStringLiteral("member-names-list"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A reaction whose key is ten thousand characters long: its chip is cut to a few of them and ends
// inside the timeline.
TEST(MemberNamesWindow, AReactionKeyOfAnyLengthStaysInsideTheTimeline) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  const std::string message = hs.send_message(bob, room, "React to this");
  std::string key;
  for (int i = 0; i < 1000; ++i) key += "abcdefghij";
  hs.send_event(bob, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", message}, {"key", key}}}});
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, message);
  const QString chip = QStringLiteral("message-reaction-%1-0").arg(row->property("index").toInt());
  session.wait_for(chip + QStringLiteral("-count"), "text", QStringLiteral("1"));
  session.wait_for(chip + QStringLiteral("-key"), "text", QStringLiteral("abcdefghijabcdef\u2026"));
  QQuickItem* chip_item = session.item(chip);
  ASSERT_NE(chip_item, nullptr);
  const QRectF chip_box = chip_item->mapRectToScene(QRectF(0, 0, chip_item->width(), chip_item->height()));
  const QRectF row_box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
  EXPECT_LE(chip_box.right(), row_box.right()) << "the chip runs past the timeline's edge";
  session.screenshot(QStringLiteral("member-names-long-reaction"));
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

}  // namespace member_names_window_test
}  // namespace tovren::testing
