// A space opened for the first time on a slow homeserver: the sidebar says its channels are loading
// while the hierarchy request runs through the session port, then shows its rows, the room the user
// has not joined among them.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace space_hierarchy_window_test {

TEST(SpaceHierarchyWindow, AFirstLoadShowsItsLoadingStateThenTheSpacesRows) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  const std::string tavern = hs.create_room(bob, {{"name", "Tavern"}, {"preset", "public_chat"}});
  const std::string archive = hs.create_room(bob, {{"name", "Archive"}, {"preset", "public_chat"}});
  const std::string guild = create_space(hs, bob, "Guild", {tavern, archive});
  for (const auto& room : {guild, tavern}) hs.join_room(alice, room);
  session.wait_for(q("space-" + guild), "visible", true);
  ASSERT_FALSE(session.root()->state().space_hierarchies.contains(guild)) << "no hierarchy before the space is opened";

  // Every answer of the homeserver now comes late: the hierarchy's first page too.
  hs.set_fault({{"delay_ms", 2500}});
  session.click(q("space-" + guild));
  session.wait_for(q("space-" + guild), "isCurrent", true);
  session.wait_for(QStringLiteral("space-hierarchy-loading"), "visible", true);
  // The scope header's chevron gives way to the turning spinner meanwhile.
  session.wait_for(QStringLiteral("space-channels-loading"), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("sidebar-scope-chevron")));
  // The pointer off the rail, so the space's hover label does not cover the sidebar.
  QTest::mouseMove(session.window(), QPoint(session.window()->width() - 5, session.window()->height() - 5));
  session.screenshot(QStringLiteral("space-hierarchy-loading"));

  session.wait_for(q("space-room-" + archive), "visible", true);
  session.wait_for(QStringLiteral("space-hierarchy-loading"), "visible", false);
  session.wait_for(QStringLiteral("sidebar-scope-chevron"), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("space-channels-loading")));
  session.wait_for(q("space-room-" + tavern), "visible", true);
  const auto& hierarchy = session.root()->state().space_hierarchies.at(guild);
  for (const auto& child : {tavern, archive})
    EXPECT_TRUE(std::any_of(hierarchy.begin(), hierarchy.end(), [&](const auto& entry) { return entry.room_id == child; })) << child;
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace space_hierarchy_window_test
}  // namespace tovren::testing
