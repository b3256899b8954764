// The composer as the user meets it against the test homeserver: which key does what (Enter sends
// once, Shift+Enter breaks the line, Enter with Ctrl or on blank text sends nothing, an open ":name"
// completion takes Enter and Escape first), the send icon lit only with something to send, the
// field's placeholder in a channel and a direct chat, the reply bar over it and its reply target
// kept in the saved draft across a restart, and its status area: queued corrections with their
// state and retry, and drafts that cannot be written or read say why, and the action beside the
// text recovers.
#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "signed_in_window.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace composer_window_test {

namespace fs = std::filesystem;

// How many events of the room carry this body, as the user's sync reads them.
std::size_t events_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& body) {
  std::size_t count = 0;
  for (const auto& event : room_events(hs, user, room))
    if (event["content"].value("body", "") == body) ++count;
  return count;
}

// The first event of the room with this body (corrections not counted); null when none has.
nlohmann::json event_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& body) {
  for (const auto& e : room_events(hs, user, room))
    if (e["content"].value("body", "") == body && !e["content"].contains("m.new_content")) return e;
  return nullptr;
}

QString composer_text(WindowSession& session) {
  return session.item(QStringLiteral("composer-input"))->property("text").toString();
}

TEST(ComposerWindow, EnterSendsOnceShiftEnterBreaksTheLineAndACompletionTakesTheKeysFirst) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Kitchen");
  const std::string question = hs.send_message(bob, room, "Tea or coffee?");
  open_room(session, room, QStringLiteral("Kitchen"));
  QQuickItem* row = wait_for_message(session, question);
  const QString field = QStringLiteral("composer-input");
  session.click(field);
  session.wait_for(field, "activeFocus", true);

  // Keys that must not send: the text stays in the composer as the case leaves it.
  struct Case {
    const char* what;
    QString typed;
    Qt::KeyboardModifiers modifiers;
    QString left;  // the composer's text after the key
  };
  const Case kept[] = {
      {"Shift+Enter breaks the line", QStringLiteral("Tea"), Qt::ShiftModifier, QStringLiteral("Tea\n")},
      {"Ctrl+Enter sends nothing", QStringLiteral("please"), Qt::ControlModifier, QStringLiteral("Tea\nplease")},
  };
  for (const Case& c : kept) {
    SCOPED_TRACE(c.what);
    session.type(c.typed);
    session.key(Qt::Key_Return, c.modifiers);
    session.wait_for(field, "text", c.left);
  }
  // Enter sends the two lines as one message: the composer empties and Bob gets it once.
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_with_body(hs, bob, room, "Tea\nplease") == 1; }, 15000));
  // Blank text stays where it is and sends nothing.
  session.type(QStringLiteral("   "));
  session.key(Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(composer_text(session), QStringLiteral("   "));
  session.key(Qt::Key_A, Qt::ControlModifier);
  session.key(Qt::Key_Backspace);
  session.wait_for(field, "text", QString());

  // An open ":name" completion takes Escape (closing it, the text kept) and Enter (inserting the
  // highlighted emoji, not sending).
  session.type(QStringLiteral(":thu"));
  session.wait_for(QStringLiteral("emoji-autocomplete"), "visible", true);
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("emoji-autocomplete"), "visible", false);
  EXPECT_EQ(composer_text(session), QStringLiteral(":thu"));
  session.type(QStringLiteral("m"));
  session.wait_for(QStringLiteral("emoji-autocomplete"), "visible", true);
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QStringLiteral("👍"));
  session.key(Qt::Key_Return);
  session.wait_for(field, "text", QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_with_body(hs, bob, room, "👍") == 1; }, 15000));
  EXPECT_EQ(events_with_body(hs, bob, room, "Tea\nplease"), 1u) << "a message went out twice";

  // The reply bar over the composer.
  const QString index = QString::number(row->property("index").toInt());
  hover_message(session, row);
  session.wait_for(QStringLiteral("reply-message-") + index, "visible", true);
  session.click(QStringLiteral("reply-message-") + index);
  session.wait_for(QStringLiteral("reply-bar"), "visible", true);
  session.wait_for(QStringLiteral("reply-bar-sender"), "text", QStringLiteral("bob"));
  session.screenshot(QStringLiteral("composer-reply-bar"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The account's drafts file (its folder is named by the account id).
fs::path drafts_file(const WindowSession& session) {
  const fs::path base = session.directory() / "XDG_DATA_HOME" / "tovren" / "drafts";
  for (const auto& entry : fs::directory_iterator(base))
    if (entry.is_directory()) return entry.path() / "drafts.json";
  return {};
}

// Replaces the drafts file by a folder of that name, so that writing it fails.
void block_drafts_file(const fs::path& file) {
  fs::remove_all(file);
  fs::create_directory(file);
}

double send_icon_opacity(WindowSession& session) {
  return session.item(QStringLiteral("send-message"))->property("iconOpacity").toDouble();
}

// The send icon is dimmed while the draft holds nothing to send and lit once it does; a channel's
// field names the channel, a direct chat's says "Message".
TEST(ComposerWindow, TheSendIconLightsOnlyWithSomethingToSendAndADirectChatIsNotNamedAChannel) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Kitchen");
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  hs.join_room(alice, chat);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  open_room(session, room, QStringLiteral("Kitchen"));
  const QString field = QStringLiteral("composer-input");
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  EXPECT_DOUBLE_EQ(send_icon_opacity(session), 0.45) << "an empty draft";
  struct Case {
    const char* what;
    QString text;
    double opacity;
  };
  const Case cases[] = {
      {"text lights it", QStringLiteral("Tea"), 1.0},
      {"blanks only", QStringLiteral("   "), 0.45},
      {"text after blanks", QStringLiteral("  tea"), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter(session, field, c.text);
    session.wait_for(field, "text", c.text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return send_icon_opacity(session) == c.opacity; }, 5000)) << send_icon_opacity(session);
  }
  session.screenshot(QStringLiteral("composer-send-lit"));
  session.key(Qt::Key_A, Qt::ControlModifier);
  session.key(Qt::Key_Backspace);
  session.wait_for(field, "text", QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return send_icon_opacity(session) == 0.45; }, 5000));
  session.screenshot(QStringLiteral("composer-send-dimmed"));

  session.click(QStringLiteral("direct-activity"));
  session.wait_for(q("room-" + chat), "visible", true);
  session.click(q("room-" + chat));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->timeline()->property("roomId").toString() == QString::fromStdString(chat); }, 15000));
  session.wait_for(field, "placeholderText", QStringLiteral("Message"));
  EXPECT_DOUBLE_EQ(send_icon_opacity(session), 0.45);
  session.screenshot(QStringLiteral("composer-direct-chat-placeholder"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Resting on each of the composer's buttons shows what it does, in a bubble kept inside the window;
// choosing "Reply" says in the status line whom the message answers.
TEST(ComposerWindow, TheButtonsSayWhatTheyDoAndAReplyNamesItsSender) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Kitchen");
  const std::string question = hs.send_message(bob, room, "Tea or coffee?");
  open_room(session, room, QStringLiteral("Kitchen"));
  QQuickItem* row = wait_for_message(session, question);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  session.wait_for(QStringLiteral("composer-input"), "enabled", true);
  struct Case {
    QString button;
    QString tooltip;
  };
  const Case cases[] = {
      {QStringLiteral("add-attachment"), QStringLiteral("Attach files")},
      {QStringLiteral("open-composer-emoji-picker"), QStringLiteral("Emoji")},
      {QStringLiteral("send-message"), QString::fromUtf8("Send message (Enter) \u00B7 New line (Shift+Enter)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button.toStdString());
    session.wait_for(c.button, "enabled", true);
    session.hover(session.item(c.button));
    session.wait_for(QStringLiteral("button-tooltip-") + c.button, "visible", true);
    EXPECT_EQ(session.item(c.button)->property("tooltip").toString(), c.tooltip);
    session.wait_for_text(c.tooltip);
    // The bubble keeps 8 pixels inside the window, the send button's beside its right edge too.
    QQuickItem* bubble = session.item(QStringLiteral("button-tooltip-") + c.button);
    const QRectF at = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
    EXPECT_GE(at.left(), 8);
    EXPECT_LE(at.right(), session.window()->width() - 8);
  }
  session.screenshot(QStringLiteral("composer-send-tooltip"));

  // The row stays put once the room's start has loaded above it (or after a while without it).
  QTest::qWaitFor([&] { return shown(session, QStringLiteral("room-intro")); }, 5000);
  const QString index = QString::number(row->property("index").toInt());
  session.hover(row);
  session.click(QStringLiteral("reply-message-") + index);
  session.wait_for(QStringLiteral("reply-bar"), "visible", true);
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Replying to bob"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A reply target chosen and left unsent stays in the conversation's saved draft: after a restart
// the reply bar is back over the composer, and the message sent then answers that message.
TEST(ComposerWindow, AReplyTargetLeftInTheDraftIsBackAfterARestartAndTheSendAnswersIt) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Kitchen");
  const std::string question = hs.send_message(bob, room, "Tea or coffee?");
  open_room(session, room, QStringLiteral("Kitchen"));
  QQuickItem* row = wait_for_message(session, question);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  const QString index = QString::number(row->property("index").toInt());
  hover_message(session, row);
  session.wait_for(QStringLiteral("reply-message-") + index, "visible", true);
  session.click(QStringLiteral("reply-message-") + index);
  session.wait_for(QStringLiteral("reply-bar"), "visible", true);
  // Saved a moment later, with no text typed: the reply alone is the draft.
  const fs::path file = drafts_file(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return file_bytes(file).find(question) != std::string::npos; }, 15000)) << file_bytes(file);

  restart_into_saved_session(session, alice.user_id);
  wait_for_workspace(session, alice.user_id);
  open_room(session, room, QStringLiteral("Kitchen"));
  session.wait_for(QStringLiteral("reply-bar"), "visible", true);
  session.wait_for(QStringLiteral("reply-bar-sender"), "text", QStringLiteral("bob"));
  session.screenshot(QStringLiteral("composer-reply-after-restart"));

  enter(session, QStringLiteral("composer-input"), QStringLiteral("Tea, please"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("reply-bar"), "visible", false);
  nlohmann::json sent;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(sent = event_with_body(hs, bob, room, "Tea, please")).is_null(); }, 15000));
  EXPECT_EQ(sent["content"]["m.relates_to"]["m.in_reply_to"].value("event_id", ""), question) << sent.dump();
  // Sent, the reply is no longer part of any draft.
  ASSERT_TRUE(QTest::qWaitFor([&] { return file_bytes(file).find("\"drafts\":{}") != std::string::npos; }, 15000)) << file_bytes(file);
}

