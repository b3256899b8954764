// The room settings overlay through the real window, against the test homeserver with an admin,
// a moderator and a member: the General page's changes reach the server and the other members,
// the Members tab invites, kicks, bans and unbans, the role picker raises a member (who may then
// rename the room and kick), the permissions page refuses a mistyped level, an upgrade follows the
// tombstone, Leave leaves only the shown room, and a refusal shows the homeserver's own text. The
// intro's "Edit Channel" opens the same settings as the row menu. The Members tab of a room larger than
// its summary's member list counts and finds everyone.
#include <algorithm>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "room_settings_steps.h"
#include "three_users.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace room_settings_window_test {

const QString status_line = QStringLiteral("status-line");

QString q(const std::string& s) { return QString::fromStdString(s); }

TEST(RoomSettingsWindow, TheGeneralPageChangesTheRoomForEveryone) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  open_room(session, t.room, QStringLiteral("Lobby"));
  open_settings(session, t.room);
  session.wait_for(QStringLiteral("room-settings-directory"), "visible", true);  // the details arrived
  session.screenshot(QStringLiteral("room-settings-general"));

  // Name and topic: the other members read them on the server.
  scroll_to(session, QStringLiteral("room-settings-name"));
  enter(session, QStringLiteral("room-settings-name"), QStringLiteral("  Town Square "));
  press(session, QStringLiteral("button-Save name"));
  session.wait_for(status_line, "text", QStringLiteral("Name updated"));
  EXPECT_EQ(server_state(hs, t.member, t.room, "m.room.name").value("name", ""), "Town Square");
  session.wait_for(QStringLiteral("room-settings-current-name"), "text", QStringLiteral("Current name: Town Square"));
  scroll_to(session, QStringLiteral("room-settings-topic"));
  enter(session, QStringLiteral("room-settings-topic"), QStringLiteral("Everything local"));
  press(session, QStringLiteral("button-Save topic"));
  session.wait_for(status_line, "text", QStringLiteral("Topic updated"));
  EXPECT_EQ(server_state(hs, t.member, t.room, "m.room.topic").value("topic", ""), "Everything local");

  // Addresses: the first added becomes the main one, the second an alternative; the second made
  // main puts the first among the alternatives; removing both leaves null and [] on the server.
  const QString town = QStringLiteral("#town:") + q(hs.server_name()), square = QStringLiteral("#square:") + q(hs.server_name());
  auto aliases = [&] { return server_state(hs, t.member, t.room, "m.room.canonical_alias"); };
  auto add = [&](const QString& a, const QString& status) {
    scroll_to(session, QStringLiteral("room-settings-address"));
    enter(session, QStringLiteral("room-settings-address"), a);
    press(session, QStringLiteral("button-Add address"));
    session.wait_for(status_line, "text", status);
  };
  add(QStringLiteral("town"), QStringLiteral("Could not add address: invalid room alias: town"));
  add(town, QStringLiteral("Room address added"));
  session.wait_for(QStringLiteral("room-settings-address-is-main-") + town, "visible", true);
  EXPECT_EQ(aliases(), (nlohmann::json{{"alias", town.toStdString()}, {"alt_aliases", nlohmann::json::array()}}));
  add(square, QStringLiteral("Room address added"));
  session.wait_for(QStringLiteral("room-settings-address-remove-") + square, "visible", true);
  EXPECT_EQ(aliases(), (nlohmann::json{{"alias", town.toStdString()}, {"alt_aliases", {square.toStdString()}}}));
  press(session, QStringLiteral("room-settings-address-main-") + square);
  session.wait_for(status_line, "text", QStringLiteral("Main address updated"));
  session.wait_for(QStringLiteral("room-settings-address-is-main-") + square, "visible", true);
  EXPECT_EQ(aliases(), (nlohmann::json{{"alias", square.toStdString()}, {"alt_aliases", {town.toStdString()}}}));
  press(session, QStringLiteral("room-settings-address-remove-") + town);
  session.wait_for(status_line, "text", QStringLiteral("Room address removed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("room-settings-address-remove-") + town) == nullptr; }, 10000));
  EXPECT_EQ(aliases(), (nlohmann::json{{"alias", square.toStdString()}, {"alt_aliases", nlohmann::json::array()}}));
  EXPECT_EQ(hs.request("GET", "/_matrix/client/v3/directory/room/" + TestHomeserver::encode(town.toStdString())).status, 404);
  press(session, QStringLiteral("room-settings-address-remove-") + square);
  session.wait_for(status_line, "text", QStringLiteral("Room address removed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("room-settings-address-remove-") + square) == nullptr; }, 10000));
  EXPECT_EQ(aliases(), (nlohmann::json{{"alias", nullptr}, {"alt_aliases", nlohmann::json::array()}}));

  // Access and history: the last access choice is "Public", the third history choice "Since Joined".
  choose(session, QStringLiteral("room-settings-join-rule-button"), -1);
  session.wait_for(status_line, "text", QStringLiteral("Room access updated"));
  choose(session, QStringLiteral("room-settings-history-visibility-button"), 2);
  session.wait_for(status_line, "text", QStringLiteral("History visibility updated"));
  session.wait_for(QStringLiteral("room-settings-history-visibility-button"), "label", QStringLiteral("Since Joined"));
  EXPECT_EQ(server_state(hs, t.member, t.room, "m.room.history_visibility").value("history_visibility", ""), "joined");
  EXPECT_EQ(server_state(hs, t.member, t.room, "m.room.join_rules").value("join_rule", ""), "public");
  session.wait_for(QStringLiteral("room-settings-join-rule-button"), "label", QStringLiteral("Public"));

  // Publishing to the directory.
  press(session, QStringLiteral("room-settings-directory"));
  session.wait_for(status_line, "text", QStringLiteral("Directory listing updated"));
  session.wait_for(QStringLiteral("room-settings-directory"), "checked", true);
  HttpResult listed = hs.request("GET", "/_matrix/client/v3/directory/list/room/" + TestHomeserver::encode(t.room));
  EXPECT_EQ(listed.body.value("visibility", ""), "public");

  // Encryption is confirmed first and cannot be switched off afterwards.
  press(session, QStringLiteral("button-Enable"));
  session.wait_for(QStringLiteral("room-settings-confirm-title"), "text", QStringLiteral("Enable Encryption"));
  session.screenshot(QStringLiteral("room-settings-encryption-confirm"));
  session.click(QStringLiteral("room-settings-confirm-ok"));
  session.wait_for(status_line, "text", QStringLiteral("Encryption enabled"));
  session.wait_for(QStringLiteral("room-settings-encryption-enabled"), "visible", true);
  EXPECT_EQ(server_state(hs, t.member, t.room, "m.room.encryption").value("algorithm", ""), "m.megolm.v1.aes-sha2");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSettingsWindow, MembersAreInvitedKickedBannedUnbannedAndRaised) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  TestUser nia = hs.register_user("nia", "pw-nia");
  TestUser otto = hs.register_user("otto", "pw-otto");
  hs.invite(t.admin, t.room, otto.user_id);
  hs.join_room(otto, t.room);
  open_room(session, t.room, QStringLiteral("Lobby"));
  open_settings(session, t.room);
  session.click(QStringLiteral("room-settings-tab-Members"));
  const QString mel_row = QStringLiteral("room-settings-member-") + q(t.member.user_id);
  session.wait_for(mel_row, "visible", true);
  session.screenshot(QStringLiteral("room-settings-members"));

  // An empty invite asks for an id; a typed one invites on the server.
  press(session, QStringLiteral("button-Send invite"));
  session.wait_for(status_line, "text", QStringLiteral("Enter a Matrix user ID first"));
  scroll_to(session, QStringLiteral("room-settings-invite"));
  enter(session, QStringLiteral("room-settings-invite"), q(" " + nia.user_id + " "));
  press(session, QStringLiteral("button-Send invite"));
  session.wait_for(status_line, "text", QStringLiteral("Invitation sent"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, nia.user_id), "invite");

  // Kick asks first, then removes Otto.
  session.click(QStringLiteral("room-settings-kick-") + q(otto.user_id));
  session.wait_for(QStringLiteral("room-settings-confirm-title"), "text", QStringLiteral("Kick Member"));
  session.screenshot(QStringLiteral("room-settings-kick-confirm"));
  session.click(QStringLiteral("room-settings-confirm-ok"));
  session.wait_for(status_line, "text", QStringLiteral("Member kicked"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, otto.user_id), "leave");

  // Ban, then the Banned filter lists Mel, and Unban lifts it.
  session.click(QStringLiteral("room-settings-ban-") + q(t.member.user_id));
  session.wait_for(QStringLiteral("room-settings-confirm-title"), "text", QStringLiteral("Ban Member"));
  session.click(QStringLiteral("room-settings-confirm-ok"));
  session.wait_for(status_line, "text", QStringLiteral("Member banned"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.member.user_id), "ban");
  choose(session, QStringLiteral("room-settings-member-filter-button"), 2);
  const QString unban = QStringLiteral("room-settings-unban-") + q(t.member.user_id);
  session.wait_for(unban, "visible", true);
  session.screenshot(QStringLiteral("room-settings-banned"));
  session.click(unban);
  session.wait_for(status_line, "text", QStringLiteral("Member unbanned"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(unban) == nullptr; }, 10000));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.member.user_id), "leave");

  // Otto is back and raised to moderator (Mel, unbanned, reads nothing any more: Mona reads) with the role picker.
  hs.invite(t.admin, t.room, otto.user_id);
  hs.join_room(otto, t.room);
  choose(session, QStringLiteral("room-settings-member-filter-button"), 0);
  const QString otto_role = QStringLiteral("room-settings-power-button-") + q(otto.user_id);
  session.wait_for(otto_role, "visible", true);
  choose(session, otto_role, 1);
  session.wait_for(status_line, "text", QStringLiteral("Member permissions updated"));
  session.wait_for(otto_role, "label", QStringLiteral("Moderator"));
  EXPECT_EQ(server_state(hs, t.moderator, t.room, "m.room.power_levels")["users"].value(otto.user_id, 0), 50);
  // Mona keeps her level: each change starts from the levels the server holds.
  EXPECT_EQ(server_state(hs, t.moderator, t.room, "m.room.power_levels")["users"].value(t.moderator.user_id, 0), 50);

  // The permissions page: a mistyped level is refused with its field named, a good one is saved.
  session.click(QStringLiteral("room-settings-tab-Permissions"));
  press(session, QStringLiteral("button-Edit"));
  session.wait_for(QStringLiteral("room-settings-power-kick"), "text", QStringLiteral("50"));
  scroll_to(session, QStringLiteral("room-settings-power-kick"));
  enter(session, QStringLiteral("room-settings-power-kick"), QStringLiteral("5O"));
  press(session, QStringLiteral("button-Save"));
  session.wait_for(QStringLiteral("room-settings-permissions-error"), "visible", true);
  EXPECT_TRUE(session.item(QStringLiteral("room-settings-permissions-error"))->property("text").toString().startsWith("Kick members"));
  session.screenshot(QStringLiteral("room-settings-permissions"));
  scroll_to(session, QStringLiteral("room-settings-power-kick"));
  enter(session, QStringLiteral("room-settings-power-kick"), QStringLiteral("60"));
  press(session, QStringLiteral("button-Save"));
  session.wait_for(status_line, "text", QStringLiteral("Permission levels updated"));
  session.wait_for(QStringLiteral("room-settings-power-kick-value"), "text", QStringLiteral("60"));
  nlohmann::json levels = server_state(hs, t.moderator, t.room, "m.room.power_levels");
  EXPECT_EQ(levels.value("kick", 0), 60);
  EXPECT_EQ(levels["users"].value(otto.user_id, 0), 50);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// What a member may do on the server before and after the admin's role picker makes them a
