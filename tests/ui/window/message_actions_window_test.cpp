// A message's actions as a user reaches them: the pointer over a row shows its bar, "•••" opens
// its menu, "Copy Message Link" puts the message's permalink on the clipboard, and "Delete
// Message…" asks first, then redacts the message for everyone in the room; a reply from the bar
// and a correction in the row reach the other member; a pinned message's card opens its links on
// the desktop.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

#include "signed_in_window.h"

namespace tovren::testing {
namespace message_actions_window_test {

TEST(MessageActionsWindow, CopyLinkThenDeleteThroughTheConfirmation) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  hs.send_message(bob, room, "Welcome, everyone.");
  const std::string mine = hs.send_message(alice, room, "Sent to the wrong room, sorry.");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, mine);

  // "Copy Message Link": the room and the event, each percent-encoded.
  open_message_menu(session, row);
  session.screenshot(QStringLiteral("message-menu-open"));
  QGuiApplication::clipboard()->clear();
  session.click(QStringLiteral("message-menu-copy-link"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message link copied"));
  const QString link = QGuiApplication::clipboard()->text();
  const QString prefix = QString::fromStdString("https://matrix.to/#/" + room + "/");
  ASSERT_TRUE(link.startsWith(prefix)) << link.toStdString();
  const QString event_part = link.mid(prefix.size());
  EXPECT_FALSE(event_part.contains(QLatin1Char('$'))) << link.toStdString();
  EXPECT_EQ(QUrl::fromPercentEncoding(event_part.toUtf8()).toStdString(), mine);

  // "Delete Message…" asks first; "Cancel" leaves the message as it was.
  open_message_menu(session, row);
  session.click(QStringLiteral("message-menu-delete"));
  session.wait_for(QStringLiteral("message-editor-context"), "text", QStringLiteral("Lobby · alice"));
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);
  session.screenshot(QStringLiteral("message-delete-confirmation"));
  session.click(QStringLiteral("cancel-message-edit"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("message-editor-content")) == nullptr; }, 5000));
  EXPECT_FALSE(row->property("deleted").toBool());

  // Confirmed, the row becomes the placeholder and the other member sees the message redacted.
  open_message_menu(session, row);
  session.click(QStringLiteral("message-menu-delete"));
  session.wait_for(QStringLiteral("save-message-edit"), "visible", true);
  session.click(QStringLiteral("save-message-edit"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message deleted"));
  QQuickItem* deleted = wait_for_message(session, mine);
  EXPECT_TRUE(QTest::qWaitFor([&] { return deleted->property("deleted").toBool(); }, 5000));
  HttpResult seen = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/event/" +
                                          TestHomeserver::encode(mine), nullptr, bob.access_token);
  ASSERT_EQ(seen.status, 200) << seen.raw;
  EXPECT_FALSE(seen.body["content"].contains("body")) << seen.raw;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// While the deletion is on its way the dialog stays: "Saving…", neither button acts, and Escape
// leaves it open; once the homeserver answers, the message is deleted and the dialog is gone.
TEST(MessageActionsWindow, ADeletionOnItsWayKeepsItsDialog) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string mine = hs.send_message(alice, room, "Posted twice, oops.");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, mine);
  open_message_menu(session, row);
  session.click(QStringLiteral("message-menu-delete"));
  session.wait_for(QStringLiteral("message-editor-dialog"), "visible", true);
  session.wait_for(QStringLiteral("dialog-content-enter-false"), "opacity", 1.0);

  hs.set_fault({{"delay_ms", 3000}});
  session.click(QStringLiteral("save-message-edit"));
  session.wait_for(QStringLiteral("save-message-edit"), "text", QStringLiteral("Saving…"));
  EXPECT_FALSE(session.item(QStringLiteral("save-message-edit"))->isEnabled());
  EXPECT_FALSE(session.item(QStringLiteral("cancel-message-edit"))->isEnabled());
  session.screenshot(QStringLiteral("message-delete-saving"));
  session.key(Qt::Key_Escape);
  QTest::qWait(300);
  EXPECT_TRUE(session.item(QStringLiteral("message-editor-content")) != nullptr &&
              session.item(QStringLiteral("message-editor-content"))->isVisible())
      << "Escape closed the dialog of a deletion on its way";

  hs.clear_faults();
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message deleted"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("message-editor-content")) == nullptr; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return wait_for_message(session, mine)->property("deleted").toBool(); }, 10000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The event of the room whose content body is `body`, as the other user sees it; waits for it.
nlohmann::json wait_for_event_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room,
                                        const std::string& body) {
  nlohmann::json found;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& event : room_events(hs, user, room))
          if (event["content"].value("body", "") == body) found = event;
        return !found.is_null();
      },
      10000))
      << "no event with the body " << body;
  return found;
}

