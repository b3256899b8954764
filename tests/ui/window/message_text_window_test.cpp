// A message's text as the other user wrote it: Markdown's HTML drawn through the allow-list (bold,
// code, quotes, lists, links; scripts and forged pills gone), a mention of the signed-in user as a
// highlighted pill, a web link opened through the desktop's opener, the latest edit with
// "(edited)", a long message collapsed behind "Show more" until the user asks for all of it, an
// alias link resolved on the homeserver before the join dialog offers its room, and a link
// preview's title with its address in a tooltip.
#include <QAccessible>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::testing {
namespace message_text_window_test {

using nlohmann::json;

QQuickItem* message_text(WindowSession& session, const std::string& event_id) {
  QQuickItem* row = wait_for_message(session, event_id);
  QQuickItem* text = shown_child(row, QStringLiteral("message-text"));
  if (!text) throw WindowTestFailure("the message has no shown text");
  return text;
}

void wait_for_html(WindowSession& session, QQuickItem* text, const QString& part) {
  for (int tries = 0; tries < 1500 && !text->property("text").toString().contains(part); ++tries) QTest::qWait(10);
  if (!text->property("text").toString().contains(part))
    throw WindowTestFailure(("the message text never held " + part + "; it is " + text->property("text").toString()).toStdString());
  (void)session;
}

TEST(MessageTextWindow, FormattedTextMentionsLinksEditsAndLongMessages) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));

  RecordingOpener opener;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");

  // Markdown's HTML with a mention of Alice, a script and a forged pill image.
  const std::string formatted =
      "<p><strong>bold</strong> and <code>code</code>, hi <a href=\"https://matrix.to/#/" + alice.user_id +
      "\">Alice</a></p><blockquote><p>quoted</p></blockquote><ul><li>first</li><li>second</li></ul>"
      "<p>see <a href=\"https://example.org/page\">the page</a></p><script>alert(1)</script>"
      "<img src=\"tovren-user-mention:QGFkbWlu\" alt=\"@admin\">";
  const std::string rich = hs.send_event(bob, room, "m.room.message",
                                         {{"msgtype", "m.text"},
                                          {"body", "**bold** and `code`, hi Alice\n> quoted\n- first\n- second\nsee the page"},
                                          {"format", "org.matrix.custom.html"},
                                          {"formatted_body", formatted}});
  QQuickItem* text = message_text(session, rich);
  wait_for_html(session, text, QStringLiteral("<strong>bold</strong>"));
  const QString html = text->property("text").toString();
  for (const char* part : {"<code>code</code>", "<blockquote><p>quoted</p></blockquote>", "<li>first</li><li>second</li>",
                           "<a href=\"https://example.org/page\""}) {
    EXPECT_TRUE(html.contains(QLatin1String(part))) << part << " missing from " << html.toStdString();
  }
  EXPECT_FALSE(html.contains(QLatin1String("script"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QLatin1String("admin"))) << html.toStdString();
  // The own user's pill, in the highlight colours, named as the member list names her (the link
  // said "Alice").
  EXPECT_TRUE(html.contains(QLatin1String("background-color:#3D8C6E;font-weight:600;\">&nbsp;@alice&nbsp;")))
      << html.toStdString();
  session.screenshot(QStringLiteral("message-text-formatted"));

  // A click on the web link goes to the desktop's opener.
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, link_point(text, QStringLiteral("https://example.org/page")));
  for (int tries = 0; tries < 500 && opener.opened.isEmpty(); ++tries) QTest::qWait(10);
  ASSERT_EQ(opener.opened.size(), 1);
  EXPECT_EQ(opener.opened.front(), QUrl(QStringLiteral("https://example.org/page")));

  // Two edits: the row shows the latest and "(edited)".
  const std::string original = hs.send_message(bob, room, "Meet at seven.");
  wait_for_html(session, message_text(session, original), QStringLiteral("Meet at seven."));
  for (const char* correction : {"Meet at eight.", "Meet at nine."}) {
    hs.send_event(bob, room, "m.room.message",
                  {{"msgtype", "m.text"},
                   {"body", std::string("* ") + correction},
                   {"m.new_content", {{"msgtype", "m.text"}, {"body", correction}}},
                   {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", original}}}});
  }
  wait_for_html(session, message_text(session, original), QStringLiteral("Meet at nine."));
  QQuickItem* original_row = wait_for_message(session, original);
  for (int tries = 0; tries < 500 && !shown_child(original_row, QStringLiteral("message-edited")); ++tries) QTest::qWait(10);
  QQuickItem* edited = shown_child(original_row, QStringLiteral("message-edited"));
  ASSERT_NE(edited, nullptr) << "the edited message shows no mark";
  EXPECT_EQ(edited->property("text").toString(), QStringLiteral("(edited)"));

  // 900 characters: the first 800 and "…" until "Show more".
  const std::string long_body = std::string(850, 'a') + std::string(50, 'z');
  const std::string long_message = hs.send_message(bob, room, long_body);
  QQuickItem* long_text = message_text(session, long_message);
  wait_for_html(session, long_text, QString::fromStdString(std::string(800, 'a')) + QStringLiteral("<br>…"));
  EXPECT_FALSE(long_text->property("text").toString().contains(QLatin1Char('z')));
  session.screenshot(QStringLiteral("message-text-collapsed"));
  session.click(QStringLiteral("message-expand"), QStringLiteral("message-") + QString::fromStdString(long_message));
  wait_for_html(session, long_text, QString::fromStdString(std::string(50, 'z')));
  EXPECT_EQ(shown_child(wait_for_message(session, long_message), QStringLiteral("message-expand")), nullptr);

  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A permalink into a direct chat, clicked in a room of Home: the chat opens in the direct messages
// with its messages, and nothing goes to the desktop's opener.
TEST(MessageTextWindow, APermalinkIntoADirectChatOpensThatChat) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}});
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const auto& room : {lobby, chat}) {
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
  }
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  const std::string in_chat = hs.send_message(bob, chat, "Just between us.");
  open_room(session, lobby, QStringLiteral("Lobby"));

  RecordingOpener opener;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
  const QString permalink = QStringLiteral("https://matrix.to/#/") + QString::fromStdString(chat) + QLatin1Char('/') +
                            QString::fromStdString(in_chat);
  const std::string pointer = hs.send_event(
      bob, lobby, "m.room.message",
      {{"msgtype", "m.text"},
       {"body", "see " + permalink.toStdString()},
       {"format", "org.matrix.custom.html"},
       {"formatted_body", "see <a href=\"" + permalink.toStdString() + "\">our chat</a>"}});
  QQuickItem* text = message_text(session, pointer);
  EXPECT_FALSE(session.item(QStringLiteral("room-header-avatar"))->isVisible()) << "a room without a picture shows its icon";
  // A link to a known room is drawn as the room's pill, still a link, with the icon of a direct chat.
  wait_for_html(session, text, QStringLiteral("href=\"") + permalink);
  wait_for_html(session, text, QStringLiteral("icons/user.svg"));

  // The secondary click's menu names what the link opens; "Copy link" puts the text as shown on
  // the clipboard.
  QTest::mouseClick(session.window(), Qt::RightButton, Qt::NoModifier, link_point(text, permalink));
  session.wait_for(QStringLiteral("link-menu-open"), "text", QStringLiteral("Go to message"));
  session.click(QStringLiteral("link-menu-copy"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == permalink; }, 5000))
      << QGuiApplication::clipboard()->text().toStdString();

  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, link_point(text, permalink));

  QQuickItem* chat_message = wait_for_message(session, in_chat);
  EXPECT_TRUE(chat_message->isVisible());
  EXPECT_EQ(session.root()->timeline()->property("roomId").toString(), QString::fromStdString(chat));
  EXPECT_EQ(session.root()->state().scope.kind, ui::NavigationScope::Kind::Direct);
  EXPECT_TRUE(opener.opened.isEmpty());
  // A direct chat without a picture shows its name's generated avatar in the header, not "#".
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(QStringLiteral("room-header-avatar"))->isVisible(); }, 5000));
  session.screenshot(QStringLiteral("message-link-direct-chat"));

  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A link to the alias of a room the user has not joined: the window asks the homeserver which room
