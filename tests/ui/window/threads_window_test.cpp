// Threads from the window: a root's summary opens the thread pane, a reply written there reaches
// the homeserver as a reply in the thread and both sides count it, the follow control follows and
// unfollows the thread on the homeserver, and the header's thread browser lists the room's threads
// with their activity. A reply left unsent stays with its thread (closing, other rooms, a restart);
// reading the thread sends its read receipt in that thread; a narrow window gives the thread the
// whole conversation's place; the sample workspace's thread has its replies. A reply being sent is
// a row of the pane at once, with the conversation's "Sending", "Not sent", Retry and Remove; Up in
// the empty reply field corrects the thread's newest own reply.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace threads_window_test {

std::string subscription_path(const std::string& room, const std::string& root) {
  return "/_matrix/client/unstable/io.element.msc4306/rooms/" + TestHomeserver::encode(room) + "/thread/" +
         TestHomeserver::encode(root) + "/subscription";
}

// The root's thread summary as the homeserver bundles it for `user`.
nlohmann::json server_summary(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& root) {
  auto event = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/event/" + TestHomeserver::encode(root),
                          nullptr, user.access_token);
  return event.body.value("/unsigned/m.relations/m.thread"_json_pointer, nlohmann::json::object());
}

QString text_of(WindowSession& session, const QString& name, const QString& within = {}) {
  QQuickItem* item = within.isEmpty() ? session.item(name) : session.item_within(within, name);
  return item ? item->property("text").toString() : QString();
}

QQuickItem* open_summary(WindowSession& session, QQuickItem* row) {
  const QString name = QStringLiteral("open-message-thread-") + QString::number(row->property("index").toInt());
  QQuickItem* summary = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (summary = shown_child(row, name)) != nullptr; }, 15000));
  return summary;
}

TEST(ThreadsWindow, ASummaryOpensThePaneWhereARepliesGoesOutInTheThreadAndTheThreadIsFollowed) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who brings the board?");
  const std::string first = thread_reply(hs, bob, room, root, "I can bring Catan");
  open_room(session, room, QStringLiteral("Lobby"));
  // The start of the room's history: its intro opens the conversation.
  session.wait_for(QStringLiteral("room-intro"), "visible", true);

  QQuickItem* row = wait_for_message(session, root);
  QQuickItem* summary = open_summary(session, row);
  ASSERT_NE(summary, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(row, QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("1 reply");
  }, 15000));
  EXPECT_TRUE(summary->isEnabled());
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());

  // The pane shows the root and the reply the homeserver holds; the follow state is read from it.
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  session.wait_for_text(QStringLiteral("I can bring Catan"));
  session.wait_for(QStringLiteral("thread-follow"), "opacity", 1.0);
  // The room's "Welcome to #Lobby!" opens the conversation, not the thread.
  QQuickItem* pane = session.item(QStringLiteral("thread-pane"));
  EXPECT_EQ(shown_child(pane, QStringLiteral("room-intro")), nullptr) << "the pane repeats the room's intro";
  QQuickItem* intro = session.item(QStringLiteral("room-intro"));
  EXPECT_TRUE(intro && intro->isVisible() && !pane->isAncestorOf(intro)) << "the conversation lost its intro";
  ASSERT_TRUE(QTest::qWaitFor([&] { return accessible_name(session.item(QStringLiteral("thread-follow"))) == QStringLiteral("Follow thread"); }, 15000));
  EXPECT_EQ(accessible_description(session.item(QStringLiteral("thread-follow"))), QStringLiteral("Not following thread · Click to follow"));

  // Follow, then unfollow: the notice says so and the homeserver holds (then drops) the subscription.
  session.click(QStringLiteral("thread-follow"));
  session.wait_for(QStringLiteral("thread-follow-notice"), "text", QStringLiteral("Following thread"));
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("thread-follow"))), QStringLiteral("Unfollow thread"));
  auto followed = hs.request("GET", subscription_path(room, root), nullptr, alice.access_token);
  EXPECT_EQ(followed.status, 200) << followed.raw;
  EXPECT_EQ(followed.body.value("automatic", true), false) << "following asks for a manual subscription";
  session.click(QStringLiteral("thread-follow"));
  session.wait_for(QStringLiteral("thread-follow-notice"), "text", QStringLiteral("Thread unfollowed"));
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("thread-follow"))), QStringLiteral("Follow thread"));
  EXPECT_EQ(hs.request("GET", subscription_path(room, root), nullptr, alice.access_token).status, 404);

  // A reply typed in the pane goes out as a reply in the thread.
  enter(session, QStringLiteral("thread-composer-input"), QStringLiteral("Count me in"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("thread-composer-input"), "text", QString());
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto relations = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(room) + "/relations/" +
                                           TestHomeserver::encode(root) + "/m.thread",
                                nullptr, bob.access_token);
    for (const auto& e : relations.body.value("chunk", nlohmann::json::array()))
      if (e.value("/content/body"_json_pointer, std::string()) == "Count me in") sent = e;
    return !sent.is_null();
  }, 20000));
  EXPECT_EQ(sent["sender"], alice.user_id);
  EXPECT_EQ(sent["content"]["m.relates_to"]["rel_type"], "m.thread");
  EXPECT_EQ(sent["content"]["m.relates_to"]["event_id"], root);
  EXPECT_EQ(sent["content"]["m.relates_to"]["is_falling_back"], true);
  EXPECT_EQ(sent["content"]["m.relates_to"]["m.in_reply_to"]["event_id"], root);

  // Both sides count it: the other member's view of the root, and the summary under the root here.
  EXPECT_EQ(server_summary(hs, bob, room, root).value("count", 0), 2);
  session.wait_for_text(QStringLiteral("Count me in"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(wait_for_message(session, root), QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("2 replies");
  }, 20000));
  session.screenshot(QStringLiteral("thread-pane"));

  // The other member's reply reaches the open pane with the next sync.
  thread_reply(hs, bob, room, root, "Great, see you at eight");
  session.wait_for_text(QStringLiteral("Great, see you at eight"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* count = shown_child(wait_for_message(session, root), QStringLiteral("thread-reply-count"));
    return count && count->property("text").toString() == QStringLiteral("3 replies");
  }, 20000));

  session.click(QStringLiteral("close-thread"));
  session.wait_for(QStringLiteral("thread-pane"), "visible", false);
  (void)first;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The account's drafts file (its folder is named by the account id).
