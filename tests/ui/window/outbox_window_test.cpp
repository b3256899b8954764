// Sending through the outbox, as two users see it: Enter sends once (the row "Sending…" until the
// echo takes its place), a send while the homeserver fails becomes "Not sent" and Retry sends it
// once, a correction made while the message is still sending arrives once after it, and what the
// user wrote survives the program being killed: the draft, and a send left half done, which comes
// back as a failed send whose Retry reaches the room exactly once.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace outbox_window_test {

constexpr int long_wait_ms = 90000;  // a sync loop recovering from failed syncs waits out its back-off

void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted, std::vector<QQuickItem*>& found) {
  if (!item || !item->isVisible()) return;
  if (wanted(item)) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, wanted, found);
}

std::vector<QQuickItem*> local_rows(const WindowSession& session) {
  std::vector<QQuickItem*> found;
  collect(session.window()->contentItem(), [](QQuickItem* i) { return i->objectName().startsWith(QStringLiteral("message-local:")); }, found);
  return found;
}

std::size_t rows_with_text(const WindowSession& session, const QString& text) {
  std::vector<QQuickItem*> rows;
  collect(session.window()->contentItem(), [](QQuickItem* i) { return i->objectName().startsWith(QStringLiteral("message-")); }, rows);
  std::size_t count = 0;
  for (QQuickItem* row : rows)
    if (QQuickItem* body = shown_child(row, QStringLiteral("message-text")); body && body->property("text").toString() == text) ++count;
  return count;
}

QQuickItem* wait_for_local_row(const WindowSession& session) {
  QQuickItem* row = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    auto rows = local_rows(session);
    row = rows.size() == 1 ? rows.front() : nullptr;
    return row != nullptr;
  }, 15000)) << "no row of the message being sent";
  return row;
}

// Messages of that body (corrections not counted).
std::size_t messages_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& body) {
  std::size_t count = 0;
  for (const auto& e : room_events(hs, user, room))
    if (e["type"] == "m.room.message" && e["content"].value("body", "") == body && !e["content"].contains("m.new_content")) ++count;
  return count;
}

std::string event_id_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& body) {
  for (const auto& e : room_events(hs, user, room))
    if (e["type"] == "m.room.message" && e["content"].value("body", "") == body) return e.value("event_id", "");
  return {};
}

TEST(OutboxWindow, EnterSendsOnceAndASendWhileTheHomeserverFailsIsRetriedOnce) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "Games at eight?");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, question);

  // Enter: the row reads "Sending" while the homeserver holds its answer, the echo takes its place.
  hs.set_fault({{"delay_ms", 2000}});
  enter(session, QStringLiteral("composer-input"), QStringLiteral("On my way"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  QQuickItem* local = wait_for_local_row(session);
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->property("pending").toBool());
  EXPECT_TRUE(accessible_name(local).endsWith(QStringLiteral("Sending"))) << accessible_name(local).toStdString();
  hs.clear_faults();
  std::string sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = event_id_with_body(hs, bob, room, "On my way")).empty(); }, 15000));
  wait_for_message(session, sent);
  EXPECT_TRUE(QTest::qWaitFor([&] { return local_rows(session).empty(); }, 15000));
  EXPECT_EQ(rows_with_text(session, QStringLiteral("On my way")), 1u);
  EXPECT_EQ(messages_with_body(hs, bob, room, "On my way"), 1u) << "Bob has it exactly once";

  // Every request fails: the send becomes "Not sent", the composer stays empty (the failed row is
  // the one copy of the text).
  hs.set_fault({{"fail_count", 100000}, {"fail_status", 500}});
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Still coming"));
  session.key(Qt::Key_Return);
  QQuickItem* failed = wait_for_local_row(session);
  ASSERT_TRUE(failed);
  const QString row_name = failed->objectName();
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item_within(row_name, QStringLiteral("send-failed")) != nullptr; }, long_wait_ms));
  EXPECT_TRUE(accessible_name(session.item(row_name)).endsWith(QStringLiteral("Not sent")));
  EXPECT_EQ(session.item(QStringLiteral("composer-input"))->property("text").toString(), QString()) << "no second copy in the composer";
  session.screenshot(QStringLiteral("outbox-not-sent"));
  hs.clear_faults();
  EXPECT_EQ(messages_with_body(hs, bob, room, "Still coming"), 0u);

  // Retry sends it; Bob gets it once, and the event takes the row's place.
  session.click(QStringLiteral("retry-send"), row_name);
  std::string retried;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(retried = event_id_with_body(hs, bob, room, "Still coming")).empty(); }, long_wait_ms));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(q("message-" + retried)) != nullptr; }, long_wait_ms));
  EXPECT_TRUE(QTest::qWaitFor([&] { return local_rows(session).empty(); }, long_wait_ms));
  EXPECT_EQ(rows_with_text(session, QStringLiteral("Still coming")), 1u);
  EXPECT_EQ(messages_with_body(hs, bob, room, "Still coming"), 1u) << "Retry sent it once";
}

