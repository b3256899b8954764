// The message list's own controls as the user meets them, against the test homeserver: scrolled
// up in a long conversation, "Jump to present" shows and brings the newest message back; a message
// this device cannot read shows the notice with its count, "Retry decryption" reports what the
// retry read and why the backup did not help, and "Encryption settings" leaves the conversation for
// the settings page. A reply whose message lies 200 messages back brings that message in with its
// surroundings and highlights it; "Load newer messages" pages forward from there and "Jump to
// present" goes back to the newest messages. Unreadable and deleted messages name their sender
// and show his picture as his other messages do.
#include <QQuickItem>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/theme/theme.h"

namespace tovren::testing {
namespace timeline_controls_window_test {

// An encrypted message sealed with a session key no device of the reader ever got.
std::string send_sealed_message(TestHomeserver& hs, const TestUser& sender, const std::string& room) {
  return hs.send_event(sender, room, "m.room.encrypted",
                       {{"algorithm", "m.megolm.v1.aes-sha2"},
                        {"ciphertext", "AwgAEnBvbmx5IG5vaXNl"},
                        {"device_id", "BOBDEVICE"},
                        {"sender_key", "c2VuZGVyIGtleSBvZiBub2JvZHk"},
                        {"session_id", "c2Vzc2lvbiBub2JvZHkgc2hhcmVk"}});
}

using nlohmann::json;

TEST(TimelineControlsWindow, JumpToPresentShowsWhenScrolledUpAndBringsTheNewestMessageBack) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Long talk"}, {"preset", "public_chat"}});
  std::string newest;
  for (int i = 0; i < 60; ++i) newest = hs.send_message(bob, room, "Long talk message " + std::to_string(i));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Long talk"));
  wait_for_message(session, newest);
  session.wait_for(QStringLiteral("timeline"), "atYEnd", true);
  EXPECT_FALSE(shown(session, QStringLiteral("jump-to-latest"))) << "shown at the newest message";

  QQuickItem* list = session.item(QStringLiteral("timeline"));
  for (int i = 0; i < 8; ++i) wheel_notch(session, list, true);
  session.wait_for(QStringLiteral("jump-to-latest"), "visible", true);
  QQuickItem* jump = session.item(QStringLiteral("jump-to-latest"));
  EXPECT_EQ(jump->property("text").toString(), QStringLiteral("↓  Jump to present"));
  EXPECT_EQ(accessible_name(jump), QStringLiteral("Return to latest messages"));
  session.screenshot(QStringLiteral("timeline-jump-to-present"));

  session.click(QStringLiteral("jump-to-latest"));
  session.wait_for(QStringLiteral("timeline"), "atYEnd", true);
  session.wait_for(QStringLiteral("jump-to-latest"), "visible", false);
  wait_for_message(session, newest);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

int message_count(WindowSession& session) { return session.root()->timeline()->property("messageCount").toInt(); }

TEST(TimelineControlsWindow, AReplyToAMessageFarBackJumpsToItHighlightsItAndPagesNewerMessagesIn) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Far back"}, {"preset", "public_chat"}});
  const std::string far = hs.send_message(bob, room, "The far message");
  for (int i = 0; i < 200; ++i) hs.send_message(bob, room, "Filler " + std::to_string(i));
  const std::string reply = hs.send_event(bob, room, "m.room.message",
                                          {{"msgtype", "m.text"},
                                           {"body", "About the far message"},
                                           {"m.relates_to", {{"m.in_reply_to", {{"event_id", far}}}}}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Far back"));
  wait_for_message(session, reply);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->timeline()->property("loadingOlder").toBool(); }, 20000));
  ASSERT_EQ(session.item(QStringLiteral("message-") + QString::fromStdString(far)), nullptr) << "not loaded before the jump";

  // The quote of the reply: its message comes in with the ones around it, highlighted at the top.
  session.click(QStringLiteral("reply-preview"));
  const QString far_row = QStringLiteral("message-") + QString::fromStdString(far);
  session.wait_for(far_row, "visible", true);
  session.wait_for(far_row, "highlighted", true);
  session.wait_for_text(QStringLiteral("The far message"));
  EXPECT_TRUE(session.root()->timeline()->property("jumpWindow").toBool());
  session.wait_for(QStringLiteral("jump-to-latest"), "visible", true);
  EXPECT_EQ(session.item(QStringLiteral("message-") + QString::fromStdString(reply)), nullptr) << "the live end is not shown";
  session.screenshot(QStringLiteral("timeline-jumped-to-message"));
  // The mark comes off again by itself.
  session.wait_for(far_row, "highlighted", false);

