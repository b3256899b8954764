// The space dialog through the real window, next to the test homeserver: the rail's "+" opens the
// add-space menu; a space created there shows on the rail and opens, marked there; a room created
// inside it opens in it and, with an existing room added to it, shows in its sidebar and is its
// child on the server; a space joined by its address opens on the rail; a direct chat started from
// the direct messages opens there with its invitation sent (what is made opens once the sync
// brings it, also when the sync comes late); a space made with a room version chosen in the advanced options (with
// founders for version 12) has that version on the server, and one made while the versions could
// not be read has the server's default. The space's menu invites people: a bare name completed on
// the own server, a direct-chat partner chosen among the suggestions; the invitee has the space's
// invitation, also when the dialog was closed while the homeserver worked on it.
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace space_dialog_window_test {

std::string dialog_error(WindowSession& session) {
  QQuickItem* error = session.item(QStringLiteral("space-dialog-error"));
  return error && error->isVisible() ? error->property("text").toString().toStdString() : std::string();
}

bool gone(WindowSession& session, const char* object_name) {
  return QTest::qWaitFor([&] { return session.item(QString::fromLatin1(object_name)) == nullptr; }, 5000);
}

// The room state event of that type and key as the user reads it from the homeserver (null when none).
nlohmann::json state_event(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& type,
                           const std::string& key = {}) {
  auto r = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/" + type + "/" +
                                 TestHomeserver::encode(key),
                      nullptr, user.access_token);
  return r.status == 200 ? r.body : nlohmann::json();
}

const ui::RootState& root_state(WindowSession& session) { return session.root()->state(); }

// Once the open dialog has faded in, as the user sees it (before a screenshot).
void wait_until_faded_in(WindowSession& session) {
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* content = session.item(QStringLiteral("dialog-content-enter-false"));
        return content && content->opacity() >= 1.0;
      },
      5000));
}

// What the open card asks for: its field's placeholder, and the name its close button reads.
void expect_card_asks(WindowSession& session, const char* field, const QString& placeholder, const QString& close) {
  session.wait_for(QString::fromLatin1(field), "placeholderText", placeholder);
  session.wait_for(QStringLiteral("close-space-dialog"), "label", close);
}

// Waits until the conversation column shows a room the user did not have before, and returns it.
std::string wait_for_new_selection(WindowSession& session, const std::optional<std::string>& before) {
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return root_state(session).selected_room_id && root_state(session).selected_room_id != before; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  return root_state(session).selected_room_id.value_or("");
}

// Holds the syncs (a busy homeserver): the change that ends the window's waiting sync is a new
// topic of `room`.
void hold_syncs(WindowSession& session, const TestUser& user, const std::string& room, const std::string& topic) {
  hold_syncs(session, [&] { session.homeserver().set_state(user, room, "m.room.topic", "", {{"topic", topic}}); });
}

// The rail's mark: on the space's item, and Home's off.
void expect_rail_marks_space(WindowSession& session, const std::string& space) {
  session.wait_for(q("space-" + space), "isCurrent", true);
  EXPECT_FALSE(session.root()->server_rail()->snapshot().home_active) << "the rail still marks Home";
}

