// The message search panel in a signed-in window against the test homeserver: Ctrl+Shift+F opens
// it for every conversation, typed words find what the device holds, older pages of one room bring
// a message far back into the index, and a click on the hit opens that room at the message; the
// header's search field searches the open room only. The "Details" card tells what the index
// covers and what went wrong while it read history; the header's toggle lets the panel take the
// conversation's place, and beside the conversation its edge drags its width.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>

#include "search_panel_steps.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace search_window_test {
using json = nlohmann::json;

// "Load older messages" (in the open card) until the hit is listed; the device may already hold the
// message, and the button stays disabled once the room's start is indexed.
void load_older_until_found(WindowSession& session, const QString& hit) {
  for (int page = 0; page < 10; ++page) {
    const bool ready = QTest::qWaitFor([&] {
      QQuickItem* older = session.item(QStringLiteral("load-older-search-history"));
      return session.item(hit) != nullptr || (older && older->isVisible() && older->isEnabled());
    }, 30000);
    ASSERT_TRUE(ready) << "neither the hit nor an enabled \"Load older messages\"";
    if (session.item(hit)) return;
    session.click(QStringLiteral("load-older-search-history"));
    QTest::qWaitFor([&] { return session.item(hit) != nullptr; }, 3000);
  }
}

// Waits until the item's text begins as given (the rest is the homeserver's or the system's text).
void wait_for_text_starting(WindowSession& session, const QString& object_name, const QString& start) {
  const bool seen = QTest::qWaitFor([&] {
    QQuickItem* item = session.item(object_name);
    return item && item->isVisible() && item->property("text").toString().startsWith(start);
  }, 30000);
  QQuickItem* item = session.item(object_name);
  ASSERT_TRUE(seen) << object_name.toStdString() << " says "
                    << (item ? item->property("text").toString().toStdString() : std::string("nothing"));
}

