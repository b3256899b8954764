// The member panel through the real window, against the test homeserver with an admin, a
// moderator and a member: its sections and search, inviting, kicking and banning with the
// confirmation, the Banned filter's list read from the homeserver with Unban, what the own level
// forbids (off, with the reason as tooltip), a refusal with the homeserver's own text, and a
// member made moderator whose Kick then comes on. A scope switch with the panel open shows the
// members of the room it opens, a frame after the room itself, and never those of the room left
// behind, in rows the room left behind let go, and without the id typed to invite into the room left.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "three_users.h"
#include "ui/members/members_view.h"
#include "ui/rail/rail_view.h"
#include "ui/room/room_view.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace member_panel_window_test {

const QString status_line = QStringLiteral("status-line");

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string membership_on_server(TestHomeserver& hs, const TestUser& as, const std::string& room, const std::string& user) {
  HttpResult r = hs.request("GET",
                            "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/m.room.member/" +
                                TestHomeserver::encode(user),
                            nullptr, as.access_token);
  return r.status == 200 && r.body.is_object() ? r.body.value("membership", "") : "";
}

void open_member_panel(WindowSession& session, const ThreeUsers& t) {
  open_room(session, t.room, QStringLiteral("Lobby"));
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("member-") + q(t.member.user_id), "visible", true);
}

// Chooses an entry of the panel's filter picker: 0 Joined, 1 Invited, 2 Banned.
void choose_filter(WindowSession& session, int index) {
  session.click(QStringLiteral("members-filter"));
  const QString option = QStringLiteral("members-filter-option-") + QString::number(index);
  session.wait_for(option, "visible", true);
  session.click(option);
}

// Kick or ban through the row's button and the panel's confirmation.
void moderate(WindowSession& session, const QString& button, const QString& text, const QString& shot = {}) {
  session.click(button);
  session.wait_for(QStringLiteral("member-moderation-confirm"), "visible", true);
  session.wait_for(QStringLiteral("member-moderation-text"), "text", text);
  if (!shot.isEmpty()) session.screenshot(shot);
  session.click(QStringLiteral("member-moderation-ok"));
  session.wait_for(QStringLiteral("member-moderation-confirm"), "visible", false);
}