QString row_text(QQuickItem* row) {
  QQuickItem* text = shown_child(row, QStringLiteral("message-text"));
  return text ? text->property("text").toString() : QString();
}

// In a conversation that fills the list, the newest message sits at its foot: its menu moves up to
// stay whole, 8 px inside the window.
TEST(MessageActionsWindow, TheNewestMessagesMenuStaysInsideTheWindow) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  for (int i = 0; i < 30; ++i) hs.send_message(bob, room, "line " + std::to_string(i));
  const std::string mine = hs.send_message(alice, room, "The last word.");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, mine);
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("atYEnd").toBool(); }, 15000));
  ASSERT_GT(row->mapToScene(QPointF(0, row->height())).y(), session.window()->height() / 2.0) << "the row is not at the list's foot";
  session.hover(row);
  const QString more = QStringLiteral("message-more-") + QString::number(row->property("index").toInt());
  session.click(more);
  session.wait_for(QStringLiteral("message-menu"), "visible", true);
  QQuickItem* menu = session.item(QStringLiteral("message-menu"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const QRectF drawn(menu->mapToScene(QPointF(0, 0)), QSizeF(menu->width(), menu->height()));
    return drawn.height() > 0 && drawn.bottom() <= session.window()->height() - 8 + 0.5 && drawn.top() >= 8 - 0.5;
  }, 5000)) << "the menu ends at " << menu->mapToScene(QPointF(0, menu->height())).y() << " of " << session.window()->height();
  session.screenshot(QStringLiteral("message-menu-at-the-foot"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(MessageActionsWindow, AReplyFromTheBarReachesTheOtherUserWithItsQuote) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "Games at eight?");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, question);
  const QString index = QString::number(row->property("index").toInt());

  // The bar's reply names the message's sender above the composer; its cancel takes it back.
  hover_message(session, row);
  session.wait_for(QStringLiteral("reply-message-") + index, "visible", true);
  session.click(QStringLiteral("reply-message-") + index);
  session.wait_for(QStringLiteral("reply-bar"), "visible", true);
  session.wait_for(QStringLiteral("reply-bar-sender"), "text", QStringLiteral("bob"));
  session.click(QStringLiteral("cancel-reply"));
  session.wait_for(QStringLiteral("reply-bar"), "visible", false);

  hover_message(session, row);
  session.wait_for(QStringLiteral("reply-message-") + index, "visible", true);
  session.click(QStringLiteral("reply-message-") + index);
  session.wait_for(QStringLiteral("reply-bar"), "visible", true);
  session.screenshot(QStringLiteral("message-reply-bar"));
  // The reply put the keyboard in the composer: Enter sends.
  session.type(QStringLiteral("Count me in"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("reply-bar"), "visible", false);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());

  const nlohmann::json reply = wait_for_event_with_body(hs, bob, room, "Count me in");
  ASSERT_FALSE(reply.is_null());
  EXPECT_EQ(reply["sender"], alice.user_id);
  EXPECT_EQ(reply["content"]["m.relates_to"]["m.in_reply_to"].value("event_id", ""), question) << reply.dump();

  // Alice's row of the reply quotes the message it answers.
  QQuickItem* answer = wait_for_message(session, reply["event_id"].get<std::string>());
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer->property("hasReply").toBool(); }, 5000));
  EXPECT_EQ(answer->property("replyBody").toString(), QStringLiteral("Games at eight?"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(MessageActionsWindow, ACorrectionInTheRowShowsTheLatestTextOnBothSides) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  hs.send_message(bob, room, "When do we meet?");
  const std::string mine = hs.send_message(alice, room, "Meet at seven");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, mine);
  const QString index = QString::number(row->property("index").toInt());

  // "Edit Message" draws the editor in the row; its "cancel" leaves the message as it was.
  open_message_menu(session, row);
  session.click(QStringLiteral("message-menu-edit"));
  session.wait_for(QStringLiteral("inline-edit-input"), "text", QStringLiteral("Meet at seven"));
  session.click(QStringLiteral("cancel-inline-edit-") + index);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("inline-edit-input")) == nullptr; }, 5000));
  EXPECT_TRUE(row_text(row).contains(QStringLiteral("Meet at seven"))) << row_text(row).toStdString();

  // Up in the empty composer opens the newest own message; Enter sends the correction.
  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_Up);
  session.wait_for(QStringLiteral("inline-edit-input"), "text", QStringLiteral("Meet at seven"));
  // The row being corrected is marked for a moment.
  EXPECT_TRUE(QTest::qWaitFor([&] { return wait_for_message(session, mine)->property("highlighted").toBool(); }, 5000));
  session.screenshot(QStringLiteral("message-inline-editor"));
  enter(session, QStringLiteral("inline-edit-input"), QStringLiteral("Meet at eight"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message edited"));
  QQuickItem* edited = wait_for_message(session, mine);
  EXPECT_TRUE(QTest::qWaitFor([&] { return row_text(edited).contains(QStringLiteral("Meet at eight")); }, 5000))
      << row_text(edited).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_child(edited, QStringLiteral("message-edited")) != nullptr; }, 5000));

  // Bob's side: the correction of Alice's message with the new text.
  const nlohmann::json correction = wait_for_event_with_body(hs, bob, room, "* Meet at eight");
  ASSERT_FALSE(correction.is_null());
  EXPECT_EQ(correction["sender"], alice.user_id);
  EXPECT_EQ(correction["content"]["m.relates_to"].value("rel_type", ""), "m.replace") << correction.dump();
  EXPECT_EQ(correction["content"]["m.relates_to"].value("event_id", ""), mine) << correction.dump();
  EXPECT_EQ(correction["content"]["m.new_content"].value("body", ""), "Meet at eight") << correction.dump();
  // A plain correction's fallback, for clients without edits, is plain text too: no bare "* " as its HTML.
  EXPECT_FALSE(correction["content"].contains("formatted_body")) << correction.dump();
  EXPECT_FALSE(correction["content"].contains("format")) << correction.dump();

  // A formatted correction: its fallback's HTML is "* " before the new HTML.
  session.click(QStringLiteral("composer-input"));
  session.key(Qt::Key_Up);
  session.wait_for(QStringLiteral("inline-edit-input"), "text", QStringLiteral("Meet at eight"));
  enter(session, QStringLiteral("inline-edit-input"), QStringLiteral("Meet at **nine**"));
  session.key(Qt::Key_Return);
  const nlohmann::json formatted = wait_for_event_with_body(hs, bob, room, "* Meet at **nine**");
  ASSERT_FALSE(formatted.is_null());
  EXPECT_EQ(formatted["content"].value("format", ""), "org.matrix.custom.html") << formatted.dump();
  EXPECT_EQ(formatted["content"].value("formatted_body", ""), "* Meet at <strong>nine</strong>") << formatted.dump();
  EXPECT_EQ(formatted["content"]["m.new_content"].value("formatted_body", ""), "Meet at <strong>nine</strong>") << formatted.dump();
  EXPECT_TRUE(QTest::qWaitFor([&] { return row_text(edited).contains(QStringLiteral("nine")); }, 5000)) << row_text(edited).toStdString();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Up in the empty composer, then typing as soon as the editor shows: the keystrokes land in the
