// The quick switcher through the real window, next to the test homeserver: Ctrl+K opens "Jump to…"
// with the query focused; typing part of a channel's, a person's or a space's name lists it first;
// the arrows move the highlight with wrap-around and Enter opens the highlighted entry (an unjoined
// channel of a space as its preview); a click opens a row; Escape, the close button, a press beside
// the card and Ctrl+K again close it, and the focus goes back. The sidebar's opener opens it too.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace quick_switch_window_test {

QString prop(WindowSession& session, const QString& name, const char* property) {
  QQuickItem* item = session.item(name);
  return item ? item->property(property).toString() : QString();
}

bool dialog_shown(WindowSession& session) {
  QQuickItem* card = session.item(QStringLiteral("quick-switch-dialog"));
  return card && card->isVisible();
}

void open_switcher(WindowSession& session) {
  session.key(Qt::Key_K, Qt::ControlModifier);
  session.wait_for(QStringLiteral("quick-switch-dialog"), "visible", true);
  session.wait_for(QStringLiteral("quick-switch-input"), "activeFocus", true);
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-input"), "text"), QString()) << "each opening starts empty";
}

void wait_closed(WindowSession& session) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_shown(session); }, 10000)) << "the switcher stays open";
}

// A picture of the window once the switcher's entrance has played.
void screenshot_switcher(WindowSession& session, const QString& name) {
  QTest::mouseMove(session.window(), QPoint(5, session.window()->height() - 5));
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);
  session.screenshot(name);
}

// Types the query and waits until the first row is the entry of that title.
void search(WindowSession& session, const QString& query, const QString& first_title) {
  session.type(query);
  session.wait_for(QStringLiteral("quick-switch-0"), "title", first_title);
  session.wait_for(QStringLiteral("quick-switch-0"), "selected", true);
}

