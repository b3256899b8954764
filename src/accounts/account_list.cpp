/*
 * Keeps the saved account list on disk and lets one change at a time work on it. Reading goes from
 * file bytes through strict decoding to an `AccountList`, and saving goes the other way through an
 * atomic file write; the coroutine versions run those same blocking functions on the thread pool.
 * A change takes its turn in an in-process queue first, then an exclusive file lock against other
 * processes, and only then loads the list. The caller keeps the returned lock until its save is
 * done. Letting go of the lock closes the file and wakes the next waiter.
 */
#include "accounts/account_list.h"

#include <QFuture>
#include <algorithm>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "accounts/json_fields.h"
#include "accounts/locks.h"
#include "accounts/read_file.h"
#include "base/files.h"
#include "records/record_json.h"

namespace tovren {
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

std::string encode_account_list(const AccountList& list) {
  ordered_json accounts = ordered_json::array();
  for (const auto& a : list.accounts) {
    ordered_json entry = ordered_json::object();
    entry["id"] = a.id;
    entry["homeserver"] = a.homeserver;
    entry["user_id"] = a.user_id;
    entry["store_identity"] = a.store_identity;
    entry["has_session"] = a.has_session;
    if (a.sign_in_again_device) entry["sign_in_again_device"] = *a.sign_in_again_device;
    accounts.push_back(std::move(entry));
  }
  ordered_json doc = ordered_json::object();
  doc["version"] = list.version;
  // Written as null instead of being left out, so the key is there in every saved file; the
  // decoder takes null and a missing key alike.
  doc["active"] = list.active ? ordered_json(*list.active) : ordered_json(nullptr);
  doc["accounts"] = std::move(accounts);
  // Replace invalid UTF-8 rather than throw; every text here came from valid JSON or the sign-in form.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// `path` names the entry in error texts, such as "accounts[2]". The numbers passed with the names
// are positions in the array form, so ["a","b","c","d",true] gives id "a", homeserver "b" and
// has_session true. Reordering or adding a field must keep names, positions and the count of 5 in
// step.
Result<SavedAccount> decode_saved_account(const json& value, std::string path) {
  auto record = account_json::RecordReader::open(value, std::move(path), 5);
  if (!record) return std::unexpected(record.error());
  auto id = record->string("id", 0);
  if (!id) return std::unexpected(id.error());
  auto homeserver = record->string("homeserver", 1);
  if (!homeserver) return std::unexpected(homeserver.error());
  auto user_id = record->string("user_id", 2);
  if (!user_id) return std::unexpected(user_id.error());
  auto store_identity = record->string("store_identity", 3);
  if (!store_identity) return std::unexpected(store_identity.error());
  auto has_session = record->boolean("has_session", 4);
  if (!has_session) return std::unexpected(has_session.error());
  SavedAccount a{std::move(*id), std::move(*homeserver), std::move(*user_id), std::move(*store_identity), *has_session,
                 std::nullopt};
  // Only the object form carries it (the array form holds the five values).
  if (value.is_object()) {
    auto device = record->optional_string("sign_in_again_device", 5);
    if (!device) return std::unexpected(device.error());
    a.sign_in_again_device = std::move(*device);
  }
  return a;
}

}  // namespace

Result<AccountList> decode_account_list(std::string_view bytes) {
  auto parsed = parse_json_strict(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  auto record = account_json::RecordReader::open(*parsed, "", 3);
  if (!record) return std::unexpected(record.error());
  AccountList list;
  // The upper bound makes the narrowing cast below lossless.
  auto version = record->unsigned_integer("version", 0, std::numeric_limits<std::uint32_t>::max());
  if (!version) return std::unexpected(version.error());
  list.version = static_cast<std::uint32_t>(*version);
  auto active = record->optional_string("active", 1);
  if (!active) return std::unexpected(active.error());
  list.active = std::move(*active);
  auto accounts = record->array("accounts", 2);
  if (!accounts) return std::unexpected(accounts.error());
  // One bad entry fails the whole list; no partly read list is returned.
  for (std::size_t i = 0; i < (*accounts)->size(); ++i) {
    auto account = decode_saved_account((**accounts)[i], "accounts[" + std::to_string(i) + "]");
    if (!account) return std::unexpected(account.error());
    list.accounts.push_back(std::move(*account));
  }
  return list;
}

Result<AccountList> load_account_list(const fs::path& directory) {
  auto bytes = read_whole_file(directory / account_list_file_name);
  if (!bytes) return std::unexpected(bytes.error().context("could not read saved accounts"));
  // The outer result reports a read error, the inner optional an absent file; only the latter
  // counts as an empty list.
  if (!*bytes) return AccountList{};
  auto list = decode_account_list(**bytes);
  if (!list) return std::unexpected(list.error().context("could not read the saved account list"));
  // Checked after decoding, so a file of another version whose fields do not fit either reports
  // the decoding error instead of this one.
  if (list->version != 1) return fail("unsupported saved account format");
  return list;
}

Status save_account_list(const fs::path& directory, const AccountList& list) {
  if (auto made = create_private_directories(directory); !made)
    return std::unexpected(made.error().context("could not create the account directory"));
  // Works on a copy so that the version on disk is 1 whatever the caller's list says;
  // `load_account_list` accepts no other.
  AccountList written = list;
  written.version = 1;
  const std::string text = encode_account_list(written);
  if (auto saved = write_cache_file_atomically(directory / account_list_file_name, std::string_view(text)); !saved)
    return std::unexpected(saved.error().context("could not save the account list"));
  return {};
}

QCoro::Task<Result<AccountList>> load_accounts(fs::path directory) {
  // Futures and tasks are named before they are awaited: g++ 12 mishandles temporaries with destructors
  // inside a co_await expression.
  QFuture<Result<AccountList>> job = QtConcurrent::run([directory] { return load_account_list(directory); });
  co_return co_await job;
}

QCoro::Task<Status> save_accounts(fs::path directory, AccountList list) {
  QFuture<Status> job = QtConcurrent::run([directory, list] { return save_account_list(directory, list); });
  co_return co_await job;
}

void upsert_saved_account(AccountList& list, SavedAccount account) {
  // Copied before the moves below, which would leave `account.id` unspecified.
  list.active = account.id;
  for (auto& existing : list.accounts) {
    if (existing.id == account.id) {
      // The whole entry is replaced, so a `sign_in_again_device` kept in the old one is gone
      // unless `account` carries it too.
      existing = std::move(account);
      return;
    }
  }
  list.accounts.push_back(std::move(account));
}

// --- serialising changes -------------------------------------------------------------------------

namespace {

// A first-come lock that callers await instead of blocking on.
class QueueLock {
 public:
  // Returns a future that is already finished when the lock was free, and otherwise finishes when
  // `release` reaches this caller. Each acquire that gets its turn needs exactly one `release`.
  QFuture<void> acquire() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    std::lock_guard guard(mutex_);
    if (!held_) {
      held_ = true;
      promise->finish();
    } else {
      waiters_.push_back(promise);
    }
    return promise->future();
  }

  // With waiters, `held_` stays true during the handover, so a newcomer cannot slip in between. If
  // A holds the lock while B and C wait, A's release finishes B's promise, and a D arriving at
  // that moment queues behind C.
  void release() {
    std::shared_ptr<QPromise<void>> next;
    {
      std::lock_guard guard(mutex_);
      if (waiters_.empty()) {
        held_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    // Finished outside the mutex, because a continuation may run right here and call `acquire` or
    // `release` again, which would deadlock on a mutex that is not recursive.
    next->finish();  // the lock passes straight to the next waiter
  }

 private:
  std::mutex mutex_;
  bool held_ = false;
  std::deque<std::shared_ptr<QPromise<void>>> waiters_;
};

// Hands out one shared lock per directory for the life of the process; entries are not removed
// from the map.
std::shared_ptr<QueueLock> queue_lock_for(const fs::path& directory) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<QueueLock>> locks;
  std::error_code ec;
  // Two spellings of one directory, such as "data/x/../y" and "data/y", must reach the same lock.
  // If the path cannot be resolved, the key is only tidied as text.
  fs::path key = fs::weakly_canonical(directory, ec);
  if (ec) key = directory.lexically_normal();
  std::lock_guard guard(mutex);
  auto& lock = locks[key.string()];
  if (!lock) lock = std::make_shared<QueueLock>();
  return lock;
}

// Opens the list's lock file and waits for its exclusive lock (between processes).
Result<int> lock_list_file(const fs::path& directory) {
  fs::path path = account_lock_path(directory, "account-list", account_list_file_name);
  if (auto made = create_private_directories(path.parent_path()); !made)
    return std::unexpected(made.error().context("could not lock the account list"));
  // O_CLOEXEC matters for the lock too: a program started from here would otherwise inherit the
  // descriptor and keep the lock after this process closed its own.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(Error("could not lock the account list", {std::strerror(errno)}));
  int rc;
  do {
    // Blocks until the other process lets go, so it belongs on a pool thread. A signal may
    // interrupt the wait, which is then resumed.
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Kept aside because `close` may overwrite errno before the text is made.
    int err = errno;
    ::close(fd);
    return std::unexpected(Error("could not lock the account list", {std::strerror(err)}));
  }
  // The caller owns the descriptor; closing it releases the lock.
  return fd;
}

}  // namespace

struct AccountListLock::State {
  std::shared_ptr<QueueLock> queue;
  int fd = -1;
  // The file lock goes first, then the queue. The other way round, the next waiter in this process
  // could start on the file while this descriptor still holds it, and block a pool thread. `queue`
  // must be set before the state is destroyed.
  ~State() {
    if (fd >= 0) ::close(fd);
    queue->release();
  }
};

QCoro::Task<Result<AccountListLock>> lock_account_list(fs::path directory) {
  auto queue = queue_lock_for(directory);
  QFuture<void> turn = queue->acquire();
  co_await turn;
  // From here the state owns the turn: if opening or locking the file fails, its destructor still
  // wakes the next waiter, and the -1 in `fd` tells it there is nothing to close.
  auto state = std::make_shared<AccountListLock::State>();
  state->queue = std::move(queue);
  // Only one change per process waits here, so the pool never fills with waiting jobs.
  QFuture<Result<int>> job = QtConcurrent::run([directory] { return lock_list_file(directory); });
  auto fd = co_await job;
  if (!fd) co_return std::unexpected(fd.error());
  state->fd = *fd;
  co_return AccountListLock(std::move(state));
}

QCoro::Task<Result<AccountListChange>> begin_account_list_change(fs::path directory) {
  // The lock comes before the load, so the list cannot be one that another holder of the lock is
  // about to replace. If loading fails, the lock goes with this coroutine.
  auto locking = lock_account_list(directory);
  auto lock = co_await locking;
  if (!lock) co_return std::unexpected(lock.error());
  auto loading = load_accounts(directory);
  auto list = co_await loading;
  if (!list) co_return std::unexpected(list.error());
  co_return AccountListChange{std::move(*lock), std::move(*list)};
}

QCoro::Task<Result<AccountList>> set_active_account(std::filesystem::path directory,
                                                    std::optional<std::string> account_id) {
  auto list = co_await load_accounts(directory);
  if (!list) co_return std::unexpected(list.error());
  if (account_id) {
    auto entry = std::find_if(list->accounts.begin(), list->accounts.end(),
                              [&](const SavedAccount& a) { return a.id == *account_id; });
    // Being listed is not enough: an entry may stay with `has_session` false, and such an account
    // cannot be made active.
    if (entry == list->accounts.end() || !entry->has_session) co_return fail("this account has no saved session");
  }
  list->active = std::move(account_id);
  // The save gets a copy, because the list itself is returned once it is on disk.
  auto saved = co_await save_accounts(directory, *list);
  if (!saved) co_return std::unexpected(saved.error());
  co_return std::move(*list);
}

}  // namespace tovren
