// Reactions through the real window and the test homeserver: another user's reaction shows as a
// chip under the message; clicking the chip adds the user's own reaction with that key, clicking it
// again takes it back, and the other user sees both on the homeserver.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace {

// Whether the user's sync shows a live (not redacted) reaction of `sender` with `key` on the event.
bool sees_reaction(TestHomeserver& hs, const TestUser& viewer, const std::string& room, const std::string& event_id,
                   const std::string& sender, const std::string& key) {
  const auto sync = hs.sync(viewer);
  const auto& timeline = sync["rooms"]["join"][room]["timeline"]["events"];
  for (const auto& event : timeline) {
    if (event.value("type", "") != "m.reaction" || event.value("sender", "") != sender) continue;
    const auto relates = event["content"].value("m.relates_to", nlohmann::json::object());
    if (relates.value("event_id", "") == event_id && relates.value("key", "") == key) return true;
  }
  return false;
}

bool eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

TEST(ReactionsWindow, AChipClickAddsAndTakesBackTheOwnReactionSeenByTheOtherUser) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  std::string room = hs.create_room(bob, {{"name", "Lobby"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  const std::string message = hs.send_message(bob, room, "Games at eight?");
  hs.send_event(bob, room, "m.reaction",
                {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", message}, {"key", "👍"}}}});

  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, message);
  // The chip is named by the row's place and its own.
  const QString chip = QStringLiteral("message-reaction-%1-0").arg(row->property("index").toInt());
  const QString count = chip + QStringLiteral("-count");
  session.wait_for(count, "text", QStringLiteral("1"));

  // Alice's click adds her reaction: the chip counts two, and Bob sees her reaction.
  session.click(chip);
  session.wait_for(count, "text", QStringLiteral("2"));
  EXPECT_TRUE(eventually([&] { return sees_reaction(hs, bob, room, message, alice.user_id, "👍"); }));
  session.screenshot(QStringLiteral("reactions-added"));

  // A second click takes it back: one again, and Bob's view loses it.
  session.click(chip);
  session.wait_for(count, "text", QStringLiteral("1"));
  EXPECT_TRUE(eventually([&] { return !sees_reaction(hs, bob, room, message, alice.user_id, "👍"); }));
  EXPECT_TRUE(sees_reaction(hs, bob, room, message, bob.user_id, "👍"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tovren::testing
