// The discover page in a signed-in window against the test homeserver: the rail's Discover item
// opens the Featured page (whose space this homeserver does not know, so its plain error shows
// with Retry above the placeholder card); the homeserver's row lists its public rooms, searched
// and filtered; a typed server name is checked, added and browsed (the test homeserver has no
// federation, so only its own name answers, through the "server" of the directory request;
// another name fails as an unreachable server does). Pages turn and the page size changes. A
// card's Join joins the room, which opens with its row in the sidebar; a space joins as the
// current scope; a joined room's card reads View. A homeserver named like the featured space's
// server shows that space's own card on the Featured page, and joins it there.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "signed_in_window.h"
#include "ui/directory/directory_view.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace discover_window_test {

QString card(const char* part, const std::string& room_id) { return QString::fromLatin1(part) + q(room_id); }

struct Directory {
  std::string ale, guild, cellar;
};

Directory publish_rooms(TestHomeserver& hs, const TestUser& bob) {
  Directory d;
  d.ale = hs.create_room(bob, {{"name", "Ale house"},
                               {"topic", "Songs\n and   barrels"},
                               {"visibility", "public"},
                               {"room_alias_name", "ale"}});
  d.guild = hs.create_room(bob, {{"name", "Guild"}, {"visibility", "public"}, {"creation_content", {{"type", "m.space"}}}});
  d.cellar = hs.create_room(bob, {{"name", "cellar"}, {"visibility", "public"}});
  hs.create_room(bob, {{"name", "Back room"}});  // not in the directory
  return d;
}

