// The room header as a user meets it: the bell opens and closes the room's notification popup,
// the pin button counts the room's pins, the members button closes whatever the header opened,
// the pinned messages say when there are none and give the keyboard back to the composer, the
// column says why no conversation shows, and in a narrow window "Back to results" leads from a
// search hit's conversation back to the hits. However narrow the conversation, the name keeps its
// first characters and the topic ends before the buttons.
#include <QQuickItem>
#include <QFontMetricsF>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "search_panel_steps.h"
#include "signed_in_window.h"
#include "ui/room/room_view.h"
#include "ui/root/tovren.h"
#include "ui/theme/theme.h"

namespace tovren::testing {
namespace room_header_window_test {

bool shown(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  return item && item->isVisible();
}

// The pinned-messages panel closed: its button no longer lit and the panel gone from the window.
void wait_until_pins_closed(WindowSession& session) {
  session.wait_for(QStringLiteral("open-pinned-messages"), "active", false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("pinned-messages-panel")); }, 5000));
}

TEST(RoomHeaderWindow, TheHeadersPopoversTheirKeyboardAndThePinCount) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string said = hs.send_message(bob, room, "Pin this one, please.");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, said);
  EXPECT_FALSE(shown(session, QStringLiteral("pin-count-badge")));

  // No pins yet: the panel says how to make one; closing it puts the keyboard in the composer.
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pins-empty"), "visible", true);
  session.wait_for(QStringLiteral("pins-empty"), "text",
                   QStringLiteral("No pinned messages yet. Pin a message from its menu to keep it here."));
  session.click(QStringLiteral("close-pins"));
  wait_until_pins_closed(session);
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);

  // Bob pins the message: the badge counts it.
  hs.set_state(bob, room, "m.room.pinned_events", "", {{"pinned", nlohmann::json::array({said})}});
  session.wait_for(QStringLiteral("pin-count"), "text", QStringLiteral("1"));
  session.wait_for(QStringLiteral("pin-count-badge"), "visible", true);

  // The bell opens the room's popup and closes the pinned messages; a second click closes it.
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pin-card-") + QString::fromStdString(said), "visible", true);
  session.click(QStringLiteral("channel-notifications"));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", true);
  wait_until_pins_closed(session);
  session.wait_for(QStringLiteral("channel-notifications"), "active", true);
  session.screenshot(QStringLiteral("room-header-notifications"));
  session.click(QStringLiteral("channel-notifications"));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", false);

  // The members button closes the popup and the pinned messages as it shows the member list.
  session.click(QStringLiteral("channel-notifications"));
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", true);
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("member-list"), "visible", true);
  session.wait_for(QStringLiteral("channel-notifications-popup"), "visible", false);
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pin-card-") + QString::fromStdString(said), "visible", true);
  session.click(QStringLiteral("toggle-members"));
  session.wait_for(QStringLiteral("member-list"), "visible", false);
  wait_until_pins_closed(session);

  // Direct chats hold none: the column says so in the conversation's place.
  session.click(QStringLiteral("direct-activity"));
  session.wait_for(QStringLiteral("conversation-empty"), "text", QStringLiteral("No direct messages yet"));
  session.wait_for(QStringLiteral("conversation-empty"), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("room-header-title")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RoomHeaderWindow, BackToResultsInANarrowWindow) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  const std::string said = hs.send_message(bob, lounge, "harbour lights at night");
  session.window()->resize(1000, 820);
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, said);

  // The narrow window's search takes the conversation's place; a hit opens its conversation.
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(lounge, said), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("search-result-list")));
  session.click(hit_id(lounge, said));
  session.wait_for(QStringLiteral("room-header-title"), "visible", true);
  session.wait_for(QStringLiteral("search-result-list"), "visible", true);
  session.wait_for(QStringLiteral("search-result-list"), "text", QStringLiteral("Back to results"));
  session.screenshot(QStringLiteral("room-header-back-to-results"));

  // "Back to results": the hits again, where the conversation was.
  session.click(QStringLiteral("search-result-list"));
  session.wait_for(QStringLiteral("room-header-title"), "visible", false);
  session.wait_for(hit_id(lounge, said), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The sample workspace pins a message of #general: its card shows with its sender and text, and
// "Jump" takes the conversation to it.
TEST(RoomHeaderWindow, TheSampleWorkspacesPinnedMessageShowsAsACard) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!general:demo.tovren.invalid"));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("general"));
  session.wait_for(QStringLiteral("pin-count"), "text", QStringLiteral("1"));
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(QStringLiteral("pin-card-$demo-5"), "visible", true);
  EXPECT_FALSE(shown(session, QStringLiteral("pins-empty")));
  EXPECT_FALSE(shown(session, QStringLiteral("load-more-pins")));
  EXPECT_FALSE(shown(session, QStringLiteral("unpin-$demo-5"))) << "the sample workspace has no server to unpin on";
  EXPECT_FALSE(text_of(session, QStringLiteral("pin-text-$demo-5")).isEmpty());
  session.screenshot(QStringLiteral("demo-pinned-card"));
  session.hover(session.item(QStringLiteral("pin-card-$demo-5")));
  session.click(QStringLiteral("jump-pin-$demo-5"));
  wait_until_pins_closed(session);
  QQuickItem* row = wait_for_message(session, "$demo-5");
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("highlighted").toBool(); }, 15000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

