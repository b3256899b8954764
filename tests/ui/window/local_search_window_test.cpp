// The message search panel over the local, encrypted index, in a signed-in window against the test
// homeserver: messages of an encrypted and of a plain room are found by a word, narrowed by author
// and by date, highlighted, opened in their conversation; a message that arrives meanwhile is found
// without a restart, and after a restart the index comes back from files that hold no message text.
// The channel picker narrows a search to a space's rooms; signing out keeps the index and its key,
// forgetting the account removes both. A conversation whose index cannot be written is counted in
// the "Details" card and written by a later refresh. An edit and a deletion that arrive with sync
// change what is found. An older page that arrives after "Stop loading" is not indexed, and the
// index's key waits for the credential store while another of its users holds it.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <qcoro/qcorotask.h>

#include "accounts/saved_sessions.h"
#include "search/index_file.h"
#include "search_panel_steps.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/accounts.h"

namespace tovren::testing {
namespace local_search_window_test {
namespace fs = std::filesystem;
using json = nlohmann::json;

std::vector<fs::path> index_files(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec))
    if (it->path().extension() == ".search") out.push_back(it->path());
  return out;
}

std::string utc_day(int days_from_today) {
  const std::time_t now = std::time(nullptr) + days_from_today * 86400;
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
  return text;
}

// The list's rows are items of the list, not its QObject children: found through the item tree.
QQuickItem* shown_item_named_like(QQuickItem* root, const QString& prefix, const QString& not_suffix) {
  for (QQuickItem* child : root->childItems()) {
    const QString name = child->objectName();
    if (name.startsWith(prefix) && !name.endsWith(not_suffix) && child->isVisible()) return child;
    if (QQuickItem* found = shown_item_named_like(child, prefix, not_suffix)) return found;
  }
  return nullptr;
}

void replace_text(WindowSession& session, const QString& field, const QString& text) {
  session.click(field);
  session.key(Qt::Key_A, Qt::ControlModifier);
  session.key(Qt::Key_Backspace);
  session.type(text);
}