std::string drafts_file_text(const WindowSession& session) {
  const std::filesystem::path base = session.directory() / "XDG_DATA_HOME" / "tovren" / "drafts";
  if (!std::filesystem::exists(base)) return {};
  for (const auto& entry : std::filesystem::directory_iterator(base)) {
    if (!entry.is_directory()) continue;
    std::ifstream in(entry.path() / "drafts.json", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  return {};
}

// Opens the thread of the root's row by its summary and waits for the pane's reply field.
void open_thread_of(WindowSession& session, const std::string& root) {
  QQuickItem* summary = open_summary(session, wait_for_message(session, root));
  ASSERT_NE(summary, nullptr);
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  session.wait_for(QStringLiteral("thread-composer-input"), "visible", true);
}

QString field_text(WindowSession& session, const QString& name) { return session.item(name)->property("text").toString(); }

TEST(ThreadsWindow, AReplyLeftUnsentStaysWithItsThreadAcrossClosingOtherRoomsAndARestart) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string garden = hs.create_room(alice, {{"name", "Garden"}});
  const std::string board = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, board, "I can bring Catan");
  const std::string snacks = hs.send_message(bob, room, "And snacks?");
  thread_reply(hs, bob, room, snacks, "Crisps");
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));

  const QString field = QStringLiteral("thread-composer-input");
  open_thread_of(session, board);
  enter(session, field, QStringLiteral("Half a thought about the board"));
  // Kept in the drafts file a moment later, as the room's own drafts are.
  ASSERT_TRUE(QTest::qWaitFor([&] { return drafts_file_text(session).find("Half a thought about the board") != std::string::npos; },
                              15000))
      << drafts_file_text(session);
  EXPECT_EQ(field_text(session, QStringLiteral("composer-input")), QString()) << "the room's composer keeps its own text";

  // Closing the pane and opening the thread again brings the text back.
  session.click(QStringLiteral("close-thread"));
  session.wait_for(QStringLiteral("thread-pane"), "visible", false);
  EXPECT_EQ(field_text(session, QStringLiteral("composer-input")), QString());
  open_thread_of(session, board);
  session.wait_for(field, "text", QStringLiteral("Half a thought about the board"));

  // Another thread has a draft of its own; the first keeps its text.
  open_thread_of(session, snacks);
  session.wait_for(field, "text", QString());
  enter(session, field, QStringLiteral("Crisps and dip"));
  open_thread_of(session, board);
  session.wait_for(field, "text", QStringLiteral("Half a thought about the board"));

  // Another room closes the pane; back in the room, the thread's draft is where it was left.
  open_room(session, garden, QStringLiteral("Garden"));
  session.wait_for(QStringLiteral("thread-pane"), "visible", false);
  open_room(session, room, QStringLiteral("Lobby"));
  open_thread_of(session, board);
  session.wait_for(field, "text", QStringLiteral("Half a thought about the board"));
  session.screenshot(QStringLiteral("thread-draft-kept"));

  // Sent, a draft is gone: its thread opens with an empty field again; the other keeps its own.
  open_thread_of(session, snacks);
  session.wait_for(field, "text", QStringLiteral("Crisps and dip"));
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
  session.wait_for_text(QStringLiteral("Crisps and dip"));
  open_thread_of(session, board);
  session.wait_for(field, "text", QStringLiteral("Half a thought about the board"));
  open_thread_of(session, snacks);
  session.wait_for(field, "text", QString());

  // After a restart the unsent draft comes back from the drafts file; the sent one does not.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::string text = drafts_file_text(session);
    return text.find("Half a thought about the board") != std::string::npos && text.find("Crisps and dip") == std::string::npos;
  }, 15000)) << drafts_file_text(session);
  restart_into_saved_session(session, alice.user_id);
  wait_for_workspace(session, alice.user_id);
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  open_thread_of(session, board);
  session.wait_for(field, "text", QStringLiteral("Half a thought about the board"));
  open_thread_of(session, snacks);
  session.wait_for(field, "text", QString());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// `reader`'s read receipt for that event in that thread, as `viewer` syncs it since `since`.