// it names, says so in the status line, and offers to join it with the alias filled in.
TEST(MessageTextWindow, AnAliasLinkIsResolvedThenOffersToJoinItsRoom) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  hs.create_room(bob, {{"name", "Garden"}, {"room_alias_name", "garden"}, {"preset", "public_chat"}});
  open_room(session, room, QStringLiteral("Lobby"));

  RecordingOpener opener;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
  const QString link = QStringLiteral("https://matrix.to/#/%23garden:localhost");
  const std::string pointer = hs.send_event(bob, room, "m.room.message",
                                            {{"msgtype", "m.text"},
                                             {"body", "come to the garden"},
                                             {"format", "org.matrix.custom.html"},
                                             {"formatted_body", "come to <a href=\"" + link.toStdString() + "\">the garden</a>"}});
  QQuickItem* text = message_text(session, pointer);
  wait_for_html(session, text, QStringLiteral("href=\"") + link);
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, link_point(text, link));

  session.wait_for_text(QStringLiteral("Opening #garden:localhost…"));
  session.wait_for(QStringLiteral("space-address"), "text", QStringLiteral("#garden:localhost"));
  EXPECT_TRUE(session.item(QStringLiteral("space-dialog-card"))->isVisible());
  EXPECT_EQ(session.root()->state().selected_room_id, std::optional<std::string>(room));
  EXPECT_TRUE(opener.opened.isEmpty());
  session.screenshot(QStringLiteral("message-link-alias-join"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A link preview the sender attached: its title under the message, marked as the sender's, and, while the pointer rests
// on the title, the previewed address in a plain tooltip.
TEST(MessageTextWindow, ALinkPreviewTitleShowsItsAddressInATooltip) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));
  const std::string url = "https://example.org/trails/north-loop";
  const std::string shared = hs.send_event(
      bob, room, "m.room.message",
      {{"msgtype", "m.text"},
       {"body", "route: " + url},
       {"com.beeper.linkpreviews", json::array({{{"matched_url", url}, {"og:title", "The north loop"},
                                                 {"og:description", "12 km through the pines"}}})}});
  QQuickItem* row = wait_for_message(session, shared);
  QQuickItem* title = nullptr;
  for (int tries = 0; tries < 1500 && !(title = shown_child(row, QStringLiteral("link-preview-title"))); ++tries) QTest::qWait(10);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("The north loop"));
  // The sender chose that title: the card shows the link's own host and whose preview it is.
  QQuickItem* host = shown_child(row, QStringLiteral("link-preview-host"));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->property("text").toString(), QStringLiteral("example.org · Preview from the sender"));
  hover_message(session, row);
  session.hover(title);
  // The message's own text holds the address too: the tooltip is the item showing it alone.
  const QString address = QString::fromStdString(url);
  std::function<QQuickItem*(QQuickItem*)> showing_alone = [&](QQuickItem* item) -> QQuickItem* {
    if (!item || !item->isVisible()) return nullptr;
    if (item->property("text").toString() == address) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = showing_alone(child)) return found;
    return nullptr;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return showing_alone(session.window()->contentItem()) != nullptr; }, 10000));
  session.screenshot(QStringLiteral("message-link-preview-tooltip"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Replies and the row's spoken label: a reply quotes the first line of its message; a reply to a
// message this page does not hold says so; a screen reader hears sender, time and body.
TEST(MessageTextWindow, ReplyPreviewsAndTheRowsSpokenLabel) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));

  const std::string question = hs.send_message(bob, room, "Lunch at noon?\nOr later.");
  auto reply_to = [&](const std::string& event_id, const std::string& body) {
    return hs.send_event(bob, room, "m.room.message",
                         {{"msgtype", "m.text"}, {"body", body}, {"m.relates_to", {{"m.in_reply_to", {{"event_id", event_id}}}}}});
  };
  const std::string answer = reply_to(question, "Noon works.");
  const std::string stray = reply_to("$missing:localhost", "About that old thing.");
  struct Case {
    std::string event_id;
    QString sender, text;
  };
  const Case cases[] = {
      {answer, QStringLiteral("bob"), QStringLiteral("Lunch at noon?")},
      {stray, QStringLiteral("Unknown message"), QStringLiteral("Original message is not loaded")},
  };
  for (const Case& c : cases) {
    QQuickItem* row = wait_for_message(session, c.event_id);
    QQuickItem* preview = nullptr;
    for (int tries = 0; tries < 500 && !(preview = shown_child(row, QStringLiteral("reply-preview"))); ++tries) QTest::qWait(10);
    ASSERT_NE(preview, nullptr) << c.event_id;
    EXPECT_EQ(shown_child(preview, QStringLiteral("reply-preview-sender"))->property("text").toString(), c.sender);
    EXPECT_EQ(shown_child(preview, QStringLiteral("reply-preview-text"))->property("text").toString(), c.text);
  }
  QQuickItem* answer_row = wait_for_message(session, answer);
  const QString spoken = answer_row->property("accessibleLabel").toString();
  EXPECT_TRUE(spoken.startsWith(QStringLiteral("bob, "))) << spoken.toStdString();
  EXPECT_TRUE(spoken.endsWith(QStringLiteral(". Noon works."))) << spoken.toStdString();
  session.screenshot(QStringLiteral("message-reply-previews"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Another client's reply that quotes the replied-to message in its plain body only ("> <@bob:…>
// …", an empty line, the answer) is drawn with the answer alone under its reply preview, and a reply
// to it quotes that answer, not the quote; the message keeps the body as it arrived.
TEST(MessageTextWindow, AReplyQuotingInItsBodyShowsTheAnswerAloneAndSoDoesAReplyToIt) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));
  const std::string question = hs.send_message(alice, room, "Lunch at noon?\nOr later.");
  const std::string quoted_body = "> <" + alice.user_id + "> Lunch at noon?\n> Or later.\n\nNoon works.\nSee you there.";
  const std::string answer = hs.send_event(bob, room, "m.room.message",
                                           {{"msgtype", "m.text"},
                                            {"body", quoted_body},
                                            {"m.relates_to", {{"m.in_reply_to", {{"event_id", question}}}}}});
  QQuickItem* answer_row = wait_for_message(session, answer);
  QQuickItem* text = message_text(session, answer);
  EXPECT_EQ(text->property("text").toString(), QStringLiteral("Noon works.\nSee you there."));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_child(answer_row, QStringLiteral("reply-preview")) != nullptr; }, 5000));
  EXPECT_EQ(answer_row->property("replyBody").toString(), QStringLiteral("Lunch at noon?"));
  EXPECT_EQ(answer_row->property("body").toString().toStdString(), quoted_body);
  session.screenshot(QStringLiteral("message-reply-with-quoted-body"));

  // Alice answers Bob's reply from its bar: her row quotes his answer.
  hover_message(session, answer_row);
  const QString index = QString::number(answer_row->property("index").toInt());
  session.wait_for(QStringLiteral("reply-message-") + index, "visible", true);
  session.click(QStringLiteral("reply-message-") + index);
  session.wait_for(QStringLiteral("reply-bar"), "visible", true);
  session.type(QStringLiteral("Great"));
  session.key(Qt::Key_Return);
  std::string mine;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const json& event : room_events(hs, bob, room))
      if (event.value("sender", "") == alice.user_id && event["content"].value("body", "") == "Great") mine = event.value("event_id", "");
    return !mine.empty();
  }, 30000)) << "the reply never reached the homeserver";
  QQuickItem* mine_row = wait_for_message(session, mine);
  EXPECT_TRUE(QTest::qWaitFor([&] { return mine_row->property("replyBody").toString() == QStringLiteral("Noon works."); }, 5000))
      << mine_row->property("replyBody").toString().toStdString();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Every name the accessibility tree under `node` holds, depth first.
