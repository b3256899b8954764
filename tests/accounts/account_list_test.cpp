/*
 * Exercises the accounts.json reader and writer, the upsert helper and the lock that puts list
 * changes in sequence. The file tests put raw text or a saved list into a fresh TempDir, load it
 * back, and compare the result and often the bytes left on disk. The lock tests run many load,
 * append and save rounds at once, first as coroutines in one process and then in two processes,
 * and count the accounts that survive. The second process is this test program started again, with
 * the directory passed in TOVREN_TEST_DIR.
 */
#include "accounts/account_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "accounts/test_support.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string id_a(64, 'a');
const std::string id_b(64, 'b');
const std::string id_c(64, 'c');

// Builds the user ID and store identity from the id's first character, so id_a gives
// @ua:example.org and store-a. Ids that begin alike share both fields.
SavedAccount account(const std::string& id, bool has_session = true) {
  return SavedAccount{id, "https://hs.example.org", "@u" + id.substr(0, 1) + ":example.org", "store-" + id.substr(0, 1),
                      has_session};
}

TEST(AccountListFile, WritesCompactJsonInKeyOrder) {
  TempDir dir;
  AccountList list{1, std::nullopt, {account(id_a), account(id_b, false)}};
  ASSERT_TRUE(save_account_list(dir.path(), list));
  EXPECT_EQ(test::read_file(dir.path() / "accounts.json"),
            "{\"version\":1,\"active\":null,\"accounts\":["
            "{\"id\":\"" + id_a + "\",\"homeserver\":\"https://hs.example.org\",\"user_id\":\"@ua:example.org\","
            "\"store_identity\":\"store-a\",\"has_session\":true},"
            "{\"id\":\"" + id_b + "\",\"homeserver\":\"https://hs.example.org\",\"user_id\":\"@ub:example.org\","
            "\"store_identity\":\"store-b\",\"has_session\":false}]}");
  // No other name may remain in the directory, so a temporary left over from the write would fail
  // here.
  EXPECT_EQ(test::entries(dir.path()), std::vector<std::string>{"accounts.json"});
  struct stat st{};
  ASSERT_EQ(::stat((dir.path() / "accounts.json").c_str(), &st), 0);
  // The mask 0777 drops the file type bits from st_mode. What is left must allow the owner to read
  // and write, and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto loaded = load_account_list(dir.path());
  ASSERT_TRUE(loaded) << loaded.error().full_text();
  EXPECT_EQ(*loaded, list);
}

TEST(AccountListFile, MissingFileIsAnEmptyListAndCreatesNothing) {
  TempDir dir;
  // The directory is missing here, not just the file, and loading must create neither.
  auto loaded = load_account_list(dir.path() / "not-yet");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, AccountList{});
  EXPECT_FALSE(fs::exists(dir.path() / "not-yet"));
}