TEST(SpaceDialogWindow, CreatesASpaceARoomInsideItAndAddsAnExistingRoom) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string archive = hs.create_room(alice, {{"name", "Archive"}});
  session.wait_for(q("room-" + archive), "visible", true);

  // The rail's "+": the menu, which Escape closes again.
  session.click(QStringLiteral("add-space"));
  session.wait_for(QStringLiteral("add-space-menu"), "visible", true);
  EXPECT_EQ(session.root()->topmost_layer(), QStringLiteral("add-space-menu-layer"));
  session.wait_for_text(QStringLiteral("Create a home for your community, or join an existing space."));
  EXPECT_TRUE(session.root()->server_rail()->snapshot().tooltip_label.empty()) << "the rail's label does not cover the menu";
  wait_until_faded_in(session);
  session.screenshot(QStringLiteral("space-dialog-menu"));
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(gone(session, "add-space-menu"));

  // A public space with a topic.
  session.click(QStringLiteral("add-space"));
  session.click(QStringLiteral("create-space-option"));
  session.wait_for(QStringLiteral("space-dialog-card"), "visible", true);
  EXPECT_EQ(session.root()->topmost_layer(), QStringLiteral("space-dialog-overlay"));
  session.wait_for(QStringLiteral("space-name"), "activeFocus", true);
  session.type(QStringLiteral("Guild"));
  expect_card_asks(session, "space-topic", QStringLiteral("What is this space about?"), QStringLiteral("Close community dialog"));
  enter(session, QStringLiteral("space-topic"), QStringLiteral("Crafts and trades"));
  session.click(QStringLiteral("access-public"));
  session.wait_for(QStringLiteral("access-public"), "selected", true);
  EXPECT_FALSE(session.item(QStringLiteral("access-private"))->property("selected").toBool());
  session.wait_for_text(QStringLiteral("Make this space searchable in your homeserver's public directory."));
  wait_until_faded_in(session);
  session.screenshot(QStringLiteral("space-dialog-create-space"));
  // Made while the syncs wait: the window stays where it was until the sync lists the space.
  hold_syncs(session, alice, archive, "Old papers");
  session.click(QStringLiteral("space-dialog-submit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).status_text == "Space created"; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  EXPECT_EQ(root_state(session).scope.kind, ui::NavigationScope::Kind::Home);
  hs.clear_faults();
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).scope.kind == ui::NavigationScope::Kind::Space; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  const std::string guild = root_state(session).scope.space_id;
  // An empty space: the rail shows it, marked, the sidebar its (empty) channels under its name.
  session.wait_for(q("space-" + guild), "visible", true);
  expect_rail_marks_space(session, guild);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  session.wait_for_text(QStringLiteral("Guild"));
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  EXPECT_EQ(state_event(hs, alice, guild, "m.room.create").value("type", ""), "m.space");
  EXPECT_EQ(state_event(hs, alice, guild, "m.room.join_rules").value("join_rule", ""), "public");
  EXPECT_EQ(state_event(hs, alice, guild, "m.room.topic").value("topic", ""), "Crafts and trades");

  // A room inside the space, from its sidebar: "Restricted" is offered first and chosen; Enter submits.
  session.click(QStringLiteral("space-create-room"));
  session.wait_for(QStringLiteral("space-dialog-card"), "visible", true);
  session.wait_for(QStringLiteral("access-restricted"), "selected", true);
  session.wait_for(QStringLiteral("room-type-chat"), "selected", true);
  session.wait_for(QStringLiteral("space-name"), "activeFocus", true);
  session.type(QStringLiteral("Forge"));
  expect_card_asks(session, "space-topic", QStringLiteral("What is this room about?"), QStringLiteral("Close create room dialog"));
  wait_until_faded_in(session);
  session.screenshot(QStringLiteral("space-dialog-create-room"));
  const auto before = root_state(session).selected_room_id;
  // Made while the syncs wait; the sync that brings it may bring the space's link to it later
  // still: it opens in the space, not in Home, and the rail keeps the space.
  hold_syncs(session, alice, archive, "Older papers");
  session.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).status_text == "Room created"; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  EXPECT_EQ(root_state(session).selected_room_id, before);
  hs.clear_faults();
  const std::string forge = wait_for_new_selection(session, before);
  ASSERT_FALSE(forge.empty());
  // Its row: a room of the space the user has joined, listed by the room list or by the space's rooms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(session, q("room-" + forge)) || shown(session, q("space-room-" + forge)); }, 15000));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Forge"));
  EXPECT_EQ(root_state(session).scope.space_id, guild);
  expect_rail_marks_space(session, guild);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  EXPECT_FALSE(state_event(hs, alice, guild, "m.space.child", forge).is_null()) << "the space lists the new room";
  const nlohmann::json rules = state_event(hs, alice, forge, "m.room.join_rules");
  EXPECT_EQ(rules.value("join_rule", ""), "restricted") << rules.dump();

  // The existing room, by an alias first (refused in the dialog), then by its id.
  session.click(QStringLiteral("space-add-existing-room"));
  session.wait_for(QStringLiteral("space-address"), "activeFocus", true);
  session.type(QStringLiteral("#archive:") + q(hs.server_name()));
  session.click(QStringLiteral("space-dialog-submit"));
  session.wait_for_text(QStringLiteral("Adding a room requires its room ID, not an alias"));
  enter(session, QStringLiteral("space-address"), q(archive));
  session.click(QStringLiteral("space-dialog-submit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).status_text == "Room added to space"; }, 30000))
      << root_state(session).status_text << " / " << dialog_error(session);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  EXPECT_FALSE(state_event(hs, alice, guild, "m.space.child", archive).is_null());
  // The space's sidebar lists it (as one of the space's rooms, which the user has joined).
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(session, q("room-" + archive)) || shown(session, q("space-room-" + archive)); }, 15000));
  session.wait_for_text(QStringLiteral("Archive"));
  session.screenshot(QStringLiteral("space-dialog-space-with-rooms"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SpaceDialogWindow, JoinsASpaceByAddressAndStartsADirectChat) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string market = hs.create_room(
      bob, {{"name", "Market"}, {"preset", "public_chat"}, {"room_alias_name", "market"}, {"creation_content", {{"type", "m.space"}}}});
  sign_in_through_the_form(session, "alice", "pw-alice");

  // The menu's second row: the join dialog, with the space's address.
  session.click(QStringLiteral("add-space"));
  session.click(QStringLiteral("join-space-option"));
  session.wait_for(QStringLiteral("space-address"), "activeFocus", true);
  session.wait_for_text(QStringLiteral("Join with Address"));
  session.type(QStringLiteral("#market:") + q(hs.server_name()));
  session.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).scope.space_id == market; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  session.wait_for(q("space-" + market), "visible", true);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  session.wait_for_text(QStringLiteral("Market"));
  EXPECT_TRUE(gone(session, "space-dialog-card"));

  // A direct chat with bob, from the direct messages: a refused id first.
  session.click(QStringLiteral("direct-activity"));
  session.click(QStringLiteral("direct-create-chat"));
  session.wait_for(QStringLiteral("chat-user-id"), "activeFocus", true);
  session.wait_for(QStringLiteral("chat-encryption"), "checked", true);
  // The address input is shared with the join modes; here it asks for a person.
  ASSERT_TRUE(session.item(QStringLiteral("chat-user-id"))->property("placeholderText").toString().startsWith(QStringLiteral("@someone:")));
  expect_card_asks(session, "chat-user-id", session.item(QStringLiteral("chat-user-id"))->property("placeholderText").toString(),
                   QStringLiteral("Close create chat dialog"));
  session.type(QStringLiteral("bob"));
  session.key(Qt::Key_Return);
  session.wait_for_text(QStringLiteral("Please enter a valid User ID."));
  wait_until_faded_in(session);
  session.screenshot(QStringLiteral("space-dialog-start-chat"));
  enter(session, QStringLiteral("chat-user-id"), q(bob.user_id));
  const auto before = root_state(session).selected_room_id;
  // Made while the syncs wait: the direct messages stay shown, and the chat opens there once the
  // sync brings it.
  hold_syncs(session, bob, market, "Stalls and carts");
  session.click(QStringLiteral("space-dialog-submit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).status_text == "Chat created"; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  EXPECT_EQ(root_state(session).scope.kind, ui::NavigationScope::Kind::Direct);
  EXPECT_TRUE(session.root()->server_rail()->snapshot().direct_active);
  hs.clear_faults();
  const std::string chat = wait_for_new_selection(session, before);
  ASSERT_FALSE(chat.empty());
  EXPECT_EQ(root_state(session).scope.kind, ui::NavigationScope::Kind::Direct);
  session.wait_for(q("room-" + chat), "visible", true);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("bob"));
  EXPECT_TRUE(session.root()->server_rail()->snapshot().direct_active);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  // Bob is invited to it, as a direct chat.
  const nlohmann::json invites = hs.sync(bob)["rooms"]["invite"];
  ASSERT_TRUE(invites.contains(chat)) << invites.dump();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The dialog's form scrolls; a control below its fold is brought into it as its scroll bar would.
const QString dialog_form = QStringLiteral("space-dialog-scroll");

// The room-version choice, once the homeserver's versions have come (it is enabled then).
void wait_for_room_versions(WindowSession& session, const QString& label) {
  session.wait_for(QStringLiteral("space-room-version-choice"), "enabled", true);
  session.wait_for(QStringLiteral("space-room-version-choice"), "label", label);
}

void choose_room_version(WindowSession& session, const QString& version) {
  click_in_view(session, dialog_form, QStringLiteral("space-room-version-choice"));
  // The menu lists the versions in byte order: "1", "10", "11", "12", "2"...
  const QStringList order = {"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"};
  const QString option = QStringLiteral("space-room-version-choice-option-") + QString::number(order.indexOf(version));
  session.wait_for(option, "text", version);
  session.click(option);
  session.wait_for(QStringLiteral("space-room-version-choice"), "label", version);
}

TEST(SpaceDialogWindow, CreatesASpaceWithTheRoomVersionAndFoundersChosenInTheAdvancedOptions) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");

  session.click(QStringLiteral("add-space"));
  session.click(QStringLiteral("create-space-option"));
  session.wait_for(QStringLiteral("space-name"), "activeFocus", true);
  session.type(QStringLiteral("Council"));
  EXPECT_FALSE(shown(session, QStringLiteral("space-room-version"))) << "the advanced options start hidden";
  click_in_view(session, dialog_form, QStringLiteral("space-advanced"));
  session.wait_for(QStringLiteral("space-advanced"), "text", QStringLiteral("Hide advanced options"));
  session.wait_for(QStringLiteral("space-room-version"), "visible", true);
  session.wait_for_text(QStringLiteral("Starts with your homeserver's default. Changing it affects the space's available features."));
  // The server's default first; version 11 has no founders, 12 has.
  wait_for_room_versions(session, QStringLiteral("10"));
  choose_room_version(session, QStringLiteral("11"));
  EXPECT_FALSE(shown(session, QStringLiteral("space-founders")));
  choose_room_version(session, QStringLiteral("12"));
  session.wait_for(QStringLiteral("space-founders"), "visible", true);
  scroll_into_view(session, dialog_form, QStringLiteral("space-founders"));
  session.wait_for_text(QStringLiteral("You: ") + q(alice.user_id));
  session.wait_for_text(QStringLiteral("Founders have permanent authority and cannot be demoted."));
  // Bob twice and the own id, with doubled commas and runs of spaces: bob is the one further founder.
  enter(session, QStringLiteral("space-founders"), q(bob.user_id) + QStringLiteral(",,  ") + q(alice.user_id) +
                                                       QStringLiteral("   ") + q(bob.user_id));
  wait_until_faded_in(session);
  session.screenshot(QStringLiteral("space-dialog-advanced-options"));
  session.click(QStringLiteral("space-dialog-submit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).scope.kind == ui::NavigationScope::Kind::Space; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  const std::string council = root_state(session).scope.space_id;
  session.wait_for(q("space-" + council), "visible", true);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  const nlohmann::json create = state_event(hs, alice, council, "m.room.create");
  EXPECT_EQ(create.value("room_version", ""), "12");
  EXPECT_EQ(create.value("type", ""), "m.space");
  EXPECT_EQ(create["additional_creators"], nlohmann::json::array({bob.user_id})) << create.dump();

  // The next opening starts again from the server's default; the options stay open.
  session.click(QStringLiteral("add-space"));
  session.click(QStringLiteral("create-space-option"));
  session.wait_for(QStringLiteral("space-room-version"), "visible", true);
  wait_for_room_versions(session, QStringLiteral("10"));
  EXPECT_FALSE(shown(session, QStringLiteral("space-founders")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SpaceDialogWindow, ASpaceIsMadeWithTheServersDefaultWhenItsVersionsCannotBeRead) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.set_fault({{"fail_path", "/_matrix/client/v3/capabilities"}, {"fail_count", 1}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}});

  session.click(QStringLiteral("add-space"));
  session.click(QStringLiteral("create-space-option"));
  session.wait_for(QStringLiteral("space-name"), "activeFocus", true);
  session.type(QStringLiteral("Plain"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_error(session).starts_with("Could not load room versions: "); }, 30000))
      << dialog_error(session);
  EXPECT_TRUE(dialog_error(session).ends_with(". Creation will use the server default.")) << dialog_error(session);
  EXPECT_EQ(dialog_error(session).find("M_FORBIDDEN"), std::string::npos) << "the dialog shows the server's code: " << dialog_error(session);
  hs.clear_faults();
  click_in_view(session, dialog_form, QStringLiteral("space-advanced"));
  session.wait_for(QStringLiteral("space-room-version"), "visible", true);
  session.wait_for(QStringLiteral("space-room-version-choice"), "label", QStringLiteral("Server default"));
  scroll_into_view(session, dialog_form, QStringLiteral("space-room-version-choice"));
  EXPECT_FALSE(session.item(QStringLiteral("space-room-version-choice"))->isEnabled()) << "nothing to choose from";
  wait_until_faded_in(session);
  session.screenshot(QStringLiteral("space-dialog-versions-failed"));
  session.click(QStringLiteral("space-dialog-submit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).scope.kind == ui::NavigationScope::Kind::Space; }, 45000))
      << root_state(session).status_text << " / " << dialog_error(session);
  EXPECT_EQ(state_event(hs, alice, root_state(session).scope.space_id, "m.room.create").value("room_version", ""), "10");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The space's menu: its "Invite" entry, chosen.
void choose_invite_in_space_menu(WindowSession& session) {
  session.click(QStringLiteral("sidebar-scope-header"));
  session.wait_for(QStringLiteral("sidebar-scope-menu"), "visible", true);
  session.click(QStringLiteral("sidebar-scope-invite"), QStringLiteral("sidebar-scope-menu"));
  session.wait_for(QStringLiteral("space-invitee"), "activeFocus", true);
}

// Whether the user's sync holds an invitation to `room` that says it is a space.
bool invited_to_space(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  const nlohmann::json invites = hs.sync(user)["rooms"]["invite"];
  if (!invites.contains(room)) return false;
  for (const auto& event : invites[room]["invite_state"]["events"])
    if (event.value("type", "") == "m.room.create") return event["content"].value("type", "") == "m.space";
  return false;
}

TEST(SpaceDialogWindow, TheSpacesMenuInvitesABareNameOrADirectChatPartner) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser carol = hs.register_user("carol", "pw-carol");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  // Bob is one of Alice's direct-chat partners.
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  hs.join_room(alice, chat);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  const std::string guild = create_space(hs, alice, "Guild", {});
  session.click(q("space-" + guild));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).scope.space_id == guild; }, 15000));

  // A name with a space inside is refused in the card; a bare name is completed on Alice's server.
  choose_invite_in_space_menu(session);
  session.wait_for_text(QStringLiteral("Invite to Space"));
  EXPECT_FALSE(shown(session, QStringLiteral("sidebar-scope-menu"))) << "the menu stays open under the dialog";
  session.type(QStringLiteral("carol smith"));
  session.key(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_error(session).starts_with("Enter a Matrix ID, such as @user:"); }, 5000))
      << dialog_error(session);
  enter(session, QStringLiteral("space-invitee"), QStringLiteral("carol"));
  session.wait_for(QStringLiteral("space-invite-preview"), "text", QStringLiteral("Invite ") + q(carol.user_id));
  // Sent while the homeserver is slow, and the dialog closed meanwhile: the invitation still arrives.
  hs.set_fault({{"delay_ms", 3000}});
  session.click(QStringLiteral("space-dialog-submit"));
  session.wait_for_text(QStringLiteral("Checking account and inviting..."));
  session.wait_for_text(QStringLiteral("You can close this dialog while the request finishes."));
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  hs.clear_faults();
  EXPECT_TRUE(QTest::qWaitFor([&] { return invited_to_space(hs, carol, guild); }, 30000)) << "Carol has no invitation to the space";
  EXPECT_NE(root_state(session).status_text, "Invitation sent") << "a closed dialog's answer reached the window";

  // Bob among the suggestions by his name; chosen, he is invited.
  choose_invite_in_space_menu(session);
  session.type(QStringLiteral("BO"));
  const QString suggestion = QStringLiteral("invite-suggestion-") + q(bob.user_id);
  session.wait_for(suggestion, "visible", true);
  wait_until_faded_in(session);
  session.screenshot(QStringLiteral("space-dialog-invite"));
  session.click(suggestion);
  session.wait_for(QStringLiteral("space-invitee"), "text", q(bob.user_id));
  session.wait_for(QStringLiteral("space-invite-preview"), "text", QStringLiteral("Invite ") + q(bob.user_id));
  session.click(QStringLiteral("space-dialog-submit"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_state(session).status_text == "Invitation sent"; }, 30000))
      << root_state(session).status_text << " / " << dialog_error(session);
  EXPECT_TRUE(gone(session, "space-dialog-card"));
  EXPECT_TRUE(invited_to_space(hs, bob, guild)) << "Bob has no invitation to the space";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace space_dialog_window_test
}  // namespace tovren::testing
