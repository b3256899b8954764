// The user-profile popup through the real window, against the test homeserver: it opens from a
// sender in the timeline and from a row of the member panel; Message creates the direct chat with
// the other user invited and recorded in "m.direct", opens it, and a second Message reuses it; an
// admin kicks and bans from it after a confirmation, and unbans and invites from it at once; a
// member sees those actions off, with why; a
// Matrix link to a person in a message opens their card, a stranger's with their profile's name.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "signed_in_window.h"
#include "three_users.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace profile_popup_window_test {

const QString status_line = QStringLiteral("status-line");
const QString popup = QStringLiteral("user-profile-popup");

QString q(const std::string& s) { return QString::fromStdString(s); }

nlohmann::json server_get(TestHomeserver& hs, const TestUser& as, const std::string& path) {
  HttpResult r = hs.request("GET", path, nullptr, as.access_token);
  return r.status == 200 ? r.body : nlohmann::json();
}

std::string membership_on_server(TestHomeserver& hs, const TestUser& as, const std::string& room, const std::string& user) {
  nlohmann::json m = server_get(hs, as,
                                "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/m.room.member/" +
                                    TestHomeserver::encode(user));
  return m.is_object() ? m.value("membership", "") : "";
}

// The user's "m.direct" rooms with `other`, as the homeserver keeps them.
std::vector<std::string> direct_rooms(TestHomeserver& hs, const TestUser& user, const std::string& other) {
  nlohmann::json direct = server_get(hs, user,
                                     "/_matrix/client/v3/user/" + TestHomeserver::encode(user.user_id) +
                                         "/account_data/m.direct");
  std::vector<std::string> rooms;
  if (direct.is_object() && direct.contains(other) && direct[other].is_array())
    for (const auto& r : direct[other]) rooms.push_back(r.get<std::string>());
  return rooms;
}

std::string selected_room(WindowSession& session) { return session.root()->state().selected_room_id.value_or(""); }

// Clicks the sender's name above their message and waits for the popup showing them.
void open_from_sender(WindowSession& session, const std::string& event_id, const std::string& user_id) {
  wait_for_message(session, event_id);
  session.click(QStringLiteral("message-sender"), QStringLiteral("message-") + q(event_id));
  session.wait_for(popup, "visible", true);
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(user_id));
}