TEST(MemberPanelWindow, TheAdminInvitesKicksBansAndUnbansFromThePanel) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  open_member_panel(session, t);
  session.wait_for_text(QStringLiteral("Admins \u00b7 1"));
  session.wait_for_text(QStringLiteral("Moderators \u00b7 1"));
  session.wait_for(QStringLiteral("member-list"), "count", 3);
  session.screenshot(QStringLiteral("member-panel-sections"));

  // The search narrows by name or user ID; spaces alone do not.
  enter(session, QStringLiteral("member-search"), QStringLiteral(" MON "));
  session.wait_for(QStringLiteral("member-list"), "count", 1);
  enter(session, QStringLiteral("member-search"), QStringLiteral("nobody"));
  session.wait_for(QStringLiteral("member-list-status"), "text", QStringLiteral("No matching members."));
  enter(session, QStringLiteral("member-search"), QStringLiteral("  "));
  session.wait_for(QStringLiteral("member-list"), "count", 3);

  // Invite: the invitee is listed under Invited.
  TestUser ned = hs.register_user("ned", "pw-ned");
  enter(session, QStringLiteral("member-invite-input"), q(ned.user_id));
  session.click(QStringLiteral("member-invite"));
  session.wait_for(status_line, "text", QStringLiteral("Invitation sent"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, ned.user_id), "invite");
  choose_filter(session, 1);
  session.wait_for(QStringLiteral("member-") + q(ned.user_id), "visible", true);
  choose_filter(session, 0);

  // Kick Mel and ban Mona, each confirmed first.
  moderate(session, QStringLiteral("member-kick-") + q(t.member.user_id), QStringLiteral("Remove mel from this room?"),
           QStringLiteral("member-panel-kick-confirmation"));
  session.wait_for(status_line, "text", QStringLiteral("Member kicked"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.member.user_id), "leave");
  moderate(session, QStringLiteral("member-ban-") + q(t.moderator.user_id), QStringLiteral("Ban mona from this room?"));
  session.wait_for(status_line, "text", QStringLiteral("Member banned"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.moderator.user_id), "ban");

  // The Banned filter reads the banned members from the homeserver; Unban empties it.
  choose_filter(session, 2);
  const QString unban = QStringLiteral("member-unban-") + q(t.moderator.user_id);
  session.wait_for(unban, "visible", true);
  session.wait_for_text(QStringLiteral("Banned \u00b7 1"));
  session.screenshot(QStringLiteral("member-panel-banned"));
  session.click(unban);
  session.wait_for(status_line, "text", QStringLiteral("Member unbanned"));
  session.wait_for(QStringLiteral("member-list-status"), "text", QStringLiteral("No banned members."));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, t.moderator.user_id), "leave");

  // Closing the panel and opening it again shows Joined.
  session.click(QStringLiteral("close-members"));
  session.wait_for(QStringLiteral("member-list"), "visible", false);
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("members-filter"), "label", QStringLiteral("Joined"));
  // The sort trigger says "Grouped" for the menu's "Role & presence".
  session.wait_for(QStringLiteral("members-sort"), "label", QStringLiteral("Grouped"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The section heading's icon, drawn: shown and loaded.
void expect_heading_icon(WindowSession& session, const QString& icon) {
  const QString name = QStringLiteral("member-section-icon-") + icon;
  session.wait_for(name, "visible", true);
  // Image.Ready: the icon exists and was drawn.
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(name) && session.item(name)->property("status").toInt() == 1; }, 10000))
      << name.toStdString();
}

