// The account list "accounts.json" in the application data directory: which accounts were used here,
// whether each still has a saved session, and which one was active last. It never holds a secret.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tovren {

struct SavedAccount {
  std::string id;  // account_identifier(homeserver, user_id)
  std::string homeserver;
  std::string user_id;
  std::string store_identity;
  bool has_session = false;
  // The device a "Sign in again" left to sign in on (the homeserver stopped accepting its session):
  // kept until a sign-in saves the account's session again, so that a quit in between does not make
  // the next sign-in a new device. Written only while set.
  std::optional<std::string> sign_in_again_device;

  bool operator==(const SavedAccount&) const = default;
};

struct AccountList {
  std::uint32_t version = 1;
  std::optional<std::string> active;
  std::vector<SavedAccount> accounts;

  bool operator==(const AccountList&) const = default;
};

inline constexpr const char* account_list_file_name = "accounts.json";

// Compact JSON, keys in declaration order, `active` as null when absent.
std::string encode_account_list(const AccountList& list);
// Strict decoding: duplicate keys, missing keys, wrong types and trailing content fail with a text
// naming the key or position; unknown keys are skipped; a record may also be an array of its values
// in key order. The version is not checked here.
Result<AccountList> decode_account_list(std::string_view bytes);

// Reads "accounts.json" in `directory`; a missing file is an empty list. Never writes.
Result<AccountList> load_account_list(const std::filesystem::path& directory);
// Replaces "accounts.json" in `directory` in one step; on failure the old file stays and no temporary
// file is left behind.
Status save_account_list(const std::filesystem::path& directory, const AccountList& list);

// The two operations above as one job each on the pool for blocking work.
QCoro::Task<Result<AccountList>> load_accounts(std::filesystem::path directory);
QCoro::Task<Status> save_accounts(std::filesystem::path directory, AccountList list);

// Makes `account` active and replaces the first entry with its id in place, or appends it.
void upsert_saved_account(AccountList& list, SavedAccount account);

// Loads the list, makes `account_id` active (none: no account is active) and saves it. An id needs an
// entry with a saved session ("this account has no saved session"); nothing is saved on failure.
QCoro::Task<Result<AccountList>> set_active_account(std::filesystem::path directory,
                                                    std::optional<std::string> account_id);

// Exclusive right to change the account list of one directory: held from the load to the save of a
// change, so that two changes never overwrite each other. Changes in this process queue for it; other
// processes wait on an exclusive lock of a file in "locks". Released when the last copy goes.
class AccountListLock {
 public:
  struct State;
  explicit AccountListLock(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// Waits (without blocking the calling thread) until no other change of the list is running.
QCoro::Task<Result<AccountListLock>> lock_account_list(std::filesystem::path directory);

// The start of every change: the lock, then the list as it is on disk.
struct AccountListChange {
  AccountListLock lock;
  AccountList list;
};
QCoro::Task<Result<AccountListChange>> begin_account_list_change(std::filesystem::path directory);

}  // namespace tovren