  // Wheeled down to the end of what came in, "Load newer messages" is offered; its click brings the
  // next page in below.
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (list->property("atYEnd").toBool()) return true;
    wheel_notch(session, list, false);
    return false;
  }, 20000));
  session.wait_for(QStringLiteral("load-newer-history"), "visible", true);
  EXPECT_EQ(session.item(QStringLiteral("load-newer-history"))->property("text").toString(), QStringLiteral("Load newer messages"));
  session.screenshot(QStringLiteral("timeline-load-newer"));
  const int before = message_count(session);
  session.click(QStringLiteral("load-newer-history"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return message_count(session) > before; }, 20000));
  EXPECT_EQ(session.item(QStringLiteral("message-") + QString::fromStdString(reply)), nullptr)
      << "a page of newer messages, not the live end";
  // At the end again, the wheel turned further down asks for the next one.
  const int paged = message_count(session);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    wheel_notch(session, list, false);
    return message_count(session) > paged;
  }, 20000));

  // Back to the present: the reply again, the window gone.
  session.click(QStringLiteral("jump-to-latest"));
  wait_for_message(session, reply);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->timeline()->property("jumpWindow").toBool(); }, 20000));
  session.wait_for(QStringLiteral("timeline"), "atYEnd", true);
  session.wait_for(QStringLiteral("jump-to-latest"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(TimelineControlsWindow, AnUnreadableMessageShowsTheNoticeItsRetryAndEncryptionSettings) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Sealed", {{"preset", "public_chat"}}));
  hs.send_message(bob, room, "Before the sealed one");
  const std::string sealed = send_sealed_message(hs, bob, room);
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Sealed"));

  session.wait_for(QStringLiteral("decryption-notice"), "visible", true);
  session.wait_for(QStringLiteral("decryption-notice-title"), "text",
                   QStringLiteral("1 encrypted message is unavailable on this device"));
  // The notice stands above the rows, never over them.
  QQuickItem* sealed_row = wait_for_message(session, sealed);
  QQuickItem* notice = session.item(QStringLiteral("decryption-notice"));
  EXPECT_GE(sealed_row->mapToScene({0, 0}).y(), notice->mapToScene({0, notice->height()}).y());
  EXPECT_TRUE(shown(session, QStringLiteral("encryption-settings")));
  EXPECT_TRUE(shown(session, QStringLiteral("button-Retry backup download")));
  session.screenshot(QStringLiteral("timeline-undecryptable-notice"));

  // No backup unlocked on this device: the retry reads what it can and says why the backup did not help.
  session.click(QStringLiteral("button-Retry backup download"));
  session.wait_for(QStringLiteral("decryption-status"), "text",
                   QStringLiteral("Recovered 0 of 1 messages. 1 still unavailable. Backup: this device has not "
                                  "unlocked your key backup; enter its recovery key or verify this device first."));
  session.wait_for(QStringLiteral("button-Retry backup download"), "enabled", true);
  session.wait_for(QStringLiteral("decryption-notice-title"), "text",
                   QStringLiteral("1 encrypted message is unavailable on this device"));
  // The notice grows to hold the status below its buttons.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* status = session.item(QStringLiteral("decryption-status"));
    const QRectF box = status->mapRectToItem(notice, QRectF(0, 0, status->width(), status->height()));
    return status->height() > 0 && box.top() >= 0 && box.bottom() <= notice->height();
  }, 5000));

  // Its encryption settings are the Devices page's security section, where the backup is unlocked.
  session.click(QStringLiteral("encryption-settings"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Devices"));
  session.wait_for(QStringLiteral("encryption-backup-card"), "visible", true);
  session.wait_for(QStringLiteral("recovery-key"), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// With a thread open beside the room, the retry is the thread's: it counts the thread's sealed
// reply, not the room's two sealed messages, and reads the thread again into its pane.
TEST(TimelineControlsWindow, TheRetryWithAThreadOpenRetriesTheThread) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Sealed", {{"preset", "public_chat"}}));
  send_sealed_message(hs, bob, room);
  send_sealed_message(hs, bob, room);
  const std::string root = hs.send_message(bob, room, "Who brings the tent?");
  hs.send_event(bob, room, "m.room.encrypted",
                {{"algorithm", "m.megolm.v1.aes-sha2"},
                 {"ciphertext", "AwgAEnBvbmx5IG5vaXNl"},
                 {"device_id", "BOBDEVICE"},
                 {"sender_key", "c2VuZGVyIGtleSBvZiBub2JvZHk"},
                 {"session_id", "c2Vzc2lvbiBub2JvZHkgc2hhcmVk"},
                 {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Sealed"));
  session.wait_for(QStringLiteral("decryption-notice"), "visible", true);
  QQuickItem* root_row = wait_for_message(session, root);
  const QString summary = QStringLiteral("open-message-thread-") + QString::number(root_row->property("index").toInt());
  QQuickItem* opener = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (opener = shown_child(root_row, summary)) != nullptr && opener->isEnabled(); }, 15000));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, opener->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  const ui::ThreadPaneState& pane = session.root()->state().timeline.thread_pane;
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.messages.size() == 2 && !pane.loading; }, 15000));

  session.click(QStringLiteral("button-Retry backup download"));
  session.wait_for(QStringLiteral("decryption-status"), "text",
                   QStringLiteral("Recovered 0 of 1 messages. 1 still unavailable. Backup: this device has not "
                                  "unlocked your key backup; enter its recovery key or verify this device first."));
  EXPECT_EQ(pane.messages.size(), 2u);
  EXPECT_EQ(pane.thread_root, root);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A member fills a room that is not encrypted with encrypted-looking garbage: the rows show what
