/*
 * Maps a kind and key to a file under "locks" and takes or probes a flock on it. lock_account_data
 * returns the exclusive lock as a shared AccountLockFile, whose destructor closes the descriptor;
 * account_lock_in_use only tests with a shared lock and lets it go. Both get the path from
 * account_lock_path, so they meet on one file only when given the same kind and key.
 */
#include "accounts/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "accounts/identity.h"
#include "base/files.h"

namespace tovren {
namespace fs = std::filesystem;

namespace {

Error system_error(std::string text, int err) { return Error(std::move(text), {std::strerror(err)}); }

// Twenty pauses of 5 ms, so a refusal has to last about 100 ms before it counts as a holder.
constexpr int in_use_retries = 20;
constexpr std::chrono::milliseconds in_use_retry_pause{5};

// A signal can interrupt flock, so EINTR is tried again; errno from the last call is left for the
// caller to read.
int flock_retrying(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

bool is_account_in_use(const LockError& error) { return std::holds_alternative<AccountInUse>(error); }

Error lock_error_text(const LockError& error) {
  if (const auto* e = std::get_if<Error>(&error)) return *e;
  return Error(std::string(AccountInUse::text));
}

AccountLockFile::~AccountLockFile() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path account_lock_path(const fs::path& data_dir, std::string_view kind, std::string_view key) {
  std::string input(kind);
  // The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would hash
  // to the same file name.
  input.push_back('\0');
  input.append(key);
  return data_dir / "locks" / (sha256_hex(input) + ".lock");
}

std::expected<AccountLock, LockError> lock_account_data(const fs::path& data_dir, std::string_view kind,
                                                        std::string_view key) {
  if (auto made = create_private_directories(data_dir / "locks"); !made)
    return std::unexpected(LockError(made.error().context("Could not create the account lock directory")));
  fs::path path = account_lock_path(data_dir, kind, key);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(LockError(system_error("Could not open the account lock", errno)));
  // The in-use test of the account chooser holds a shared lock for an instant; a refusal is only
  // taken for a holder once it has outlasted such a test, so that a start that opens the account
  // while the chooser looks at it does not report the account as open elsewhere.
  int rc = flock_retrying(fd, LOCK_EX | LOCK_NB);
  for (int attempt = 0; rc != 0 && errno == EWOULDBLOCK && attempt < in_use_retries; ++attempt) {
    std::this_thread::sleep_for(in_use_retry_pause);
    rc = flock_retrying(fd, LOCK_EX | LOCK_NB);
  }
  if (rc != 0) {
    // Kept before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::unexpected(LockError(AccountInUse{}));
    return std::unexpected(LockError(system_error("Could not lock the account's local data", err)));
  }
  return std::make_shared<const AccountLockFile>(fd);
}

Result<bool> account_lock_in_use(const fs::path& data_dir, std::string_view kind, std::string_view key) {
  fs::path path = account_lock_path(data_dir, kind, key);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Without O_CREAT a file that was never made gives ENOENT, which means nobody holds the lock.
    if (errno == ENOENT) return false;
    return std::unexpected(system_error("Could not check the account lock", errno));
  }
  Result<bool> answer = false;
  // Only an exclusive holder refuses a shared lock, so two tests at the same moment do not take
  // each other for a holder.
  if (flock_retrying(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      answer = true;
    else
      answer = std::unexpected(system_error("Could not check the account lock", errno));
  } else if (flock_retrying(fd, LOCK_UN) != 0) {
    answer = std::unexpected(system_error("Could not release the account lock check", errno));
  }
  ::close(fd);
  return answer;
}

}  // namespace tovren