// Every heading carries its icon: shields for admins and moderators, a person for the presence
// groups, the inbox over the invited and the lock over the banned.
TEST(MemberPanelWindow, TheSectionHeadingsDrawTheirIcons) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session);
  TestUser ned = hs.register_user("ned", "pw-ned");
  TestUser bo = hs.register_user("bo", "pw-bo");
  hs.invite(t.admin, t.room, ned.user_id);
  hs.invite(t.admin, t.room, bo.user_id);
  hs.join_room(bo, t.room);
  ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(t.room) + "/ban",
                       {{"user_id", bo.user_id}, {"reason", "spam"}}, t.admin.access_token)
                .status,
            200);
  open_member_panel(session, t);
  session.wait_for_text(QStringLiteral("Admins \u00b7 1"));
  expect_heading_icon(session, QStringLiteral("shield"));
  expect_heading_icon(session, QStringLiteral("shield-check"));
  expect_heading_icon(session, QStringLiteral("user"));
  session.screenshot(QStringLiteral("member-panel-headings"));
  choose_filter(session, 1);
  session.wait_for_text(QStringLiteral("Invited \u00b7 1"));
  expect_heading_icon(session, QStringLiteral("inbox"));
  choose_filter(session, 2);
  session.wait_for_text(QStringLiteral("Banned \u00b7 1"));
  expect_heading_icon(session, QStringLiteral("lock"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Seen from the member's own window: Kick is off with its reason until the admin makes her a
// moderator; then it comes on, and the kick she confirms reaches the homeserver.
TEST(MemberPanelWindow, AMemberMadeModeratorCanKickFromThePanel) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  ThreeUsers t = lobby_with_three(session, "mel");
  TestUser otto = hs.register_user("otto", "pw-otto");
  hs.invite(t.admin, t.room, otto.user_id);
  hs.join_room(otto, t.room);
  open_member_panel(session, t);
  const QString kick_otto = QStringLiteral("member-kick-") + q(otto.user_id);
  session.wait_for(kick_otto, "visible", true);
  EXPECT_FALSE(session.item(kick_otto)->isEnabled());
  EXPECT_EQ(session.item(kick_otto)->property("tooltip").toString(), QStringLiteral("Your power level 0 is below the 50 this needs"));
  // Inviting is open to her level; inviting someone in the room is the homeserver's to refuse.
  enter(session, QStringLiteral("member-invite-input"), q(t.moderator.user_id));
  session.click(QStringLiteral("member-invite"));
  session.wait_for(status_line, "text", q("Invitation failed: Could not send the invitation: " + t.moderator.user_id + " is already in the room."));

  const std::string levels_path = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(t.room) + "/state/m.room.power_levels/";
  nlohmann::json levels = hs.request("GET", levels_path, nullptr, t.admin.access_token).body;
  levels["users"][t.member.user_id] = 50;
  ASSERT_EQ(hs.request("PUT", levels_path, levels, t.admin.access_token).status, 200);
  session.wait_for(kick_otto, "enabled", true);
  session.wait_for_text(QStringLiteral("Moderators \u00b7 2"));
  // Still not over the admin or the other moderator.
  EXPECT_FALSE(session.item(QStringLiteral("member-kick-") + q(t.moderator.user_id))->isEnabled());
  moderate(session, kick_otto, QStringLiteral("Remove otto from this room?"));
  session.wait_for(status_line, "text", QStringLiteral("Member kicked"));
  EXPECT_EQ(membership_on_server(hs, t.admin, t.room, otto.user_id), "leave");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(MemberPanelWindow, WhatTheLevelForbidsIsOffWithTheReasonAndARefusalShowsTheServersText) {
  WindowSession session({.homeserver = true});
  ThreeUsers t = lobby_with_three(session, "mona");
  open_member_panel(session, t);

  // The moderator may kick and ban the member, not the admin: the button says why.
  QQuickItem* kick_admin = session.item(QStringLiteral("member-kick-") + q(t.admin.user_id));
  ASSERT_NE(kick_admin, nullptr);
  EXPECT_FALSE(kick_admin->isEnabled());
  EXPECT_EQ(kick_admin->property("tooltip").toString(), QStringLiteral("Your power level 50 is not above alice's 100"));
  QQuickItem* ban_admin = session.item(QStringLiteral("member-ban-") + q(t.admin.user_id));
  ASSERT_NE(ban_admin, nullptr);
  EXPECT_FALSE(ban_admin->isEnabled());
  EXPECT_TRUE(session.item(QStringLiteral("member-kick-") + q(t.member.user_id))->isEnabled());
  QQuickItem* kick_self = session.item(QStringLiteral("member-kick-") + q(t.moderator.user_id));
  EXPECT_TRUE(kick_self == nullptr || !kick_self->isVisible()) << "no button on the own row";

  // Cancel leaves the member in the room.
  session.click(QStringLiteral("member-ban-") + q(t.member.user_id));
  session.wait_for(QStringLiteral("member-moderation-confirm"), "visible", true);
  session.click(QStringLiteral("member-moderation-cancel"));
  session.wait_for(QStringLiteral("member-moderation-confirm"), "visible", false);
  EXPECT_EQ(membership_on_server(session.homeserver(), t.admin, t.room, t.member.user_id), "join");

  // Inviting someone already in the room: the homeserver's refusal, in its own words.
  enter(session, QStringLiteral("member-invite-input"), q(t.member.user_id));
  session.click(QStringLiteral("member-invite"));
  session.wait_for(status_line, "text",
                   q("Invitation failed: Could not send the invitation: " + t.member.user_id + " is already in the room."));
  // A mistyped ID is caught by the profile check: no invite reaches the homeserver.
  const std::string nobody = "@nobody:" + session.homeserver().server_name();
  enter(session, QStringLiteral("member-invite-input"), q(nobody));
  session.click(QStringLiteral("member-invite"));
  session.wait_for(status_line, "text",
                   QStringLiteral("Invitation failed: Could not verify this account. Check the full Matrix ID and try again: "
                                  "Profile not found"));
  EXPECT_EQ(membership_on_server(session.homeserver(), t.admin, t.room, nobody), "");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Watches every frame the window prepares: each member row it holds must be a member of the room
// the header names; frames with the new header and no member rows yet are counted.
struct MembersUnderHeaderProbe {
  WindowSession& session;
  const std::map<QString, std::set<std::string>>& members_by_title;
  QString awaited_title;
  QStringList wrong;
  int frames_without_rows = 0;
  QMetaObject::Connection watching;

  MembersUnderHeaderProbe(WindowSession& s, const std::map<QString, std::set<std::string>>& members, const QString& title)
      : session(s), members_by_title(members), awaited_title(title) {
    watching = QObject::connect(session.window(), &QQuickWindow::afterAnimating, session.window(), [this] {
      const QString title = session.root()->room_header()->property("title").toString();
      const auto& rows = session.root()->member_list()->row_model().rows();
      if (title == awaited_title && rows.empty()) ++frames_without_rows;
      const auto room = members_by_title.find(title);
      if (room == members_by_title.end()) return;
      for (const auto& row : rows)
        if (!room->second.contains(row.user_id)) wrong.append(QStringLiteral("%1 under %2").arg(q(row.user_id), title));
    }, Qt::DirectConnection);
  }
  ~MembersUnderHeaderProbe() { QObject::disconnect(watching); }
};

TEST(MemberPanelWindow, AScopeSwitchShowsTheMembersOfTheRoomItOpensAFrameLater) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser carol = hs.register_user("carol", "pw-carol");
  TestUser dave = hs.register_user("dave", "pw-dave");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  struct Scope {
    std::string name;
    const TestUser* guest;
    std::string room, space;
  };
  std::vector<Scope> scopes{{"Archive", &carol}, {"Lounge", &dave}, {"Cellar", &bob}};
  std::map<QString, std::set<std::string>> members_by_title;
  for (Scope& s : scopes) {
    s.room = hs.create_room(bob, {{"name", s.name}, {"preset", "public_chat"}});
    s.space = create_space(hs, bob, s.name + " space", {s.room});
    hs.join_room(alice, s.space);
    hs.join_room(alice, s.room);
    if (s.guest != &bob) hs.join_room(*s.guest, s.room);
    members_by_title[q(s.name)] = {bob.user_id, alice.user_id, s.guest->user_id};
  }
  // Each space once with its room open: that room is the one the space opens again.
  for (const Scope& s : scopes) {
    session.wait_for(q("space-" + s.space), "visible", true);
    session.click(q("space-" + s.space));
    session.wait_for(q("space-room-" + s.room), "visible", true);
    session.click(q("space-room-" + s.room));
    session.wait_for(QStringLiteral("room-header-title"), "text", q(s.name));
  }
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(q("member-" + bob.user_id), "visible", true);

  // An id typed to invite someone stays with the room it was typed in.
  enter(session, QStringLiteral("member-invite-input"), q(dave.user_id));
  {
    MembersUnderHeaderProbe probe(session, members_by_title, q(scopes[0].name));
    session.click(q("space-" + scopes[0].space));
    session.wait_for(QStringLiteral("room-header-title"), "text", q(scopes[0].name));
    session.wait_for(q("member-" + carol.user_id), "visible", true);
    session.wait_for(QStringLiteral("member-list"), "count", 3);
    EXPECT_GT(probe.frames_without_rows, 0) << "the members were made in the frame that opened the space";
    EXPECT_TRUE(probe.wrong.isEmpty()) << probe.wrong.join(QLatin1Char('\n')).toStdString();
  }
  session.wait_for(QStringLiteral("member-invite-input"), "text", QString());

  // A second switch before the first one's members are drawn: the second room's members show.
  {
    MembersUnderHeaderProbe probe(session, members_by_title, q(scopes[1].name));
    QObject* rail = session.root()->server_rail();
    QMetaObject::invokeMethod(rail, "selectScope", Q_ARG(QString, q(scopes[2].space)));
    QMetaObject::invokeMethod(rail, "selectScope", Q_ARG(QString, q(scopes[1].space)));
    session.wait_for(QStringLiteral("room-header-title"), "text", q(scopes[1].name));
    session.wait_for(q("member-" + dave.user_id), "visible", true);
    session.wait_for(QStringLiteral("member-list"), "count", 3);
    EXPECT_TRUE(probe.wrong.isEmpty()) << probe.wrong.join(QLatin1Char('\n')).toStdString();
    for (const auto& row : session.root()->member_list()->row_model().rows())
      EXPECT_TRUE(members_by_title[q(scopes[1].name)].contains(row.user_id)) << row.user_id;
    // The rows the last room let go are taken by this room's members: each drawn row is a member
    // of this room under its own name, and the guest of the room left is drawn nowhere.
    for (const auto& row : session.root()->member_list()->row_model().rows()) {
      QQuickItem* drawn = session.item(q("member-" + row.user_id));
      ASSERT_NE(drawn, nullptr) << row.user_id;
      EXPECT_TRUE(drawn->isVisible()) << row.user_id;
      EXPECT_EQ(drawn->property("name").toString(), q(row.name)) << row.user_id;
    }
    QQuickItem* left_behind = session.item(q("member-" + carol.user_id));
    EXPECT_TRUE(left_behind == nullptr || !left_behind->isVisible()) << "the room left's guest is still drawn";
  }

  session.screenshot(QStringLiteral("member-panel-after-scope-switch"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A room whose member list is slow to come: its messages are drawn without waiting for the list,
// and the timeline and the open panel share one request for it.
TEST(MemberPanelWindow, TheFirstMessagesDoNotWaitForASlowMemberList) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string hall = hs.create_room(bob, {{"name", "Hall"}, {"preset", "public_chat"}});
  const std::vector<std::string> crowd = hs.bulk_join(hall, 200, "crowd", "Crowd ");
  hs.send_message(bob, hall, "Welcome to the hall");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, hall);
  session.wait_for(q("room-" + hall), "visible", true);

  constexpr std::int64_t slow_ms = 8000;
  hs.set_fault({{"slow_path", "/members"}, {"slow_ms", slow_ms}, {"log_requests", true}});
  const auto opened = std::chrono::steady_clock::now();
  open_room(session, hall, QStringLiteral("Hall"));
  session.click(QStringLiteral("toggle-members"));
  session.wait_for_text(QStringLiteral("Welcome to the hall"));
  const auto drawn = std::chrono::steady_clock::now() - opened;
  auto members_answers = [&] {
    std::vector<nlohmann::json> out;
    for (const auto& r : hs.request_log())
      if (r.value("path", "").ends_with("/members")) out.push_back(r);
    return out;
  };
  EXPECT_TRUE(members_answers().empty()) << "the messages waited for the member list";
  EXPECT_LT(drawn, std::chrono::milliseconds(slow_ms));

  // The list arrives in the panel; it was asked for once, however many wanted it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !members_answers().empty(); }, 30000));
  session.wait_for(q("member-" + crowd.front()), "visible", true);
  const auto answers = members_answers();
  ASSERT_FALSE(answers.empty());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    for (std::size_t j = i + 1; j < answers.size(); ++j) {
      const bool overlap = answers[i]["started_ns"].get<std::int64_t>() < answers[j]["ended_ns"].get<std::int64_t>() &&
                           answers[j]["started_ns"].get<std::int64_t>() < answers[i]["ended_ns"].get<std::int64_t>();
      EXPECT_FALSE(overlap) << "two member-list requests at once: " << answers[i].dump() << " " << answers[j].dump();
    }
  }
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace member_panel_window_test
}  // namespace tovren::testing
