// The thread pane's reply field from the window: it has the room composer's controls. A file
// attached there (the attach button, through the file portal) goes out as a reply in the thread
// while the room's composer keeps none; an "@name" typed there is completed into a mention; the
// pane's own emoji picker puts the chosen emoji into the thread's field, not the room's; a reply
// to one of the thread's messages stays with the thread's draft when the pane is closed.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "drafts/draft_store.h"
#include "signed_in_window.h"
#include "test_file_portal.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace thread_composer_window_test {

namespace fs = std::filesystem;

const QString field = QStringLiteral("thread-composer-input");
const QString pane = QStringLiteral("thread-pane");

// Opens the thread of `root` from its summary under the row, as a user clicks it.
void open_thread(WindowSession& session, const std::string& root) {
  QQuickItem* row = wait_for_message(session, root);
  const QString name = QStringLiteral("open-message-thread-") + QString::number(row->property("index").toInt());
  QQuickItem* summary = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (summary = shown_child(row, name)) != nullptr && summary->isEnabled(); }, 15000));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, summary->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(pane, "visible", true);
  session.wait_for(field, "visible", true);
}

// The thread's replies as the homeserver relates them to the root.
std::vector<nlohmann::json> thread_events(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& root) {
  auto relations = hs.request("GET", "/_matrix/client/v1/rooms/" + TestHomeserver::encode(room) + "/relations/" +
                                         TestHomeserver::encode(root) + "/m.thread",
                              nullptr, user.access_token);
  std::vector<nlohmann::json> events;
  for (const auto& e : relations.body.value("chunk", nlohmann::json::array())) events.push_back(e);
  return events;
}

