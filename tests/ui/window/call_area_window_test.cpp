// The room's call area through the real window: a voice channel's call (the demo's lounge) fills
// the body under the header with no timeline, composer or drop target, and its stage's tile shown
// alone fills that space; a text room's own call takes 58 % of the column over the timeline, and
// the call bar's chat toggle hides the timeline and composer (the call area then fills the column,
// F6 no longer stops at the composer) and brings them back.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/call/call_bar_view.h"
#include "ui/demo/demo.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_view.h"

namespace tovren::testing {
namespace call_area_window_test {

// Whether the keyboard focus is inside the channel sidebar's list (it hands its focus to a row).
bool focus_in_sidebar(const WindowSession& session) {
  QQuickItem* focused = session.window()->activeFocusItem();
  QQuickItem* list = session.item(QStringLiteral("channel-list"));
  return focused && list && (focused == list || list->isAncestorOf(focused));
}

void focus_sidebar_by_f6(WindowSession& session) {
  for (int press = 0; press < 4 && !focus_in_sidebar(session); ++press) {
    session.key(Qt::Key_F6);
    QTest::qWaitFor([&] { return focus_in_sidebar(session); }, 2000);
  }
  ASSERT_TRUE(focus_in_sidebar(session)) << "F6 did not reach the sidebar: " << focused_name(session).toStdString();
}

// F6 from the sidebar: to the composer when it takes part, else to the window's start.
void expect_f6_from_sidebar(WindowSession& session, bool to_composer) {
  ASSERT_NO_FATAL_FAILURE(focus_sidebar_by_f6(session));
  session.key(Qt::Key_F6);
  if (to_composer) {
    session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
    return;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return !focus_in_sidebar(session); }, 15000))
      << "F6 stayed in the sidebar: " << focused_name(session).toStdString();
  EXPECT_NE(focused_name(session), QStringLiteral("composer-input"));
}

// The height the call area would take beside the timeline: 58 % of the column under the header,
// less the composer with its margins.
double shared_call_area_height(WindowSession& session) {
  QQuickItem* area = session.item(QStringLiteral("call-area"));
  QQuickItem* column = area->parentItem();
  QQuickItem* composer = session.item(QStringLiteral("composer-input"));
  // The composer's outermost item is the column's child that holds its input.
  while (composer && composer->parentItem() != column) composer = composer->parentItem();
  const double below = composer ? composer->height() + 20 : 0;
  return 0.58 * (column->height() - session.item(QStringLiteral("room-header"))->height() - below);
}

