// Opening and saving an account's drafts file on real files: interrupted sends, a file that cannot be
// read kept as it is, the registry's one store per account, and saves that leave the old file whole
// when the write fails half way.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "drafts/draft_store.h"
#include "drafts/drafts_file.h"
#include "drafts/outbox.h"
#include "services/file_fixtures.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::put;
using test::mode_of;

const std::string drafts_account(64, 'b');

std::vector<std::string> temporary_files(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".tmp")) found.push_back(entry.path().filename().string());
  return found;
}

std::string entry_text(const std::string& id, bool sending, const std::string& error) {
  return R"({"id":")" + id + R"(","draft":{"body":"hello","attachments":[],"reply":null,"thread_root":null},"error":")" + error +
         R"(","sending":)" + (sending ? "true" : "false") + R"(,"attachment_batch":false,"created_at":7})";
}

class DraftsFile : public ::testing::Test {
 protected:
  fs::path base() const { return fs::path(dir_.path().toStdString()) / "drafts"; }
  fs::path account_dir() const { return base() / drafts_account; }
  fs::path file() const { return account_dir() / "drafts.json"; }
  QTemporaryDir dir_;
};

TEST_F(DraftsFile, ASendLeftSendingByTheLastRunLoadsAsAFailedSend) {
  put(file(), R"({"outbox":{"!r:x":[)" + entry_text("tovren-1", true, "") + "," + entry_text("tovren-2", true, "old failure") +
                  "," + entry_text("tovren-3", false, "Sending timed out.") + "]}}");
  const std::string before = slurp(file());
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store) << store.error().full_text();
  const DraftArchive loaded = snapshot_drafts(**store);
  const auto& entries = loaded.outbox.at("!r:x");
  ASSERT_EQ(entries.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_FALSE(entries[i].sending);
    EXPECT_EQ(entries[i].error, "Sending was interrupted. Retry to check or complete the same send.");
    EXPECT_EQ(entries[i].draft.body, "hello");
    EXPECT_EQ(entries[i].created_at, 7);
  }
  EXPECT_EQ(entries[2].error, "Sending timed out.");
  // The file changes with the next save only; the failed send can then be claimed again.
  EXPECT_EQ(slurp(file()), before);
  auto claimed = claim_outbox_entry(**store, "!r:x", "tovren-1");
  ASSERT_TRUE(claimed);
  EXPECT_TRUE(claimed->sending);
  EXPECT_EQ(claimed->error, "");
}

TEST_F(DraftsFile, AFileThatCannotBeReadIsKeptAsItIsAndTriedAgain) {
  DraftStoreRegistry registry(base());
  const std::string broken = "{\"drafts\":{\"!r:x\":{\"body\":\"every word I wrote\"";
  put(file(), broken);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto opened = open_draft_store(registry, drafts_account);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, "saved drafts could not be read; the original file has been preserved");
    ASSERT_EQ(opened.error().causes.size(), 1u);
    EXPECT_TRUE(opened.error().causes[0].starts_with("EOF while parsing an object at line 1 column")) << opened.error().causes[0];
    EXPECT_EQ(slurp(file()), broken);
    EXPECT_TRUE(temporary_files(account_dir()).empty());
  }
  // A file in the way that is no file at all: "could not be opened", and it stays too.
  fs::remove(file());
  fs::create_directories(file());
  auto unopenable = open_draft_store(registry, drafts_account);
  ASSERT_FALSE(unopenable);
  EXPECT_EQ(unopenable.error().text, "saved drafts could not be opened");
  EXPECT_TRUE(fs::is_directory(file()));
  // Mended, the next open reads it: a failed open registered nothing.
  fs::remove(file());
  put(file(), R"({"drafts":{"!r:x":{"body":"every word I wrote","attachments":[]}}})");
  auto mended = open_draft_store(registry, drafts_account);
  ASSERT_TRUE(mended) << mended.error().full_text();
  EXPECT_EQ(snapshot_drafts(**mended).drafts.at("!r:x").body, "every word I wrote");
}