bool thread_receipt_seen(TestHomeserver& hs, const TestUser& viewer, const std::string& since, const std::string& room,
                         const std::string& reader, const std::string& event_id, const std::string& thread) {
  nlohmann::json sync = hs.sync(viewer, since);
  const nlohmann::json& events = sync["rooms"]["join"][room]["ephemeral"]["events"];
  if (!events.is_array()) return false;
  for (const nlohmann::json& e : events) {
    if (e.value("type", "") != "m.receipt") continue;
    const nlohmann::json* read = nullptr;
    if (e["content"].contains(event_id) && e["content"][event_id].contains("m.read")) read = &e["content"][event_id]["m.read"];
    if (read && read->contains(reader) && (*read)[reader].value("thread_id", "") == thread) return true;
  }
  return false;
}

TEST(ThreadsWindow, ReadingTheThreadInThePaneSendsItsReceiptInThatThreadAndANarrowWindowShowsThePaneAlone) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, root, "I can bring Catan");
  session.window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session.window()));
  open_room(session, room, QStringLiteral("Lobby"));
  open_thread_of(session, root);
  session.wait_for_text(QStringLiteral("I can bring Catan"));

  // A new reply reaches the open pane; reading it there receipts it in the thread.
  const std::string since = hs.sync(bob)["next_batch"];
  const std::string reply = thread_reply(hs, bob, room, root, "Or Ticket to Ride");
  session.wait_for_text(QStringLiteral("Or Ticket to Ride"));
  for (int i = 0; i < 300 && !thread_receipt_seen(hs, bob, since, room, alice.user_id, reply, root); ++i) QTest::qWait(50);
  EXPECT_TRUE(thread_receipt_seen(hs, bob, since, room, alice.user_id, reply, root)) << session.root()->state().status_text;

  // From the width where the conversation keeps its narrowest beside the rail, the sidebar and the
  // narrowest pane (1100 px), the two share the row; below it the thread takes it all.
  using ui::Theme;
  const int shared = Theme::rail_width() + Theme::sidebar_width() + Theme::conversation_min_width() + Theme::thread_pane_min_width();
  QQuickItem* pane = session.item(QStringLiteral("thread-pane"));
  QQuickItem* composer = session.item(QStringLiteral("composer-input"));
  QQuickItem* header = session.item(QStringLiteral("room-header"));
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(composer, nullptr);
  ASSERT_NE(header, nullptr);
  session.window()->resize(shared, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return composer->isVisible() && session.window()->width() == shared; }, 10000));
  QTest::qWait(200);  // the layout settles at the new width
  EXPECT_GE(pane->width(), 300);
  EXPECT_LE(pane->width(), 640);
  EXPECT_GT(header->width(), 0);
  const double left = header->mapToScene(QPointF(0, 0)).x();
  const double right = pane->mapToScene(QPointF(pane->width(), 0)).x();
  session.window()->resize(shared - 1, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !composer->isVisible(); }, 10000)) << "the conversation gives way";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return std::abs(pane->mapToScene(QPointF(0, 0)).x() - left) < 1.5 &&
           std::abs(pane->mapToScene(QPointF(pane->width(), 0)).x() - (right - 1)) < 1.5;
  }, 10000)) << [&] {
    std::string out;
    for (QQuickItem* c : pane->parentItem()->childItems())
      out += std::string(c->metaObject()->className()) + " " + std::to_string(c->x()) + "+" + std::to_string(c->width()) +
             (c->isVisible() ? " shown; " : " hidden; ");
    return out;
  }() << "the pane fills the row: " << pane->mapToScene(QPointF(0, 0)).x() << " to "
             << pane->mapToScene(QPointF(pane->width(), 0)).x() << ", the row " << left << " to " << right - 1;
  EXPECT_TRUE(pane->isVisible());
  session.screenshot(QStringLiteral("thread-pane-narrow"));
  session.click(QStringLiteral("close-thread"));
  session.window()->resize(shared - 1, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return composer->isVisible(); }, 10000)) << "without a thread the conversation shows at any width";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