void accessible_names(QAccessibleInterface* node, QStringList& names, int depth = 0) {
  if (!node || depth > 80) return;
  names.append(node->text(QAccessible::Name));
  for (int i = 0; i < node->childCount(); ++i) accessible_names(node->child(i), names, depth + 1);
}

// What a screen reader finds, through Qt's accessibility interface: each row as the user reads it
// (the sender, the time and the text as the row shows it: Markdown's text without its marks, a
// picture by its file name, no empty parts), and, once another room is open, no row of the room
// left anywhere in the tree.
TEST(MessageTextWindow, AScreenReaderReadsRowsAsShownAndOnlyTheOpenRoomsRows) {
  QAccessible::setActive(true);
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  const std::string porch = hs.create_room(alice, {{"name", "Porch"}});
  const std::string porch_hello = hs.send_message(alice, porch, "Quiet out here");
  const std::string markdown = hs.send_event(bob, room, "m.room.message",
                                             {{"msgtype", "m.text"},
                                              {"body", "Markdown: **bold**, _italic_"},
                                              {"format", "org.matrix.custom.html"},
                                              {"formatted_body", "Markdown: <strong>bold</strong>, <em>italic</em>"}});
  const std::string picture = hs.send_event(bob, room, "m.room.message",
                                            {{"msgtype", "m.image"},
                                             {"body", "bob.png"},
                                             {"url", upload_png(hs, bob, solid_png(QColor(0x33, 0x66, 0x99)))},
                                             {"info", {{"mimetype", "image/png"}, {"w", 64}, {"h", 64}, {"size", 200}}}});
  std::vector<std::string> lobby_lines;
  for (int i = 0; i < 12; ++i) lobby_lines.push_back(hs.send_message(bob, room, "Lobby line " + std::to_string(i)));
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, lobby_lines.back());

  struct Row {
    std::string event_id;
    QString text;  // what follows "bob, {time}"
  };
  const Row rows[] = {
      {markdown, QStringLiteral(". Markdown: bold, italic")},
      {picture, QStringLiteral(". image attachment: bob.png")},
      {lobby_lines.back(), QStringLiteral(". Lobby line 11")},
  };
  for (const Row& r : rows) {
    QQuickItem* row = wait_for_message(session, r.event_id);
    const QString name = accessible_name(row);
    EXPECT_TRUE(name.startsWith(QStringLiteral("bob, "))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(r.text)) << name.toStdString();
    EXPECT_FALSE(name.contains(QStringLiteral(". ."))) << name.toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::ListItem);
  }

  // Another room: the tree holds its row, and none of the Lobby's.
  open_room(session, porch, QStringLiteral("Porch"));
  wait_for_message(session, porch_hello);
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(session.window());
  ASSERT_NE(window, nullptr);
  QStringList names;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    names.clear();
    accessible_names(window, names);
    return names.filter(QStringLiteral("Lobby line")).isEmpty() && names.filter(QStringLiteral("Markdown")).isEmpty();
  }, 5000)) << "rows of the room left: " << (names.filter(QStringLiteral("Lobby line")) + names.filter(QStringLiteral("Markdown"))).join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(names.filter(QStringLiteral("Quiet out here")).isEmpty());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Bob's Lobby with alice signed in and joined, and Bob's public Garden (#garden) she joined too.
struct LobbyAndGarden {
  TestUser bob;
  std::string lobby, garden;
};
LobbyAndGarden lobby_and_garden(WindowSession& session) {
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, lobby] = alice_joins_bobs_room(session, "Lobby");
  const std::string garden = hs.create_room(bob, {{"name", "Garden"}, {"room_alias_name", "garden"}, {"preset", "public_chat"}});
  hs.join_room(alice, garden);
  return {bob, lobby, garden};
}