// they are, but the room raises no notice of messages whose keys this device lacks.
TEST(TimelineControlsWindow, GarbageInARoomThatIsNotEncryptedRaisesNoMissingKeysNotice) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, {{"name", "Open"}, {"preset", "public_chat"}});
  hs.send_message(bob, room, "Before the garbage");
  std::string last;
  for (int i = 0; i < 5; ++i) last = send_sealed_message(hs, bob, room);
  const std::string marker = hs.send_message(bob, room, "After the garbage");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Open"));
  wait_for_message(session, marker);
  wait_for_message(session, last);
  EXPECT_FALSE(session.root()->timeline()->property("undecryptableShown").toBool());
  EXPECT_FALSE(shown(session, QStringLiteral("decryption-notice")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// At the window's smallest size with the threads pane open beside the conversation, the header and
// the notice about unreadable messages keep every control whole: the room's name and the notice's
// texts give way, its buttons go onto another line.
TEST(TimelineControlsWindow, AtTheSmallestWindowWithAPaneOpenTheHeaderAndTheNoticeKeepTheirControls) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("A sealed room whose name is rather long indeed",
                                                              {{"preset", "public_chat"}}));
  send_sealed_message(hs, bob, room);
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("A sealed room whose name is rather long indeed"));
  session.wait_for(QStringLiteral("decryption-notice"), "visible", true);
  session.click(QStringLiteral("browse-threads"));
  session.window()->resize(session.window()->minimumSize());
  QTest::qWait(200);

  const auto whole_inside = [&](const char* name, const char* within) {
    QQuickItem* item = session.item(QLatin1String(name));
    QQuickItem* outer = session.item(QLatin1String(within));
    if (!item || !outer || !item->isVisible() || item->width() <= 0) return false;
    const QRectF box = item->mapRectToItem(outer, QRectF(0, 0, item->width(), item->height()));
    return box.left() >= 0 && box.right() <= outer->width() + 0.5 && box.bottom() <= outer->height() + 0.5;
  };
  for (const char* control : {"channel-notifications", "browse-threads", "open-pinned-messages", "toggle-members", "open-message-search"})
    EXPECT_TRUE(QTest::qWaitFor([&] { return whole_inside(control, "room-header"); }, 5000)) << control;
  for (const char* control : {"encryption-settings", "button-Retry backup download"})
    EXPECT_TRUE(QTest::qWaitFor([&] { return whole_inside(control, "decryption-notice"); }, 5000)) << control;
  session.screenshot(QStringLiteral("timeline-smallest-window-with-pane"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// With a thread open, from the smallest window up: the header and the unreadable-messages notice
// keep their controls whole wherever the conversation shows beside the thread pane, the pane keeps
// its own, and the connection banner over them all keeps its button. A control squeezed below its
// own width, or reaching out of what holds it, is cut.
TEST(TimelineControlsWindow, WithTheThreadPaneOpenTheHeaderThePaneAndTheBannersKeepTheirControlsAtEveryWidth) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("A sealed room whose name is rather long indeed",
                                                              {{"preset", "public_chat"}}));
  send_sealed_message(hs, bob, room);
  const std::string root = hs.send_message(bob, room, "Who brings the tent?");
  thread_reply(hs, bob, room, root, "I do");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("A sealed room whose name is rather long indeed"));
  session.wait_for(QStringLiteral("decryption-notice"), "visible", true);
  QQuickItem* root_row = wait_for_message(session, root);
  const QString summary = QStringLiteral("open-message-thread-") + QString::number(root_row->property("index").toInt());
  QQuickItem* opener = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (opener = shown_child(root_row, summary)) != nullptr && opener->isEnabled(); }, 15000));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, opener->mapToScene(QPointF(12, 12)).toPoint());
  session.wait_for(QStringLiteral("thread-pane"), "visible", true);
  // The homeserver stops answering syncs: the connection banner and its Retry stand over the row.
  // (A message ends the sync the window waits in, so its next one meets the fault.)
  hs.set_fault({{"fail_path", "/sync"}, {"fail_count", 1000000}, {"fail_status", 502}});
  hs.send_message(bob, room, "Anyone there?");
  session.wait_for(QStringLiteral("button-Retry connection"), "visible", true);

  // Whole: as wide as it asks to be and inside what holds it.
  const auto whole_inside = [&](const QString& name, const QString& within) {
    QQuickItem* outer = session.item(within);
    QQuickItem* item = outer ? shown_child(outer, name) : nullptr;
    if (!item || item->width() + 0.5 < item->implicitWidth()) return false;
    const QRectF box = item->mapRectToItem(outer, QRectF(0, 0, item->width(), item->height()));
    return box.left() >= -0.5 && box.right() <= outer->width() + 0.5 && box.bottom() <= outer->height() + 0.5;
  };
  const int height = session.window()->minimumSize().height();
  // Straight from the window's first 1320 px to 1100 (where the pane narrows a turn after the
  // resize), then up and down again: the row is laid out anew at each width, whichever way the
  // window went.
  ASSERT_EQ(session.window()->width(), 1320);
  for (const int width : {1100, session.window()->minimumSize().width(), 1060, 1200, 1440, 1700, 1200, 1320, 1100}) {
    SCOPED_TRACE(width);
    session.window()->resize(width, height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("thread-pane"))->width() > 0; }, 5000));
    QTest::qWait(200);
    for (const char* control : {"thread-follow", "close-thread"})
      EXPECT_TRUE(QTest::qWaitFor([&] { return whole_inside(QLatin1String(control), QStringLiteral("thread-pane")); }, 5000)) << control;
    EXPECT_TRUE(QTest::qWaitFor([&] { return whole_inside(QStringLiteral("button-Retry connection"), QStringLiteral("connection-banner")); }, 5000));
    // Beside the pane, or not at all: the conversation is never squeezed below its controls.
    if (!shown(session, QStringLiteral("room-header"))) continue;
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("room-header"))->width() >= ui::Theme::conversation_min_width(); }, 5000))
        << "the header is " << session.item(QStringLiteral("room-header"))->width() << " px wide";
    for (const char* control : {"channel-notifications", "browse-threads", "open-pinned-messages", "toggle-members", "open-message-search"})
      EXPECT_TRUE(QTest::qWaitFor([&] { return whole_inside(QLatin1String(control), QStringLiteral("room-header")); }, 5000)) << control;
    for (const char* control : {"encryption-settings", "button-Retry backup download"})
      EXPECT_TRUE(QTest::qWaitFor([&] { return whole_inside(QLatin1String(control), QStringLiteral("decryption-notice")); }, 5000)) << control;
    session.screenshot(QStringLiteral("timeline-thread-pane-at-%1").arg(width));
  }
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// An encrypted message deleted, Bob's that this device never could read and Alice's own that it
// encrypted itself: each row reads as deleted, and neither is counted among the unavailable ones,
// so the notice that sends the user to the encryption settings goes.
TEST(TimelineControlsWindow, DeletedEncryptedMessagesReadDeletedAndAreNotCountedUnavailable) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(bob, encrypted_room("Sealed", {{"preset", "public_chat"}}));
  const std::string sealed = send_sealed_message(hs, bob, room);
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  open_room(session, room, QStringLiteral("Sealed"));
  session.wait_for(QStringLiteral("decryption-notice-title"), "text",
                   QStringLiteral("1 encrypted message is unavailable on this device"));

  // Alice's own message goes out encrypted from the composer.
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("Sent to the wrong room"));
  session.key(Qt::Key_Return);
  session.wait_for_text(QStringLiteral("Sent to the wrong room"));
  std::string mine;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const json& e : room_events(hs, bob, room))
      if (e.value("sender", "") == alice.user_id && e.value("type", "") == "m.room.encrypted") mine = e.value("event_id", "");
    return !mine.empty();
  }, 15000)) << "the message did not go out encrypted";
  QQuickItem* own_row = wait_for_message(session, mine);
  EXPECT_FALSE(own_row->property("deleted").toBool());

  auto redact = [&](const TestUser& by, const std::string& event_id, const json& content) {
    HttpResult r = hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/redact/" +
                                         TestHomeserver::encode(event_id) + "/r-" + event_id.substr(1, 8),
                              content, by.access_token);
    ASSERT_EQ(r.status, 200) << r.raw;
  };
  redact(bob, sealed, json::object());
  redact(alice, mine, {{"reason", "wrong room"}});

  struct Case {
    const char* whose;
    std::string event_id;
    QString reason;
  };
  const Case cases[] = {{"Bob's, never readable here", sealed, QString()}, {"Alice's own", mine, QStringLiteral("wrong room")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whose);
    QQuickItem* row = wait_for_message(session, c.event_id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("deleted").toBool(); }, 15000));
    EXPECT_EQ(row->property("deletedReason").toString(), c.reason);
  }
  session.wait_for(QStringLiteral("decryption-notice"), "visible", false);
  EXPECT_FALSE(session.root()->timeline()->property("undecryptableShown").toBool());
  session.screenshot(QStringLiteral("timeline-deleted-encrypted-messages"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Whether the avatar of the row's header draws a picture (not a generated initial).
bool draws_picture(QQuickItem* avatar) {
  for (QQuickItem* child : avatar->childItems())
    if (child->isVisible() && child->property("hasImage").toBool()) return true;
  return false;
}

TEST(TimelineControlsWindow, UnreadableAndDeletedMessagesNameTheirSenderAsHisOtherMessagesDo) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string picture = upload_png(hs, bob, solid_png(QColor("#d5763a")));
  hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(bob.user_id) + "/displayname",
             {{"displayname", "Bob Builder"}}, bob.access_token);
  hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(bob.user_id) + "/avatar_url",
             {{"avatar_url", picture}}, bob.access_token);
  const std::string room = hs.create_room(bob, encrypted_room("Sealed", {{"preset", "public_chat"}}));
  const std::string sealed = send_sealed_message(hs, bob, room);
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, room);
  hs.send_message(alice, room, "Hello?");
  const std::string gone = hs.send_message(bob, room, "Sent too soon");
  hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/redact/" + TestHomeserver::encode(gone) + "/t1",
             json::object(), bob.access_token);
  hs.send_message(alice, room, "What was that?");
  const std::string readable = hs.send_message(bob, room, "Never mind");
  open_room(session, room, QStringLiteral("Sealed"));

  struct Case {
    const char* kind;
    std::string event_id;
  };
  const Case cases[] = {{"readable", readable}, {"unreadable", sealed}, {"deleted", gone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QQuickItem* row = wait_for_message(session, c.event_id);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      QQuickItem* name = shown_child(row, QStringLiteral("message-sender"));
      return name && name->property("text").toString() == QStringLiteral("Bob Builder");
    }, 15000)) << row->property("senderName").toString().toStdString();
    QQuickItem* avatar = shown_child(row, QStringLiteral("message-sender-avatar"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->property("name").toString(), QStringLiteral("Bob Builder"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return draws_picture(avatar); }, 15000)) << "the row shows no picture of Bob";
  }
  session.screenshot(QStringLiteral("timeline-unreadable-and-deleted-senders"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace timeline_controls_window_test
}  // namespace tovren::testing
