/*
 * Tests the lock files that keep an account from being opened twice. A lock is taken for a data
 * directory, a kind and a key, and the handle returned is shared, so the lock lasts as long as its
 * last copy. The tests put a second holder in the same process, a holder in another process that
 * gets killed, and a thread that keeps asking whether the account is in use. They also check which
 * text each failure gives.
 */
#include "accounts/locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

#include "accounts/test_support.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string in_use_text =
    "This account is already open in another Tovren window. Close it there or choose a different account here.";

TEST(AccountLocks, SecondHolderInOneProcessIsRefused) {
  TempDir dir;
  // The handle has to stay in scope, since dropping it would release the lock and let the second
  // attempt succeed.
  auto first = lock_account_data(dir.path(), account_lock_kind, "@alice:example.org");
  ASSERT_TRUE(first);
  struct stat st{};
  ASSERT_EQ(::stat((dir.path() / "locks").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(account_lock_path(dir.path(), account_lock_kind, "@alice:example.org")));

  auto second = lock_account_data(dir.path(), account_lock_kind, "@alice:example.org");
  ASSERT_FALSE(second);
  EXPECT_TRUE(is_account_in_use(second.error()));
  // An account in use becomes the text for the user, while the other failures keep their own
  // message and cause.
  EXPECT_EQ(lock_error_text(second.error()), Error(in_use_text));
  EXPECT_EQ(test::value_of(account_lock_in_use(dir.path(), account_lock_kind, "@alice:example.org")), true);

  // Another kind or key is another lock.
  EXPECT_TRUE(lock_account_data(dir.path(), store_lock_kind, "@alice:example.org"));
  // The result is a temporary, so this lock is released again at the end of the statement.
  EXPECT_TRUE(lock_account_data(dir.path(), account_lock_kind, "@bob:example.org"));

  // Shared ownership: the lock lasts until the last copy goes.
  AccountLock copy = *first;
  // `first` is the result around the handle, so the arrow reaches the handle itself. After the
  // reset, `copy` is the only owner.
  first->reset();
  EXPECT_EQ(test::value_of(account_lock_in_use(dir.path(), account_lock_kind, "@alice:example.org")), true);
  copy.reset();
  EXPECT_EQ(test::value_of(account_lock_in_use(dir.path(), account_lock_kind, "@alice:example.org")), false);
  EXPECT_TRUE(lock_account_data(dir.path(), account_lock_kind, "@alice:example.org"));
}

// The chooser's in-use test runs beside a start that opens the account: it must never make the
// account look open elsewhere, and a real holder is still refused.
TEST(AccountLocks, TheInUseTestNeverRefusesTheOneWhoOpensTheAccount) {
  TempDir dir;
  const std::string user = "@alice:example.org";
  // The temporary handle releases the lock at once and leaves the file behind, which gives the
  // thread below something to test.
  ASSERT_TRUE(lock_account_data(dir.path(), account_lock_kind, user));  // the file exists
  std::atomic<bool> done{false};
  std::thread prober([&] {
    while (!done.load()) (void)account_lock_in_use(dir.path(), account_lock_kind, user);
  });
  int refused = 0;
  // Each lock is released at the end of its round, so a refusal could only come from the thread's
  // in-use test.
  for (int i = 0; i < 2000; ++i) {
    auto lock = lock_account_data(dir.path(), account_lock_kind, user);
    if (!lock) ++refused;
  }
  // Taken while the thread is still asking, to show that a real holder keeps a second one out at
  // the same time.
  auto held = lock_account_data(dir.path(), account_lock_kind, user);
  auto second = lock_account_data(dir.path(), account_lock_kind, user);
  done = true;
  prober.join();
  // The checks wait until the thread has been joined. An ASSERT that returned earlier would
  // destroy a running std::thread, which ends the program through std::terminate.
  EXPECT_EQ(refused, 0);
  ASSERT_TRUE(held);
  ASSERT_FALSE(second);
  EXPECT_TRUE(is_account_in_use(second.error()));
}

TEST(AccountLocks, InUseTestOnANewAccountCreatesNothing) {
  TempDir dir;
  // A lock file that was never created means not in use, and is not an error.
  EXPECT_EQ(test::value_of(account_lock_in_use(dir.path(), account_lock_kind, "@new:example.org")), false);
  EXPECT_TRUE(test::entries(dir.path()).empty());
}

TEST(AccountLocks, FailuresCarryTheirTexts) {
  TempDir dir;
  test::write_file(dir.path() / "file", "x");
  // A regular file stands where the data directory should be, so "locks" cannot be created below
  // it.
  auto no_dir = lock_account_data(dir.path() / "file", account_lock_kind, "@a:b");
  ASSERT_FALSE(no_dir);
  Error e = lock_error_text(no_dir.error());
  EXPECT_EQ(e.text, "Could not create the account lock directory");
  EXPECT_EQ(e.causes.size(), 1u);

  // This also creates the "locks" directory, so that step now succeeds and opening the lock file
  // is what fails.
  fs::create_directories(account_lock_path(dir.path(), account_lock_kind, "@a:b"));  // a directory in its place
  auto no_open = lock_account_data(dir.path(), account_lock_kind, "@a:b");
  ASSERT_FALSE(no_open);
  EXPECT_FALSE(is_account_in_use(no_open.error()));
  EXPECT_EQ(lock_error_text(no_open.error()).text, "Could not open the account lock");
  // A lock file that exists but cannot be opened is reported as an error, not as a free account.
  auto check = account_lock_in_use(dir.path(), account_lock_kind, "@a:b");
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().text, "Could not check the account lock");
  EXPECT_EQ(check.error().causes.size(), 1u);
}