// Bob's message in the lobby whose formatted body links to the garden by its alias.
std::string send_garden_link(TestHomeserver& hs, const TestUser& bob, const std::string& lobby) {
  const std::string link = "https://matrix.to/#/%23garden:localhost";
  return hs.send_event(bob, lobby, "m.room.message",
                       {{"msgtype", "m.text"},
                        {"body", "come to " + link},
                        {"format", "org.matrix.custom.html"},
                        {"formatted_body", "come to <a href=\"" + link + "\">this place</a>"}});
}

// A link to a joined room is drawn as the room's pill with its name; the room renamed while another
// conversation is open, the pill names it anew when the conversation is chosen again.
TEST(MessageTextWindow, ARoomsPillNamesTheRoomAsRenamedWhenItsConversationIsChosenAgain) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  const auto [bob, lobby, garden] = lobby_and_garden(session);
  const std::string pointer = send_garden_link(hs, bob, lobby);
  open_room(session, lobby, QStringLiteral("Lobby"));
  wait_for_html(session, message_text(session, pointer), QStringLiteral("Garden"));

  open_room(session, garden, QStringLiteral("Garden"));
  hs.set_state(bob, garden, "m.room.name", "", {{"name", "Orchard"}});
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("Orchard"));
  open_room(session, lobby, QStringLiteral("Lobby"));
  QQuickItem* text = message_text(session, pointer);
  wait_for_html(session, text, QStringLiteral("Orchard"));
  EXPECT_FALSE(text->property("text").toString().contains(QStringLiteral("Garden"))) << text->property("text").toString().toStdString();
  session.screenshot(QStringLiteral("message-text-renamed-room-pill"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The room renamed while the conversation whose message links to it stays open: the pill names it
// anew in place, and the message beside it without a room link keeps its text.
TEST(MessageTextWindow, ARoomsPillFollowsARenameWhileItsConversationStaysOpen) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  const auto [bob, lobby, garden] = lobby_and_garden(session);
  const std::string plain = hs.send_event(bob, lobby, "m.room.message",
                                          {{"msgtype", "m.text"},
                                           {"body", "no link here"},
                                           {"format", "org.matrix.custom.html"},
                                           {"formatted_body", "<b>no link</b> here"}});
  const std::string pointer = send_garden_link(hs, bob, lobby);
  open_room(session, lobby, QStringLiteral("Lobby"));
  wait_for_html(session, message_text(session, pointer), QStringLiteral("Garden"));
  wait_for_html(session, message_text(session, plain), QStringLiteral("no link"));

  hs.set_state(bob, garden, "m.room.name", "", {{"name", "Orchard"}});
  QQuickItem* text = message_text(session, pointer);
  wait_for_html(session, text, QStringLiteral("Orchard"));
  EXPECT_FALSE(text->property("text").toString().contains(QStringLiteral("Garden"))) << text->property("text").toString().toStdString();
  wait_for_html(session, message_text(session, plain), QStringLiteral("no link"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace message_text_window_test
}  // namespace tovren::testing