// editor every time, Escape closes it, and the next Up opens it again.
TEST(MessageActionsWindow, TheEditorUpOpensTakesTheKeyboardEveryTime) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string mine = hs.send_message(alice, room, "Meet at seven");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, mine);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    session.click(QStringLiteral("composer-input"));
    session.key(Qt::Key_Up);
    session.wait_for(QStringLiteral("inline-edit-input"), "visible", true);
    session.type(QStringLiteral("!"));
    session.wait_for(QStringLiteral("inline-edit-input"), "activeFocus", true);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      QQuickItem* input = session.item(QStringLiteral("inline-edit-input"));
      return input && input->property("text").toString().contains(QLatin1Char('!'));
    }, 5000)) << "the keystroke after Up did not reach the editor";
    session.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("inline-edit-input")) == nullptr; }, 5000))
        << "Escape did not close the editor";
  }
  EXPECT_EQ(session.item(QStringLiteral("composer-input"))->property("text").toString(), QString()) << "a keystroke went to the composer";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The room's pinned list as the other user reads it from the homeserver.
std::vector<std::string> pinned_on_server(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  HttpResult state = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/m.room.pinned_events",
                                nullptr, user.access_token);
  std::vector<std::string> pins;
  if (state.status == 200 && state.body.contains("pinned"))
    for (const auto& id : state.body["pinned"]) pins.push_back(id.get<std::string>());
  return pins;
}