TEST(ProfilePopupWindow, MessageStartsTheDirectChatOnceAndAnAdminKicksAndBans) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser carl = hs.register_user("carl", "pw-carl");
  TestUser dave = hs.register_user("dave", "pw-dave");
  TestUser erin = hs.register_user("erin", "pw-erin");
  const std::string room = hs.create_room(
      alice, {{"name", "Lobby"},
              {"power_level_content_override", {{"users", {{alice.user_id, 100}, {dave.user_id, 100}}}}}});
  for (const TestUser* u : {&bob, &carl, &dave, &erin}) {
    hs.invite(alice, room, u->user_id);
    hs.join_room(*u, room);
  }
  const std::string hello = hs.send_message(bob, room, "hello from bob");
  open_room(session, room, QStringLiteral("Lobby"));

  // From the timeline: Bob's name opens his card, with the server chip and every action.
  open_from_sender(session, hello, bob.user_id);
  session.wait_for_text(QStringLiteral("Room member"));
  session.wait_for(QStringLiteral("profile-kick-user"), "enabled", true);
  EXPECT_TRUE(session.item(QStringLiteral("profile-ban-user"))->isEnabled());
  session.screenshot(QStringLiteral("profile-popup"));

  // Message: the chat is made with Bob invited as a direct chat, recorded and opened.
  session.click(QStringLiteral("profile-message-user"));
  // "Chat opened" lasts until the opened chat's history load says its own: the lasting sign is
  // the new chat shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !selected_room(session).empty() && selected_room(session) != room; }, 15000))
      << "status: " << text_of(session, status_line).toStdString();
  EXPECT_EQ(session.item(popup), nullptr);
  const std::vector<std::string> direct = direct_rooms(hs, alice, bob.user_id);
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(membership_on_server(hs, alice, direct[0], bob.user_id), "invite");
  nlohmann::json invite = server_get(hs, alice,
                                     "/_matrix/client/v3/rooms/" + TestHomeserver::encode(direct[0]) +
                                         "/state/m.room.member/" + TestHomeserver::encode(bob.user_id));
  EXPECT_TRUE(invite.value("is_direct", false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return selected_room(session) == direct[0]; }, 10000));

  // A second Message opens the same chat and makes none.
  session.click(QStringLiteral("home-activity"));
  open_room(session, room, QStringLiteral("Lobby"));
  open_from_sender(session, hello, bob.user_id);
  session.click(QStringLiteral("profile-message-user"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return selected_room(session) == direct[0]; }, 10000));
  EXPECT_EQ(direct_rooms(hs, alice, bob.user_id).size(), 1u);

  // From the member panel: Carl's row opens his card; Kick asks, then removes him.
  session.click(QStringLiteral("home-activity"));
  open_room(session, room, QStringLiteral("Lobby"));
  session.click(QStringLiteral("toggle-members"));
  session.click(QStringLiteral("member-") + q(carl.user_id));
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(carl.user_id));
  session.click(QStringLiteral("profile-kick-user"));
  session.wait_for(QStringLiteral("profile-confirm-title"), "text", QStringLiteral("Kick Member"));
  session.screenshot(QStringLiteral("profile-popup-kick-confirm"));
  session.click(QStringLiteral("profile-confirm-ok"));
  session.wait_for(status_line, "text", QStringLiteral("Member kicked"));
  EXPECT_EQ(membership_on_server(hs, alice, room, carl.user_id), "leave");

  // Ban from the timeline's sender.
  open_from_sender(session, hello, bob.user_id);
  session.click(QStringLiteral("profile-ban-user"));
  session.wait_for(QStringLiteral("profile-confirm-title"), "text", QStringLiteral("Ban Member"));
  session.click(QStringLiteral("profile-confirm-ok"));
  session.wait_for(status_line, "text", QStringLiteral("Member banned"));
  EXPECT_EQ(membership_on_server(hs, alice, room, bob.user_id), "ban");

  // An equal is out of reach; and when Dave raises Erin to Alice's level while Alice confirms her
  // kick, the homeserver's refusal is shown with its own text.
  session.click(QStringLiteral("member-") + q(dave.user_id));
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(dave.user_id));
  session.wait_for(QStringLiteral("profile-kick-user"), "enabled", false);
  EXPECT_EQ(session.item(QStringLiteral("profile-kick-user"))->property("tooltip").toString(),
            QStringLiteral("Their power level 100 is not below your 100"));
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(popup) == nullptr; }, 5000));
  session.click(QStringLiteral("member-") + q(erin.user_id));
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(erin.user_id));
  session.click(QStringLiteral("profile-kick-user"));
  session.wait_for(QStringLiteral("profile-confirm-title"), "text", QStringLiteral("Kick Member"));
  nlohmann::json levels = server_get(hs, dave, "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) +
                                                   "/state/m.room.power_levels");
  levels["users"][erin.user_id] = 100;
  ASSERT_EQ(hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/m.room.power_levels",
                       levels, dave.access_token)
                .status,
            200);
  session.click(QStringLiteral("profile-confirm-ok"));
  session.wait_for_text(QStringLiteral("Could not kick member: "));
  EXPECT_TRUE(session.item(status_line)->property("text").toString().contains("You don't have permission to kick this user"))
      << session.item(status_line)->property("text").toString().toStdString();
  EXPECT_EQ(membership_on_server(hs, alice, room, erin.user_id), "join");
}

