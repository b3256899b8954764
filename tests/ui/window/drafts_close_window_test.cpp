// Closing the window as the window manager does keeps what the user was typing and where: the drafts
// of the rooms and the open room are written on the way out and are back after the next start.
#include <QTest>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace drafts_close_window_test {

TEST(DraftsCloseWindow, DraftsTypedBeforeTheWindowClosesAreThereAfterTheRestart) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  struct Case {
    std::string room_id;
    QString name;
    QString draft;  // empty: the room is left without one
  };
  std::vector<Case> cases = {
      {hs.create_room(alice, {{"name", "Lobby"}}), QStringLiteral("Lobby"), QStringLiteral("See you at eight")},
      {hs.create_room(alice, {{"name", "Garden"}}), QStringLiteral("Garden"), QString()},
      // The room still open when the window closes: its text is stored by the close itself.
      {hs.create_room(alice, {{"name", "Kitchen"}}), QStringLiteral("Kitchen"), QStringLiteral("Bring lemons & \"salt\"")},
  };
  for (const Case& c : cases) {
    open_room(session, c.room_id, c.name);
    if (!c.draft.isEmpty()) enter(session, QStringLiteral("composer-input"), c.draft);
  }
  session.restart();  // QWindow::close, the window manager's close request
  wait_for_workspace(session, alice.user_id);
  // The room open at the close is open again, its draft in the composer.
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Kitchen"));
  session.wait_for(QStringLiteral("composer-input"), "text", cases.back().draft);
  // The rows settle once the store's list and a first sync have replaced the cached list; only then
  // does each row stay under the pointer between the frame it is found in and the click.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& loops = session.root()->state().loops;
    return loops.startup.room_list_loaded && !loops.startup.first_messages_room && loops.healthy_at_last_refresh;
  }, 15000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    open_room(session, c.room_id, c.name);
    session.wait_for(QStringLiteral("composer-input"), "text", c.draft);
  }
  session.screenshot(QStringLiteral("drafts-after-restart"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace drafts_close_window_test
}  // namespace tovren::testing