// Bob's message in Alice's room "Lobby", open in the window and pinned from its menu (Alice made
// the room, so she may pin).
struct PinnedMessage {
  TestUser bob;
  std::string room, event_id;
};
PinnedMessage alice_pins_bobs_message(WindowSession& session, const std::string& body) {
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  hs.invite(alice, room, bob.user_id);
  hs.join_room(bob, room);
  const std::string event_id = hs.send_message(bob, room, body);
  open_room(session, room, QStringLiteral("Lobby"));
  open_message_menu(session, wait_for_message(session, event_id));
  session.click(QStringLiteral("message-menu-pin"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message pinned"));
  return {std::move(bob), room, event_id};
}

TEST(MessageActionsWindow, APinFromTheMenuShowsInThePanelAndReachesTheOtherUser) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  const auto [bob, room, rules] = alice_pins_bobs_message(session, "House rules: be kind.");
  EXPECT_EQ(pinned_on_server(hs, bob, room), std::vector<std::string>{rules});

  // The header's Pins button opens the panel with the message's card.
  const QString card = QStringLiteral("pin-card-") + QString::fromStdString(rules);
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(card, "visible", true);
  EXPECT_TRUE(session.item(QStringLiteral("pin-text-") + QString::fromStdString(rules))
                  ->property("text").toString().contains(QStringLiteral("House rules: be kind.")));
  session.screenshot(QStringLiteral("pinned-messages-panel"));

  // The card's secondary click offers "Copy Message Link": the message's permalink on the clipboard.
  QGuiApplication::clipboard()->clear();
  QQuickItem* card_item = session.item(card);
  const QPointF middle = card_item->mapToScene(QPointF(card_item->width() / 2, card_item->height() / 2));
  QTest::mouseClick(session.window(), Qt::RightButton, Qt::NoModifier, middle.toPoint());
  session.click(QStringLiteral("pin-menu-copy-link-") + q(rules));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message link copied"));
  const QString link = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(link.startsWith(QString::fromStdString("https://matrix.to/#/" + room + "/"))) << link.toStdString();
  EXPECT_EQ(QUrl::fromPercentEncoding(link.section(QLatin1Char('/'), -1).toUtf8()).toStdString(), rules) << link.toStdString();

  // "Jump" closes the panel and marks the message in the conversation.
  session.hover(session.item(card));
  session.click(QStringLiteral("jump-pin-") + q(rules));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("pinned-messages-panel")) == nullptr; }, 5000));
  QQuickItem* jumped = wait_for_message(session, rules);
  EXPECT_TRUE(QTest::qWaitFor([&] { return jumped->property("highlighted").toBool(); }, 5000));
  session.click(QStringLiteral("open-pinned-messages"));
  session.wait_for(card, "visible", true);

  // Unpinned from its card: the card goes, and the other member's room has no pins left.
  session.hover(session.item(card));
  session.click(QStringLiteral("unpin-") + QString::fromStdString(rules));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Pin removed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(card) == nullptr; }, 5000));
  session.wait_for(QStringLiteral("pins-empty"), "visible", true);
  EXPECT_TRUE(pinned_on_server(hs, bob, room).empty());
  // The button closes the panel again.
  session.click(QStringLiteral("open-pinned-messages"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("pinned-messages-panel")) == nullptr; }, 5000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A link in a pinned message's card goes to the desktop's opener, and the panel closes for it.