TEST(ThreadComposerWindow, AFileAttachedInTheThreadFieldGoesOutAsAReplyInTheThread) {
  WindowSession session({.homeserver = true});
  TestFilePortal portal;
  ASSERT_TRUE(portal.registered()) << "the test portal could not take its bus name";
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Send me the minutes");
  thread_reply(hs, bob, room, root, "Anyone?");
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  open_thread(session, root);
  // The pane's field asks for the reply, and files dragged over the pane say where they go.
  session.wait_for(field, "placeholderText", QString::fromUtf8("Reply…"));
  session.wait_for(QStringLiteral("composer-input"), "placeholderText", QStringLiteral("Message"));
  QQuickItem* thread_drop = session.item_within(QStringLiteral("thread-file-drop"), QStringLiteral("chat-file-drop-text"));
  QQuickItem* room_drop = session.item_within(QStringLiteral("chat-file-drop"), QStringLiteral("chat-file-drop-text"));
  ASSERT_NE(thread_drop, nullptr);
  ASSERT_NE(room_drop, nullptr);
  EXPECT_EQ(thread_drop->property("text").toString(), QStringLiteral("Drop files to attach to this reply"));
  EXPECT_EQ(room_drop->property("text").toString(), QStringLiteral("Drop files to attach"));

  const fs::path outside = session.directory() / "outside";
  fs::create_directories(outside);
  const fs::path minutes = outside / "minutes.txt";
  std::ofstream(minutes, std::ios::binary) << "decided: yes\n";

  // The pane's attach button asks the portal; the file's card shows in the pane, not in the room's tray.
  portal.answer_with({minutes});
  session.click(QStringLiteral("thread-add-attachment"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls() == 1; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* name = session.item_within(pane, QStringLiteral("pending-attachment-name-0"));
    return name && name->isVisible() && name->property("text").toString() == QStringLiteral("minutes.txt");
  }, 15000));
  // The copy belongs to the thread's draft; the room's own draft holds none.
  std::shared_ptr<DraftStore> store = session.root()->state().timeline.drafts.store;
  const auto attachments_of = [&](const std::string& key) {
    return store->with_state([&](const DraftArchive& archive) {
      auto found = archive.drafts.find(key);
      return found == archive.drafts.end() ? std::size_t{0} : found->second.attachments.size();
    });
  };
  EXPECT_EQ(attachments_of(room + std::string(1, '\0') + root), 1u);
  EXPECT_EQ(attachments_of(room), 0u);
  session.screenshot(QStringLiteral("thread-composer-attachment"));

  session.click(QStringLiteral("send-thread-reply"));
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const auto& e : thread_events(hs, bob, room, root))
      if (e.value("/content/msgtype"_json_pointer, std::string()) == "m.file") sent = e;
    return !sent.is_null();
  }, 30000));
  EXPECT_EQ(sent["sender"], alice.user_id);
  EXPECT_EQ(sent["content"].value("body", ""), "minutes.txt");
  EXPECT_EQ(sent["content"]["m.relates_to"]["rel_type"], "m.thread");
  EXPECT_EQ(sent["content"]["m.relates_to"]["event_id"], root);
  // The tray empties with the send.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* card = session.item_within(pane, QStringLiteral("pending-attachment-0"));
    return !card || !card->isVisible();
  }, 15000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ThreadComposerWindow, AMentionAndAnEmojiAreCompletedInTheThreadField) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who is coming?");
  thread_reply(hs, bob, room, root, "Me");
  open_room(session, room, QStringLiteral("Lobby"));
  open_thread(session, root);

  // "@bo" in the thread's field offers Bob in the pane's popup; Tab puts him in as a link.
  session.click(field);
  session.wait_for(field, "activeFocus", true);
  session.type(QStringLiteral("Thanks @bo"));
  const QString first = QStringLiteral("mention-result-0");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* row = session.item_within(pane, first);
    return row && row->isVisible() && row->property("userId").toString() == QString::fromStdString(bob.user_id);
  }, 15000));
  const QString name = session.item_within(pane, first)->property("name").toString();
  session.screenshot(QStringLiteral("thread-composer-mention"));
  session.key(Qt::Key_Tab);
  const QString link = QStringLiteral("[%1](https://matrix.to/#/%2) ")
                           .arg(name, QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(bob.user_id))));
  session.wait_for(field, "text", QStringLiteral("Thanks ") + link);
  session.wait_for(QStringLiteral("thread-composer-mention-pills"), "count", 1);
  EXPECT_EQ(text_of(session, QStringLiteral("composer-input")), QString()) << "the room's field is untouched";

  // The pane's emoji button opens the pane's picker; the chosen emoji goes in at the caret.
  session.click(QStringLiteral("thread-open-composer-emoji-picker"));
  session.wait_for(QStringLiteral("emoji-title-thread-composer"), "text", QStringLiteral("Frequently Used"));
  enter(session, QStringLiteral("emoji-search-thread-composer"), QStringLiteral("trophy"));
  session.wait_for(QStringLiteral("emoji-title-thread-composer"), "text", QStringLiteral("Search results — 1"));
  session.screenshot(QStringLiteral("thread-composer-emoji-picker"));
  session.click(QStringLiteral("emoji-picker-item-thread-composer-0"));
  session.wait_for(field, "text", QStringLiteral("Thanks ") + link + QStringLiteral("🏆"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("emoji-title-thread-composer")) == nullptr; }, 5000));
  EXPECT_EQ(text_of(session, QStringLiteral("composer-input")), QString());

  // Sent, it reaches the homeserver in the thread with Bob mentioned.
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const auto& e : thread_events(hs, bob, room, root))
      if (e.value("sender", "") == alice.user_id) sent = e;
    return !sent.is_null();
  }, 20000));
  EXPECT_EQ(sent["content"]["m.relates_to"]["rel_type"], "m.thread");
  EXPECT_EQ(sent["content"]["m.mentions"]["user_ids"], nlohmann::json::array({bob.user_id})) << sent.dump();
  EXPECT_TRUE(sent["content"].value("body", "").ends_with("🏆")) << sent.dump();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(ThreadComposerWindow, TheThreadsDraftKeepsItsReplyTargetAcrossClosingThePane) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Picnic on Sunday?");
  const std::string chairs = thread_reply(hs, bob, room, root, "I bring chairs");
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  open_thread(session, root);

  // The reply action of a message in the pane puts the pane's reply bar over the thread's field.
  const QString name = QStringLiteral("message-") + QString::fromStdString(chairs);
  QQuickItem* row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (row = session.item_within(pane, name)) != nullptr && row->isVisible(); }, 15000));
  session.hover(row);
  const QString reply = QStringLiteral("reply-message-") + QString::number(row->property("index").toInt());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* button = session.item_within(pane, reply);
    return button && button->isVisible();
  }, 10000));
  session.click(reply, pane);
  session.wait_for(QStringLiteral("thread-reply-bar"), "visible", true);
  session.wait_for(QStringLiteral("thread-reply-bar-sender"), "text", QStringLiteral("bob"));
  EXPECT_FALSE(session.item(QStringLiteral("reply-bar"))->isVisible()) << "the room's composer replies to nothing";
  session.wait_for(field, "activeFocus", true);
  session.type(QStringLiteral("Great"));

  // Closed and opened again, the thread's field has its text and its reply target back.
  session.click(QStringLiteral("close-thread"));
  session.wait_for(pane, "visible", false);
  open_thread(session, root);
  session.wait_for(field, "text", QStringLiteral("Great"));
  session.wait_for(QStringLiteral("thread-reply-bar"), "visible", true);
  session.wait_for(QStringLiteral("thread-reply-bar-sender"), "text", QStringLiteral("bob"));
  session.screenshot(QStringLiteral("thread-composer-reply-kept"));

  // Sent, the reply goes out in the thread, answering that message.
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const auto& e : thread_events(hs, bob, room, root))
      if (e.value("sender", "") == alice.user_id) sent = e;
    return !sent.is_null();
  }, 20000));
  EXPECT_EQ(sent["content"]["m.relates_to"]["rel_type"], "m.thread");
  EXPECT_EQ(sent["content"]["m.relates_to"]["m.in_reply_to"]["event_id"], chairs) << sent.dump();
  session.wait_for(QStringLiteral("thread-reply-bar"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The first shown item inside `item` whose objectName starts with `prefix`; null when none is shown.
QQuickItem* shown_starting(QQuickItem* item, const QString& prefix) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName().startsWith(prefix)) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = shown_starting(child, prefix)) return found;
  return nullptr;
}