TEST_F(DraftsFile, OneStorePerAccountForTheWholeRun) {
  DraftStoreRegistry registry(base());
  auto first = open_draft_store(registry, drafts_account);
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_FALSE(fs::exists(file()));  // nothing written before the first save
  ComposerDraft typed;
  typed.body = "never saved";
  set_composer_draft(**first, "!r:x", typed);
  // The file changes behind the store's back: a second open does not read it again.
  put(file(), "not even JSON");
  auto second = open_draft_store(registry, drafts_account);
  ASSERT_TRUE(second) << second.error().full_text();
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(snapshot_drafts(**second).drafts.at("!r:x").body, "never saved");
  // Another account has its own store and folder.
  auto other = open_draft_store(registry, std::string(64, 'c'));
  ASSERT_TRUE(other);
  EXPECT_NE(other->get(), first->get());
  EXPECT_EQ((*other)->account_dir(), base() / std::string(64, 'c'));
}

TEST_F(DraftsFile, ASaveWritesTheSmallestFileOwnerOnly) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  ASSERT_TRUE(save_drafts_file(**store));
  EXPECT_EQ(slurp(file()), R"({"drafts":{},"outbox":{},"edits":{},"accepted_sends":{}})");
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_TRUE(temporary_files(account_dir()).empty());
  // A file some other program left open to everyone is owner-only again after the next save.
  ::chmod(file().c_str(), 0644);
  ASSERT_TRUE(save_drafts_file(**store));
  EXPECT_EQ(mode_of(file()), 0600u);
  // Folders made wider meanwhile are owner-only again at the next load.
  ::chmod(account_dir().c_str(), 0755);
  ::chmod((account_dir() / "attachments").c_str(), 0777);
  ASSERT_TRUE(load_drafts_file(base(), drafts_account));
  EXPECT_EQ(mode_of(account_dir()), 0700u);
  EXPECT_EQ(mode_of(account_dir() / "attachments"), 0700u);
}

// The first load makes the data folder, the drafts folder, the account's folder and its attachments
// folder owner-only, whatever the file-creation mask lets through.
TEST_F(DraftsFile, TheFirstLoadMakesEveryFolderOwnerOnly) {
  const mode_t mask = ::umask(022);
  const fs::path data = fs::path(dir_.path().toStdString()) / "tovren";
  auto store = load_drafts_file(data / "drafts", drafts_account);
  ::umask(mask);
  ASSERT_TRUE(store) << store.error().full_text();
  for (const fs::path& folder : {data, data / "drafts", data / "drafts" / drafts_account, data / "drafts" / drafts_account / "attachments"}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
}

// Holds the file-size limit low for one scope, so a write fails half way with "File too large" (as a
// full disk would) whatever privileges the test has.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved_;
    low.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(DraftsFile, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  ComposerDraft small;
  small.body = "the saved words";
  set_composer_draft(**store, "!r:x", small);
  ASSERT_TRUE(save_drafts_file(**store));
  const std::string before = slurp(file());

  ComposerDraft large;
  large.body = std::string(300000, 'x');  // more than the writer buffers at once
  set_composer_draft(**store, "!big:x", large);
  Status failed;
  {
    FileSizeLimit limit(100000);
    failed = save_drafts_file(**store);
  }
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "File too large");  // the system's message, without a text of its own
  EXPECT_TRUE(failed.error().causes.empty());
  EXPECT_EQ(slurp(file()), before);
  EXPECT_TRUE(temporary_files(account_dir()).empty());
  EXPECT_EQ(snapshot_drafts(**store).drafts.at("!big:x").body.size(), 300000u);  // the store keeps it

  // With room again, the next save writes it all.
  ASSERT_TRUE(save_drafts_file(**store));
  auto reread = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(reread);
  EXPECT_EQ(snapshot_drafts(**reread), snapshot_drafts(**store));
}

TEST_F(DraftsFile, ASaveIntoAFolderThatIsGoneFailsAndMakesNothing) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  fs::remove_all(account_dir());
  Status failed = save_drafts_file(**store);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "No such file or directory");
  EXPECT_FALSE(fs::exists(account_dir()));
}

TEST_F(DraftsFile, AFailedRenameNamesTheSave) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  fs::create_directories(file() / "blocker");  // a folder with contents cannot be renamed over
  Status failed = save_drafts_file(**store);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "could not save drafts");
  ASSERT_EQ(failed.error().causes.size(), 1u);
  EXPECT_FALSE(failed.error().causes[0].empty());
  EXPECT_TRUE(temporary_files(account_dir()).empty());
}

