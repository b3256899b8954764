// Account and store locks: an exclusive, non-blocking flock on a file in "locks" under the application
// data directory keeps one account (or one set of Matrix stores) open in one place at a time. Each
// attempt opens the file anew, so a second attempt in the same process is refused as well.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace tovren {

inline constexpr std::string_view account_lock_kind = "account";  // key: the full Matrix user ID
inline constexpr std::string_view store_lock_kind = "store";      // key: the store directory's name

// The lock is held elsewhere (another window, or another holder in this process). Told apart from
// other failures by its type, never by its text.
struct AccountInUse {
  static constexpr std::string_view text =
      "This account is already open in another Tovren window. Close it there or choose a different account "
      "here.";
  bool operator==(const AccountInUse&) const = default;
};

using LockError = std::variant<AccountInUse, Error>;
bool is_account_in_use(const LockError& error);
// The error as text and causes; AccountInUse has its text and no cause.
Error lock_error_text(const LockError& error);

// An open lock file holding its exclusive lock; closing it (when the last holder lets go) unlocks it.
class AccountLockFile {
 public:
  explicit AccountLockFile(int fd) : fd_(fd) {}
  ~AccountLockFile();
  AccountLockFile(const AccountLockFile&) = delete;
  AccountLockFile& operator=(const AccountLockFile&) = delete;

 private:
  int fd_;
};
using AccountLock = std::shared_ptr<const AccountLockFile>;

// "locks" / (sha256_hex(kind, 0x00, key) + ".lock") under `data_dir`.
std::filesystem::path account_lock_path(const std::filesystem::path& data_dir, std::string_view kind,
                                        std::string_view key);

// Creates "locks" (0700) and the lock file (0600) when missing, then takes the lock without waiting.
std::expected<AccountLock, LockError> lock_account_data(const std::filesystem::path& data_dir,
                                                        std::string_view kind, std::string_view key);

// True when someone (this process included) holds the lock. Creates nothing and leaves no lock behind.
Result<bool> account_lock_in_use(const std::filesystem::path& data_dir, std::string_view kind,
                                 std::string_view key);

}  // namespace tovren