// moderator: renaming and kicking are refused first, then accepted, and the admin's window follows.
TEST(RoomSettingsWindow, AMemberRaisedToModeratorMayNowRenameAndKick) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  TestUser otto = hs.register_user("otto", "pw-otto");
  hs.invite(t.admin, t.room, otto.user_id);
  hs.join_room(otto, t.room);
  const std::string room_path = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(t.room);
  auto rename_as_mel = [&] {
    return hs.request("PUT", room_path + "/state/m.room.name/", {{"name", "Mel's place"}}, t.member.access_token);
  };
  auto kick_otto_as_mel = [&] {
    return hs.request("POST", room_path + "/kick", {{"user_id", otto.user_id}}, t.member.access_token);
  };
  const HttpResult refused = rename_as_mel();
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body.value("errcode", ""), "M_FORBIDDEN");
  EXPECT_EQ(kick_otto_as_mel().status, 403);

  open_room(session, t.room, QStringLiteral("Lobby"));
  open_settings(session, t.room);
  session.click(QStringLiteral("room-settings-tab-Members"));
  const QString mel_role = QStringLiteral("room-settings-power-button-") + q(t.member.user_id);
  session.wait_for(mel_role, "label", QStringLiteral("Default"));
  choose(session, mel_role, 1);
  session.wait_for(status_line, "text", QStringLiteral("Member permissions updated"));
  session.wait_for(mel_role, "label", QStringLiteral("Moderator"));
  EXPECT_EQ(server_state(hs, t.admin, t.room, "m.room.power_levels")["users"].value(t.member.user_id, 0), 50);

  // Now Mel renames the room and kicks Otto; the admin's overlay shows both.
  EXPECT_EQ(rename_as_mel().status, 200);
  EXPECT_EQ(kick_otto_as_mel().status, 200);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("room-settings-member-") + q(otto.user_id)) == nullptr; },
                              15000))
      << "Otto is still listed";
  session.click(QStringLiteral("room-settings-tab-General"));
  session.wait_for(QStringLiteral("room-settings-current-name"), "text", QStringLiteral("Current name: Mel's place"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Brings a field of the settings' page into view, then types into it.
void fill(WindowSession& session, const QString& input, const QString& text) {
  session.wait_for(input, "visible", true);
  // A part just shown is laid out a frame later: scroll over several frames.
  scroll_into_view(session, QStringLiteral("room-settings-content"), session.item(input), input);
  enter(session, input, text);
}

// Waits for the control, then brings it into view over several frames.
void press_ready(WindowSession& session, const QString& name) {
  session.wait_for(name, "visible", true);
  scroll_into_view(session, QStringLiteral("room-settings-content"), session.item(name), name);
}

// What the user sees of one event type's row: its level and caption.
void expect_event_row(WindowSession& session, const QString& type, const QString& value, const QString& caption) {
  session.wait_for(QStringLiteral("event-permission-value-") + type, "text", value);
  session.wait_for(QStringLiteral("event-permission-caption-") + type, "text", caption);
}

// A state event sent by `as`: the homeserver's status and errcode.
std::pair<int, std::string> send_state_as(TestHomeserver& hs, const TestUser& as, const std::string& room,
                                          const std::string& type, const nlohmann::json& content) {
  HttpResult r = hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/" + type + "/",
                            content, as.access_token);
  return {r.status, r.body.is_object() ? r.body.value("errcode", "") : ""};
}

TEST(RoomSettingsWindow, AnEventTypesOverrideIsSetAndRemovedAndTheMembersActionsFollow) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  open_room(session, t.room, QStringLiteral("Lobby"));
  open_settings(session, t.room);
  session.click(QStringLiteral("room-settings-tab-Permissions"));
  const QString pins = QStringLiteral("m.room.pinned_events"), topic = QStringLiteral("m.room.topic");
  expect_event_row(session, pins, QStringLiteral("50"), QStringLiteral("Room settings default"));
  expect_event_row(session, QStringLiteral("m.reaction"), QStringLiteral("0"), QStringLiteral("Message default"));
  // Mona, a moderator (50), may pin by the room default.
  EXPECT_EQ(send_state_as(hs, t.moderator, t.room, "m.room.pinned_events", {{"pinned", nlohmann::json::array()}}).first, 200);

  // "Add override" opens the editor empty, with the event type to type first.
  press(session, QStringLiteral("button-Add override"));
  session.wait_for(QStringLiteral("event-permission-type"), "activeFocus", true);
  EXPECT_EQ(text_of(session, QStringLiteral("event-permission-type")), QString());
  EXPECT_EQ(text_of(session, QStringLiteral("event-permission-level")), QString());
  // Empty, each says what it takes.
  EXPECT_EQ(session.item(QStringLiteral("event-permission-type"))->property("placeholderText").toString(), QStringLiteral("e.g. m.room.topic"));
  EXPECT_EQ(session.item(QStringLiteral("event-permission-level"))->property("placeholderText").toString(), QStringLiteral("Power level"));
  QQuickItem* inherit = session.item(QStringLiteral("inherit-event-permission"));
  EXPECT_TRUE(!inherit || !inherit->isVisible());
  EXPECT_FALSE(session.item(QStringLiteral("button-Edit"))->isVisible());
  // A level that is no whole number, then a type with a space: each refused with its field named.
  fill(session, QStringLiteral("event-permission-type"), QStringLiteral("  m.room.pinned_events "));
  fill(session, QStringLiteral("event-permission-level"), QStringLiteral("1e2"));
  press(session, QStringLiteral("save-event-permission"));
  session.wait_for(QStringLiteral("event-permission-error"), "text", QStringLiteral("Enter a whole-number power level."));
  fill(session, QStringLiteral("event-permission-type"), QStringLiteral("m.room pinned_events"));
  fill(session, QStringLiteral("event-permission-level"), QStringLiteral("+100"));
  press(session, QStringLiteral("save-event-permission"));
  session.wait_for(QStringLiteral("event-permission-error"), "text", QStringLiteral("Enter an event type without spaces."));
  // Pins now need 100: the row says so at once, the server holds it, and Mona may no longer pin.
  fill(session, QStringLiteral("event-permission-type"), QStringLiteral("  m.room.pinned_events "));
  press(session, QStringLiteral("save-event-permission"));
  session.wait_for(QStringLiteral("event-permission-notice"), "text", QStringLiteral("Permission updated for m.room.pinned_events."));
  EXPECT_FALSE(session.item(QStringLiteral("event-permission-error"))->isVisible());
  expect_event_row(session, pins, QStringLiteral("100"), QStringLiteral("Override"));
  nlohmann::json levels = server_state(hs, t.admin, t.room, "m.room.power_levels");
  EXPECT_EQ(levels["events"].value("m.room.pinned_events", 0), 100) << levels.dump();
  EXPECT_EQ(levels["users"].value(t.moderator.user_id, 0), 50) << levels.dump();
  EXPECT_EQ(send_state_as(hs, t.moderator, t.room, "m.room.pinned_events", {{"pinned", nlohmann::json::array()}}),
            (std::pair<int, std::string>{403, "M_FORBIDDEN"}));

  // A type of its own, and a topic Mel (a member) may now set: listed after the built-in rows.
  const QString game = QStringLiteral("org.example.games.with.a.name.long.enough.to.be.cut.in.its.row.of.the.page");
  for (const auto& [type, level] : {std::pair{game, QStringLiteral("25")}, std::pair{topic, QStringLiteral("0")}}) {
    press(session, QStringLiteral("button-Add override"));
    fill(session, QStringLiteral("event-permission-type"), type);
    fill(session, QStringLiteral("event-permission-level"), level);
    press(session, QStringLiteral("save-event-permission"));
    session.wait_for(QStringLiteral("event-permission-notice"), "text", QStringLiteral("Permission updated for ") + type + ".");
    expect_event_row(session, type, level, QStringLiteral("Override"));
  }
  EXPECT_EQ(send_state_as(hs, t.member, t.room, "m.room.topic", {{"topic", "Mel was here"}}).first, 200);
  // The long type is cut: its value and "Edit" stay inside the row.
  press_ready(session, QStringLiteral("edit-event-") + game);
  QQuickItem* row = session.item(QStringLiteral("event-permission-") + game);
  QQuickItem* edit = session.item(QStringLiteral("edit-event-") + game);
  ASSERT_TRUE(row && edit);
  EXPECT_LE(edit->mapRectToItem(row, QRectF(0, 0, edit->width(), edit->height())).right(), row->width() + 0.5);
  session.screenshot(QStringLiteral("room-settings-permission-overrides"));

  // Setting a level above one's own is the homeserver's to refuse: its words without its code, the
  // editor still open.
  press(session, QStringLiteral("edit-event-m.room.name"));
  session.wait_for(QStringLiteral("event-permission-level"), "text", QStringLiteral("50"));
  fill(session, QStringLiteral("event-permission-level"), QStringLiteral("150"));
  press(session, QStringLiteral("save-event-permission"));
  session.wait_for(QStringLiteral("event-permission-type"), "enabled", true);
  session.wait_for(QStringLiteral("event-permission-error"), "visible", true);
  const QString refusal = text_of(session, QStringLiteral("event-permission-error"));
  EXPECT_TRUE(refusal.startsWith(QStringLiteral("Could not update permission: ")) && !refusal.contains(QStringLiteral("M_FORBIDDEN")) &&
              refusal.contains(QStringLiteral("You don't have permission to change that power level")))
      << refusal.toStdString();
  expect_event_row(session, QStringLiteral("m.room.name"), QStringLiteral("50"), QStringLiteral("Override"));
  press(session, QStringLiteral("cancel-event-permission"));
  session.wait_for(QStringLiteral("event-permission-error"), "visible", false);

  // "Use room default" takes the pins' override away again: Mona pins once more.
  press(session, QStringLiteral("edit-event-m.room.pinned_events"));
  session.wait_for(QStringLiteral("event-permission-level"), "text", QStringLiteral("100"));
  fill(session, QStringLiteral("event-permission-level"), QStringLiteral("not a level"));
  press(session, QStringLiteral("inherit-event-permission"));
  session.wait_for(QStringLiteral("event-permission-notice"), "text", QStringLiteral("m.room.pinned_events now uses the room default."));
  expect_event_row(session, pins, QStringLiteral("50"), QStringLiteral("Room settings default"));
  levels = server_state(hs, t.admin, t.room, "m.room.power_levels");
  EXPECT_FALSE(levels["events"].contains("m.room.pinned_events")) << levels.dump();
  EXPECT_EQ(levels["events"].value(game.toStdString(), 0), 25) << levels.dump();
  EXPECT_EQ(send_state_as(hs, t.moderator, t.room, "m.room.pinned_events", {{"pinned", nlohmann::json::array()}}).first, 200);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A moderator below the level that changes the permissions reads them only.
TEST(RoomSettingsWindow, APermissionsPageBelowTheRequiredLevelIsReadOnly) {
  WindowSession session({.homeserver = true});
  auto [alice, mona, mel, room] = lobby_with_three(session, "mona");
  open_room(session, room, QStringLiteral("Lobby"));
  open_settings(session, room);
  session.click(QStringLiteral("room-settings-tab-Permissions"));
  session.wait_for(QStringLiteral("event-permission-read-only"), "visible", true);
  EXPECT_EQ(text_of(session, QStringLiteral("event-permission-read-only")),
            QStringLiteral("You don't have permission to change this room's permissions."));
  for (const char* hidden : {"button-Edit", "button-Add override", "edit-event-m.room.topic"}) {
    QQuickItem* item = session.item(QString::fromLatin1(hidden));
    EXPECT_TRUE(!item || !item->isVisible()) << hidden;
  }
  expect_event_row(session, QStringLiteral("m.room.power_levels"), QStringLiteral("100"), QStringLiteral("Override"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSettingsWindow, UpgradeFollowsTheTombstoneAndLeaveLeavesOnlyTheShownRoom) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  const std::string other = hs.create_room(t.admin, {{"name", "Garden"}});
  open_room(session, t.room, QStringLiteral("Lobby"));
  open_settings(session, t.room);
  session.wait_for(QStringLiteral("room-settings-directory"), "visible", true);

  // Without a chosen version the confirmation's OK stays off.
  press(session, QStringLiteral("button-Upgrade"));
  session.wait_for(QStringLiteral("room-settings-confirm-title"), "text", QStringLiteral("Upgrade Room"));
  EXPECT_FALSE(session.item(QStringLiteral("room-settings-confirm-ok"))->isEnabled());
  session.click(QStringLiteral("room-settings-confirm-cancel"));
  session.wait_for(QStringLiteral("room-settings-confirm"), "visible", false);
  // The last offered version, then the upgrade: the overlay shows the new room.
  const QString versions = QStringLiteral("room-settings-upgrade-version-button");
  choose(session, versions, -1);
  session.wait_for(versions, "label", QStringLiteral("12"));
  press(session, QStringLiteral("button-Upgrade"));
  session.wait_for(QStringLiteral("room-settings-confirm-ok"), "enabled", true);
  session.click(QStringLiteral("room-settings-confirm-ok"));
  session.wait_for(status_line, "text", QStringLiteral("Room upgraded"));
  nlohmann::json tombstone = server_state(hs, t.member, t.room, "m.room.tombstone");
  const std::string replacement = tombstone.value("replacement_room", "");
  ASSERT_FALSE(replacement.empty()) << tombstone.dump();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* line = session.item(QStringLiteral("room-settings-overview"));
    return line && line->property("text").toString().startsWith(q(replacement));
  }, 15000));
  session.wait_for(QStringLiteral("button-Open Old Room"), "visible", true);
  session.screenshot(QStringLiteral("room-settings-upgraded"));

  // Leave from the settings: the overlay goes at once; the new room and the room it replaced are
  // left, Garden stays.
  session.click(QStringLiteral("button-Leave Room"));
  // "Room left" shows until the next status: the room then opened may load its history at once
  // and say so, so the lasting sign is the row gone from the sidebar.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return session.item(QStringLiteral("room-") + q(replacement)) == nullptr &&
           session.item(QStringLiteral("room-") + q(t.room)) == nullptr;
  }, 15000)) << "status: " << text_of(session, status_line).toStdString();
  EXPECT_EQ(session.item(QStringLiteral("room-settings-sidebar")), nullptr);
  HttpResult joined = hs.request("GET", "/_matrix/client/v3/joined_rooms", nullptr, t.admin.access_token);
  std::vector<std::string> rooms = joined.body.at("joined_rooms").get<std::vector<std::string>>();
  EXPECT_EQ(std::count(rooms.begin(), rooms.end(), replacement), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    HttpResult now = hs.request("GET", "/_matrix/client/v3/joined_rooms", nullptr, t.admin.access_token);
    auto ids = now.body.at("joined_rooms").get<std::vector<std::string>>();
    return std::count(ids.begin(), ids.end(), t.room) == 0;
  }, 10000)) << "the replaced room was not left";
  EXPECT_EQ(std::count(rooms.begin(), rooms.end(), other), 1);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSettingsWindow, RemoveTakesTheRoomsPictureAway) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  const std::string picture = upload_png(hs, t.admin, solid_png(QColor(200, 80, 40)));
  const std::string state = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(t.room) + "/state/m.room.avatar/";
  ASSERT_EQ(hs.request("PUT", state, {{"url", picture}}, t.admin.access_token).status, 200);
  open_room(session, t.room, QStringLiteral("Lobby"));
  // "Edit Channel" at the start of the conversation opens the settings the row menu opens.
  session.wait_for(QStringLiteral("intro-edit-channel"), "visible", true);
  session.click(QStringLiteral("intro-edit-channel"));
  session.wait_for(QStringLiteral("room-settings-sidebar"), "visible", true);
  session.wait_for(QStringLiteral("room-settings-room-name"), "text", QStringLiteral("Lobby"));
  press(session, QStringLiteral("button-Remove"));
  session.wait_for(status_line, "text", QStringLiteral("Room picture removed"));
  EXPECT_FALSE(server_state(hs, t.member, t.room, "m.room.avatar").contains("url"));
  // The reloaded room has no picture, so there is nothing left to remove.
  session.wait_for(QStringLiteral("button-Remove"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSettingsWindow, TheNotificationsTabStoresTheRoomsLevel) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  open_room(session, t.room, QStringLiteral("Lobby"));
  open_settings(session, t.room);
  session.click(QStringLiteral("room-settings-tab-Notifications"));
  const QString off = QStringLiteral("room-settings-notification-mode-") + q(t.room) + QStringLiteral("-Some(Off)");
  const QString use_default = QStringLiteral("room-settings-notification-mode-") + q(t.room) + QStringLiteral("-None");
  session.wait_for(use_default, "selected", true);
  session.screenshot(QStringLiteral("room-settings-notifications"));
  press(session, off);
  session.wait_for(off, "selected", true);
  session.wait_for(QStringLiteral("room-settings-notification-saving"), "visible", false);
  // "Nothing" is the room's override push rule on the homeserver.
  const nlohmann::json rules = hs.request("GET", "/_matrix/client/v3/pushrules/", nullptr, t.admin.access_token).body;
  bool stored = false;
  for (const nlohmann::json& rule : rules["global"]["override"])
    if (rule.value("rule_id", "") == t.room) stored = true;
  EXPECT_TRUE(stored);
  EXPECT_FALSE(session.item(use_default)->property("selected").toBool());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSettingsWindow, WhatTheLevelForbidsIsOffAndARefusalShowsTheServersText) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [alice, mona, mel, room] = lobby_with_three(session, "mona");
  open_room(session, room, QStringLiteral("Lobby"));
  open_settings(session, room);

  // A moderator may rename (50) but not change history visibility or encryption (100).
  QQuickItem* save_name = session.item(QStringLiteral("button-Save name"));
  ASSERT_NE(save_name, nullptr);
  EXPECT_TRUE(save_name->isEnabled());
  QQuickItem* enable = session.item(QStringLiteral("button-Enable"));
  ASSERT_NE(enable, nullptr);
  EXPECT_FALSE(enable->isEnabled());
  EXPECT_EQ(enable->property("tooltip").toString(), QStringLiteral("Your power level 50 is below the 100 this needs"));
  EXPECT_FALSE(session.item(QStringLiteral("room-settings-history-visibility-button"))->isEnabled());

  // Kicking or banning the admin, or changing her role, is off, saying why.
  session.click(QStringLiteral("room-settings-tab-Members"));
  const QString kick_admin = QStringLiteral("room-settings-kick-") + q(alice.user_id);
  session.wait_for(kick_admin, "visible", true);
  const QString not_above = QStringLiteral("Your power level 50 is not above alice's 100");
  for (const QString& name : {kick_admin, QStringLiteral("room-settings-ban-") + q(alice.user_id)}) {
    QQuickItem* control = session.item(name);
    ASSERT_NE(control, nullptr) << name.toStdString();
    EXPECT_FALSE(control->isEnabled()) << name.toStdString();
    EXPECT_EQ(control->property("tooltip").toString(), not_above) << name.toStdString();
  }
  QQuickItem* role_admin = session.item(QStringLiteral("room-settings-power-button-") + q(alice.user_id));
  ASSERT_NE(role_admin, nullptr);
  EXPECT_FALSE(role_admin->isEnabled());
  EXPECT_EQ(role_admin->property("tooltip").toString(), QStringLiteral("Your power level 50 is below the 100 this needs"));
  session.screenshot(QStringLiteral("room-settings-members-forbidden"));

  // The member may be kicked; while the confirmation is open the admin takes the moderator's level
  // away, so the homeserver refuses the kick and its text is shown.
  const QString kick_mel = QStringLiteral("room-settings-kick-") + q(mel.user_id);
  session.click(kick_mel);
  session.wait_for(QStringLiteral("room-settings-confirm-ok"), "visible", true);
  const std::string levels_path = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/m.room.power_levels/";
  nlohmann::json levels = hs.request("GET", levels_path, nullptr, alice.access_token).body;
  levels["users"].erase(mona.user_id);
  ASSERT_EQ(hs.request("PUT", levels_path, levels, alice.access_token).status, 200);
  session.click(QStringLiteral("room-settings-confirm-ok"));
  session.wait_for(status_line, "text",
                   QStringLiteral("Could not kick member: You don't have permission to kick this user"));
  EXPECT_EQ(membership_on_server(hs, alice, room, mel.user_id), "join");
  // Once the new level arrives, the kick is off with the reason.
  session.wait_for(kick_mel, "enabled", false);
  EXPECT_EQ(session.item(kick_mel)->property("tooltip").toString(), QStringLiteral("Your power level 0 is below the 50 this needs"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomSettingsWindow, AMembersRefusedInviteShowsTheServersText) {
  WindowSession session({.homeserver = true});
  auto [alice, mona, mel, room] = lobby_with_three(session, "mel");
  open_room(session, room, QStringLiteral("Lobby"));
  open_settings(session, room);
  // A member may not rename the room; the reason is the button's tooltip.
  QQuickItem* save_name = session.item(QStringLiteral("button-Save name"));
  ASSERT_NE(save_name, nullptr);
  EXPECT_FALSE(save_name->isEnabled());
  EXPECT_EQ(save_name->property("tooltip").toString(), QStringLiteral("Your power level 0 is below the 50 this needs"));
  // Inviting is open to members, but not of someone already in the room, and an ID that names no
  // account is caught by the profile check before any invite is sent.
  session.click(QStringLiteral("room-settings-tab-Members"));
  scroll_to(session, QStringLiteral("room-settings-invite"));
  const std::string nobody = "@nobody:" + session.homeserver().server_name();
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {nobody, "Invitation failed: Could not verify this account. Check the full Matrix ID and try again: Profile not found"},
      {mona.user_id, "Invitation failed: Could not send the invitation: " + mona.user_id + " is already in the room."},
  };
  for (const auto& [invitee, text] : refusals) {
    enter(session, QStringLiteral("room-settings-invite"), q(invitee));
    press(session, QStringLiteral("button-Send invite"));
    session.wait_for(status_line, "text", q(text));
  }
  EXPECT_EQ(membership_on_server(session.homeserver(), alice, room, nobody), "");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A room whose summary lists only its first 500 members: the tab reads the whole list, counts
// everyone, finds by the search one the summary leaves out, and follows a join made while it is open
// (the homeserver's limited syncs leave that join out of the timeline).
TEST(RoomSettingsWindow, TheMembersTabOfARoomPastFiveHundredCountsAndFindsEveryone) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Crowd"}, {"preset", "public_chat"}});
  constexpr int crowd = 700;
  const std::vector<std::string> joined = hs.bulk_join(room, crowd, "crowd", "Crowd member ");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  hs.send_message(bob, room, "Hello, crowd.");
  open_room(session, room, QStringLiteral("Crowd"));
  session.wait_for_text(QStringLiteral("Hello, crowd."));
  const RoomSummary* summary = session.root()->state().room_by_id(room);
  ASSERT_NE(summary, nullptr);
  const auto left_out = std::find_if(joined.begin(), joined.end(), [&](const std::string& id) {
    return std::none_of(summary->members.begin(), summary->members.end(), [&](const MemberSummary& m) { return m.user_id == id; });
  });
  ASSERT_NE(left_out, joined.end()) << "the summary lists every member";
  const std::string beyond = *left_out;

  open_settings(session, room);
  session.click(QStringLiteral("room-settings-tab-Members"));
  const QString heading = QStringLiteral("room-settings-members-heading");
  session.wait_for(heading, "text", QStringLiteral("Members \u2014 ") + QString::number(crowd + 2));
  enter(session, QStringLiteral("room-settings-member-search"), q(beyond));
  session.wait_for(QStringLiteral("room-settings-members-list"), "count", 1);
  session.wait_for(QStringLiteral("room-settings-member-") + q(beyond), "visible", true);
  session.screenshot(QStringLiteral("room-settings-members-past-the-summary"));

  TestUser zed = join_left_out_of_the_timeline(hs, room, bob, "zed", "Zelda Latecomer");
  session.wait_for(heading, "text", QStringLiteral("Members \u2014 ") + QString::number(crowd + 3));
  enter(session, QStringLiteral("room-settings-member-search"), QStringLiteral("zelda"));
  session.wait_for(QStringLiteral("room-settings-member-") + q(zed.user_id), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace room_settings_window_test
}  // namespace tovren::testing