TEST(DiscoverWindow, TheHomeserverAndATypedServerAreListedSearchedAndFiltered) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const Directory d = publish_rooms(hs, bob);
  sign_in_through_the_form(session, "alice", "pw-alice");
  const QString home = q(hs.server_name());

  // Featured: the featured space is unknown here; the error says so plainly, with Retry, above the
  // placeholder, and Retry asks again.
  const QString not_found = QStringLiteral("The Tovren space could not be found on this homeserver");
  session.click(QStringLiteral("discover-activity"));
  session.wait_for(QStringLiteral("discover-error"), "visible", true);
  EXPECT_EQ(text_of(session, QStringLiteral("discover-error-text")), not_found);
  EXPECT_TRUE(shown(session, QStringLiteral("discover-retry")));
  const std::uint64_t asked = session.root()->state().discover.discover_generation;
  session.click(QStringLiteral("discover-retry"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const ui::DiscoverState& discover = session.root()->state().discover;
    return discover.discover_generation > asked && !discover.discover_loading;
  }, 15000)) << "Retry asked nothing";
  session.wait_for(QStringLiteral("discover-error-text"), "text", not_found);
  session.screenshot(QStringLiteral("discover-featured-not-found"));
  EXPECT_EQ(text_of(session, QStringLiteral("discover-title-#tovren:matrix.org")), QStringLiteral("Tovren"));
  EXPECT_EQ(text_of(session, QStringLiteral("directory-join-#tovren:matrix.org")), QStringLiteral("Join"));
  EXPECT_FALSE(shown(session, QStringLiteral("directory-search"))) << "the Featured page has no search bar";
  EXPECT_FALSE(shown(session, QStringLiteral("find-conversation"))) << "the page brings its own sidebar";

  // The homeserver's row: its public rooms, the unpublished one left out.
  session.click(QStringLiteral("discover-nav-") + home);
  session.wait_for(card("discover-title-", d.ale), "text", QStringLiteral("Ale house"));
  EXPECT_EQ(text_of(session, QStringLiteral("discover-server-title")), home);
  EXPECT_EQ(text_of(session, QStringLiteral("discover-heading")), QStringLiteral("Popular communities"));
  EXPECT_EQ(text_of(session, card("discover-address-", d.ale)), QStringLiteral("#ale:") + home);
  EXPECT_EQ(text_of(session, card("discover-topic-", d.ale)), QStringLiteral("Songs and barrels"));
  EXPECT_EQ(text_of(session, card("discover-members-", d.ale)), QStringLiteral("1 members"));
  EXPECT_EQ(text_of(session, card("discover-title-", d.cellar)), QStringLiteral("cellar"));
  EXPECT_TRUE(shown(session, card("directory-join-", d.guild)));
  EXPECT_FALSE(shown(session, QStringLiteral("discover-error")));
  EXPECT_FALSE(shown(session, QStringLiteral("discover-paging")));

  // Searching: Enter submits the trimmed text.
  enter(session, QStringLiteral("directory-search"), QStringLiteral("  songs "));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("discover-heading"), "text", QStringLiteral("Results for \"songs\""));
  session.wait_for(card("discover-title-", d.ale), "visible", true);
  EXPECT_FALSE(shown(session, card("discover-title-", d.cellar)));

  // Clear, then spaces only.
  session.click(QStringLiteral("discover-clear"));
  session.wait_for(QStringLiteral("discover-heading"), "text", QStringLiteral("Popular communities"));
  session.wait_for(card("discover-title-", d.cellar), "visible", true);
  session.click(QStringLiteral("discover-filter-Spaces"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, card("discover-title-", d.cellar)); }, 15000));
  session.wait_for(card("discover-title-", d.guild), "text", QStringLiteral("Guild"));
  EXPECT_FALSE(shown(session, card("discover-title-", d.ale)));
  session.click(QStringLiteral("discover-filter-All"));
  session.wait_for(card("discover-title-", d.ale), "visible", true);
  session.screenshot(QStringLiteral("discover"));

  // A typed server: a scheme is refused by the form; an unreachable name is added and fails.
  session.click(QStringLiteral("discover-add-server"));
  session.wait_for(QStringLiteral("discover-server"), "activeFocus", true);
  enter(session, QStringLiteral("discover-server"), QStringLiteral("https://elsewhere.example"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("discover-server-error"), "text",
                   QStringLiteral("Enter a Matrix server name, such as matrix.org, without https://."));
  EXPECT_FALSE(shown(session, QStringLiteral("discover-nav-https://elsewhere.example")));
  enter(session, QStringLiteral("discover-server"), QStringLiteral(" elsewhere.example "));
  session.click(QStringLiteral("discover-browse-server"));
  session.wait_for(QStringLiteral("discover-nav-elsewhere.example"), "visible", true);
  session.wait_for(QStringLiteral("discover-server-title"), "text", QStringLiteral("elsewhere.example"));
  session.wait_for(QStringLiteral("discover-error"), "visible", true);
  EXPECT_TRUE(text_of(session, QStringLiteral("discover-error-text")).contains(QStringLiteral("M_UNKNOWN")))
      << text_of(session, QStringLiteral("discover-error-text")).toStdString();
  EXPECT_FALSE(shown(session, QStringLiteral("discover-server"))) << "a valid name closes the form";
  session.screenshot(QStringLiteral("discover-unreachable-server"));

  // The homeserver's own name typed: browsed through the request's server, on the homeserver's row.
  session.click(QStringLiteral("discover-add-server"));
  enter(session, QStringLiteral("discover-server"), home);
  session.key(Qt::Key_Return);
  session.wait_for(card("discover-title-", d.ale), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("discover-error")));
  QQuickItem* row = session.item(QStringLiteral("discover-nav-") + home);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->property("entry").value<ui::DiscoverNavItem>().selected);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(DiscoverWindow, JoiningFromACardOpensTheRoomOrTheSpace) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const Directory d = publish_rooms(hs, bob);
  sign_in_through_the_form(session, "alice", "pw-alice");
  const QString home = q(hs.server_name());

  session.click(QStringLiteral("discover-activity"));
  session.click(QStringLiteral("discover-nav-") + home);
  session.wait_for(card("directory-join-", d.cellar), "text", QStringLiteral("Join"));
  session.click(card("directory-join-", d.cellar));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == d.cellar; }, 45000))
      << session.root()->state().status_text;
  session.wait_for(QStringLiteral("room-") + q(d.cellar), "visible", true);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("cellar"));
  EXPECT_FALSE(shown(session, QStringLiteral("discover-servers")));

  // Back on the page (its server kept), the joined room reads View and opens again.
  session.click(QStringLiteral("discover-activity"));
  session.wait_for(card("directory-join-", d.cellar), "text", QStringLiteral("View"));
  session.wait_for(card("directory-join-", d.guild), "text", QStringLiteral("Join"));
  session.click(card("directory-join-", d.guild));
  session.wait_for(QStringLiteral("space-") + q(d.guild), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return session.root()->state().scope.space_id == d.guild && session.root()->state().main_view != ui::MainView::Directory; },
      45000))
      << session.root()->state().status_text;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(DiscoverWindow, PagesAndThePageSize) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  for (int i = 0; i < 25; ++i)
    hs.create_room(bob, {{"name", "Room " + std::to_string(i)}, {"visibility", "public"}});
  sign_in_through_the_form(session, "alice", "pw-alice");
  auto cards = [&] {
    int n = 0;
    for (const DirectoryRoom& r : session.root()->state().discover.results) n += shown(session, card("directory-join-", r.room_id));
    return n;
  };

  session.click(QStringLiteral("discover-activity"));
  session.click(QStringLiteral("discover-nav-") + q(hs.server_name()));
  session.wait_for(QStringLiteral("discover-paging"), "visible", true);
  EXPECT_EQ(cards(), 24);
  EXPECT_FALSE(session.item(QStringLiteral("discover-previous"))->isEnabled());
  scroll_into_view(session, QStringLiteral("discover-page"), QStringLiteral("discover-next"), ScrollBy::Wheel);
  session.click(QStringLiteral("discover-next"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().discover.results.size() == 1 && cards() == 1; }, 15000));
  session.wait_for(QStringLiteral("discover-previous"), "enabled", true);
  EXPECT_FALSE(session.item(QStringLiteral("discover-next"))->isEnabled());
  scroll_into_view(session, QStringLiteral("discover-page"), QStringLiteral("discover-previous"), ScrollBy::Wheel);
  session.click(QStringLiteral("discover-previous"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().discover.results.size() == 24; }, 15000));

  // A larger page holds them all, from the first page again; the paging row goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("discover-page"))->property("contentY").toDouble() == 0; }, 5000))
      << "a new page starts at the top";
  session.click(QStringLiteral("discover-page-limit-choice"));
  session.click(QStringLiteral("discover-page-limit-48"));
  session.wait_for(QStringLiteral("discover-page-limit-choice"), "text", QStringLiteral("Page limit: 48"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().discover.results.size() == 25; }, 15000));
  session.wait_for(QStringLiteral("discover-paging"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(DiscoverWindow, TheFeaturedSpaceIsPreviewedAndJoined) {
  TestHomeserver hs("matrix.org");
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string space = hs.create_room(bob, {{"name", "Tovren community"},
                                                 {"topic", "News and help"},
                                                 {"preset", "public_chat"},
                                                 {"room_alias_name", "tovren"},
                                                 {"creation_content", {{"type", "m.space"}}}});
  WindowSession session({.homeserver = true, .shared_homeserver = &hs});
  sign_in_through_the_form(session, "alice", "pw-alice");

  session.click(QStringLiteral("discover-activity"));
  session.wait_for(card("discover-title-", space), "text", QStringLiteral("Tovren community"));
  EXPECT_EQ(text_of(session, card("discover-address-", space)), QStringLiteral("#tovren:matrix.org"));
  EXPECT_EQ(text_of(session, card("discover-topic-", space)), QStringLiteral("News and help"));
  EXPECT_FALSE(shown(session, QStringLiteral("discover-title-#tovren:matrix.org"))) << "the preview replaces the placeholder";
  EXPECT_FALSE(shown(session, QStringLiteral("discover-error")));
  // The homeserver has its own row, so its name is not listed again under the servers.
  EXPECT_TRUE(shown(session, QStringLiteral("discover-nav-matrix.org")));
  session.screenshot(QStringLiteral("discover-featured"));

  session.click(card("directory-join-", space));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().scope.space_id == space; }, 45000))
      << session.root()->state().status_text;
  session.wait_for(QStringLiteral("space-") + q(space), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace discover_window_test
}  // namespace tovren::testing