void collect_shown(QQuickItem* item, const QString& prefix, std::vector<QQuickItem*>& found);

TEST(ThreadsWindow, TheSampleThreadShowsItsThreeRepliesAndIsFollowed) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Who's hosting? My connection should be fine for five of us."));
  QQuickItem* summary = open_summary(session, wait_for_message(session, "$demo-16"));
  ASSERT_NE(summary, nullptr);
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  for (const char* reply : {"Go for it. Pick the friends-only lobby and send us the code.",
                            "Can we drop in after it starts? Mine's still downloading.",
                            "Yep, you can join at the campsite. We'll wait there."})
    session.wait_for_text(QString::fromUtf8(reply));
  session.wait_for(QStringLiteral("thread-follow"), "opacity", 1.0);
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("thread-follow"))), QStringLiteral("Unfollow thread"));
  session.screenshot(QStringLiteral("thread-pane-sample"));

  // "More" on the root in the pane opens the pane's menu for it, and only that one: the same
  // message's row in the conversation opens none.
  QQuickItem* pane_root = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (pane_root = session.item_within(QStringLiteral("thread-pane"), QStringLiteral("message-$demo-16"))); }, 10000));
  session.hover(pane_root);
  const QString more = QStringLiteral("message-more-") + QString::number(pane_root->property("index").toInt());
  QQuickItem* pane_more = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    pane_more = shown_child(pane_root, more);
    return pane_more != nullptr;
  }, 10000));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier,
                    pane_more->mapToScene(QPointF(pane_more->width() / 2, pane_more->height() / 2)).toPoint());
  session.wait_for(QStringLiteral("message-menu"), "visible", true);
  std::vector<QQuickItem*> menus;
  collect_shown(session.window()->contentItem(), QStringLiteral("message-menu"), menus);
  menus.erase(std::remove_if(menus.begin(), menus.end(), [](QQuickItem* m) { return m->objectName() != QStringLiteral("message-menu"); }),
              menus.end());
  EXPECT_EQ(menus.size(), 1u) << "the conversation's row opened its menu too";
  EXPECT_EQ(session.root()->timeline()->property("messageMenuRow").toString(), QString());
  const QQuickItem* pane = session.item(QStringLiteral("thread-pane"));
  if (!menus.empty()) EXPECT_GE(menus.front()->mapToScene(QPointF(0, 0)).x(), pane->mapToScene(QPointF(0, 0)).x()) << "the menu is not over the pane";
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("message-menu")); }, 5000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The hover bar's way into a thread and back: "Reply in thread" on a conversation's row opens the
// pane, whose root counts the replies under it; "Open in channel" on that root closes the pane and
// shows the message in the conversation, the keyboard in its composer.
TEST(ThreadsWindow, TheRootsBarLeadsBackToTheChannel) {
  WindowSession session({.demo = true});
  session.wait_for_text(QStringLiteral("Who's hosting? My connection should be fine for five of us."));
  QQuickItem* row = wait_for_message(session, "$demo-16");
  const QString index = QString::number(row->property("index").toInt());
  session.hover(row);
  session.wait_for(QStringLiteral("reply-in-thread-") + index, "visible", true);
  EXPECT_EQ(session.item(QStringLiteral("open-thread-in-channel-") + index), nullptr) << "the conversation's rows have no way back";
  session.click(QStringLiteral("reply-in-thread-") + index);
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  session.wait_for_text(QStringLiteral("Yep, you can join at the campsite. We'll wait there."));

  // The root in the pane: "3 replies" over a rule, and the way back to the channel.
  QQuickItem* pane = session.item(QStringLiteral("thread-pane"));
  QQuickItem* root = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (root = shown_child(pane, QStringLiteral("message-$demo-16"))) != nullptr; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* divider = shown_child(root, QStringLiteral("thread-replies-divider"));
    return divider && divider->property("text").toString() == QStringLiteral("3 replies");
  }, 15000));
  const QString root_index = QString::number(root->property("index").toInt());
  session.hover(root);
  QQuickItem* back = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (back = shown_child(root, QStringLiteral("open-thread-in-channel-") + root_index)) != nullptr; }, 15000));
  EXPECT_EQ(shown_child(root, QStringLiteral("reply-in-thread-") + root_index), nullptr) << "the pane's root offers no new thread";
  session.screenshot(QStringLiteral("thread-root-open-in-channel"));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier,
                    back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", false);
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
  QQuickItem* shown_root = wait_for_message(session, "$demo-16");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_root->property("highlighted").toBool(); }, 15000)) << "the message is not shown";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ThreadsWindow, TheBrowserListsTheRoomsThreadsWithTheirActivityAndOpensOne) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string board = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, board, "I can");
  const std::string snacks = hs.send_message(bob, room, "And   snacks?\n\nAnyone");
  thread_reply(hs, bob, room, snacks, "Me");
  thread_reply(hs, alice, room, snacks, "Me too");
  hs.send_message(bob, room, "No thread here");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, board);

  session.click(QStringLiteral("browse-threads"));
  session.wait_for(QStringLiteral("thread-browser-popover"), "visible", true);
  const QString board_row = QStringLiteral("thread-root-") + QString::fromStdString(board);
  const QString snacks_row = QStringLiteral("thread-root-") + QString::fromStdString(snacks);
  session.wait_for(board_row, "visible", true);
  session.wait_for(snacks_row, "visible", true);
  EXPECT_EQ(accessible_name(session.item(snacks_row)), QStringLiteral("Open thread: And snacks? Anyone"));
  EXPECT_EQ(text_of(session, QStringLiteral("thread-row-started-by"), snacks_row), QStringLiteral("Started by bob · 2 replies"));
  EXPECT_EQ(text_of(session, QStringLiteral("thread-row-started-by"), board_row), QStringLiteral("Started by bob · 1 reply"));
  EXPECT_EQ(text_of(session, QStringLiteral("thread-row-activity"), board_row), QStringLiteral("Active just now"));
  session.wait_for_text(QStringLiteral("Recently active"));
  EXPECT_FALSE(session.item(QStringLiteral("more-threads"))->isVisible()) << "one page holds every thread";
  EXPECT_FALSE(session.item(QStringLiteral("thread-list-empty-title"))->isVisible());
  session.screenshot(QStringLiteral("thread-browser"));

  // The filter narrows the loaded threads; a phrase no thread has says so.
  enter(session, QStringLiteral("thread-filter-input"), QStringLiteral("  SNACKS "));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(board_row) == nullptr; }, 10000));
  EXPECT_NE(session.item(snacks_row), nullptr);
  enter(session, QStringLiteral("thread-filter-input"), QStringLiteral("chess"));
  session.wait_for(QStringLiteral("thread-list-empty-title"), "text", QStringLiteral("No matching threads"));
  session.click(QStringLiteral("thread-filter-input"));
  session.key(Qt::Key_A, Qt::ControlModifier);
  session.key(Qt::Key_Backspace);
  session.wait_for(board_row, "visible", true);

  // Escape closes the browser; the header button opens it again, and a row opens its thread.
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("thread-browser-popover")) == nullptr; }, 10000));
  session.click(QStringLiteral("browse-threads"));
  session.wait_for(board_row, "visible", true);
  session.click(board_row);
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("thread-browser-popover")) == nullptr; }, 10000));
  session.wait_for_text(QStringLiteral("I can"));
  (void)alice;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The conversation's own row of an event (not the thread pane's), when one is shown.
