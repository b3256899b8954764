// The marks beside conversations and people, through the real window against the test homeserver:
// a channel row's icon box names the room's encryption (accessible name and tooltip) and carries
// the warning mark while the room is not encrypted; a direct chat's row in Direct messages carries
// the other person's presence dot; member rows carry every known presence and read "Open profile
// for …"; a row with actions tells a screen reader how to reach them; the people of a voice
// channel's call show their pictures inside the speaking ring.
#include <QColor>
#include <QImage>
#include <QQuickWindow>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/theme/theme.h"

namespace tovren::testing {
namespace row_marks_window_test {

void set_presence(TestHomeserver& hs, const TestUser& user, const std::string& presence) {
  HttpResult r = hs.request("PUT", "/_matrix/client/v3/presence/" + TestHomeserver::encode(user.user_id) + "/status",
                            {{"presence", presence}}, user.access_token);
  ASSERT_EQ(r.status, 200) << r.body.dump();
}

// The presence a shown dot draws (MemberPresence numbering), or -1 while none is shown.
int shown_presence(QQuickItem* dot) { return dot && dot->isVisible() ? dot->property("presence").toInt() : -1; }

TEST(RowMarksWindow, ChannelsNameTheirEncryptionAndPeopleShowTheirPresence) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, kitchen] = alice_joins_bobs_room(session, "Kitchen");
  const std::string vault = hs.create_room(bob, encrypted_room("Vault"));
  hs.invite(bob, vault, alice.user_id);
  hs.join_room(alice, vault);
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  hs.join_room(alice, chat);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  set_presence(hs, bob, "unavailable");