QString shown_text_starting(WindowSession& session, const QString& within, const QString& prefix) {
  QQuickItem* item = shown_starting(session.item(within), prefix);
  return item ? item->property("text").toString() : QString();
}

// A correction of a thread reply still sending waits in the thread's composer, not the room's;
// when its own send fails (its recovery data cannot be written) the card there says so and offers
// "Retry correction".
TEST(ThreadComposerWindow, ACorrectionOfAThreadReplyShowsInTheThreadsComposer) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string root = hs.send_message(bob, room, "Who brings the cake?");
  thread_reply(hs, bob, room, root, "Not me");
  open_room(session, room, QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  open_thread(session, root);

  // The homeserver holds the reply's answer; its correction, made in the pane's row, waits.
  hs.set_fault({{"delay_ms", 8000}});
  enter(session, field, QStringLiteral("Im on it"));
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
  QQuickItem* local = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (local = shown_starting(session.item(pane), QStringLiteral("message-local:"))) != nullptr; }, 15000));
  const QString more = QStringLiteral("message-more-") + QString::number(local->property("index").toInt());
  session.hover(local);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* button = session.item_within(pane, more);
    return button && button->isVisible();
  }, 10000));
  session.click(more, pane);
  session.click(QStringLiteral("message-menu-edit"));
  session.wait_for(QStringLiteral("inline-edit-input"), "activeFocus", true);
  enter(session, QStringLiteral("inline-edit-input"), QStringLiteral("I'm on it"));
  session.key(Qt::Key_Return);
  const QString status = QStringLiteral("thread-draft-send-status");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return shown_text_starting(session, status, QStringLiteral("thread-correction-state-")) ==
           QStringLiteral("Correction saved. Waiting for the original message to send; retry the original if sending failed.");
  }, 15000)) << shown_text_starting(session, status, QStringLiteral("thread-correction-state-")).toStdString();
  EXPECT_EQ(shown_text_starting(session, status, QStringLiteral("thread-correction-body-")), QStringLiteral("I'm on it"));
  EXPECT_EQ(shown_starting(session.item(QStringLiteral("draft-send-status")), QStringLiteral("correction-")), nullptr)
      << "the room's composer shows the thread's correction";

  // The reply goes through, but the drafts file cannot be written: the thread's card says why and
  // offers the retry.
  fs::path file;
  const fs::path base = session.directory() / "XDG_DATA_HOME" / "tovren" / "drafts";
  for (const auto& entry : fs::directory_iterator(base))
    if (entry.is_directory()) file = entry.path() / "drafts.json";
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {}).find("I'm on it") != std::string::npos;
  }, 15000));
  fs::remove_all(file);
  fs::create_directory(file);
  hs.clear_faults();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return shown_text_starting(session, status, QStringLiteral("thread-correction-state-"))
        .startsWith(QStringLiteral("Original message sent, but the correction failed: "));
  }, 30000)) << shown_text_starting(session, status, QStringLiteral("thread-correction-state-")).toStdString();
  QQuickItem* retry = shown_starting(session.item(status), QStringLiteral("thread-retry-edit-"));
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Retry correction"));
  session.screenshot(QStringLiteral("thread-composer-correction-failed"));
  fs::remove_all(file);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace thread_composer_window_test
}  // namespace tovren::testing
