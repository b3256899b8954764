// The composer as the user meets it against the test homeserver: which key does what (Enter sends
// once, Shift+Enter breaks the line, Enter with Ctrl or on blank text sends nothing, an open ":name"
// completion takes Enter and Escape first), the reply bar over it, and its status area: drafts that
// cannot be written or read say why, and the action beside the text recovers.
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
namespace {

namespace fs = std::filesystem;

// How many events of the room carry this body, as the user's sync reads them.
std::size_t events_with_body(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& body) {
  nlohmann::json sync = hs.sync(user);
  std::size_t count = 0;
  const auto& joined = sync["rooms"]["join"];
  if (!joined.contains(room)) return 0;
  for (const auto& event : joined[room]["timeline"]["events"])
    if (event["content"].value("body", "") == body) ++count;
  return count;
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

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces the drafts file by a folder of that name, so that writing it fails.
void block_drafts_file(const fs::path& file) {
  fs::remove_all(file);
  fs::create_directory(file);
}

QString shown_text(WindowSession& session, const QString& name) { return session.item(name)->property("text").toString(); }

TEST(ComposerStatusWindow, DraftsThatCannotBeWrittenOrReadSayWhyAndTheirActionRecovers) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = hs.create_room(alice, {{"name", "Notes"}});
  open_room(session, room, QStringLiteral("Notes"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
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
  session.screenshot(QStringLiteral("composer-drafts-save-failed"));

  // Retry, the obstacle gone: the file holds the draft and the notices go.
  fs::remove_all(file);
  session.click(QStringLiteral("retry-draft-storage"));
  session.wait_for(QStringLiteral("drafts-error"), "visible", false);
  session.wait_for(QStringLiteral("close-without-draft-save"), "visible", false);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_NE(file_text(file).find("Buy more tea"), std::string::npos) << file_text(file);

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
  session.wait_for(QStringLiteral("retry-draft-storage"), "text", QStringLiteral("Retry loading drafts"));
  EXPECT_EQ(file_text(file), unreadable);
  session.screenshot(QStringLiteral("composer-drafts-load-failed"));

  // Retry once the file is moved away: the drafts open and the card goes.
  fs::rename(file, file.string() + ".kept");
  session.click(QStringLiteral("retry-draft-storage"));
  session.wait_for(QStringLiteral("drafts-error"), "visible", false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().timeline.drafts.store != nullptr; }, 15000));
}

}  // namespace
}  // namespace tovren::testing