TEST(SearchWindow, AHitOnTheHomeserverOpensInItsConversation) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  hs.join_room(alice, chat);
  const std::string found = hs.send_message(bob, chat, "the quiet harbour at dawn");
  for (int i = 0; i < 80; ++i) hs.send_message(bob, chat, "chatter " + std::to_string(i));
  const std::string other = hs.send_message(bob, lounge, "no harbour here, only a lounge");
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, other);

  // Everywhere: the downloaded history of both rooms; the message far back is not in it yet.
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  show_details(session);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  hide_details(session);
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(lounge, other), "visible", true);

  // Within the chat alone, older pages are loaded into the index until the message is found.
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  open_room(session, chat, QStringLiteral("Chat"));
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  show_details(session);
  load_older_until_found(session, hit_id(chat, found));
  session.wait_for(hit_id(chat, found), "visible", true);
  session.wait_for(hit_id(chat, found) + QStringLiteral("-snippet"), "plainText", QStringLiteral("the quiet harbour at dawn"));

  // Everywhere again: both rooms' hits, newest first.
  session.click(QStringLiteral("search-scope"));
  session.click(QStringLiteral("search-scope-everywhere"));
  session.wait_for(hit_id(lounge, other), "visible", true);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));
  // The list lays its rows out after the count changes: wait until the user sees the order.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* newest = session.item(hit_id(lounge, other));
    QQuickItem* oldest = session.item(hit_id(chat, found));
    return newest && oldest && newest->mapToScene(QPointF(0, 0)).y() < oldest->mapToScene(QPointF(0, 0)).y();
  }, 15000)) << "newest first";
  session.screenshot(QStringLiteral("message-search-results"));
  open_room(session, lounge, QStringLiteral("Lounge"));

  // The hit far back in the other room opens there, at the message, with the panel beside it.
  session.click(hit_id(chat, found));
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Chat"));
  QQuickItem* row = wait_for_message(session, found);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("highlighted").toBool(); }, 15000)) << "the hit is not highlighted";
  EXPECT_TRUE(session.item(QStringLiteral("message-search-panel"))->isVisible());
  session.screenshot(QStringLiteral("message-search-opened"));

  // The scope menu narrows the search to the open conversation: the lounge's hit goes.
  session.click(QStringLiteral("search-scope"));
  session.click(QStringLiteral("search-current-channel"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  EXPECT_EQ(session.item(hit_id(lounge, other)), nullptr);

  // Escape closes the panel; the header's search field opens it again with what was typed.
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  session.click(QStringLiteral("open-message-search"));
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("search-query"), "text", QStringLiteral("harbour"));
  session.wait_for(hit_id(chat, found), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The rich text of an item as Qt's rich-text view lays it out: its words, and whether the words
// of `part` are drawn bold, in a link or on the highlight.
struct DrawnText {
  QString words;
  bool bold = false, link = false, highlighted = false;
};
DrawnText drawn_part(const QString& html, const QString& part) {
  QTextDocument document;
  document.setHtml(html);
  DrawnText out;
  out.words = document.toPlainText().trimmed();
  const int at = out.words.indexOf(part);
  if (at < 0) return out;
  QTextCursor cursor(&document);
  cursor.setPosition(at + 1);  // the format of the character before the cursor: the part's first
  const QTextCharFormat format = cursor.charFormat();
  out.bold = format.fontWeight() >= QFont::Bold;
  out.link = format.isAnchor();
  out.highlighted = format.background().color() == QColor(0x57C7A1);
  return out;
}

// A hit shows its message as the conversation shows it: Markdown drawn (bold, a link), not its
// asterisks and brackets, the matched word on the highlight, and what a sender's HTML may not do
// (a script, an image's handler) left out, as in the message's row.
// F6 with the panel open walks the sidebar, the query field and, while the conversation shows
// beside the panel, the composer; typed text then lands in the field the focus reached.
TEST(SearchWindow, F6ReachesTheQueryFieldWhileThePanelIsOpen) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  const std::string said = hs.send_message(bob, lounge, "the harbour at noon");
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, said);
  const QString sidebar = QStringLiteral("channel-list"), query = QStringLiteral("search-query"),
                composer = QStringLiteral("composer-input");
  auto in_sidebar = [&] {
    QQuickItem* list = session.item(sidebar);
    QQuickItem* focused = session.window()->activeFocusItem();
    return list && focused && (focused == list || list->isAncestorOf(focused));
  };
  struct Press {
    Qt::KeyboardModifiers modifiers;
    QString lands_on;  // empty: the sidebar
  };
  // Beside the conversation: the query field, the composer, the sidebar, and back the other way.
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(query, "activeFocus", true);
  const Press beside[] = {{Qt::NoModifier, composer}, {Qt::NoModifier, {}},         {Qt::NoModifier, query},
                          {Qt::ShiftModifier, {}},     {Qt::ShiftModifier, composer}, {Qt::ShiftModifier, query}};
  // In the conversation's place: the sidebar and the query field only.
  const Press in_place[] = {{Qt::NoModifier, {}}, {Qt::NoModifier, query}, {Qt::ShiftModifier, {}}, {Qt::ShiftModifier, query}};
  auto walk = [&](const Press* presses, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      session.key(Qt::Key_F6, presses[i].modifiers);
      if (presses[i].lands_on.isEmpty()) EXPECT_TRUE(QTest::qWaitFor(in_sidebar, 5000)) << "focus: " << focused_name(session).toStdString();
      else session.wait_for(presses[i].lands_on, "activeFocus", true);
    }
  };
  walk(beside, std::size(beside));
  session.type(QStringLiteral("harbour"));
  session.wait_for(query, "text", QStringLiteral("harbour"));
  session.wait_for(hit_id(lounge, said), "visible", true);
  // The field's clear icon empties it, as deleting the text would; the keyboard stays there.
  session.click(QStringLiteral("clear-search-query"));
  session.wait_for(query, "text", QString());
  session.wait_for(QStringLiteral("clear-search-query"), "visible", false);
  session.wait_for(query, "activeFocus", true);
  EXPECT_EQ(session.root()->state().search_panel.query, std::string());
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(lounge, said), "visible", true);

  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("room-header-title"), "visible", false);
  session.wait_for(query, "activeFocus", true);
  walk(in_place, std::size(in_place));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Fifty hits show at first; "Show more results" asks for fifty more and the search runs again.