// The first shown item whose objectName starts with `prefix`; null when none is shown.
QQuickItem* shown_with_prefix(QQuickItem* item, const QString& prefix) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName().startsWith(prefix)) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = shown_with_prefix(child, prefix)) return found;
  return nullptr;
}

QString shown_state_of_correction(WindowSession& session) {
  QQuickItem* state = shown_with_prefix(session.item(QStringLiteral("draft-send-status")), QStringLiteral("correction-state-"));
  return state ? state->property("text").toString() : QString();
}

// A correction of a message still sending is listed over the composer with why it waits; when its
// own send fails (here its recovery data cannot be written) the card says so and offers the retry,
// which sends it once; sent, the card goes.
TEST(ComposerStatusWindow, AQueuedCorrectionShowsItsStateAndItsRetrySendsItOnce) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string question = hs.send_message(bob, room, "Games at eight?");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, question);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));

  // The homeserver holds the message's answer: its correction waits, and says so.
  hs.set_fault({{"delay_ms", 4000}});
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Im coming"));
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("composer-input"), "text", QString());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* local = shown_with_prefix(session.window()->contentItem(), QStringLiteral("message-local:"));
    return local && local->property("pending").toBool();
  }, 15000)) << "no row of the message being sent";
  session.key(Qt::Key_Up);
  session.wait_for(QStringLiteral("inline-edit-input"), "activeFocus", true);
  enter(session, QStringLiteral("inline-edit-input"), QStringLiteral("I'm coming"));
  session.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return shown_state_of_correction(session) ==
           QStringLiteral("Correction saved. Waiting for the original message to send; retry the original if sending failed.");
  }, 15000)) << shown_state_of_correction(session).toStdString();
  QQuickItem* body = shown_with_prefix(session.item(QStringLiteral("draft-send-status")), QStringLiteral("correction-body-"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->property("text").toString(), QStringLiteral("I'm coming"));
  EXPECT_EQ(shown_with_prefix(session.item(QStringLiteral("draft-send-status")), QStringLiteral("retry-edit-")), nullptr);
  session.screenshot(QStringLiteral("composer-correction-waiting"));

  // The message goes through, but the drafts file cannot be written any more: the correction is
  // not sent without its recovery data, and its card says so.
  const fs::path file = drafts_file(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return file_bytes(file).find("I'm coming") != std::string::npos; }, 15000));
  block_drafts_file(file);
  hs.clear_faults();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_state_of_correction(session).startsWith(QStringLiteral("Original message sent, but the correction failed: ")); }, 30000))
      << shown_state_of_correction(session).toStdString();
  QQuickItem* retry = shown_with_prefix(session.item(QStringLiteral("draft-send-status")), QStringLiteral("retry-edit-"));
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Retry correction"));
  session.screenshot(QStringLiteral("composer-correction-failed"));
  fs::remove_all(file);

  const QString retry_name = retry->objectName();
  session.click(retry_name);
  nlohmann::json original;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(original = event_with_body(hs, bob, room, "Im coming")).is_null(); }, 90000));
  const std::string original_id = original.value("event_id", "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !corrections_of(hs, bob, room, original_id).empty(); }, 90000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_state_of_correction(session).isEmpty(); }, 15000)) << "the sent correction's card stays";
  EXPECT_EQ(corrections_of(hs, bob, room, original_id), (std::vector<std::string>{"I'm coming"})) << "sent once";
}