// A banned person's card, opened from the member panel's Banned list, offers Unban; once they are
// out of the room, the card from their message in the timeline offers Invite.
TEST(ProfilePopupWindow, AnAdminUnbansAndInvitesFromTheCard) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  const std::string hello = hs.send_message(t.member, t.room, "hello from mel");
  ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(t.room) + "/ban",
                       {{"user_id", t.member.user_id}}, t.admin.access_token)
                .status,
            200);
  open_room(session, t.room, QStringLiteral("Lobby"));
  session.click(QStringLiteral("toggle-members"));
  session.click(QStringLiteral("members-filter"));
  session.wait_for(QStringLiteral("members-filter-option-2"), "visible", true);
  session.click(QStringLiteral("members-filter-option-2"));
  const QString row = QStringLiteral("member-") + q(t.member.user_id);
  session.wait_for(row, "visible", true);
  session.click(row);
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(t.member.user_id));
  session.wait_for(QStringLiteral("profile-unban-user"), "visible", true);
  for (const char* hidden : {"profile-invite-user", "profile-kick-user", "profile-ban-user"}) {
    QQuickItem* item = session.item(QString::fromLatin1(hidden));
    EXPECT_TRUE(!item || !item->isVisible()) << hidden;
  }
  session.screenshot(QStringLiteral("profile-popup-banned"));
  session.click(QStringLiteral("profile-unban-user"));
  session.wait_for(status_line, "text", QStringLiteral("Member unbanned"));
  EXPECT_EQ(session.item(popup), nullptr);
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.member.user_id), "leave");
  session.wait_for(QStringLiteral("member-list-status"), "text", QStringLiteral("No banned members."));

  // Mel is out of the room now: her card from the timeline invites her back.
  session.click(QStringLiteral("close-members"));
  open_from_sender(session, hello, t.member.user_id);
  session.wait_for(QStringLiteral("profile-invite-user"), "visible", true);
  QQuickItem* unban = session.item(QStringLiteral("profile-unban-user"));
  EXPECT_TRUE(!unban || !unban->isVisible());
  session.wait_for(QStringLiteral("profile-invite-user"), "enabled", true);
  // Her profile is checked first: while the look-up fails, no invite is sent.
  hs.set_fault({{"fail_count", 1}, {"fail_status", 404}, {"fail_errcode", "M_NOT_FOUND"}, {"fail_path", "/profile/" + t.member.user_id}});
  session.click(QStringLiteral("profile-invite-user"));
  session.wait_for(status_line, "text",
                   QStringLiteral("Invitation failed: Could not verify this account. Check the full Matrix ID and try again: "
                                  "Failure injected by the test fault switch"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.member.user_id), "leave");
  hs.clear_faults();
  open_from_sender(session, hello, t.member.user_id);
  session.wait_for(QStringLiteral("profile-invite-user"), "enabled", true);
  session.click(QStringLiteral("profile-invite-user"));
  session.wait_for(status_line, "text", QStringLiteral("Invitation sent"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.member.user_id), "invite");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ProfilePopupWindow, AMemberSeesModerationOffWithItsReasonAndEscapeCloses) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TwoUserRoom t = alice_joins_bobs_room(session, "Bob's place");
  const std::string hello = hs.send_message(t.bob, t.room, "welcome");
  open_room(session, t.room, QStringLiteral("Bob's place"));
  open_from_sender(session, hello, t.bob.user_id);

  const QString reason = QStringLiteral("Your power level 0 is below the 50 this needs");
  session.wait_for(QStringLiteral("profile-kick-user"), "visible", true);
  for (const char* name : {"profile-kick-user", "profile-ban-user"}) {
    QQuickItem* button = session.item(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_FALSE(button->isEnabled()) << name;
    EXPECT_EQ(button->property("tooltip").toString(), reason) << name;
  }
  EXPECT_TRUE(session.item(QStringLiteral("profile-message-user"))->isVisible());
  session.screenshot(QStringLiteral("profile-popup-member"));

  // Verify only says where devices are verified; the card stays.
  session.click(QStringLiteral("profile-verify-user"));
  session.wait_for(status_line, "text", QStringLiteral("Choose a specific device in Account settings to verify it."));
  EXPECT_NE(session.item(popup), nullptr);
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(popup) == nullptr; }, 5000));

  // The own name opens the own card: no Message, no Verify, no moderation.
  const std::string own = hs.send_message(t.alice, t.room, "thanks");
  open_from_sender(session, own, t.alice.user_id);
  session.wait_for(QStringLiteral("profile-copy-link"), "visible", true);
  for (const char* name : {"profile-message-user", "profile-verify-user", "profile-kick-user", "profile-ban-user"}) {
    QQuickItem* item = session.item(QString::fromLatin1(name));
    EXPECT_TRUE(item == nullptr || !item->isVisible()) << name;
  }
}

TEST(ProfilePopupWindow, AMatrixLinkToAPersonOpensTheirCard) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TwoUserRoom t = alice_joins_bobs_room(session, "Lobby");
  // Zed shares no room with Alice: only the homeserver knows his name.
  TestUser zed = hs.register_user("zed", "pw-zed");
  ASSERT_EQ(hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(zed.user_id) + "/displayname",
                       {{"displayname", "Zed Zeta"}}, zed.access_token)
                .status,
            200);
  const QString bob_link = QStringLiteral("https://matrix.to/#/") + q(t.bob.user_id);
  const QString zed_link = QStringLiteral("https://matrix.to/#/") + q(zed.user_id);
  const std::string html = "ask <a href=\"" + bob_link.toStdString() + "\">Bob</a> or <a href=\"" + zed_link.toStdString() +
                           "\">Zed</a>";
  const std::string event = hs.send_event(t.bob, t.room, "m.room.message",
                                          {{"msgtype", "m.text"},
                                           {"body", "ask " + bob_link.toStdString() + " or " + zed_link.toStdString()},
                                           {"format", "org.matrix.custom.html"},
                                           {"formatted_body", html}});
  open_room(session, t.room, QStringLiteral("Lobby"));
  QQuickItem* text = shown_child(wait_for_message(session, event), QStringLiteral("message-text"));
  ASSERT_TRUE(text);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->property("text").toString().contains(zed_link); }, 15000));

  // A member of the room: the card shows them at once.
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, link_point(text, bob_link));
  session.wait_for(popup, "visible", true);
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(t.bob.user_id));
  session.wait_for(QStringLiteral("profile-display-name"), "text", QStringLiteral("bob"));
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(popup) == nullptr; }, 5000));

  // A stranger: the card opens on his user ID and shows his profile's name once it arrives.
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, link_point(text, zed_link));
  session.wait_for(popup, "visible", true);
  session.wait_for(QStringLiteral("profile-user-id"), "text", q(zed.user_id));
  session.wait_for(QStringLiteral("profile-display-name"), "text", QStringLiteral("Zed Zeta"));
  session.screenshot(QStringLiteral("profile-popup-from-link"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace profile_popup_window_test
}  // namespace tovren::testing