TEST(OutboxWindow, ACorrectionWhileTheMessageIsSendingIsQueuedAndArrivesOnce) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "Games at eight?");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, question);

  hs.set_fault({{"delay_ms", 3000}});
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Im coming"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  QQuickItem* local = wait_for_local_row(session);
  ASSERT_TRUE(local);
  ASSERT_TRUE(local->property("pending").toBool());
  // Up opens the editor on the row still sending; the correction is queued and the editor closes.
  session.key(Qt::Key_Up);
  session.wait_for(QStringLiteral("inline-edit-input"), "activeFocus", true);
  enter(session, QStringLiteral("inline-edit-input"), QStringLiteral("I'm coming"));
  session.key(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("inline-edit-input")); }, 15000)) << "the editor closes at once";
  EXPECT_EQ(rows_with_text(session, QStringLiteral("I'm coming")), 1u) << "the row shows the queued correction";
  hs.clear_faults();

  // Once the message is accepted its correction goes: one correction event, with the last text.
  std::string original;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(original = event_id_with_body(hs, bob, room, "Im coming")).empty(); }, 15000));
  std::vector<std::string> corrections;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(corrections = corrections_of(hs, bob, room, original)).empty(); }, 15000));
  EXPECT_EQ(corrections, (std::vector<std::string>{"I'm coming"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return rows_with_text(session, QStringLiteral("I'm coming")) == 1 && local_rows(session).empty(); }, 15000));
  EXPECT_EQ(corrections_of(hs, bob, room, original).size(), 1u);
  EXPECT_EQ(messages_with_body(hs, bob, room, "Im coming"), 1u);
}

// A drag of file links from the desktop dropped on the conversation, as the window receives it.
void drop_files(WindowSession& session, const std::vector<std::filesystem::path>& files) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
  data->setUrls(urls);
  QQuickItem* target = session.item(QStringLiteral("chat-file-drop"));
  ASSERT_NE(target, nullptr);
  const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 3));
  QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(session.window(), &enter);
  QDragMoveEvent move(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(session.window(), &move);
  QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(session.window(), &drop);
  EXPECT_TRUE(drop.isAccepted()) << "the conversation did not take the drop";
  delete data;
}

int shown_cards(WindowSession& session) {
  QQuickItem* tray = session.item(QStringLiteral("pending-attachments"));
  if (!tray || !tray->isVisible()) return 0;
  return static_cast<int>(tray->property("cards").toList().size());
}

TEST(OutboxWindow, DroppedFilesArriveAsMediaMessagesOfTheirTypeOnceEach) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "Photos?");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, question);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));

  const std::filesystem::path outside = session.directory() / "outside";
  std::filesystem::create_directories(outside);
  const std::filesystem::path photo = outside / "photo.png", notes = outside / "notes.pdf";
  std::ofstream(photo, std::ios::binary) << solid_png(QColor("#3a7bd5"), 120, 80);
  std::ofstream(notes, std::ios::binary) << "%PDF-1.4\n% notes\n";
  drop_files(session, {photo, notes});
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_cards(session) == 2; }, 15000)) << "the tray shows " << shown_cards(session);
  enter(session, QStringLiteral("composer-input"), QStringLiteral("From the trip"));
  session.key(Qt::Key_Return);

  // Bob gets a picture (with the caption) and a file, each once, of the types their names give.
  std::vector<nlohmann::json> media;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    media.clear();
    for (const auto& e : room_events(hs, bob, room))
      if (e["type"] == "m.room.message" && (e["content"].value("msgtype", "") == "m.image" || e["content"].value("msgtype", "") == "m.file"))
        media.push_back(e);
    return media.size() >= 2;
  }, long_wait_ms));
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0]["content"].value("msgtype", ""), "m.image");
  EXPECT_EQ(media[0]["content"]["info"].value("mimetype", ""), "image/png");
  EXPECT_EQ(media[1]["content"].value("msgtype", ""), "m.file");
  EXPECT_EQ(media[1]["content"]["info"].value("mimetype", ""), "application/octet-stream");
  // Drawn in the timeline: the sent events' rows, no local row left, an empty tray.
  wait_for_message(session, media[0].value("event_id", ""));
  wait_for_message(session, media[1].value("event_id", ""));
  EXPECT_TRUE(QTest::qWaitFor([&] { return local_rows(session).empty(); }, long_wait_ms));
  EXPECT_EQ(shown_cards(session), 0);
  session.screenshot(QStringLiteral("outbox-files-sent"));
}

// The kill: the first part runs in a program of its own that kills itself.
std::string env_of(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The account's drafts file under the session's folders (there is one account).
std::filesystem::path drafts_file(const std::filesystem::path& session_dir) {
  const std::filesystem::path base = session_dir / "XDG_DATA_HOME" / "tovren" / "drafts";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec))
    if (std::filesystem::exists(entry.path() / "drafts.json")) return entry.path() / "drafts.json";
  return {};
}