  // The channel rows: the icon box says what the room's encryption is; only the open one is marked.
  struct Channel {
    std::string room;
    QString label;
    bool warned;
  };
  for (const Channel& c : {Channel{kitchen, QStringLiteral("Not end-to-end encrypted"), true},
                           Channel{vault, QStringLiteral("End-to-end encrypted"), false}}) {
    const QString row = q("room-" + c.room);
    session.wait_for(row, "visible", true);
    QQuickItem* box = shown_child(session.item(row), QStringLiteral("channel-encryption-icon"));
    ASSERT_NE(box, nullptr) << c.label.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessible_name(box) == c.label; }, 10000)) << accessible_name(box).toStdString();
    EXPECT_EQ(shown_child(box, QStringLiteral("encryption-warning-mark")) != nullptr, c.warned) << c.label.toStdString();
    EXPECT_EQ(accessible_description(session.item(row)),
              QStringLiteral("Shift+F10 opens conversation actions; Tab moves into the menu"));
  }
  QQuickItem* kitchen_box = shown_child(session.item(q("room-" + kitchen)), QStringLiteral("channel-encryption-icon"));
  // The box's corner, where the icon leaves its ground bare, and the row beside the box.
  const QPoint corner = kitchen_box->mapToScene(QPointF(2.5, 2.5)).toPoint();
  const QPoint beside = kitchen_box->mapToScene(QPointF(-3, kitchen_box->height() / 2)).toPoint();
  session.hover(kitchen_box);
  // While hovered the box is lit: the highlight at 80 % over the row's ground. Looked for before
  // the tooltip comes, whose bubble may stand over the corner on its way to its place.
  {
    QColor under, lit;
    const QColor highlight = ui::Theme::instance()->highlight_background();
    auto near = [](int got, double want) { return std::abs(got - want) <= 2; };
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const QImage shot = session.window()->grabWindow();
      under = shot.pixelColor(beside), lit = shot.pixelColor(corner);
      return near(lit.red(), 0.8 * highlight.red() + 0.2 * under.red()) &&
             near(lit.green(), 0.8 * highlight.green() + 0.2 * under.green()) &&
             near(lit.blue(), 0.8 * highlight.blue() + 0.2 * under.blue());
    })) << lit.name().toStdString() << " over " << under.name().toStdString();
  }
  session.wait_for(QStringLiteral("button-tooltip-channel-encryption-marks"), "visible", true);
  session.wait_for_text(QStringLiteral("Not end-to-end encrypted"));
  session.screenshot(QStringLiteral("row-marks-encryption-tooltip"));

  // The direct chat, in Direct messages: bob's presence at his avatar's corner, following him.
  session.click(QStringLiteral("direct-activity"));
  session.wait_for(q("room-" + chat), "visible", true);
  const QString dot = q("room-presence-" + chat);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_presence(session.item(dot)) == 1; }, 15000)) << shown_presence(session.item(dot));
  // The dot stands over the icon box's lower right corner, its ring 2 pixels past both edges.
  QQuickItem* chat_box = shown_child(session.item(q("room-" + chat)), QStringLiteral("channel-encryption-icon"));
  ASSERT_NE(chat_box, nullptr);
  EXPECT_EQ(session.item(dot)->mapToItem(chat_box, QPointF(session.item(dot)->width(), session.item(dot)->height())),
            QPointF(chat_box->width() + 2, chat_box->height() + 2));
  EXPECT_EQ(session.item(dot)->width(), 12);
  session.screenshot(QStringLiteral("row-marks-direct-presence-away"));
  set_presence(hs, bob, "online");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_presence(session.item(dot)) == 0; }, 15000)) << shown_presence(session.item(dot));

  // The member rows: every presence that is known, and what pressing the row does.
  session.click(QStringLiteral("home-activity"));
  session.wait_for(q("room-" + kitchen), "visible", true);
  open_room(session, kitchen, QStringLiteral("Kitchen"));
  session.click(QStringLiteral("toggle-members"));
  const QString member = q("member-" + bob.user_id);
  session.wait_for(member, "visible", true);
  EXPECT_TRUE(accessible_name(session.item(member)).startsWith(QStringLiteral("Open profile for ")))
      << accessible_name(session.item(member)).toStdString();
  const QString member_dot = q("member-presence-" + bob.user_id);
  struct Presence {
    const char* state;
    int shown;
    QColor colour;
  };
  for (const Presence& p : {Presence{"unavailable", 1, QColor(0xF0B232)}, Presence{"offline", 2, QColor(0x80848E)},
                            Presence{"online", 0, QColor(0x23A559)}}) {
    set_presence(hs, bob, p.state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown_presence(session.item(member_dot)) == p.shown; }, 15000))
        << p.state << ": " << shown_presence(session.item(member_dot));
    EXPECT_EQ(session.item(member_dot)->property("colour").value<QColor>(), p.colour) << p.state;
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Presence outlives a restart: the last presence each member had is read back from the store
// before any sync answers, the user's own included.
TEST(RowMarksWindow, MembersKeepTheirPresenceAcrossARestart) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, kitchen] = alice_joins_bobs_room(session, "Kitchen");
  set_presence(hs, bob, "unavailable");
  open_room(session, kitchen, QStringLiteral("Kitchen"));
  session.click(QStringLiteral("toggle-members"));
  const QString bob_dot = q("member-presence-" + bob.user_id), own_dot = q("member-presence-" + alice.user_id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_presence(session.item(bob_dot)) == 1; }, 15000)) << shown_presence(session.item(bob_dot));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_presence(session.item(own_dot)) == 0; }, 15000)) << shown_presence(session.item(own_dot));

  // No sync answers after the restart: what the rows show comes from the store alone.
  hs.set_fault({{"hang_sync", true}});
  session.restart();
  wait_for_workspace(session, alice.user_id);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Kitchen"));
  session.wait_for(QStringLiteral("toggle-members"), "enabled", true);
  if (!session.item(QStringLiteral("toggle-members"))->property("active").toBool()) session.click(QStringLiteral("toggle-members"));
  session.wait_for(q("member-" + bob.user_id), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_presence(session.item(bob_dot)) == 1; }, 15000)) << shown_presence(session.item(bob_dot));
  // The own row may be laid out a frame after bob's.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_presence(session.item(own_dot)) == 0; }, 15000)) << shown_presence(session.item(own_dot));
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RowMarksWindow, AVoiceChannelsPeopleShowTheirPicturesInTheSpeakingRing) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string picture = upload_png(hs, bob, solid_png(QColor(0x3366CC)));
  hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(bob.user_id) + "/avatar_url",
             {{"avatar_url", picture}}, bob.access_token);
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string stage = hs.create_room(
      bob, {{"name", "Stage"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}}});
  hs.request("PUT",
             "/_matrix/client/v3/rooms/" + TestHomeserver::encode(stage) + "/state/org.matrix.msc3401.call.member/" +
                 TestHomeserver::encode(bob.user_id),
             {{"application", "m.call"}, {"call_id", ""}, {"device_id", "BOBDEVICE"}, {"scope", "m.room"}}, bob.access_token);
  hs.join_room(alice, stage);

  const QString avatar = q("voice-participant-avatar-" + bob.user_id);
  session.wait_for(avatar, "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* view = session.item(avatar) ? session.item(avatar)->property("view").value<QQuickItem*>() : nullptr;
    return view && view->property("hasImage").toBool();
  }, 15000)) << "bob's picture is drawn under the voice channel";
  QQuickItem* ring = session.item(q("voice-participant-ring-" + bob.user_id));
  ASSERT_NE(ring, nullptr);
  EXPECT_FALSE(ring->property("speaking").toBool()) << "nobody is heard: the ring is not lit";
  session.screenshot(QStringLiteral("row-marks-voice-participant-picture"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace row_marks_window_test
}  // namespace tovren::testing