double left_of(QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); }
double right_of(QQuickItem* item) { return left_of(item) + item->width(); }
// How far right a text is drawn: its text's width, and no further than its box when it clips.
double drawn_right(QQuickItem* text) {
  const double content = text->property("contentWidth").toDouble();
  return left_of(text) + (text->clip() ? std::min(text->width(), content) : content);
}

// The header of a text room as laid out now: the buttons in their order, whole and inside the
// header; the name, then the topic, each drawn before what follows it; the name showing at least
// its first characters and an ellipsis.
void expect_the_header_laid_out(WindowSession& session, const std::string& what) {
  QQuickItem* header = session.item(QStringLiteral("room-header"));
  QQuickItem* title = session.item(QStringLiteral("room-header-title"));
  QQuickItem* topic = session.item(QStringLiteral("room-header-topic"));
  ASSERT_TRUE(header && title && topic) << what;
  double first_button = std::numeric_limits<double>::max();
  double end = left_of(header);
  for (const char* name : {"channel-notifications", "start-call", "browse-threads", "open-pinned-messages", "toggle-members",
                           "open-message-search"}) {
    QQuickItem* button = session.item(QString::fromLatin1(name));
    ASSERT_TRUE(button && button->isVisible()) << what << ": " << name;
    EXPECT_GE(button->width(), 32) << what << ": " << name;
    EXPECT_GE(left_of(button) + 0.5, end) << what << ": " << name << " overlaps what is before it";
    end = right_of(button);
    first_button = std::min(first_button, left_of(button));
  }
  EXPECT_LE(end, right_of(header) + 0.5) << what << ": the buttons run past the header";

  EXPECT_TRUE(title->isVisible()) << what;
  const double next = topic->isVisible() ? left_of(topic) : first_button;
  EXPECT_LE(drawn_right(title), next + 0.5) << what << ": the name runs on under what follows it";
  const QFontMetricsF metrics(title->property("font").value<QFont>());
  const QString start = session.root()->room_header()->title_start();
  EXPECT_GE(title->width() + 1, metrics.horizontalAdvance(start))
      << what << ": the name is " << title->width() << " px wide, less than \"" << start.toStdString() << "\"";
  EXPECT_TRUE(title->property("truncated").toBool() || title->width() + 1 >= metrics.horizontalAdvance(text_of(session, QStringLiteral("room-header-title"))))
      << what << ": the name is cut without an ellipsis";
  if (topic->isVisible()) {
    EXPECT_LE(drawn_right(topic), first_button + 0.5) << what << ": the topic is drawn under the buttons";
  }
}

// Resizes the window and waits until the conversation beside the thread pane has the width the
// workspace gives it (the pane's width is decided a turn after the resize).
void resize_beside_the_thread(WindowSession& session, int width) {
  using ui::Theme;
  const double room = width - Theme::rail_width() - Theme::sidebar_width();
  const double pane = std::max<double>(Theme::thread_pane_min_width(),
                                       std::min<double>({double(Theme::thread_pane_max_width()), 0.45 * width, room - Theme::conversation_min_width()}));
  session.window()->resize(width, 800);
  QQuickItem* header = session.item(QStringLiteral("room-header"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(header->width() - (room - pane)) < 1.5; }, 10000))
      << "at " << width << " px the conversation is " << header->width() << " px, not " << room - pane;
  QTest::qWait(100);  // the header's row lays itself out at the new width
}