TEST(SearchWindow, ShowMoreResultsSearchesAgainForMoreHits) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  open_room(session, lounge, QStringLiteral("Lounge"));
  std::string last;
  for (int i = 0; i < 60; ++i) {
    last = hs.send_message(bob, lounge, "harbour boat " + std::to_string(i));
    if (i % 10 == 9) wait_for_message(session, last);  // each stretch reaches the device as it is sent
  }
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("harbour"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("60 results"));
  EXPECT_EQ(session.root()->state().search_panel.outcome.results.size(), 50u);
  session.wait_for(QStringLiteral("more-message-results"), "text", QStringLiteral("Show more results"));
  // The button follows the fiftieth hit: the list is scrolled to its end.
  QQuickItem* results = session.item(QStringLiteral("message-search-results"));
  ASSERT_NE(results, nullptr);
  auto* flick = results->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(flick, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
    return flick->property("atYEnd").toBool();
  }, 5000));
  session.click(QStringLiteral("more-message-results"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().search_panel.outcome.results.size() == 60; }, 15000))
      << session.root()->state().search_panel.outcome.results.size();
  EXPECT_EQ(session.root()->state().search_panel.result_limit, 100u);
  session.wait_for(QStringLiteral("more-message-results"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A hit far back opens the conversation at its context; a message sent from there goes out at the
// live end: the conversation opens there again and its list shows the newest rows, the sent one last.
TEST(SearchWindow, AMessageSentFromAHitsContextShowsAtTheLiveEnd) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, chat);
  const std::string found = hs.send_message(bob, chat, "the quiet harbour at dawn");
  std::string newest;
  for (int i = 0; i < 80; ++i) newest = hs.send_message(bob, chat, "chatter " + std::to_string(i));
  open_room(session, chat, QStringLiteral("Chat"));
  wait_for_message(session, newest);
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("harbour"));
  // The messages came with the sync, so the device holds the hit; older pages only if it does not.
  if (!QTest::qWaitFor([&] { return session.item(hit_id(chat, found)) != nullptr; }, 10000)) {
    show_details(session);
    load_older_until_found(session, hit_id(chat, found));
    hide_details(session);
  }
  session.click(hit_id(chat, found));
  QQuickItem* hit = wait_for_message(session, found);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hit->property("highlighted").toBool(); }, 15000)) << "the hit is not highlighted";
  ASSERT_TRUE(session.root()->state().timeline.history_window.has_value()) << "the hit opened within the loaded messages";

  enter(session, QStringLiteral("composer-input"), QStringLiteral("back to the present"));
  session.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().timeline.history_window.has_value(); }, 15000))
      << "the conversation stayed in the hit's context";
  session.wait_for_text(QStringLiteral("back to the present"));
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("atYEnd").toBool(); }, 15000)) << "the list is not at its newest row";
  wait_for_message(session, newest);
  session.screenshot(QStringLiteral("message-search-sent-from-context"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SearchWindow, AHitShowsItsMessageAsTheConversationDrawsIt) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  open_room(session, lounge, QStringLiteral("Lounge"));
  // Sent from the composer as a user types it: Markdown.
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("**Harbour** tour, see [the map](https://example.org/map) <img src=x onerror=alert(1)>"));
  session.key(Qt::Key_Return);
  session.wait_for_text(QStringLiteral("the map"));

  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("harbour"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  QQuickItem* snippet = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const json& e : room_events(hs, bob, lounge))
      if (e.value("sender", "") == alice.user_id && e.value("type", "") == "m.room.message")
        snippet = session.item(hit_id(lounge, e.value("event_id", "")) + QStringLiteral("-snippet"));
    return snippet && snippet->isVisible();
  }, 30000)) << "no hit for the message";
  const QString html = snippet->property("text").toString();
  const DrawnText harbour = drawn_part(html, QStringLiteral("Harbour"));
  EXPECT_EQ(harbour.words, QStringLiteral("Harbour tour, see the map")) << html.toStdString();
  EXPECT_TRUE(harbour.bold) << html.toStdString();
  EXPECT_TRUE(harbour.highlighted) << html.toStdString();
  const DrawnText map = drawn_part(html, QStringLiteral("the map"));
  EXPECT_TRUE(map.link) << html.toStdString();
  EXPECT_FALSE(map.highlighted);
  EXPECT_FALSE(html.contains(QStringLiteral("onerror"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("**"))) << html.toStdString();
  session.screenshot(QStringLiteral("message-search-markdown-hit"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SearchWindow, AFailedHistoryReadSaysSoAndKeepsThePanelUsable) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));  // a loaded machine signs in slowly
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string chat = hs.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
  const std::string archive = hs.create_room(bob, {{"name", "Archive"}, {"preset", "public_chat"}});
  // The archive's old message lies far before what the sync hands the device.
  const std::string found = hs.send_message(bob, archive, "a lighthouse keeper");
  for (int i = 0; i < 30; ++i) hs.send_message(bob, archive, "waves " + std::to_string(i));
  const std::string recent = hs.send_message(bob, archive, "the lighthouse is dark tonight");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, chat);
  hs.join_room(alice, archive);
  const std::string greeting = hs.send_message(bob, chat, "good morning");
  open_room(session, chat, QStringLiteral("Chat"));
  wait_for_message(session, greeting);

  // Only the archive is searched: what the device holds of it is found without asking the
  // homeserver; the archive is not open, so only the index reads its history.
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("lighthouse"));
  session.click(QStringLiteral("search-scope"));
  session.click(QStringLiteral("search-choose-channels"));
  session.click(QStringLiteral("search-location-") + QString::fromStdString(archive));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  session.wait_for(hit_id(archive, recent), "visible", true);
  EXPECT_EQ(session.item(hit_id(archive, found)), nullptr);

  // The homeserver refuses the older page: the card says so, nothing found is lost.
  hs.set_fault({{"fail_path", "/messages"}, {"fail_room", archive}, {"fail_count", 1}, {"fail_status", 500},
                {"fail_errcode", "M_UNKNOWN"}});
  show_details(session);
  session.wait_for(QStringLiteral("search-older-hint"), "visible", false);
  session.wait_for(QStringLiteral("load-older-search-history"), "enabled", true);
  session.click(QStringLiteral("load-older-search-history"));
  wait_for_text_starting(session, QStringLiteral("search-notice"), QStringLiteral("Could not load older history: "));
  EXPECT_TRUE(session.item(QStringLiteral("search-notice"))->property("text").toString().endsWith(QStringLiteral(". Try again.")));
  session.wait_for(hit_id(archive, recent), "visible", true);
  session.wait_for(QStringLiteral("load-older-search-history"), "text", QStringLiteral("Load older messages"));
  session.screenshot(QStringLiteral("message-search-history-failed"));

  // Trying again reaches the old message.
  load_older_until_found(session, hit_id(archive, found));
  session.wait_for(hit_id(archive, found), "visible", true);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));
  session.wait_for(QStringLiteral("search-notice"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SearchWindow, TheExpandTogglePutsThePanelInTheConversationsPlaceAndItsEdgeDragsItsWidth) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));  // a loaded machine signs in slowly
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  const std::string said = hs.send_message(bob, lounge, "harbour lights at night");
  session.window()->resize(1400, 820);
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, said);

  // Ctrl+F: beside the conversation, 420 px wide, with the edge to drag and the toggle to expand.
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("message-search-panel"), "width", 420.0);
  session.wait_for(QStringLiteral("resize-search-sidebar"), "visible", true);
  session.wait_for(QStringLiteral("expand-message-search"), "label", QStringLiteral("Expand search"));
  EXPECT_TRUE(shown(session, QStringLiteral("room-header-title")));

  // Dragging the edge 100 px to the left widens the panel by as much.
  QQuickItem* edge = session.item(QStringLiteral("resize-search-sidebar"));
  const QPoint from = edge->mapToScene(QPointF(edge->width() / 2, edge->height() / 2)).toPoint();
  QTest::mousePress(session.window(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 10; ++step) {
    const QPointF at = from - QPoint(step * 10, 0);
    QMouseEvent move(QEvent::MouseMove, at, session.window()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(session.window(), &move);
    QTest::qWait(10);
  }
  QTest::mouseRelease(session.window(), Qt::LeftButton, Qt::NoModifier, from - QPoint(100, 0));
  session.wait_for(QStringLiteral("message-search-panel"), "width", 520.0);

  // Expanded, the panel takes the conversation's place; the edge is gone.
  session.click(QStringLiteral("expand-message-search"));
  session.wait_for(QStringLiteral("expand-message-search"), "label", QStringLiteral("Collapse search"));
  session.wait_for(QStringLiteral("room-header-title"), "visible", false);
  session.wait_for(QStringLiteral("resize-search-sidebar"), "visible", false);
  // The layout settles after the header changed: wait for the width the user sees.
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("message-search-panel"))->width() > 700; }, 15000))
      << session.item(QStringLiteral("message-search-panel"))->width();
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(lounge, said), "visible", true);
  session.screenshot(QStringLiteral("message-search-full-view"));

  // Collapsed, the conversation is back beside the panel at the width it was dragged to.
  session.click(QStringLiteral("expand-message-search"));
  session.wait_for(QStringLiteral("expand-message-search"), "label", QStringLiteral("Expand search"));
  session.wait_for(QStringLiteral("room-header-title"), "visible", true);
  session.wait_for(QStringLiteral("message-search-panel"), "width", 520.0);

  // Ctrl+Shift+F opens every conversation's search in the conversation's place; a narrow window
  // has no room beside the conversation and offers no toggle.
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("room-header-title"), "visible", false);
  session.wait_for(QStringLiteral("expand-message-search"), "label", QStringLiteral("Collapse search"));
  session.window()->resize(1000, 820);
  session.wait_for(QStringLiteral("expand-message-search"), "visible", false);
  session.wait_for(QStringLiteral("resize-search-sidebar"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace search_window_test
}  // namespace tovren::testing