QQuickItem* conversation_row(WindowSession& session, const std::string& event_id) {
  QQuickItem* pane = session.item(QStringLiteral("thread-pane"));
  const QString name = QStringLiteral("message-") + QString::fromStdString(event_id);
  std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
    if (item == pane) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = walk(child)) return found;
    return nullptr;
  };
  return walk(session.window()->contentItem());
}

// Waits until the root's row in the conversation counts `count` replies.
void wait_for_root_count(WindowSession& session, const std::string& root, const QString& count) {
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* row = conversation_row(session, root);
    QQuickItem* shown = row ? shown_child(row, QStringLiteral("thread-reply-count")) : nullptr;
    return shown && shown->property("text").toString() == count;
  }, 20000)) << "the root does not count " << count.toStdString();
}

// None of the replies has a row of the conversation's own, nor a place in its list.
void expect_only_in_the_thread(WindowSession& session, const std::vector<std::string>& replies, const char* when) {
  for (const std::string& reply : replies) EXPECT_EQ(conversation_row(session, reply), nullptr) << reply << " " << when;
  const auto& listed = session.root()->state().timeline.messages;
  ASSERT_TRUE(listed) << when;
  for (const ChatMessage& m : *listed) EXPECT_FALSE(m.thread.root.has_value()) << m.event_id << " " << when;
}