TEST(AccountLocks, HelperHoldsLock) {
  if (!test::is_helper("AccountLocks.HelperHoldsLock")) GTEST_SKIP() << "runs as a helper only";
  auto lock = lock_account_data(std::getenv("TOVREN_TEST_DIR"), account_lock_kind, "@alice:example.org");
  ASSERT_TRUE(lock);
  // std::endl flushes. Output to a pipe is otherwise buffered, and the parent would wait for a
  // line that has not been sent.
  std::cout << "LOCKED" << std::endl;
  std::string line;
  std::getline(std::cin, line);  // the parent kills this process, the lock file still open
  // _Exit runs no destructors for local objects, so even if the input ends, the lock goes only
  // with the process.
  std::_Exit(0);
}

TEST(AccountLocks, AnotherProcessHoldsTheLockUntilItEnds) {
  TempDir dir;
  QProcessEnvironment env;
  env.insert("TOVREN_TEST_DIR", QString::fromStdString(dir.path().string()));
  auto helper = test::start_helper("AccountLocks.HelperHoldsLock", env);
  // Without waiting for this line, the attempt below could come before the helper has the lock and
  // succeed.
  ASSERT_TRUE(test::wait_for_line(*helper, "LOCKED")) << helper->readAllStandardError().toStdString();

  // The same user ID on another homeserver shares the one "account" lock.
  auto refused = lock_account_data(dir.path(), account_lock_kind, "@alice:example.org");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_account_in_use(refused.error()));
  EXPECT_EQ(lock_error_text(refused.error()).full_text(), in_use_text);
  EXPECT_EQ(test::value_of(account_lock_in_use(dir.path(), account_lock_kind, "@alice:example.org")), true);

  // kill gives the helper no chance to release anything, so the lock has to end with the process
  // even though its file remains.
  helper->kill();
  test::wait_for_exit(*helper);  // killed: not a normal exit
  // The result of the wait is not used above, so the state is checked here before the lock is
  // expected to be free.
  ASSERT_EQ(helper->state(), QProcess::NotRunning);
  EXPECT_EQ(test::value_of(account_lock_in_use(dir.path(), account_lock_kind, "@alice:example.org")), false);
  EXPECT_TRUE(lock_account_data(dir.path(), account_lock_kind, "@alice:example.org"));
}

}  // namespace
}  // namespace tovren