bool drafts_file_holds(const std::filesystem::path& session_dir, const std::vector<std::string>& texts) {
  const std::filesystem::path file = drafts_file(session_dir);
  if (file.empty()) return false;
  const std::string text = file_bytes(file);
  for (const std::string& t : texts)
    if (text.find(t) == std::string::npos) return false;
  return true;
}

// Run only by the test below, in a program of its own: a draft typed in the Garden, a send in the
// Lobby that the homeserver holds, and the program killed while it is sending.
TEST(OutboxKillWindow, DISABLED_ProgramKilledWithADraftAndASendInFlight) {
  const std::filesystem::path dir = env_of("TOVREN_KILL_DIR");
  ASSERT_FALSE(dir.empty());
  WindowSession session({.directory = dir});
  wait_for_workspace(session, env_of("TOVREN_KILL_USER"));
  open_room(session, env_of("TOVREN_KILL_GARDEN"), QStringLiteral("Garden"));
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Half a thought"));
  // The draft reaches the file a moment after the typing, without any close.
  ASSERT_TRUE(QTest::qWaitFor([&] { return drafts_file_holds(dir, {"Half a thought"}); }, 15000));

  open_room(session, env_of("TOVREN_KILL_LOBBY"), QStringLiteral("Lobby"));
  std::ofstream(dir / "ready-to-send") << "1";
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(dir / "homeserver-holds"); }, 30000));
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Sent before the kill"));
  session.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return drafts_file_holds(dir, {"Sent before the kill", "\"sending\":true", "Half a thought"}); }, 15000));
  WindowSession::kill_program();
}

TEST(OutboxKillWindow, ADraftAndAnInterruptedSendSurviveSigkill) {
  TestHomeserver hs;
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::filesystem::path dir = scratch.path().toStdString();
  TestUser alice, bob;
  std::string lobby, garden;
  {
    // Signed in once and closed as usual: the account is saved for the programs after it.
    WindowSession first({.homeserver = true, .directory = dir, .shared_homeserver = &hs});
    alice = sign_in_through_the_form(first, "alice", "pw-alice");
    bob = hs.register_user("bob", "pw-bob");
    lobby = hs.create_room(bob, {{"name", "Lobby"}});
    hs.invite(bob, lobby, alice.user_id);
    hs.join_room(alice, lobby);
    garden = hs.create_room(alice, {{"name", "Garden"}});
    open_room(first, lobby, QStringLiteral("Lobby"));
    open_room(first, garden, QStringLiteral("Garden"));
  }

  // The killed program: once it is about to send, the homeserver holds every answer.
  bool held = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!held && std::filesystem::exists(dir / "ready-to-send")) {
      hs.set_fault({{"delay_ms", 20000}});
      std::ofstream(dir / "homeserver-holds") << "1";
      held = true;
    }
  });
  watcher.start(50);
  const bool killed = run_killed_program("OutboxKillWindow.DISABLED_ProgramKilledWithADraftAndASendInFlight",
                                         {{"TOVREN_KILL_DIR", dir.string()},
                                          {"TOVREN_KILL_USER", alice.user_id},
                                          {"TOVREN_KILL_LOBBY", lobby},
                                          {"TOVREN_KILL_GARDEN", garden}});
  watcher.stop();
  hs.clear_faults();
  ASSERT_TRUE(held) << "the program never came to its send";
  ASSERT_TRUE(killed) << "the program was not killed where it should have been";

  // The next start: the draft is in its composer, the send is a failed one.
  WindowSession after({.homeserver = true, .directory = dir, .shared_homeserver = &hs});
  wait_for_workspace(after, alice.user_id);
  open_room(after, garden, QStringLiteral("Garden"));
  after.wait_for(QStringLiteral("composer-input"), "text", QStringLiteral("Half a thought"));
  open_room(after, lobby, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_local_row(after);
  ASSERT_TRUE(row);
  const QString row_name = row->objectName();
  EXPECT_TRUE(QTest::qWaitFor([&] { return after.item_within(row_name, QStringLiteral("send-failed")) != nullptr; }, 15000));
  after.screenshot(QStringLiteral("outbox-after-kill"));
  after.click(QStringLiteral("retry-send"), row_name);
  std::string sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = event_id_with_body(hs, bob, lobby, "Sent before the kill")).empty(); }, long_wait_ms));
  EXPECT_TRUE(QTest::qWaitFor([&] { return local_rows(after).empty(); }, long_wait_ms));
  EXPECT_EQ(rows_with_text(after, QStringLiteral("Sent before the kill")), 1u);
  EXPECT_EQ(messages_with_body(hs, bob, lobby, "Sent before the kill"), 1u) << "never sent twice";
}

}  // namespace outbox_window_test
}  // namespace tovren::testing