TEST(ThreadsWindow, RepliesSentHereAndArrivingBySyncShowInThePaneAndRaiseTheRootButAreNoRowsOfTheConversation) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who brings the board?");
  const std::string first = thread_reply(hs, bob, room, root, "I can bring Catan");
  const std::string after = hs.send_message(bob, room, "See you on Friday");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, after);
  wait_for_root_count(session, root, QStringLiteral("1 reply"));
  expect_only_in_the_thread(session, {first}, "at the first page");

  // A reply written in the pane: shown there, counted under the root, not a row of its own.
  open_thread_of(session, root);
  session.wait_for_text(QStringLiteral("I can bring Catan"));
  enter(session, QStringLiteral("thread-composer-input"), QStringLiteral("Count me in"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("thread-composer-input"), "text", QString());
  std::string sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const nlohmann::json& e : room_events(hs, bob, room))
      if (e.value("/content/body"_json_pointer, std::string()) == "Count me in") sent = e.value("event_id", std::string());
    return !sent.empty();
  }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item_within(QStringLiteral("thread-pane"), QStringLiteral("message-") + QString::fromStdString(sent)); }, 20000))
      << "the sent reply is not in the pane";
  wait_for_root_count(session, root, QStringLiteral("2 replies"));
  expect_only_in_the_thread(session, {first, sent}, "after the own reply");

  // Another member's reply arrives with sync: the same.
  const std::string theirs = thread_reply(hs, bob, room, root, "Great, see you at eight");
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item_within(QStringLiteral("thread-pane"), QStringLiteral("message-") + QString::fromStdString(theirs)); }, 20000))
      << "the other member's reply is not in the pane";
  wait_for_root_count(session, root, QStringLiteral("3 replies"));
  expect_only_in_the_thread(session, {first, sent, theirs}, "after the reply by sync");
  session.screenshot(QStringLiteral("thread-replies-in-the-pane-only"));
  session.click(QStringLiteral("close-thread"));
  session.wait_for(QStringLiteral("thread-pane"), "visible", false);
  expect_only_in_the_thread(session, {first, sent, theirs}, "with the pane closed");
  // With the pane closed, sync refreshes the conversation itself: a new reply is counted, not listed.
  const std::string later = thread_reply(hs, bob, room, root, "Bringing snacks too");
  wait_for_root_count(session, root, QStringLiteral("4 replies"));
  expect_only_in_the_thread(session, {first, sent, theirs, later}, "after a reply by sync with the pane closed");

  // After a restart the conversation is read from the stores again: still the root alone.
  restart_into_saved_session(session, alice.user_id);
  wait_for_workspace(session, alice.user_id);
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, after);
  wait_for_root_count(session, root, QStringLiteral("4 replies"));
  expect_only_in_the_thread(session, {first, sent, theirs, later}, "after a restart");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

