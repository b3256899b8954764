// The voice channels of a space with more text channels than the sidebar shows: the section below
// them stands at the height its rows take before the list is scrolled to it (the scroll's extent
// does not jump when it comes into view), draws its channel with the participant in the call, and
// the keyboard reaches it by Tab from the text rows above, and back.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_view.h"

namespace tovren::testing {
namespace sidebar_voice_section_window_test {

// Whether a shown text under `item` reads `text`.
bool draws_text(QQuickItem* item, const QString& text) {
  if (!item || !item->isVisible()) return false;
  if (item->property("text").toString() == text && item->inherits("QQuickText")) return true;
  for (QQuickItem* child : item->childItems())
    if (draws_text(child, text)) return true;
  return false;
}

TEST(SidebarVoiceSectionWindow, BelowManyTextChannelsItKeepsItsHeightAndTakesTheKeyboard) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  session.window()->resize(1100, 640);

  std::vector<std::string> children;
  for (int i = 0; i < 24; ++i)
    children.push_back(hs.create_room(bob, {{"name", "Channel " + std::to_string(i)}, {"preset", "public_chat"}}));
  const std::string stage = hs.create_room(
      bob, {{"name", "Stage"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}}});
  // Bob is in the stage's call.
  hs.request("PUT",
             "/_matrix/client/v3/rooms/" + TestHomeserver::encode(stage) + "/state/org.matrix.msc3401.call.member/" +
                 TestHomeserver::encode(bob.user_id),
             {{"application", "m.call"}, {"call_id", ""}, {"device_id", "BOBDEVICE"}, {"scope", "m.room"}},
             bob.access_token);
  children.push_back(stage);
  const std::string guild = create_space(hs, bob, "Guild", children);
  hs.join_room(alice, guild);
  for (const auto& room : children) hs.join_room(alice, room);

  session.wait_for(q("space-" + guild), "visible", true);
  // The space opens its first channel only when its rooms are in alice's list by then; a click
  // before the sync brought them would leave the space's home open, where F6 never reaches the sidebar.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const auto& room : children)
      if (!session.root()->state().room_by_id(room)) return false;
    return true;
  }, 20000)) << "the space's rooms reach alice's room list";
  session.click(q("space-" + guild));
  ui::ChannelSidebar* sidebar = session.root()->channel_sidebar();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& snapshot = sidebar->snapshot();
    return snapshot.hierarchy_text_rows.size() == 24 && snapshot.voice_rows.size() == 1 &&
           snapshot.voice_rows.front().participant_names.size() == 1;
  }, 20000)) << "the space's channels and the stage with bob in its call are listed: " << sidebar->snapshot().hierarchy_text_rows.size()
               << " hierarchy text rows, " << sidebar->snapshot().voice_rows.size() << " voice rows, "
               << (sidebar->snapshot().voice_rows.empty() ? 0 : sidebar->snapshot().voice_rows.front().participant_names.size())
               << " in the call";
  const QString voice_row = q(sidebar->snapshot().voice_rows.front().element_id);
  // The rows in the list's order (the most recent first).
  const QString first = q(sidebar->snapshot().hierarchy_text_rows.front().element_id);
  const QString last_text = q(sidebar->snapshot().hierarchy_text_rows.back().element_id);
  session.wait_for(first, "visible", true);
  QQuickItem* scroll = session.item(QStringLiteral("channel-sidebar-scroll"));
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->property("contentHeight").toDouble() > scroll->height(); }, 5000));
  EXPECT_FALSE(shown(session, voice_row)) << "the voice channel is below the view";
  const double extent = scroll->property("contentHeight").toDouble();

  // Scrolled to the end: the voice channel comes into view with its participant, and the list
  // stands as high as it did.
  for (int notch = 0; notch < 200 && !scroll->property("atYEnd").toBool(); ++notch) wheel_notch(session, scroll, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !scroll->property("moving").toBool(); }, 5000));
  session.wait_for(voice_row, "visible", true);
  // The row's button stands in the row, over the participants listed under it.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* row = session.item(voice_row);
    return row && draws_text(row->parentItem(), QStringLiteral("bob"));
  }, 5000))
      << "the participant is drawn under the voice channel";
  EXPECT_DOUBLE_EQ(scroll->property("contentHeight").toDouble(), extent);
  QTest::mouseMove(session.window(), QPoint(session.window()->width() - 5, session.window()->height() - 5));
  session.screenshot(QStringLiteral("sidebar-space-voice-section-below-many-channels"));

  // Back at the top, the keyboard walks down the text rows into the voice channel and back.
  for (int notch = 0; notch < 200 && !scroll->property("atYBeginning").toBool(); ++notch) wheel_notch(session, scroll, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !scroll->property("moving").toBool(); }, 5000));
  focus_sidebar_row(session, first);
  for (int press = 0; press < 40 && focused_name(session) != voice_row; ++press) session.key(Qt::Key_Tab);
  ASSERT_EQ(focused_name(session), voice_row) << "Tab reaches the voice channel after the text rows";
  session.key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focused_name(session), last_text) << "Shift+Tab goes back to the last text channel";
  session.key(Qt::Key_Tab);
  EXPECT_EQ(focused_name(session), voice_row);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sidebar_voice_section_window_test
}  // namespace tovren::testing
