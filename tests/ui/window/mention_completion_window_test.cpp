// The composer's member completion in the real window, Alice and Bob in one room on the test
// homeserver: "@" offers the room's members, the arrow keys move the highlight and wrap, letters
// narrow the list, Tab or Enter puts the member in as a link drawn as a pill, Escape closes the popup and leaves
// the text; nobody matching says so once the homeserver's search answered. The message Alice sends
// reaches Bob naming him in "m.mentions", with the link to him in its formatted body.
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "signed_in_window.h"

namespace tovren::testing {
namespace mention_completion_window_test {

const QString field = QStringLiteral("composer-input");
const QString popup = QStringLiteral("mention-autocomplete");

QString row(int index) { return QStringLiteral("mention-result-%1").arg(index); }

// Alice's event in the room as Bob's sync reads it, the first that carries "m.mentions" with a user.
nlohmann::json mention_event(TestHomeserver& hs, const TestUser& bob, const std::string& room, const std::string& sender) {
  nlohmann::json sync = hs.sync(bob);
  const auto& joined = sync["rooms"]["join"];
  if (!joined.contains(room)) return nullptr;
  for (const auto& event : joined[room]["timeline"]["events"])
    if (event.value("sender", "") == sender && event["content"].contains("m.mentions") &&
        event["content"]["m.mentions"].contains("user_ids"))
      return event;
  return nullptr;
}

TEST(MentionCompletionWindow, AnAtNameOffersMembersAndTheChosenOneArrivesAsAMention) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string hello = hs.send_message(bob, room, "Who is coming?");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, hello);
  session.click(field);
  session.wait_for(field, "activeFocus", true);

  // "@" alone: both members; Down, Up and Up again wrap round the two rows.
  session.type(QStringLiteral("Hello @"));
  session.wait_for(popup, "visible", true);
  session.wait_for(QStringLiteral("mention-searching"), "visible", false);
  session.wait_for(row(1), "visible", true);
  session.wait_for(row(0), "highlighted", true);
  session.key(Qt::Key_Down);
  session.wait_for(row(1), "highlighted", true);
  session.key(Qt::Key_Up);
  session.wait_for(row(0), "highlighted", true);
  session.key(Qt::Key_Up);
  session.wait_for(row(1), "highlighted", true);

  // Letters narrow it to Bob; the screenshot shows the popup over the conversation.
  session.type(QStringLiteral("bo"));
  session.wait_for(row(0), "userId", QString::fromStdString(bob.user_id));
  session.wait_for(QStringLiteral("mention-searching"), "visible", false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(row(1)) == nullptr; }, 5000));
  session.wait_for(row(0), "highlighted", true);
  session.screenshot(QStringLiteral("mention-completion-open"));
  const QString name = session.item(row(0))->property("name").toString();
  ASSERT_FALSE(name.isEmpty());

  // Tab puts Bob in as a link to his permalink, the caret after it.
  session.key(Qt::Key_Tab);
  const QString link = QStringLiteral("[%1](https://matrix.to/#/%2) ")
                           .arg(name, QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(bob.user_id))));
  session.wait_for(field, "text", QStringLiteral("Hello ") + link);
  session.wait_for(popup, "visible", false);
  session.wait_for(field, "activeFocus", true);
  // The link is drawn as a pill in the field.
  session.wait_for(QStringLiteral("composer-mention-pills"), "count", 1);

  // Escape closes a new popup and leaves the text as typed.
  session.type(QStringLiteral("and @al"));
  session.wait_for(popup, "visible", true);
  session.key(Qt::Key_Escape);
  session.wait_for(popup, "visible", false);
  session.wait_for(field, "text", QStringLiteral("Hello ") + link + QStringLiteral("and @al"));
  // Typing on opens it again; Enter inserts Alice instead of sending.
  session.type(QStringLiteral("i"));
  session.wait_for(popup, "visible", true);
  session.wait_for(row(0), "userId", QString::fromStdString(alice.user_id));
  const QString alice_name = session.item(row(0))->property("name").toString();
  session.key(Qt::Key_Return);
  const QString alice_link = QStringLiteral("[%1](https://matrix.to/#/%2) ")
                                 .arg(alice_name, QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(alice.user_id))));
  session.wait_for(field, "text", QStringLiteral("Hello ") + link + QStringLiteral("and ") + alice_link);
  session.wait_for(QStringLiteral("composer-mention-pills"), "count", 2);
  session.screenshot(QStringLiteral("mention-pills-in-composer"));

  // Nobody matching: the popup says so once the homeserver's member search has answered.
  session.type(QStringLiteral("@zzz"));
  session.wait_for(QStringLiteral("mention-no-match"), "visible", true);
  session.wait_for(QStringLiteral("mention-no-match"), "text", QStringLiteral("No matching members"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(row(0)) == nullptr; }, 5000));
  for (int i = 0; i < 4; ++i) session.key(Qt::Key_Backspace);
  session.wait_for(popup, "visible", false);

  // Sent: Bob's copy names him (and Alice) in "m.mentions" and links to him in its HTML.
  session.type(QStringLiteral("see you"));
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = mention_event(hs, bob, room, alice.user_id)).is_null(); }, 15000));
  const auto& content = sent["content"];
  EXPECT_EQ(content["m.mentions"]["user_ids"], (nlohmann::json{bob.user_id, alice.user_id})) << content.dump();
  EXPECT_EQ(content.value("format", ""), "org.matrix.custom.html") << content.dump();
  const std::string bob_href = "https://matrix.to/#/" + QUrl::toPercentEncoding(QString::fromStdString(bob.user_id)).toStdString();
  EXPECT_NE(content.value("formatted_body", "").find(bob_href), std::string::npos) << content.dump();
  EXPECT_EQ(content.value("formatted_body", "").find("@zzz"), std::string::npos) << content.dump();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace mention_completion_window_test
}  // namespace tovren::testing