void collect_shown(QQuickItem* item, const QString& prefix, std::vector<QQuickItem*>& found) {
  if (!item || !item->isVisible()) return;
  if (item->objectName().startsWith(prefix)) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect_shown(child, prefix, found);
}

// The shown message rows whose objectName starts with `prefix`, inside `within` (the whole window
// when none).
std::vector<QQuickItem*> shown_rows(WindowSession& session, const QString& prefix, const QString& within = {}) {
  std::vector<QQuickItem*> found;
  collect_shown(within.isEmpty() ? session.window()->contentItem() : session.item(within), prefix, found);
  return found;
}

const QString thread_pane = QStringLiteral("thread-pane");
const QString reply_field = QStringLiteral("thread-composer-input");

// Waits until the pane shows one row of a reply not sent yet, and that no such row shows elsewhere.
QQuickItem* wait_for_sending_reply(WindowSession& session) {
  QQuickItem* row = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    auto rows = shown_rows(session, QStringLiteral("message-local:"), thread_pane);
    row = rows.size() == 1 ? rows.front() : nullptr;
    return row != nullptr;
  }, 15000)) << "no row of the reply being sent in the pane";
  EXPECT_EQ(shown_rows(session, QStringLiteral("message-local:")).size(), 1u) << "the reply's row shows outside its thread too";
  return row;
}

// The thread's reply with this body as the homeserver relates it to the root (empty when none yet).
std::string thread_reply_id(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& root,
                            const std::string& body) {
  auto relations = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(room) + "/relations/" +
                                         TestHomeserver::encode(root) + "/m.thread",
                              nullptr, user.access_token);
  for (const auto& e : relations.body.value("chunk", nlohmann::json::array()))
    if (e.value("/content/body"_json_pointer, std::string()) == body) return e.value("event_id", std::string());
  return {};
}

// Waits until the reply reached the homeserver and its event took the row's place in the pane.
void wait_until_reply_arrives(WindowSession& session, const TestUser& reader, const std::string& room, const std::string& root,
                              const std::string& body) {
  std::string sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = thread_reply_id(session.homeserver(), reader, room, root, body)).empty(); }, 20000))
      << body << " did not reach the homeserver";
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item_within(thread_pane, QStringLiteral("message-") + q(sent)) != nullptr; }, 20000))
      << body << " is not in the pane";
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_rows(session, QStringLiteral("message-local:")).empty(); }, 20000))
      << "the row of " << body << " stayed beside its event";
}

// Sends the reply while the homeserver refuses it: its row in the pane ends "Not sent". Returns the
// row's objectName (empty when it did not show so).
QString send_refused_reply(WindowSession& session, const QString& text) {
  enter(session, reply_field, text);
  session.key(Qt::Key_Return);
  QQuickItem* row = wait_for_sending_reply(session);
  if (!row) return {};
  const QString name = row->objectName();
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item_within(name, QStringLiteral("send-failed")) != nullptr; }, 15000))
      << text.toStdString() << " shows no failure";
  return name;
}

