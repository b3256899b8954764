// The drafts file of an account: its compact form, what the reader refuses (leaving the file as it
// was), the account folders and the atomic save, on real files.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drafts/draft_store.h"
#include "services/file_fixtures.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::put;
using test::mode_of;

// Exercises the store of drafts from archive text up to the saved file. Loading by base folder and
// account id makes the account's folders and reads drafts.json; drafts are then set in memory,
// looked at through snapshots, and reach the disk when save is called. Tests about files work in a
// temporary folder, while those about the rules of a single draft build a store directly on
// "/nowhere" and compare snapshots. The last test covers the two locks, one for the state and one
// for writing.
const std::string account(64, 'a');

// The text of every stored draft by conversation key.
std::map<std::string, std::string> draft_texts(const DraftStore& store) {
  std::map<std::string, std::string> texts;
  for (const auto& [key, draft] : snapshot_drafts(store).drafts) texts[key] = draft.body;
  return texts;
}

bool has_temporary_file(const fs::path& dir) {
  // Looks at the folder's own entries by the prefix ".tmp". The check means something only as long
  // as a save gives its temporary files that prefix.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".tmp")) return true;
  return false;
}

TEST(DraftArchive, TheWriterIsCompactInOrderAndKeepsWhatItDoesNotOwn) {
  EXPECT_EQ(write_draft_archive(DraftArchive{}).value(), R"({"drafts":{},"outbox":{},"edits":{},"accepted_sends":{}})");
  // A thread's key holds a NUL; the other records are kept as read, so a save never drops them.
  const std::string thread_key = std::string("!room:x") + '\0' + "$root";
  // Spelt exactly as the writer spells an entry, created_at included, so the same string can be
  // looked for in the output below. Without a time the entry would be stamped on reading and no
  // longer match.
  const std::string entry = R"({"id":"tovren-1","draft":{"body":"sent","attachments":[],"reply":null,"thread_root":null},)"
                            R"("error":"","sending":false,"attachment_batch":false,"created_at":5})";
  const std::string file = R"({"accepted_sends":{"!room:x":{"tovren-1":"$e"}},"outbox":{"!room:x":[)" + entry + "]},"
                           R"("drafts":{"!room:x\u0000$root":{"body":"tab\there","attachments":[],"thread_root":"$root"},)"
                           R"("!room:x":{"body":"plain","attachments":[{"path":"/a","name":"a","image":false}],"reply":null,"extra":1}},)"
                           R"("future":true})";
  auto read = read_draft_archive(file);
  ASSERT_TRUE(read) << read.error().full_text();
  // Counted first because operator[] on the map would add a missing key and so hide its loss.
  ASSERT_EQ(read->drafts.count(thread_key), 1u);
  EXPECT_EQ(read->drafts[thread_key].body, "tab\there");
  EXPECT_EQ(read->drafts[thread_key].thread_root, "$root");
  EXPECT_EQ(read->drafts["!room:x"].attachments.size(), 1u);
  const std::string written = write_draft_archive(*read).value();
  EXPECT_NE(written.find(R"("!room:x\u0000$root":{"body":"tab\there","attachments":[],"reply":null,"thread_root":"$root"})"),
            std::string::npos)
      << written;
  EXPECT_TRUE(written.starts_with(R"({"drafts":)"));
  // The file gave accepted_sends before outbox and drafts; the output has the fixed order drafts,
  // outbox, edits, accepted_sends.
  EXPECT_NE(written.find(R"("outbox":{"!room:x":[)" + entry + R"(]},"edits":{},"accepted_sends":{"!room:x":{"tovren-1":"$e"}}})"),
            std::string::npos)
      << written;
  // The attachment came without a transaction id and got one when read. Reading the output gives
  // an equal archive only if that id was written.
  EXPECT_EQ(read_draft_archive(written).value(), *read);
}

TEST(DraftArchive, ABrokenFileIsRefusedWhole) {
  const char* cases[] = {
      "not json at all",
      "[]",
      R"({"drafts":[]})",
      R"({"drafts":{"!r:x":{"attachments":[]}}})",        // no body
      R"({"drafts":{"!r:x":{"body":"hi"}}})",             // no attachments
      R"({"drafts":{"!r:x":{"body":1,"attachments":[]}}})",
      R"({"drafts":{"!r:x":{"body":"hi","attachments":[],"thread_root":5}}})",
      R"({"outbox":"later"})",
  };
  for (const char* text : cases) {
    auto read = read_draft_archive(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().text, "saved drafts could not be read; the original file has been preserved") << text;
  }
}