TEST(LocalSearchWindow, EncryptedAndPlainRoomsAreFoundFilteredOpenedAndKeptEncrypted) {
  WindowSession session({.homeserver = true});
  // The restart restores the session from the keyring and its stores: slow on a loaded machine.
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string plain = hs.create_room(bob, {{"name", "Plain"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, plain);
  const std::string sealed = hs.create_room(alice, encrypted_room("Sealed"));
  const std::string in_plain = hs.send_message(bob, plain, "the quiet harbour at dawn");
  hs.send_message(bob, plain, "lunch at noon");

  // Alice writes in the encrypted room: the homeserver only ever sees ciphertext.
  open_room(session, sealed, QStringLiteral("Sealed"));
  session.click(QStringLiteral("composer-input"));
  session.type(QStringLiteral("secret Harbour plans"));
  session.key(Qt::Key_Return);
  session.wait_for_text(QStringLiteral("secret Harbour plans"));
  open_room(session, plain, QStringLiteral("Plain"));
  wait_for_message(session, in_plain);

  // Everywhere: a word finds both rooms' messages, with the matched word highlighted.
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("search-status"), "text", QStringLiteral("Downloaded history only"));
  session.type(QStringLiteral("harbour"));
  session.wait_for(hit_id(plain, in_plain), "visible", true);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));
  QQuickItem* snippet = session.item(hit_id(plain, in_plain) + QStringLiteral("-snippet"));
  EXPECT_EQ(snippet->property("plainText").toString(), QStringLiteral("the quiet harbour at dawn"));
  EXPECT_EQ(snippet->property("matches").toStringList(), QStringList{QStringLiteral("harbour")});
  EXPECT_TRUE(snippet->property("text").toString().contains(QStringLiteral("background-color:#57C7A1")));
  session.screenshot(QStringLiteral("local-search-results"));

  // By author: only Alice's message in the encrypted room is left.
  session.click(QStringLiteral("add-search-filter"));
  session.click(QStringLiteral("search-author-filter"));
  session.wait_for(QStringLiteral("search-author"), "visible", true);
  session.click(QStringLiteral("search-author"));
  session.type(QStringLiteral("ALICE"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  EXPECT_EQ(session.item(hit_id(plain, in_plain)), nullptr);
  QQuickItem* sealed_hit = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    sealed_hit = shown_item_named_like(session.window()->contentItem(), hit_id(sealed, ""), QStringLiteral("-snippet"));
    return sealed_hit != nullptr;
  }, 15000)) << "the encrypted room's message is not found";
  session.wait_for(QStringLiteral("edit-search-author"), "text", QStringLiteral("From: ALICE"));
  session.screenshot(QStringLiteral("local-search-filters"));

  // By date: nothing from tomorrow on; until tomorrow, today's message.
  session.click(QStringLiteral("close-search-filters"));
  session.click(QStringLiteral("add-search-filter"));
  session.click(QStringLiteral("search-date-filter"));
  session.click(QStringLiteral("search-on-or-after"));
  session.type(QString::fromStdString(utc_day(1)));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("0 results"));
  replace_text(session, QStringLiteral("search-on-or-after"), QString());
  session.click(QStringLiteral("search-before"));
  session.type(QString::fromStdString(utc_day(1)));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  session.click(QStringLiteral("search-on-or-after"));
  session.type(QStringLiteral("2026/01/01"));
  session.wait_for(QStringLiteral("search-notice"), "text", QStringLiteral("Use YYYY-MM-DD for dates, for example 2026-09-01"));
  replace_text(session, QStringLiteral("search-on-or-after"), QString());
  session.click(QStringLiteral("close-search-filters"));
  session.click(QStringLiteral("remove-search-author"));
  session.click(QStringLiteral("remove-search-before"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));

  // A message that arrives while the panel is open is found without a restart.
  const std::string later = hs.send_message(bob, plain, "harbour lights tonight");
  session.wait_for(hit_id(plain, later), "visible", true);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("3 results"));

  // Oldest first puts the first message at the top.
  session.click(QStringLiteral("sort-search-results"));
  session.click(QStringLiteral("search-oldest"));
  session.wait_for(QStringLiteral("sort-search-results"), "text", QStringLiteral("Oldest"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* first = session.item(hit_id(plain, in_plain));
    QQuickItem* last = session.item(hit_id(plain, later));
    return first && last && first->mapToScene(QPointF(0, 0)).y() < last->mapToScene(QPointF(0, 0)).y();
  }, 15000));

  // A result opens in its conversation, highlighted.
  session.click(hit_id(plain, in_plain));
  QQuickItem* row = wait_for_message(session, in_plain);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("highlighted").toBool(); }, 15000)) << "the message is not highlighted";
  session.screenshot(QStringLiteral("local-search-opened"));

  // On disk: one encrypted file per conversation, none holding a word of the messages.
  const std::vector<fs::path> files = index_files(session.directory());
  ASSERT_GE(files.size(), 2u);
  for (const fs::path& f : files) {
    const std::string bytes = file_bytes(f);
    EXPECT_EQ(bytes.substr(0, 15), "TOVREN-SEARCH-3") << f;
    for (const char* word : {"harbour", "Harbour", "secret", "lunch", "Plain", "Sealed"})
      EXPECT_EQ(bytes.find(word), std::string::npos) << word << " readable in " << f;
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();

  // After a restart the index loads from its files: the encrypted room's message is found at once.
  session.restart();
  wait_for_workspace(session, alice.user_id);
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("secret"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(LocalSearchWindow, AnEditAndADeletionArrivingWithSyncChangeWhatIsFound) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string office = hs.create_room(bob, {{"name", "Office"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, office);
  const std::string first = hs.send_message(bob, office, "ferry leaves at nine");
  const std::string second = hs.send_message(bob, office, "ferry tickets are sold out");
  open_room(session, office, QStringLiteral("Office"));
  wait_for_message(session, second);

  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  show_details(session);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  hide_details(session);
  session.type(QStringLiteral("ferry"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));

  // An edit: the message is found by its new words and no longer by the old ones.
  hs.send_event(bob, office, "m.room.message",
                {{"msgtype", "m.text"},
                 {"body", "* boat leaves at ten"},
                 {"m.new_content", {{"msgtype", "m.text"}, {"body", "boat leaves at ten"}}},
                 {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", first}}}});
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  session.wait_for(hit_id(office, second), "visible", true);
  EXPECT_EQ(session.item(hit_id(office, first)), nullptr);
  replace_text(session, QStringLiteral("search-query"), QStringLiteral("boat"));
  session.wait_for(hit_id(office, first), "visible", true);
  session.wait_for(hit_id(office, first) + QStringLiteral("-snippet"), "plainText", QStringLiteral("boat leaves at ten"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));

  // A deletion: the message leaves the results.
  replace_text(session, QStringLiteral("search-query"), QStringLiteral("tickets"));
  session.wait_for(hit_id(office, second), "visible", true);
  hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(office) + "/redact/" + TestHomeserver::encode(second) + "/t1",
             json{{"reason", "sold"}}, bob.access_token);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("0 results"));
  session.wait_for(QStringLiteral("search-empty"), "visible", true);
  EXPECT_EQ(session.item(hit_id(office, second)), nullptr);

  // The files on disk hold neither the old nor the new words.
  for (const fs::path& f : index_files(session.directory())) {
    const std::string bytes = file_bytes(f);
    for (const char* word : {"ferry", "boat", "tickets"}) EXPECT_EQ(bytes.find(word), std::string::npos) << word << " readable in " << f;
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

bool search_key_saved(const std::string& account_id) {
  auto read = QCoro::waitFor(read_session_credential("search-index.v1/" + account_id));
  return read && read->has_value();
}

TEST(LocalSearchWindow, AChosenSpaceNarrowsTheSearchAndTheIndexOutlivesSignOut) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string kitchen = hs.create_room(bob, {{"name", "Kitchen"}, {"preset", "public_chat"}});
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  const std::string guild = create_space(hs, bob, "Guild", {kitchen});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const std::string& room : {guild, kitchen, lounge}) hs.join_room(alice, room);
  const std::string in_kitchen = hs.send_message(bob, kitchen, "harbour soup tonight");
  const std::string in_lounge = hs.send_message(bob, lounge, "harbour talk in the lounge");
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, in_lounge);

  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  show_details(session);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  hide_details(session);
  session.type(QStringLiteral("harbour"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));

  // "Choose channels…": the filter finds the space; choosing it leaves the hit of its room only.
  session.click(QStringLiteral("search-scope"));
  session.click(QStringLiteral("search-choose-channels"));
  const QString guild_option = QStringLiteral("search-location-") + QString::fromStdString(guild);
  session.wait_for(QStringLiteral("search-location-") + QString::fromStdString(lounge), "visible", true);
  session.click(QStringLiteral("search-scope-filter"));
  session.type(QStringLiteral("GUI"));
  session.wait_for(guild_option + QStringLiteral("-title"), "text", QStringLiteral("Space: Guild"));
  EXPECT_FALSE(shown(session, QStringLiteral("search-location-") + QString::fromStdString(lounge)));
  session.click(guild_option);
  session.wait_for(guild_option + QStringLiteral("-title"), "text", QStringLiteral("Space: Guild (selected)"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  session.wait_for(hit_id(kitchen, in_kitchen), "visible", true);
  EXPECT_EQ(session.item(hit_id(lounge, in_lounge)), nullptr);
  EXPECT_TRUE(shown(session, QStringLiteral("search-location-options"))) << "the picker stays open";
  session.screenshot(QStringLiteral("local-search-scope-picker"));
  replace_text(session, QStringLiteral("search-scope-filter"), QStringLiteral("nowhere"));
  session.wait_for(QStringLiteral("search-location-none"), "visible", true);
  session.click(QStringLiteral("close-search-filters"));
  session.wait_for(QStringLiteral("search-filter-popover"), "visible", false);
  session.wait_for(hit_id(kitchen, in_kitchen), "visible", true);

  std::vector<fs::path> files = index_files(session.directory());
  ASSERT_FALSE(files.empty());
  const std::string account_id = files.front().parent_path().filename().string();
  EXPECT_TRUE(search_key_saved(account_id));

  // Signing out keeps the index and its key for the next sign-in of the account.
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-My Account"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("My Account"));
  session.click(QStringLiteral("button-Sign out"));
  session.wait_for(QStringLiteral("auth-card"), "visible", true);
  EXPECT_EQ(index_files(session.directory()).size(), files.size());
  EXPECT_TRUE(search_key_saved(account_id));

  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(LocalSearchWindow, AConversationWhoseIndexCannotBeWrittenIsCountedAndARefreshWritesIt) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string kitchen = hs.create_room(bob, {{"name", "Kitchen"}, {"preset", "public_chat"}});
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const std::string& room : {kitchen, lounge}) hs.join_room(alice, room);
  const std::string in_kitchen = hs.send_message(bob, kitchen, "harbour soup tonight");
  const std::string in_lounge = hs.send_message(bob, lounge, "harbour talk in the lounge");
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, in_lounge);

  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("harbour"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));
  show_details(session);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  // Whether a room's start is indexed is the sync's to say; the counts are the test's.
  QString coverage;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    coverage = session.item(QStringLiteral("search-coverage-text"))->property("text").toString();
    return coverage.startsWith(QStringLiteral("2 downloaded messages in 2 conversations. ")) &&
           coverage.endsWith(QStringLiteral(" conversations indexed to their available beginning. Gaps may remain in "
                                            "downloaded history."));
  }, 30000)) << coverage.toStdString();
  EXPECT_TRUE(shown(session, QStringLiteral("search-older-hint"))) << "two conversations are searched";
  EXPECT_FALSE(session.item(QStringLiteral("load-older-search-history"))->isEnabled());

  // A folder stands where the kitchen's index file goes: that conversation cannot be written.
  std::vector<fs::path> files = index_files(session.directory());
  ASSERT_EQ(files.size(), 2u);
  const fs::path kitchen_file = files.front().parent_path() / ::tovren::search::search_index_file_name(kitchen);
  ASSERT_TRUE(fs::is_regular_file(kitchen_file));
  fs::remove(kitchen_file);
  fs::create_directories(kitchen_file / "in-the-way");
  session.click(QStringLiteral("refresh-message-search"));
  session.wait_for(QStringLiteral("search-job-status"), "text",
                   QStringLiteral("Could not index 1 conversations. Refresh to retry; existing results are kept."));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));
  session.wait_for(hit_id(kitchen, in_kitchen), "visible", true);
  session.wait_for(QStringLiteral("refresh-message-search"), "enabled", true);
  session.screenshot(QStringLiteral("message-search-details"));

  // Once the folder is gone a refresh writes the conversation again.
  fs::remove_all(kitchen_file);
  session.click(QStringLiteral("refresh-message-search"));
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  EXPECT_TRUE(fs::is_regular_file(kitchen_file));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(LocalSearchWindow, ForgettingTheAccountRemovesTheSearchKeyAndTheIndexFiles) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lounge = hs.create_room(bob, {{"name", "Lounge"}, {"preset", "public_chat"}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(alice, lounge);
  const std::string said = hs.send_message(bob, lounge, "harbour talk in the lounge");
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, said);

  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  show_details(session);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  const std::vector<fs::path> files = index_files(session.directory());
  ASSERT_EQ(files.size(), 1u);
  const std::string account_id = files.front().parent_path().filename().string();
  ASSERT_TRUE(search_key_saved(account_id));

  // Offline, the banner offers to forget the account on this computer.
  hs.set_fault({{"fail_count", 1000}, {"fail_status", 502}, {"fail_path", "/sync"}});
  hs.send_message(bob, lounge, "From another device");
  session.wait_for(QStringLiteral("button-Retry connection"), "visible", true);
  session.click(QStringLiteral("button-Forget account"));
  // No account is left on the list: the sign-in form follows.
  session.wait_for(QStringLiteral("auth-card"), "visible", true);
  hs.clear_faults();
  const QString forgotten = QStringLiteral("Account forgotten on this computer. Choose another account or sign in.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->layers()->property("statusText").toString() == forgotten; }, 30000))
      << session.root()->layers()->property("statusText").toString().toStdString();
  EXPECT_TRUE(index_files(session.directory()).empty());
  EXPECT_FALSE(search_key_saved(account_id));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Takes the credential store's lock as another of its users would, holding it in `into`.
QCoro::Task<> take_credential_store(std::shared_ptr<std::optional<ui::AsyncLock::Guard>> into) {
  auto locking = ui::port::credential_store_lock().lock();
  ui::AsyncLock::Guard guard = co_await std::move(locking);
  into->emplace(std::move(guard));
}

TEST(LocalSearchWindow, TheIndexOpensOnlyOnceTheCredentialStoreIsFree) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  const std::string said = hs.send_message(alice, lobby, "harbour talk in the lobby");
  open_room(session, lobby, QStringLiteral("Lobby"));
  wait_for_message(session, said);
  ASSERT_EQ(session.root()->state().saved_accounts.accounts.size(), 1u);
  const std::string account_id = session.root()->state().saved_accounts.accounts.front().id;
  ASSERT_FALSE(search_key_saved(account_id));

  // Another user of the credential store (a save, a forget) holds it: the search waits and makes no
  // key meanwhile.
  auto held = std::make_shared<std::optional<ui::AsyncLock::Guard>>();
  QCoro::waitFor(take_credential_store(held));
  ASSERT_TRUE(held->has_value());
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("search-status"), "text", QStringLiteral("Preparing search…"));
  QTest::qWait(1000);
  EXPECT_EQ(text_of(session, QStringLiteral("search-status")).toStdString(), "Preparing search…");
  EXPECT_FALSE(search_key_saved(account_id)) << "the key was made while the credential store was held";

  // Free again: the index opens with its key and finds the message.
  held->reset();
  session.type(QStringLiteral("harbour"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  EXPECT_TRUE(search_key_saved(account_id));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(LocalSearchWindow, AnOlderPageThatArrivesAfterStopLoadingIsNotIndexed) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string archive = hs.create_room(bob, {{"name", "Archive"}, {"preset", "public_chat"}});
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}, {"preset", "public_chat"}});
  // Only the newest events come with the join; the lighthouse lies in the page before them.
  hs.send_message(bob, archive, "lighthouse keeper notes");
  for (int i = 0; i < 30; ++i) hs.send_message(bob, archive, "filler message " + std::to_string(i));
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const std::string& room : {archive, lobby}) hs.join_room(alice, room);
  const std::string hello = hs.send_message(bob, lobby, "hello in the lobby");
  open_room(session, lobby, QStringLiteral("Lobby"));
  wait_for_message(session, hello);

  // The search covers the archive alone: what this device holds of it has no lighthouse.
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  show_details(session);
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Downloaded history is up to date."));
  hide_details(session);
  session.click(QStringLiteral("search-scope"));
  session.click(QStringLiteral("search-choose-channels"));
  session.click(QStringLiteral("search-location-") + QString::fromStdString(archive));
  session.click(QStringLiteral("close-search-filters"));
  session.wait_for(QStringLiteral("search-filter-popover"), "visible", false);
  replace_text(session, QStringLiteral("search-query"), QStringLiteral("lighthouse"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("0 results"));

  // The homeserver keeps the older page a few seconds; "Stop loading" lets its job go meanwhile.
  show_details(session);
  session.wait_for(QStringLiteral("load-older-search-history"), "enabled", true);
  hs.set_fault({{"fail_path", "/messages"}, {"fail_count", 1}, {"fail_status", 429}, {"retry_after_ms", 4000}});
  session.click(QStringLiteral("load-older-search-history"));
  session.wait_for(QStringLiteral("stop-search-history"), "visible", true);
  session.click(QStringLiteral("stop-search-history"));
  session.wait_for(QStringLiteral("search-job-status"), "text", QStringLiteral("Loading stopped. Existing results are kept."));
  hide_details(session);

  // A new message of the archive is indexed once the stopped job has let the conversation go (it
  // waits for that job's end); the page that job read meanwhile was not indexed.
  hs.send_message(bob, archive, "zebra crossing ahead");
  replace_text(session, QStringLiteral("search-query"), QStringLiteral("zebra"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("1 result"));
  replace_text(session, QStringLiteral("search-query"), QStringLiteral("lighthouse"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("0 results"));
  session.screenshot(QStringLiteral("local-search-stopped-page-not-indexed"));
  hs.clear_faults();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace local_search_window_test
}  // namespace tovren::testing