TEST(ThreadsWindow, AReplyBeingSentIsARowOfThePaneAtOnceAndARefusedOneIsRetriedOrRemovedThere) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who brings the board?");
  thread_reply(hs, bob, room, root, "I can bring Catan");
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  open_thread_of(session, root);
  session.wait_for_text(QStringLiteral("I can bring Catan"));

  // The homeserver holds every answer back a while: the reply is in the pane meanwhile, "Sending".
  hs.set_fault({{"delay_ms", 3000}});
  enter(session, reply_field, QStringLiteral("Count me in"));
  session.key(Qt::Key_Return);
  session.wait_for(reply_field, "text", QString());
  QQuickItem* sending = wait_for_sending_reply(session);
  ASSERT_TRUE(sending);
  EXPECT_TRUE(sending->property("pending").toBool());
  EXPECT_TRUE(accessible_name(sending).endsWith(QStringLiteral("Sending"))) << accessible_name(sending).toStdString();
  session.screenshot(QStringLiteral("thread-reply-sending"));
  hs.clear_faults();
  wait_until_reply_arrives(session, bob, room, root, "Count me in");

  // Refused by the homeserver: the row stays in the pane with "Not sent", Retry and Remove.
  set_events_default(hs, bob, room, 50);
  const QString refused_row = send_refused_reply(session, QStringLiteral("Let me speak"));
  ASSERT_FALSE(refused_row.isEmpty());
  EXPECT_EQ(session.item_within(refused_row, QStringLiteral("send-failed"))->property("text").toString(), QStringLiteral("Not sent"));
  QQuickItem* refused = session.item_within(thread_pane, refused_row);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(accessible_name(refused).endsWith(QStringLiteral("Not sent"))) << accessible_name(refused).toStdString();
  session.screenshot(QStringLiteral("thread-reply-not-sent"));
  // Allowed again, Retry sends it into the thread.
  set_events_default(hs, bob, room, 0);
  session.click(QStringLiteral("retry-send"), refused_row);
  wait_until_reply_arrives(session, bob, room, root, "Let me speak");

  // Refused again and removed: the row goes, and nothing reaches the thread.
  set_events_default(hs, bob, room, 50);
  const QString removed_row = send_refused_reply(session, QStringLiteral("Never mind"));
  ASSERT_FALSE(removed_row.isEmpty());
  session.click(QStringLiteral("remove-send"), removed_row);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_rows(session, QStringLiteral("message-local:")).empty(); }, 15000));
  session.wait_for(reply_field, "activeFocus", true);
  EXPECT_TRUE(thread_reply_id(hs, bob, room, root, "Never mind").empty());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ThreadsWindow, UpInTheEmptyReplyFieldCorrectsTheThreadsNewestOwnReply) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who brings the board?");
  const std::string mine = thread_reply(hs, alice, room, root, "I bring Catan");
  thread_reply(hs, bob, room, root, "Great");
  // Alice's newest message of the conversation is newer than her reply in the thread.
  const std::string later = hs.send_message(alice, room, "See you all on Friday");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, later);
  open_thread_of(session, root);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item_within(thread_pane, QStringLiteral("message-") + q(mine)) != nullptr; }, 20000));

  // Up in the empty field: the thread's own reply is corrected in the pane, not the conversation's.
  session.click(reply_field);
  session.key(Qt::Key_Up);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.item_within(thread_pane, QStringLiteral("inline-edit-input")) != nullptr; }, 5000))
      << "no editor in the pane";
  session.wait_for(QStringLiteral("inline-edit-input"), "text", QStringLiteral("I bring Catan"));
  EXPECT_EQ(shown_rows(session, QStringLiteral("inline-edit-input")).size(), 1u) << "the conversation's message is corrected too";
  session.screenshot(QStringLiteral("thread-reply-corrected-by-up"));
  enter(session, QStringLiteral("inline-edit-input"), QStringLiteral("I bring Carcassonne"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message edited"));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto texts = corrections_of(hs, bob, room, mine);
    return std::find(texts.begin(), texts.end(), "I bring Carcassonne") != texts.end();
  }, 20000)) << "the correction did not reach the other member";
  EXPECT_TRUE(corrections_of(hs, bob, room, later).empty()) << "the conversation's message was corrected";
  session.wait_for(reply_field, "activeFocus", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace threads_window_test
}  // namespace tovren::testing