QString shown_text(WindowSession& session, const QString& name) { return session.item(name)->property("text").toString(); }

// The fill a button is drawn with.
QColor button_colour(WindowSession& session, const QString& name) {
  auto* background = session.item(name)->property("background").value<QQuickItem*>();
  return background ? background->property("color").value<QColor>() : QColor();
}

TEST(ComposerStatusWindow, DraftsThatCannotBeWrittenOrReadSayWhyAndTheirActionRecovers) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Notes"}});
  open_room(session, room, QStringLiteral("Notes"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  // The room's creator sees "Edit Channel" in its intro, a workspace button.
  session.wait_for(QStringLiteral("intro-edit-channel"), "visible", true);
  EXPECT_TRUE(session.item(QStringLiteral("intro-edit-channel"))->isEnabled());
  EXPECT_EQ(button_colour(session, QStringLiteral("intro-edit-channel")), QColor(0x303137));
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Buy more tea"));
  const fs::path file = drafts_file(session);
  ASSERT_FALSE(file.empty());

  // A close whose drafts write fails keeps the window, says why and offers both ways on.
  block_drafts_file(file);
  session.window()->close();
  session.wait_for(QStringLiteral("drafts-error"), "visible", true);
  EXPECT_TRUE(shown_text(session, QStringLiteral("drafts-error-text")).startsWith(QStringLiteral("Could not save drafts before closing: ")));
  session.wait_for(QStringLiteral("retry-draft-storage"), "text", QStringLiteral("Retry saving drafts"));
  session.wait_for(QStringLiteral("close-without-draft-save"), "visible", true);
  EXPECT_TRUE(session.window()->isVisible());
  // Both actions are workspace buttons, not the toolkit's grey ones.
  for (const QString& button : {QStringLiteral("retry-draft-storage"), QStringLiteral("close-without-draft-save")})
    EXPECT_EQ(button_colour(session, button), QColor(0x303137)) << button.toStdString();
  session.screenshot(QStringLiteral("composer-drafts-save-failed"));

  // Retry, the obstacle gone: the file holds the draft and the notices go.
  fs::remove_all(file);
  session.click(QStringLiteral("retry-draft-storage"));
  session.wait_for(QStringLiteral("drafts-error"), "visible", false);
  session.wait_for(QStringLiteral("close-without-draft-save"), "visible", false);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_NE(file_bytes(file).find("Buy more tea"), std::string::npos) << file_bytes(file);

  // Refused, then typed on while the file is still blocked: the save after the pause says so and the
  // offer stays; once the file can be written, the next pause's save ends both.
  block_drafts_file(file);
  session.window()->close();
  session.wait_for(QStringLiteral("close-without-draft-save"), "visible", true);
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Buy more tea and milk"));
  QString unsaved;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    unsaved = shown_text(session, QStringLiteral("drafts-error-text"));
    return unsaved.startsWith(QStringLiteral("Drafts could not be saved: "));
  }, 15000)) << unsaved.toStdString();
  EXPECT_TRUE(unsaved.endsWith(QStringLiteral(". Free space or restore access, then retry."))) << unsaved.toStdString();
  EXPECT_TRUE(session.item(QStringLiteral("close-without-draft-save"))->isVisible());
  fs::remove_all(file);
  enter(session, QStringLiteral("composer-input"), QStringLiteral("Buy more tea"));
  session.wait_for(QStringLiteral("drafts-error"), "visible", false);
  session.wait_for(QStringLiteral("close-without-draft-save"), "visible", false);

  // Refused again: closing without saving closes at once.
  block_drafts_file(file);
  session.window()->close();
  session.wait_for(QStringLiteral("close-without-draft-save"), "visible", true);
  session.click(QStringLiteral("close-without-draft-save"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.window()->isVisible(); }, 15000)) << "the window stayed";

  // An unreadable file at the next start: kept as it is, the load's failure shown with its retry.
  fs::remove_all(file);
  const std::string unreadable = "{\"version\": 1, \"drafts\": [not json";
  { std::ofstream(file, std::ios::binary) << unreadable; }
  session.restart();
  wait_for_workspace(session, alice.user_id);
  open_room(session, room, QStringLiteral("Notes"));
  session.wait_for(QStringLiteral("drafts-error"), "visible", true);
  EXPECT_TRUE(shown_text(session, QStringLiteral("drafts-error-text")).startsWith(QStringLiteral("Could not load drafts: ")));
  EXPECT_TRUE(shown_text(session, QStringLiteral("drafts-error-text")).endsWith(QStringLiteral(". Retry after checking your local storage.")));
  // Without its drafts the field takes no typing: what was typed could not be kept.
  session.wait_for(QStringLiteral("composer-input"), "enabled", false);
  session.wait_for(QStringLiteral("retry-draft-storage"), "text", QStringLiteral("Retry loading drafts"));
  EXPECT_EQ(file_bytes(file), unreadable);
  session.screenshot(QStringLiteral("composer-drafts-load-failed"));

  // Retry once the file is moved away: the drafts open and the card goes.
  fs::rename(file, file.string() + ".kept");
  session.click(QStringLiteral("retry-draft-storage"));
  session.wait_for(QStringLiteral("drafts-error"), "visible", false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
  session.wait_for(QStringLiteral("composer-input"), "enabled", true);
}

}  // namespace composer_window_test
}  // namespace tovren::testing