TEST(MessageActionsWindow, ALinkInAPinnedCardOpensOnTheDesktopAndClosesThePanel) {
  WindowSession session({.homeserver = true});
  const std::string agenda = alice_pins_bobs_message(session, "Agenda: https://example.org/agenda?week=3 and bring snacks.").event_id;

  RecordingOpener opener;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
  session.click(QStringLiteral("open-pinned-messages"));
  const QString card_text = QStringLiteral("pin-text-") + q(agenda);
  session.wait_for(card_text, "visible", true);
  // The panel is placed by its width, which its cards set as they are laid out: the link's place
  // is read once the card stays where it is.
  session.hover(session.item(card_text));
  const QUrl link(QStringLiteral("https://example.org/agenda?week=3"));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, link_point(session.item(card_text), link.toString()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("pinned-messages-panel")) == nullptr; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 5000));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(opener.opened, QList<QUrl>{link}) << "exactly the card's link, once";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(MessageActionsWindow, ASecondaryClickOnARowOpensItsMenu) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string note = hs.send_message(bob, room, "Bring snacks.");
  open_room(session, room, QStringLiteral("Lobby"));
  QQuickItem* row = wait_for_message(session, note);
  session.wait_for(QStringLiteral("room-intro"), "visible", true);

  QQuickItem* text = shown_child(row, QStringLiteral("message-text"));
  ASSERT_NE(text, nullptr);
  const QPointF middle = text->mapToScene(QPointF(text->width() / 4, text->height() / 2));
  QTest::mouseClick(session.window(), Qt::RightButton, Qt::NoModifier, middle.toPoint());
  session.wait_for(QStringLiteral("message-menu"), "visible", true);
  QGuiApplication::clipboard()->clear();
  session.click(QStringLiteral("message-menu-copy-text"));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Message text copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Bring snacks."));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("message-menu")); }, 5000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Shift+Tab from where the keyboard is until it reaches the row.
void tab_back_to(WindowSession& session, const QString& row) {
  QStringList passed;
  for (int press = 0; press < 20 && focused_name(session) != row; ++press) {
    session.key(Qt::Key_Tab, Qt::ShiftModifier);
    passed.append(focused_name(session));
  }
  ASSERT_EQ(focused_name(session).toStdString(), row.toStdString()) << passed.join(QLatin1Char(' ')).toStdString();
}

TEST(MessageActionsWindow, TheKeyboardReachesARowItsMenuAndTheComposersReply) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "Games at eight?");
  const std::string latest = hs.send_message(bob, room, "Bring snacks.");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, latest);
  session.wait_for(QStringLiteral("room-intro"), "visible", true);

  // Back from the composer, the list gives the keyboard to its newest row shown; Up goes to the one before.
  session.click(QStringLiteral("composer-input"));
  tab_back_to(session, QStringLiteral("message-") + q(latest));
  session.key(Qt::Key_Up);
  ASSERT_EQ(focused_name(session), QStringLiteral("message-") + q(question));
  // The rows fit: moving among them leaves the list at its end, with no way back to offer.
  EXPECT_FALSE(shown(session, QStringLiteral("jump-to-latest")));

  // Shift+F10 opens the row's menu with the keyboard on its first entry; Down and Enter choose "Reply".
  session.key(Qt::Key_F10, Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-menu"), "visible", true);
  EXPECT_EQ(focused_name(session), QStringLiteral("message-menu-add-reaction"));
  session.screenshot(QStringLiteral("message-menu-from-keys"));
  session.key(Qt::Key_Down);
  EXPECT_EQ(focused_name(session), QStringLiteral("message-menu-reply"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("reply-bar-sender"), "text", QStringLiteral("bob"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("message-menu")); }, 5000));
  EXPECT_EQ(focused_name(session), QStringLiteral("composer-input"));

  // Escape gives the reply up; the message then goes without it, and Shift+Enter breaks its line.
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("reply-bar"), "visible", false);
  session.type(QStringLiteral("Count me in"));
  session.key(Qt::Key_Return, Qt::ShiftModifier);
  session.type(QStringLiteral("and Carol"));
  session.wait_for(QStringLiteral("composer-input"), "text", QStringLiteral("Count me in\nand Carol"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  const nlohmann::json sent = wait_for_event_with_body(hs, bob, room, "Count me in\nand Carol");
  ASSERT_FALSE(sent.is_null());
  EXPECT_FALSE(sent["content"].contains("m.relates_to")) << sent.dump();

  // Back at the list (still at its end), the keyboard is on the newest row again, the message just
  // sent once its event has come back; the Menu key opens its menu, and Escape closes it.
  const std::string sent_id = sent["event_id"].get<std::string>();
  wait_for_message(session, sent_id);
  tab_back_to(session, QStringLiteral("message-") + q(sent_id));
  session.key(Qt::Key_Menu);
  session.wait_for(QStringLiteral("message-menu"), "visible", true);
  session.key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("message-menu")); }, 5000));
  EXPECT_EQ(focused_name(session), QStringLiteral("composer-input"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace message_actions_window_test
}  // namespace tovren::testing