TEST(QuickSwitchWindow, FindsChannelsPeopleAndSpacesByPartOfTheirNameAndOpensThem) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  const std::string kitchen = hs.create_room(bob, {{"name", "Kitchen"}, {"preset", "public_chat"}});
  const std::string cellar = hs.create_room(bob, {{"name", "Cellar"}, {"preset", "public_chat"}});
  const std::string guild = create_space(hs, bob, "Guild", {kitchen, cellar});
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  for (const auto& room : {lobby, kitchen, guild, chat}) hs.join_room(alice, room);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  session.wait_for(q("room-" + lobby), "visible", true);
  session.wait_for(q("space-" + guild), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().room_by_id(chat) != nullptr; }, 15000));
  open_room(session, lobby, QStringLiteral("Lobby"));
  session.click(QStringLiteral("composer-input"));

  // A channel by part of its name; Enter opens it and the composer takes the keyboard.
  open_switcher(session);
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-title"), "text"), QStringLiteral("Jump to…"));
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-footer"), "text"), QStringLiteral("↑ ↓ to select · Enter to open · Esc to close"));
  search(session, QStringLiteral("kitc"), QStringLiteral("Kitchen"));
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-0"), "subtitle"), QStringLiteral("Channel · Guild"));
  screenshot_switcher(session, QStringLiteral("quick-switch"));
  session.key(Qt::Key_Return);
  wait_closed(session);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Kitchen"));
  EXPECT_EQ(session.root()->state().selected_room_id, std::optional<std::string>(kitchen));
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);

  // A person: the direct chat is found by the other member's id and opens among the direct messages.
  open_switcher(session);
  session.type(QString::fromStdString("@" + std::string("bob")));
  session.wait_for(QStringLiteral("quick-switch-0"), "subtitle", QStringLiteral("Direct message"));
  EXPECT_EQ(session.item(QStringLiteral("quick-switch-1")), nullptr) << "only the direct chat holds the person";
  session.key(Qt::Key_Return);
  wait_closed(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == chat; }, 10000));
  EXPECT_EQ(session.root()->state().scope.kind, ui::NavigationScope::Kind::Direct);

  // A space: its scope opens, and its hierarchy is loaded, which lists its unjoined channel.
  open_switcher(session);
  search(session, QStringLiteral("GUI"), QStringLiteral("Guild"));
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-0"), "subtitle"), QStringLiteral("Space"));
  session.key(Qt::Key_Return);
  wait_closed(session);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& s = session.root()->state();
    return s.scope.kind == ui::NavigationScope::Kind::Space && s.scope.space_id == guild && s.space_hierarchies.contains(guild) &&
           s.space_hierarchies.at(guild).size() >= 2;
  }, 15000)) << "the space opens and its rooms are loaded";

  // The arrows: "guild" names the space, its channel and its unjoined channel; Down wraps from the
  // last row to the first and Up from the first to the last; Enter opens the preview.
  open_switcher(session);
  search(session, QStringLiteral("guild"), QStringLiteral("Guild"));
  session.wait_for(QStringLiteral("quick-switch-2"), "title", QStringLiteral("Cellar"));
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-1"), "title"), QStringLiteral("Kitchen"));
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-2"), "subtitle"), QStringLiteral("Channel · Guild · Preview"));
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down}) session.key(k);
  session.wait_for(QStringLiteral("quick-switch-2"), "selected", true);
  session.key(Qt::Key_Down);
  session.wait_for(QStringLiteral("quick-switch-0"), "selected", true);
  session.key(Qt::Key_Up);
  session.wait_for(QStringLiteral("quick-switch-2"), "selected", true);
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-0"), "selected"), QStringLiteral("false"));
  screenshot_switcher(session, QStringLiteral("quick-switch-space-rooms"));
  session.key(Qt::Key_Return);
  wait_closed(session);
  session.wait_for(QStringLiteral("join-preview-card"), "visible", true);
  EXPECT_EQ(session.root()->state().previewed_room_id, std::optional<std::string>(cellar));
  EXPECT_EQ(prop(session, QStringLiteral("join-preview-title"), "text"), QStringLiteral("#Cellar"));

  // A click on a row opens it.
  open_switcher(session);
  search(session, QStringLiteral("lob"), QStringLiteral("Lobby"));
  session.click(QStringLiteral("quick-switch-0"));
  wait_closed(session);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Lobby"));
  EXPECT_EQ(session.root()->state().selected_room_id, std::optional<std::string>(lobby));

  // Nothing found: the list says so.
  session.click(QStringLiteral("composer-input"));
  open_switcher(session);
  session.type(QStringLiteral("zzqx"));
  session.wait_for(QStringLiteral("quick-switch-empty"), "visible", true);
  EXPECT_EQ(prop(session, QStringLiteral("quick-switch-empty"), "text"),
            QStringLiteral("No matching conversations. Try a name, Matrix ID, or alias."));
  EXPECT_EQ(session.item(QStringLiteral("quick-switch-0")), nullptr);

  // Escape closes it and the composer has the keyboard again, as it had before the opening.
  session.key(Qt::Key_Escape);
  wait_closed(session);
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
  EXPECT_EQ(session.root()->state().selected_room_id, std::optional<std::string>(lobby)) << "closing opens nothing";

  // The sidebar's "Find a conversation" opens it as well; the close button, a press beside the card
  // and the shortcut again close it.
  session.click(QStringLiteral("find-conversation"));
  session.wait_for(QStringLiteral("quick-switch-dialog"), "visible", true);
  session.wait_for(QStringLiteral("quick-switch-input"), "activeFocus", true);
  // A press inside the card, on its title, leaves it open.
  session.click(QStringLiteral("quick-switch-title"));
  QTest::qWait(300);
  EXPECT_TRUE(dialog_shown(session)) << "a press inside the card closed the switcher";
  session.click(QStringLiteral("close-quick-switch"));
  wait_closed(session);
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
  open_switcher(session);
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  wait_closed(session);
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
  open_switcher(session);
  session.key(Qt::Key_K, Qt::ControlModifier);
  wait_closed(session);
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace quick_switch_window_test
}  // namespace tovren::testing