// The save a send waits for: the file already holds the new outbox entry when the send is let go
// (a program killed from then on loses nothing); a save that fails lets nothing go.
TEST_F(DraftsFile, ASaveInPlaceLetsTheSendGoOnlyOnceTheFileHoldsTheEntry) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  enqueue_outbox_entry(**store, "!room:x", outbox_entry_from_draft(ComposerDraft{.body = "On my way"}));
  int let_go = 0;
  std::string read_then;
  ASSERT_TRUE(save_drafts_file(**store, [&] {
    ++let_go;
    read_then = slurp(file());
  }));
  EXPECT_EQ(let_go, 1);
  EXPECT_NE(read_then.find("On my way"), std::string::npos) << read_then;
  EXPECT_EQ(slurp(file()), read_then);
  EXPECT_TRUE(temporary_files(account_dir()).empty());

  struct Case {
    const char* name;
    std::function<void()> break_it;
  };
  for (const Case& c : {Case{"folder gone", [&] { fs::remove_all(account_dir()); }},
                        Case{"rename refused", [&] { fs::create_directories(file() / "blocker"); }}}) {
    SCOPED_TRACE(c.name);
    auto again = load_drafts_file(base(), drafts_account);
    ASSERT_TRUE(again);
    c.break_it();
    let_go = 0;
    EXPECT_FALSE(save_drafts_file(**again, [&] { ++let_go; }));
    EXPECT_EQ(let_go, 0);
  }
}

TEST_F(DraftsFile, ASaveWaitsForTheOneBeforeItAndWritesWhatCameMeanwhile) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  std::promise<void> started;
  std::thread second;
  Status second_result;
  // The write lock held here stands for a save still writing.
  (*store)->with_write_lock([&] {
    second = std::thread([&] {
      started.set_value();
      second_result = save_drafts_file(**store);
    });
    started.get_future().wait();
    ComposerDraft typed;
    typed.body = "typed while the first save wrote";
    set_composer_draft(**store, "!r:x", typed);  // the UI changes the store meanwhile
    return 0;
  });
  second.join();
  ASSERT_TRUE(second_result) << second_result.error().full_text();
  auto reread = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(reread);
  EXPECT_EQ(snapshot_drafts(**reread).drafts.at("!r:x").body, "typed while the first save wrote");
}

// A send's save is in place while the disk still takes it: another save runs to its end meanwhile
// (the lock is not held across the syncs), and the file holds the later one's snapshot.
TEST_F(DraftsFile, ASaveRunsWhileASendsSaveIsStillGoingToTheDisk) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  enqueue_outbox_entry(**store, "!room:x", outbox_entry_from_draft(ComposerDraft{.body = "On my way"}));
  std::future<Status> other;
  ASSERT_TRUE(save_drafts_file(**store, [&] {
    set_composer_draft(**store, "!r:x", ComposerDraft{.body = "typed after the send"});
    other = std::async(std::launch::async, [&] { return save_drafts_file(**store); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the second save waited for the first";
  }));
  ASSERT_TRUE(other.get());
  const std::string text = slurp(file());
  EXPECT_NE(text.find("On my way"), std::string::npos) << text;
  EXPECT_NE(text.find("typed after the send"), std::string::npos) << text;
  EXPECT_TRUE(temporary_files(account_dir()).empty());
}

// Saves from many threads at once, each after its own change: the file ends with every change,
// as no save puts its older snapshot over a newer one that went to the disk first.
TEST_F(DraftsFile, SavesAtOnceLeaveTheNewestSnapshotInPlace) {
  auto store = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(store);
  constexpr int writers = 8, rounds = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < writers; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        set_composer_draft(**store, "!r" + std::to_string(t) + ":x", ComposerDraft{.body = "round " + std::to_string(r)});
        const Status saved = r % 2 ? save_drafts_file(**store) : save_drafts_file(**store, [] {});
        if (!saved) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto reread = load_drafts_file(base(), drafts_account);
  ASSERT_TRUE(reread);
  const DraftArchive saved = snapshot_drafts(**reread);
  for (int t = 0; t < writers; ++t) {
    const auto found = saved.drafts.find("!r" + std::to_string(t) + ":x");
    ASSERT_NE(found, saved.drafts.end()) << t;
    EXPECT_EQ(found->second.body, "round " + std::to_string(rounds - 1)) << t;
  }
  EXPECT_TRUE(temporary_files(account_dir()).empty());
}

}  // namespace
}  // namespace tovren