TEST(CallAreaWindow, AVoiceChannelsCallFillsTheBodyAndItsTileShownAloneFillsTheStage) {
  WindowSession session({.demo = true});
  session.wait_for(QStringLiteral("voice-disconnect"), "visible", true);
  const auto& voice_rows = session.root()->channel_sidebar()->snapshot().voice_rows;
  ASSERT_EQ(voice_rows.size(), 1u);
  session.click(q(voice_rows.front().element_id));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("lounge"));
  session.wait_for(QStringLiteral("call-hangup"), "visible", true);

  // Header, then the call area to the column's foot; no conversation under it, no chat toggle.
  QQuickItem* area = session.item(QStringLiteral("call-area"));
  ASSERT_TRUE(area);
  QQuickItem* header = session.item(QStringLiteral("room-header"));
  const double body = area->parentItem()->height() - header->height();
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(area->height() - body) < 0.5; }, 15000))
      << "the call area is " << area->height() << " high of " << body;
  EXPECT_EQ(area->y(), header->y() + header->height());
  EXPECT_FALSE(shown(session, QStringLiteral("call-area-border")));
  for (const char* absent : {"messages", "composer-input", "chat-file-drop", "call-toggle-chat", "browse-threads"})
    EXPECT_FALSE(shown(session, QString::fromLatin1(absent))) << absent;
  session.screenshot(QStringLiteral("call-area-voice-channel"));

  // A tile shown alone takes the whole stage, which is most of the body now.
  QQuickItem* tiles = session.item(QStringLiteral("call-stage-tiles"));
  EXPECT_GT(tiles->height(), body * 0.6);
  const QString tile = QStringLiteral("participant-") + q(ui::demo::demo_member_user_id(1));
  session.click(tile);
  session.wait_for(QStringLiteral("call-return-grid"), "visible", true);
  session.wait_for(tile, "height", tiles->height() - 32);
  EXPECT_EQ(session.item(tile)->width(), tiles->width() - 32);
  session.screenshot(QStringLiteral("call-area-voice-channel-focus"));

  // F6: the ring has no composer here.
  ASSERT_NO_FATAL_FAILURE(expect_f6_from_sidebar(session, /*to_composer=*/false));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(CallAreaWindow, ATextRoomsCallSharesTheColumnAndTheChatToggleHidesAndShowsTheConversation) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Kitchen");
  const std::string hello = hs.send_message(bob, room, "Shall we call?");
  open_room(session, room, QStringLiteral("Kitchen"));
  wait_for_message(session, hello);
  EXPECT_FALSE(shown(session, QStringLiteral("call-area"))) << "a call area before any call";

  // The user's call is this room's (the controller is put in it; no media behind it).
  ui::Tovren& root = *session.root();
  root.call_controller().set_call_room_for_test(std::pair{room, std::string("Kitchen")}, CallPhase::Connected);
  root.push_region_snapshots();
  session.wait_for(QStringLiteral("call-toggle-chat"), "visible", true);

  // Shown chat: the call area over the timeline at 58 % of the column, its border under it.
  QQuickItem* area = session.item(QStringLiteral("call-area"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(area->height() - shared_call_area_height(session)) < 1; }, 15000))
      << "the call area is " << area->height() << " high, not " << shared_call_area_height(session);
  QQuickItem* messages = session.item(QStringLiteral("messages"));
  EXPECT_TRUE(shown(session, QStringLiteral("messages")));
  EXPECT_GE(messages->mapToScene(QPointF(0, 0)).y(), area->mapToScene(QPointF(0, area->height())).y());
  EXPECT_TRUE(shown(session, QStringLiteral("call-area-border")));
  EXPECT_TRUE(shown(session, QStringLiteral("composer-input")));
  EXPECT_TRUE(shown(session, QStringLiteral("chat-file-drop")));
  EXPECT_TRUE(shown(session, QStringLiteral("browse-threads")));
  QQuickItem* toggle = session.item(QStringLiteral("call-toggle-chat"));
  EXPECT_EQ(accessible_name(toggle), QStringLiteral("Toggle call chat"));
  EXPECT_EQ(accessible_description(toggle), QStringLiteral("Hide call chat"));
  EXPECT_EQ(text_of(session, QStringLiteral("call-toggle-chat-marker")), QStringLiteral("\u25BE"));
  session.screenshot(QStringLiteral("call-area-text-room"));
  ASSERT_NO_FATAL_FAILURE(expect_f6_from_sidebar(session, /*to_composer=*/true));

  // Hidden chat: the call area alone under the header; F6 passes the composer by.
  session.click(QStringLiteral("call-toggle-chat"));
  session.wait_for(QStringLiteral("call-toggle-chat-marker"), "text", QStringLiteral("\u25B4"));
  const double body = area->parentItem()->height() - session.item(QStringLiteral("room-header"))->height();
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(area->height() - body) < 0.5; }, 15000))
      << "the call area is " << area->height() << " high of " << body;
  for (const char* absent : {"messages", "composer-input", "chat-file-drop", "call-area-border"})
    EXPECT_FALSE(shown(session, QString::fromLatin1(absent))) << absent;
  EXPECT_EQ(accessible_description(session.item(QStringLiteral("call-toggle-chat"))), QStringLiteral("Show call chat"));
  EXPECT_TRUE(root.call_chat_hidden());
  session.screenshot(QStringLiteral("call-area-chat-hidden"));
  ASSERT_NO_FATAL_FAILURE(expect_f6_from_sidebar(session, /*to_composer=*/false));

  // Shown again: the timeline and the composer are back, and F6 stops at the composer again.
  session.click(QStringLiteral("call-toggle-chat"));
  session.wait_for(QStringLiteral("call-toggle-chat-marker"), "text", QStringLiteral("\u25BE"));
  session.wait_for(QStringLiteral("messages"), "visible", true);
  EXPECT_TRUE(shown(session, QStringLiteral("composer-input")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(area->height() - shared_call_area_height(session)) < 1; }, 15000));
  ASSERT_NO_FATAL_FAILURE(expect_f6_from_sidebar(session, /*to_composer=*/true));

  // The call ends while its chat is hidden: the conversation comes back on its own.
  session.click(QStringLiteral("call-toggle-chat"));
  session.wait_for(QStringLiteral("messages"), "visible", false);
  root.call_controller().set_call_room_for_test(std::nullopt, CallPhase::Idle);
  root.push_region_snapshots();
  session.wait_for(QStringLiteral("call-area"), "visible", false);
  session.wait_for(QStringLiteral("messages"), "visible", true);
  EXPECT_TRUE(shown(session, QStringLiteral("composer-input")));
  EXPECT_TRUE(shown(session, QStringLiteral("chat-file-drop")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace call_area_window_test
}  // namespace tovren::testing