TEST(DraftStore, LoadingMakesPrivateFoldersAndKeepsAnUnreadableFileUntouched) {
  QTemporaryDir dir;
  const fs::path base = fs::path(dir.path().toStdString()) / "drafts";
  // The last three ids have the right length of 64, so only a check of the characters can refuse
  // them: g is the first letter after the hex digits, and "../" with 61 letters would lead out of
  // the base folder.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                 std::string(63, 'a') + "-", std::string("../") + std::string(61, 'a')}) {
    auto store = load_drafts_file(base, bad);
    ASSERT_FALSE(store) << bad;
    EXPECT_EQ(store.error().text, "invalid draft account identifier");
  }
  EXPECT_FALSE(fs::exists(base));  // nothing created for a refused id

  ASSERT_TRUE(load_drafts_file(base, std::string(64, 'F')));  // upper-case digits are fine
  auto store = load_drafts_file(base, account);
  ASSERT_TRUE(store) << store.error().full_text();
  EXPECT_EQ(mode_of(base / account), 0700u);
  EXPECT_EQ(mode_of(base / account / "attachments"), 0700u);
  EXPECT_FALSE(fs::exists(base / account / "drafts.json"));  // written by the first save only

  const fs::path file = base / account / "drafts.json";
  // This text is compared again after the refused load: a load that began afresh and wrote over it
  // would destroy drafts that might still be rescued by hand.
  put(file, "{\"drafts\": nope");
  auto broken = load_drafts_file(base, account);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text, "saved drafts could not be read; the original file has been preserved");
  EXPECT_EQ(slurp(file), "{\"drafts\": nope");
}

TEST(DraftStore, ASaveReplacesTheFileAtomicallyAndAFailedOneLeavesTheOldFile) {
  QTemporaryDir dir;
  const fs::path base(dir.path().toStdString());
  DraftStoreRegistry registry(base);
  auto store = registry.open(account);
  ASSERT_TRUE(store) << store.error().full_text();
  // One store per account: a draft set through one handle is seen through the next open.
  set_composer_draft(**store, "!a:x", ComposerDraft{.body = "first words"});
  auto again = registry.open(account);
  ASSERT_TRUE(again);
  // Compares the pointers themselves. Two stores for one account would each save their own
  // archive, and the later save would drop the other's drafts.
  EXPECT_EQ(again->get(), store->get());

  ASSERT_TRUE((*store)->save());
  const fs::path file = base / account / "drafts.json";
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_FALSE(has_temporary_file(base / account));
  // Loads past the registry, which would hand back the store already in memory and prove nothing
  // about the disk.
  auto reread = load_drafts_file(base, account);
  ASSERT_TRUE(reread);
  EXPECT_EQ(draft_texts(**reread), (std::map<std::string, std::string>{{"!a:x", "first words"}}));

  // An emptied draft goes; one blank stays a draft.
  set_composer_draft(**store, "!a:x", ComposerDraft{});
  set_composer_draft(**store, "!b:x", ComposerDraft{.body = " "});
  EXPECT_EQ(draft_texts(**store), (std::map<std::string, std::string>{{"!b:x", " "}}));

  // The file's place is taken (a folder, which even root cannot rename a file over): the save
  // fails with its reason and leaves no temporary file behind.
  const std::string before = slurp(file);
  fs::remove(file);
  fs::create_directories(file / "blocker");
  Status failed = (*store)->save();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "could not save drafts");
  EXPECT_FALSE(has_temporary_file(base / account));
  EXPECT_TRUE(fs::is_directory(file));
  fs::remove_all(file);
  put(file, before);
  ASSERT_TRUE((*store)->save());
  // The text put back held "!a:x", so finding "!b:x" shows that the store kept its drafts through
  // the failed save and that the retry wrote them.
  EXPECT_EQ(slurp(file), R"({"drafts":{"!b:x":{"body":" ","attachments":[],"reply":null,"thread_root":null}},)"
                         R"("outbox":{},"edits":{},"accepted_sends":{}})");
}

// Builds an equal draft for equal arguments, with fixed paths and ids such as "/copies/0" and
// "tovren-a0", so a test can call it again to get the expected value instead of keeping a copy.
ComposerDraft draft_with(std::string body, std::size_t attachments = 0, bool reply = false) {
  ComposerDraft d;
  d.body = std::move(body);
  for (std::size_t i = 0; i < attachments; ++i)
    d.attachments.push_back(PendingAttachment{"/copies/" + std::to_string(i), "f", false, std::nullopt, "tovren-a" + std::to_string(i)});
  if (reply) {
    d.reply = ChatMessage{};
    d.reply->event_id = "$q";
  }
  return d;
}

TEST(DraftStore, OnlyAnEmptyDraftIsDropped) {
  struct Case {
    const char* what;
    ComposerDraft draft;
    bool kept;
  };
  ComposerDraft thread_only;
  thread_only.thread_root = "$root";
  const Case cases[] = {
      {"nothing at all", ComposerDraft{}, false},
      {"a thread root alone", thread_only, false},
      {"one space", draft_with(" "), true},
      {"an attachment without text", draft_with("", 1), true},
      {"a reply target without text", draft_with("", 0, true), true},
  };
  for (const Case& c : cases) {
    DraftStore store("/nowhere", DraftArchive{});
    set_composer_draft(store, "!r:x", c.draft);
    EXPECT_EQ(snapshot_drafts(store).drafts.count("!r:x"), c.kept ? 1u : 0u) << c.what << " on an absent key";
    // The case's draft is stored a second time over existing text, because an empty one must then
    // remove the entry, not just avoid making it.
    set_composer_draft(store, "!r:x", draft_with("old words"));
    set_composer_draft(store, "!r:x", c.draft);
    const DraftArchive after = snapshot_drafts(store);
    ASSERT_EQ(after.drafts.count("!r:x"), c.kept ? 1u : 0u) << c.what << " over a draft";
    if (c.kept) {
      EXPECT_EQ(after.drafts.at("!r:x"), c.draft) << c.what;
    }
  }
}