TEST(AccountListFile, ReadsOrRefusesDocuments) {
  // A complete account object. One case below cuts off its closing brace with substr to add an
  // unknown member.
  const std::string acc = "{\"id\":\"" + id_a +
                          "\",\"homeserver\":\"h\",\"user_id\":\"@a:h\",\"store_identity\":\"s\",\"has_session\":true}";
  const AccountList one{1, std::nullopt, {{id_a, "h", "@a:h", "s", true}}};
  struct Case {
    std::string text;
    std::optional<AccountList> expected;  // nullopt: refused with `error`
    std::string error;
  };
  const std::string bad = "could not read the saved account list";
  // Accepted texts include arrays in field order in place of objects, unknown members, a missing
  // "active" and surrounding white space. Refused ones include duplicate keys, text after the
  // document, a missing "accounts" and a version that is a string or negative. The version
  // 4294967297 is 2^32 + 1, which would pass as 1 if it were cut to 32 bits.
  const Case cases[] = {
      {"", {}, bad},
      {"{}", {}, bad},
      {"{\"version\":2,\"active\":null,\"accounts\":[]}", {}, "unsupported saved account format"},
      {"{\"version\":1,\"accounts\":[" + acc + "]}", one, ""},
      {"{\"version\":1,\"active\":\"" + id_a + "\",\"extra\":[1,2],\"accounts\":[" + acc.substr(0, acc.size() - 1) +
           ",\"more\":{}}]}",
       AccountList{1, id_a, one.accounts}, ""},
      {"[1,null,[[\"" + id_a + "\",\"h\",\"@a:h\",\"s\",true]]]", one, ""},
      // The device a "Sign in again" left to sign in on, kept with a signed-out account.
      {"{\"version\":1,\"active\":null,\"accounts\":[{\"id\":\"" + id_a +
           "\",\"homeserver\":\"h\",\"user_id\":\"@a:h\",\"store_identity\":\"s\",\"has_session\":false,"
           "\"sign_in_again_device\":\"DEV1\"}]}",
       AccountList{1, std::nullopt, {{id_a, "h", "@a:h", "s", false, "DEV1"}}}, ""},
      {"{\"version\":1,\"active\":null,\"accounts\":[{\"id\":\"" + id_a +
           "\",\"homeserver\":\"h\",\"user_id\":\"@a:h\",\"store_identity\":\"s\",\"has_session\":false,"
           "\"sign_in_again_device\":7}]}",
       {}, bad},
      {"  {\"version\":1,\"active\":null,\"accounts\":[]}\n\t ", AccountList{}, ""},
      {"{\"version\":1,\"active\":null,\"accounts\":[{\"id\":\"x\",\"homeserver\":\"h\",\"user_id\":\"u\","
       "\"store_identity\":\"s\"}]}",
       {}, bad},
      {"{\"version\":1,\"version\":1,\"active\":null,\"accounts\":[]}", {}, bad},
      {"{\"version\":1,\"active\":null,\"accounts\":[]}{}", {}, bad},
      {"{\"version\":\"1\",\"active\":null,\"accounts\":[]}", {}, bad},
      {"{\"version\":-1,\"active\":null,\"accounts\":[]}", {}, bad},
      {"{\"version\":4294967297,\"active\":null,\"accounts\":[]}", {}, bad},
      {"{\"version\":1,\"active\":7,\"accounts\":[]}", {}, bad},
      {"{\"version\":1,\"active\":null}", {}, bad},
      {"[1,null]", {}, bad},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::write_file(dir.path() / "accounts.json", c.text);
    auto loaded = load_account_list(dir.path());
    if (c.expected) {
      ASSERT_TRUE(loaded) << c.text << ": " << loaded.error().full_text();
      EXPECT_EQ(*loaded, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(loaded) << c.text;
      EXPECT_EQ(loaded.error().text, c.error) << c.text;
      // A text that cannot be decoded carries at least one cause saying why, while an unsupported
      // version has a message and no cause.
      EXPECT_EQ(loaded.error().causes.empty(), c.error != bad) << c.text << ": " << loaded.error().full_text();
    }
    EXPECT_EQ(test::read_file(dir.path() / "accounts.json"), c.text) << "reading changed the file";
  }
}

// The cause gives the path to the missing field, with the array index counted from zero, and
// full_text() puts it after the main message.
TEST(AccountListFile, DecoderMessageNamesTheField) {
  TempDir dir;
  test::write_file(dir.path() / "accounts.json",
                   "{\"version\":1,\"active\":null,\"accounts\":[{\"id\":\"x\",\"homeserver\":\"h\","
                   "\"user_id\":\"u\",\"store_identity\":\"s\"}]}");
  auto loaded = load_account_list(dir.path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().full_text(),
            "could not read the saved account list: missing field `accounts[0].has_session`");
}

TEST(AccountListFile, UnreadableFileIsAReadError) {
  TempDir dir;
  // A directory in the file's place must not be taken for a missing file, which would load as an
  // empty list and hide the accounts.
  fs::create_directory(dir.path() / "accounts.json");
  auto loaded = load_account_list(dir.path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text, "could not read saved accounts");
  EXPECT_EQ(loaded.error().causes.size(), 1u);
}

// Feeds the loader prefixes of a valid file, copies with up to four bytes overwritten, and random
// bytes. A damaged copy may still decode, so success is accepted; what counts is which error a
// failure gives and that the file is unchanged.
TEST(AccountListFile, BadBytesNeverCrashOrChangeTheFile) {
  TempDir dir;
  AccountList list{1, id_b, {account(id_a), account(id_b, false), account(id_c)}};
  ASSERT_TRUE(save_account_list(dir.path(), list));
  const std::string good = test::read_file(dir.path() / "accounts.json");
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  std::vector<std::string> inputs;
  // Cuts the text at lengths 0, 3, 6 and so on, which includes the empty file and stops short of
  // the whole one.
  for (std::size_t n = 0; n < good.size(); n += 3) inputs.push_back(good.substr(0, n));
  for (int i = 0; i < 300; ++i) {
    std::string noisy = good;
    for (int flips = 0; flips < 4; ++flips) noisy[rng() % noisy.size()] = static_cast<char>(rng() % 256);
    inputs.push_back(noisy);
    std::string random(rng() % 200, '\0');
    for (auto& ch : random) ch = static_cast<char>(rng() % 256);
    inputs.push_back(random);
  }
  // Deep nesting: a parser that recursed once for each bracket without a limit could run out of
  // stack here.
  inputs.push_back(std::string(100000, '['));
  for (const auto& input : inputs) {
    test::write_file(dir.path() / "accounts.json", input);
    auto loaded = load_account_list(dir.path());
    if (!loaded) {
      EXPECT_TRUE(loaded.error().text == "could not read the saved account list" ||
                  loaded.error().text == "unsupported saved account format")
          << loaded.error().full_text();
    }
    ASSERT_EQ(test::read_file(dir.path() / "accounts.json"), input);
  }
}

TEST(AccountListFile, FailedWritesKeepTheOldFileAndLeaveNoTemporary) {
  TempDir dir;
  // "accounts.json" is a non-empty directory, so the final rename fails.
  fs::create_directories(dir.path() / "accounts.json" / "keep");
  auto saved = save_account_list(dir.path(), AccountList{1, std::nullopt, {account(id_a)}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "could not save the account list");
  EXPECT_EQ(saved.error().causes.size(), 1u);
  // The failed rename must be followed by removing the temporary, or a second name would show up
  // here.
  EXPECT_EQ(test::entries(dir.path()), std::vector<std::string>{"accounts.json"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "accounts.json" / "keep"));

  // The data directory cannot be created under a regular file.
  test::write_file(dir.path() / "plain", "x");
  auto blocked = save_account_list(dir.path() / "plain" / "data", AccountList{});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().text, "could not create the account directory");
  EXPECT_EQ(blocked.error().causes.size(), 1u);
}

TEST(AccountListFile, CreatesPrivateDirectories) {
  TempDir dir;
  ASSERT_TRUE(save_account_list(dir.path() / "a" / "tovren", AccountList{}));
  // Both levels are new, so a parent created with the default mode would fail the check even if
  // the last directory were private.
  for (const auto& d : {dir.path() / "a", dir.path() / "a" / "tovren"}) {
    struct stat st{};
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  EXPECT_EQ(test::read_file(dir.path() / "a" / "tovren" / "accounts.json"),
            "{\"version\":1,\"active\":null,\"accounts\":[]}");
}

TEST(AccountListFile, UpsertKeepsPositionAndMakesActive) {
  AccountList list{1, id_a, {account(id_a), account(id_b, false), account(id_c)}};
  // The new entry differs from the listed one in has_session, so the comparison below tells a real
  // replacement from a mere change of the active account.
  upsert_saved_account(list, account(id_b, true));
  EXPECT_EQ(list, (AccountList{1, id_b, {account(id_a), account(id_b, true), account(id_c)}}));
  const std::string id_d(64, 'd');
  upsert_saved_account(list, account(id_d));
  EXPECT_EQ(list, (AccountList{1, id_d, {account(id_a), account(id_b, true), account(id_c), account(id_d)}}));
}

// One change: lock and load, append `id`, save.
QCoro::Task<Status> append_account(fs::path dir, std::string id) {
  auto beginning = begin_account_list_change(dir);
  // `change` stays alive until the save below has been awaited, so what it holds lasts from the
  // load to the write. If two changes could load the same list, the later save would drop the
  // other's account.
  auto change = co_await beginning;
  if (!change) co_return std::unexpected(change.error());
  change->list.accounts.push_back(account(id));
  auto saving = save_accounts(dir, change->list);
  co_return co_await saving;
}

// Pads with zeros on the right up to 64 characters: prefix 'p' and 7 give "p7" followed by 62
// zeros.
std::string numbered_id(char prefix, int i) {
  std::string id = std::string(1, prefix) + std::to_string(i);
  return id + std::string(64 - id.size(), '0');
}

// Creates all the tasks before awaiting the first. QCoro tasks start running when they are
// created, so the changes overlap and compete for the lock. Each task is awaited even after a
// failure, and the last error seen is returned.
QCoro::Task<Status> append_many(fs::path dir, char prefix, int count) {
  std::vector<QCoro::Task<Status>> tasks;
  for (int i = 0; i < count; ++i) tasks.push_back(append_account(dir, numbered_id(prefix, i)));
  Status result;
  for (auto& t : tasks) {
    auto r = co_await t;
    if (!r) result = r;
  }
  co_return result;
}

TEST(AccountListLock, ConcurrentChangesInOneProcessAllSurvive) {
  TempDir dir;
  auto status = test::run(append_many(dir.path(), 'a', 20));
  ASSERT_TRUE(status) << status.error().full_text();
  auto list = load_account_list(dir.path());
  ASSERT_TRUE(list);
  // A change that loaded the list before another one's save would overwrite that save and leave
  // fewer than 20 accounts.
  EXPECT_EQ(list->accounts.size(), 20u);
}

TEST(AccountListLock, HelperAppends) {
  if (!test::is_helper("AccountListLock.HelperAppends")) GTEST_SKIP() << "runs as a helper only";
  // The starting test must set TOVREN_TEST_DIR, as getenv gives null for an unset variable and no
  // path can be built from that.
  auto dir = fs::path(std::getenv("TOVREN_TEST_DIR"));
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(test::run(append_account(dir, numbered_id('p', i))));
}

TEST(AccountListLock, ConcurrentChangesFromTwoProcessesAllSurvive) {
  TempDir dir;
  QProcessEnvironment env;
  env.insert("TOVREN_TEST_DIR", QString::fromStdString(dir.path().string()));
  // The helper appends its 25 accounts while the loop below appends 25 more to the same file.
  auto helper = test::start_helper("AccountListLock.HelperAppends", env);
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(test::run(append_account(dir.path(), numbered_id('q', i))));
  // The helper may still be appending when the loop above ends, so the list is read only after it
  // has exited. 25 + 25 gives the 50 expected.
  ASSERT_TRUE(test::wait_for_exit(*helper));
  EXPECT_EQ(helper->exitCode(), 0) << helper->readAllStandardOutput().toStdString();
  auto list = load_account_list(dir.path());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->accounts.size(), 50u);
}

}  // namespace
}  // namespace tovren