void open_thread_from_summary(WindowSession& session, const std::string& root) {
  QQuickItem* row = wait_for_message(session, root);
  const QString name = QStringLiteral("open-message-thread-") + QString::number(row->property("index").toInt());
  QQuickItem* summary = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (summary = shown_child(row, name)) != nullptr; }, 15000));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
}

// With the thread pane open the conversation keeps its narrowest width over a range of window
// widths: the header's name still shows its first characters with an ellipsis there, before the
// topic, and the buttons stay whole, the search field down to its icon.
TEST(RoomHeaderWindow, TheNameKeepsItsFirstCharactersBesideTheThreadPane) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  hs.set_state(bob, room, "m.room.topic", "", {{"topic", "Board games on Fridays, snacks by whoever loses"}});
  const std::string root = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, root, "I can bring Catan");
  open_room(session, room, QStringLiteral("Lobby"));
  session.wait_for(QStringLiteral("room-header-topic"), "text", QStringLiteral("Board games on Fridays, snacks by whoever loses"));
  session.wait_for(QStringLiteral("start-call"), "visible", true);
  open_thread_from_summary(session, root);
  for (int width : {1600, 1450, 1300, 1200, 1100}) {
    ASSERT_NO_FATAL_FAILURE(resize_beside_the_thread(session, width));
    expect_the_header_laid_out(session, std::to_string(width) + " px with the thread open");
  }
  session.screenshot(QStringLiteral("room-header-beside-thread"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A name too long for the header is cut with an ellipsis and the topic beside it shows only what
// fits before the buttons, at any width of the window.
TEST(RoomHeaderWindow, BesideALongNameTheTopicEndsBeforeTheButtons) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  const std::string name = "The committee for the planning of the annual summer games evening and its many snacks";
  auto [bob, alice, room] = alice_joins_bobs_room(session, name);
  hs.set_state(bob, room, "m.room.topic", "", {{"topic", "Everything about the evening: dates, games, who brings what"}});
  open_room(session, room, QString::fromStdString(name));
  session.wait_for(QStringLiteral("room-header-topic"), "text", QStringLiteral("Everything about the evening: dates, games, who brings what"));
  for (int width : {900, 1100, 1280}) {
    session.window()->resize(width, 800);
    QQuickItem* header = session.item(QStringLiteral("room-header"));
    const int conversation = width - ui::Theme::rail_width() - ui::Theme::sidebar_width();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(header->width() - conversation) < 1.5; }, 10000)) << width;
    QTest::qWait(100);
    expect_the_header_laid_out(session, std::to_string(width) + " px");
    EXPECT_TRUE(session.item(QStringLiteral("room-header-title"))->property("truncated").toBool()) << width;
  }
  session.screenshot(QStringLiteral("room-header-long-name"));

  // Where the whole name just fits, the topic is left a few pixels, too few for its ellipsis.
  const auto resize_to = [&](int width) {
    session.window()->resize(width, 800);
    QQuickItem* header = session.item(QStringLiteral("room-header"));
    const int conversation = width - ui::Theme::rail_width() - ui::Theme::sidebar_width();
    const bool resized = QTest::qWaitFor([&] { return std::abs(header->width() - conversation) < 1.5; }, 10000);
    QTest::qWait(100);  // the header's row lays itself out at the new width
    return resized;
  };
  ASSERT_TRUE(resize_to(1900));
  QQuickItem* topic = session.item(QStringLiteral("room-header-topic"));
  ASSERT_FALSE(session.item(QStringLiteral("room-header-title"))->property("truncated").toBool()) << "the name fits at 1900 px";
  const int room_for_the_topic = static_cast<int>(topic->width());
  ASSERT_GT(room_for_the_topic, 20);
  for (int left : {1, 3, 6, 12}) {
    ASSERT_TRUE(resize_to(1900 - room_for_the_topic + left));
    expect_the_header_laid_out(session, "the topic left " + std::to_string(left) + " px");
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace room_header_window_test
}  // namespace tovren::testing