TEST(DraftStore, AttachmentsGoIntoTheKeysDraftWithTheKeysThread) {
  using namespace std::string_literals;
  struct Case {
    std::string key;
    std::optional<std::string> thread_root;
  };
  // The thread root is what follows the NUL in the key: none without a NUL, "$root" in the second
  // case, and an empty string, which is not the same as none, when the NUL comes last.
  const Case cases[] = {{"!r:x", std::nullopt}, {"!r:x\0$root"s, "$root"}, {"!r:x\0"s, ""}};
  for (const Case& c : cases) {
    DraftStore store("/nowhere", DraftArchive{});
    const ComposerDraft made = add_draft_attachments(store, c.key, draft_with("", 2).attachments);
    EXPECT_EQ(made.body, "");
    EXPECT_EQ(made.attachments, draft_with("", 2).attachments);
    EXPECT_EQ(made.thread_root, c.thread_root);
    EXPECT_EQ(snapshot_drafts(store).drafts.at(c.key), made);
  }
  // Appended after what the draft had; a thread root the key does not name is replaced.
  DraftStore store("/nowhere", DraftArchive{});
  ComposerDraft typed = draft_with("caption", 1);
  // The key "!r:x" has no NUL and so names no thread; adding an attachment has to clear this root,
  // as the last check of `grown` shows.
  typed.thread_root = "$stale";
  set_composer_draft(store, "!r:x", typed);
  std::vector<PendingAttachment> more = {PendingAttachment{"/copies/n", "n", true, MediaDimensions{2, 3}, "tovren-n"}};
  const ComposerDraft grown = add_draft_attachments(store, "!r:x", more);
  EXPECT_EQ(grown.body, "caption");
  ASSERT_EQ(grown.attachments.size(), 2u);
  EXPECT_EQ(grown.attachments[1], more[0]);
  EXPECT_FALSE(grown.thread_root);
  // An empty list on an absent key leaves an empty draft until the key's next store.
  add_draft_attachments(store, "!other:x", {});
  EXPECT_EQ(snapshot_drafts(store).drafts.count("!other:x"), 1u);
  set_composer_draft(store, "!other:x", ComposerDraft{});
  EXPECT_EQ(snapshot_drafts(store).drafts.count("!other:x"), 0u);
}

TEST(DraftStore, ASnapshotIsACopy) {
  DraftStore store("/nowhere", DraftArchive{});
  set_composer_draft(store, "!r:x", draft_with("words", 1, true));
  DraftArchive first = snapshot_drafts(store);
  EXPECT_EQ(first, snapshot_drafts(store));
  // Text, attachments and outbox of the copy are changed, so a snapshot sharing one of them with
  // the store would be noticed.
  first.drafts["!r:x"].body = "changed";
  first.drafts["!r:x"].attachments.clear();
  first.outbox["!r:x"].push_back(OutboxEntry{});
  EXPECT_EQ(snapshot_drafts(store).drafts.at("!r:x"), draft_with("words", 1, true));
  EXPECT_TRUE(snapshot_drafts(store).outbox.empty());
}

TEST(DraftStoreDeathTest, ALockWhoseHolderEndedAbnormallyEndsTheProcess) {
  // This style runs the test program again for each death test rather than going on in a plain
  // fork, which matters when other threads may hold locks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exception is caught inside, so it does not end the process itself. What must end it is the
  // next use of the state, in snapshot_drafts, before the half-made change can be seen or saved.
  auto broken_state = [] {
    DraftStore store("/nowhere", DraftArchive{});
    try {
      store.with_state([](DraftArchive& state) {
        state.drafts["!r:x"].body = "half";
        throw std::runtime_error("ended halfway");
      });
    } catch (const std::runtime_error&) {
    }
    snapshot_drafts(store);
  };
  EXPECT_DEATH(broken_state(), "draft state lock poisoned");
  auto broken_write = [] {
    DraftStore store("/nowhere", DraftArchive{});
    try {
      // The return type is written out, as a lambda that just throws would otherwise return void.
      // The write lock is tested apart from the state's, by a save that has to take it.
      store.with_write_lock([]() -> int { throw std::runtime_error("ended halfway"); });
    } catch (const std::runtime_error&) {
    }
    (void)save_drafts_file(store);
  };
  EXPECT_DEATH(broken_write(), "draft write lock poisoned");
  // A holder that ended normally leaves the lock usable.
  DraftStore store("/nowhere", DraftArchive{});
  set_composer_draft(store, "!r:x", draft_with("fine"));
  EXPECT_EQ(snapshot_drafts(store).drafts.at("!r:x").body, "fine");
}

}  // namespace
}  // namespace tovren
