// The join preview through the real window, next to the test homeserver: a space's room the user
// has not joined, opened from its hierarchy row, shows its card in the conversation column; a
// refused join keeps the card with the failure and "Retry Join"; the retried join opens the room
// with its messages.
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace join_preview_window_test {

TEST(JoinPreviewWindow, ARefusedJoinOffersARetryAndTheJoinedRoomOpens) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  const std::string cellar =
      hs.create_room(bob, {{"name", "Cellar"}, {"topic", "  Barrels and songs  "}, {"preset", "public_chat"}});
  const std::string hello = hs.send_message(bob, cellar, "Mind the stairs");
  const std::string guild = create_space(hs, bob, "Guild", {cellar});
  hs.join_room(alice, guild);
  session.wait_for(q("space-" + guild), "visible", true);
  session.click(q("space-" + guild));
  session.wait_for(q("space-room-" + cellar), "visible", true);

  // The hierarchy row opens the card in the conversation's place.
  session.click(q("space-room-" + cellar));
  session.wait_for(QStringLiteral("join-preview-card"), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("room-header"))) << "the previous room gives way to the preview";
  EXPECT_EQ(text_of(session, QStringLiteral("join-preview-title")), QStringLiteral("#Cellar"));
  EXPECT_EQ(text_of(session, QStringLiteral("join-preview-topic")), QStringLiteral("Barrels and songs"));
  EXPECT_EQ(text_of(session, QStringLiteral("join-preview-members")), QStringLiteral("1 members  \u00b7  public"));
  EXPECT_FALSE(shown(session, QStringLiteral("join-preview-error")));
  QQuickItem* button = session.item(QStringLiteral("join-preview-room"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("text").toString(), QStringLiteral("Join Channel"));
  session.screenshot(QStringLiteral("join-preview"));

  // The server refuses the join: the card stays with the failure and offers a retry.
  hs.set_fault({{"fail_count", 1000}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}, {"fail_path", "/join/" + cellar}});
  session.click(QStringLiteral("join-preview-room"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(session, QStringLiteral("join-preview-error")); }, 30000))
      << session.root()->state().status_text;
  EXPECT_TRUE(text_of(session, QStringLiteral("join-preview-error-text")).startsWith(QStringLiteral("Could not join: ")))
      << text_of(session, QStringLiteral("join-preview-error-text")).toStdString();
  session.wait_for(QStringLiteral("join-preview-room"), "text", QStringLiteral("Retry Join"));
  EXPECT_EQ(session.root()->state().previewed_room_id, std::optional<std::string>(cellar));
  EXPECT_FALSE(session.root()->state().room_by_id(cellar)) << "the refused room is not joined";
  session.screenshot(QStringLiteral("join-preview-refused"));

  // Retried with the server answering: the room opens with its messages.
  hs.clear_faults();
  session.click(QStringLiteral("join-preview-room"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == cellar; }, 45000))
      << session.root()->state().status_text;
  session.wait_for(QStringLiteral("join-preview-card"), "visible", false);
  session.wait_for(QStringLiteral("room-header"), "visible", true);
  wait_for_message(session, hello);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace join_preview_window_test
}  // namespace tovren::testing
