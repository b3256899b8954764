/*
 * Decides which directory and key belong to a homeserver and store identity, and opens the stores
 * there under a lock. Directory, store lock and key entry share one name hashed from the URL text,
 * so a homeserver text has to go through parse_url first. prepare_store_key comes before
 * open_session_store, and its key travels in StoreOpening. record_store_owner writes the user id
 * that migrate_legacy_store_dir compares before it adopts an old directory. request_cache_clear
 * only leaves a marker, which a later opening acts on and removes.
 */
#include "matrix/session/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <system_error>

#include "accounts/identity.h"
#include "accounts/locks.h"
#include "accounts/saved_sessions.h"
#include "base/files.h"
#include "matrix/session/matrix_task.h"
#include "matrix/test_seams.h"
#include "mx/store/state_store.h"
#include "mx/store/stores.h"

namespace tovren::matrix {

namespace fs = std::filesystem;

namespace {

Error system_error_text(std::string text, const std::error_code& ec) { return Error(std::move(text), {ec.message()}); }

// QUrl gives an IPv6 host without brackets, so a colon marks one: ::1 becomes [::1]. A URL without
// a host still gets a usable name part.
std::string host_part(const QUrl& url) {
  std::string host = url.host(QUrl::FullyEncoded).toStdString();
  if (host.empty()) return "homeserver";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

// symlink_status does not follow links, so a link to a directory is refused; a path that cannot be
// examined counts as no directory.
bool is_plain_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

bool owned_by_me(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// The user id a store directory records as its owner; nothing when it records none or cannot be read.
std::optional<std::string> recorded_owner(const fs::path& dir) {
  const fs::path file = dir / mx::store::state_file_name;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  auto store = mx::store::StateStore::open(file, mx::store::Cipher{});
  if (!store) return std::nullopt;
  auto owner = (*store)->custom(store_owner_key);
  if (!owner || !*owner) return std::nullopt;
  return **owner;
}

Status clear_store_files(const fs::path& dir) {
  for (const char* db : {mx::store::state_file_name, mx::store::event_cache_file_name, mx::store::media_file_name}) {
    // The -wal and -shm files belong to the SQLite database beside them and go with it, as a log
    // left behind would describe a database that is gone. A missing file is no error, so a partly
    // cleared directory can be cleared again.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (auto s = remove_cache_file(dir / (std::string(db) + suffix)); !s) return s;
    }
  }
  return {};
}

// Two lower-case digits per byte, high half first: 0xaf gives digits[10] and digits[15], "af".
// unhex accepts exactly this form.
std::string hex(const mx::store::StoreKey& key) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : key) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<mx::store::StoreKey> unhex(std::string_view text) {
  mx::store::StoreKey key{};
  if (text.size() != key.size() * 2) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    int hi = value(text[2 * i]), lo = value(text[2 * i + 1]);
    // Upper-case digits are refused as well, since hex never writes them. For "1f" the halves are
    // 1 and 15, giving 1 * 16 + 15 = 31.
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return key;
}

// A test's bound for the pages of history of the sessions it opens (0: the library's own).
std::atomic<qint64> history_page_bound{0};

}  // namespace

Result<QUrl> parse_url(std::string_view text) {
  QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid()) return fail(url.errorString().toStdString());
  // Text without a scheme, such as example.org, parses as a valid relative URL and is turned down
  // here.
  if (url.isRelative()) return fail("relative URL without a base");
  const QString scheme = url.scheme().toLower();
  url.setScheme(scheme);
  if (scheme == "http" || scheme == "https") {
    if (url.host().isEmpty()) return fail("empty host");
    if ((scheme == "https" && url.port() == 443) || (scheme == "http" && url.port() == 80)) url.setPort(-1);
    if (url.path().isEmpty()) url.setPath("/");
  }
  return url;
}

std::string url_text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

std::string store_dir_name(const QUrl& homeserver, std::string_view store_identity) {
  std::string input = url_text(homeserver);
  // The zero byte keeps the two parts apart; without it "ab" + "c" and "a" + "bc" would hash
  // alike.
  input.push_back('\0');
  input.append(store_identity);
  return host_part(homeserver) + "-" + sha256_hex(input).substr(0, 32);
}

// Dots, colons and brackets drop out, so hosts a.b and ab give the same name. The name alone
// therefore does not prove whose store it is, and migrate_legacy_store_dir also compares the
// recorded user id.
std::string legacy_store_dir_name(const QUrl& homeserver, std::string_view store_identity) {
  const std::string raw = host_part(homeserver) + "-" + std::string(store_identity);
  std::string out;
  for (char c : raw) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out += c;
  }
  return out;
}

fs::path account_store_dir(const fs::path& data_dir, const QUrl& homeserver, std::string_view store_identity) {
  return data_dir / stores_dir_name / store_dir_name(homeserver, store_identity);
}

Result<fs::path> account_store_dir(const QUrl& homeserver, std::string_view store_identity) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  return account_store_dir(*data, homeserver, store_identity);
}

Status remove_cache_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return std::unexpected(system_error_text("could not clear the cache at " + path.string(), ec));
  }
  return {};
}

Status migrate_legacy_store_dir(const fs::path& data_dir, const QUrl& homeserver, std::string_view store_identity,
                                const fs::path& destination, const std::optional<std::string>& expected_user_id) {
  std::error_code ec;
  // An existing destination is never replaced, which also turns later calls into no-ops.
  if (fs::exists(destination, ec)) return {};
  if (!expected_user_id) return {};  // nothing is adopted on a guess of whose it is
  const std::string legacy = legacy_store_dir_name(homeserver, store_identity);
  std::vector<fs::path> places{data_dir / stores_dir_name / legacy};
  if (auto xdg = xdg_directory("XDG_DATA_HOME", ".local/share"); xdg && xdg->is_absolute()) {
    places.push_back(*xdg / "tovren" / legacy);
  }
  std::optional<fs::path> found;
  for (const auto& p : places) {
    // The path checks come first, so recorded_owner opens a database only in a real directory of
    // this user. A store without a recorded owner yields nullopt and cannot match, as
    // expected_user_id is set by now.
    if (is_plain_dir(p) && owned_by_me(p) && recorded_owner(p) == expected_user_id) {
      found = p;
      break;
    }
  }
  if (!found) return {};
  const fs::path parent = destination.parent_path();
  if (parent.empty()) return fail("Matrix store destination has no parent directory");
  if (auto made = create_private_directories(parent); !made) {
    return std::unexpected(made.error().context("could not create Matrix store directory at " + parent.string()));
  }
  // A rename moves the directory as a whole but cannot cross file systems; in that case the old
  // store stays where it is and the caller gets this error.
  fs::rename(*found, destination, ec);
  if (ec) {
    return std::unexpected(system_error_text(
        "could not migrate the Matrix store from " + found->string() + " to " + destination.string(), ec));
  }
  return {};
}

Status apply_pending_cache_clear(const fs::path& data_dir, const fs::path& own_store_dir) {
  const fs::path marker = data_dir / clear_cache_marker_name;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(marker, ec))) return {};
  // The account being opened and the shared media cache; the other accounts' stores keep theirs.
  if (auto s = clear_store_files(own_store_dir); !s) return s;
  if (auto media = media_cache_dir()) {
    fs::remove_all(*media, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(ec.message());
  }
  // The marker goes last: if a step above returns an error, it is still there and the next opening
  // tries the clear again.
  return remove_cache_file(marker);
}

Status request_cache_clear(const fs::path& data_dir) {
  if (auto made = create_private_directories(data_dir); !made) {
    return std::unexpected(made.error().context("could not create application data directory at " + data_dir.string()));
  }
  const fs::path marker = data_dir / clear_cache_marker_name;
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  if (!out) return fail("could not request a cache clear at " + marker.string());
  return {};
}

Status request_cache_clear() {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  return request_cache_clear(*data);
}

Result<bool> is_account_open_elsewhere(const fs::path& data_dir, const SavedAccount& account) {
  auto account_lock = account_lock_in_use(data_dir, account_lock_kind, account.user_id);
  if (!account_lock) return std::unexpected(account_lock.error());
  // A held account lock settles the answer before the URL is parsed. Failures come back as errors,
  // so a caller cannot mistake an unknown state for a closed account.
  if (*account_lock) return true;
  auto url = parse_url(account.homeserver);
  if (!url) return std::unexpected(url.error());
  return account_lock_in_use(data_dir, store_lock_kind, store_dir_name(*url, account.store_identity));
}

Result<bool> is_account_open_elsewhere(const SavedAccount& account) {
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  return is_account_open_elsewhere(*data, account);
}

QCoro::Task<Result<std::optional<mx::store::StoreKey>>> prepare_store_key(QUrl homeserver, std::string store_identity) {
  auto data = app_data_dir();
  if (!data) co_return std::unexpected(data.error());
  const std::string name = store_dir_name(homeserver, store_identity);
  const std::string short_name = std::string(store_key_short_name_prefix) + name;
  auto kept = co_await read_session_credential(short_name);
  if (!kept) co_return std::unexpected(kept.error().context("could not read the Matrix store key"));
  if (*kept) {
    auto key = unhex(**kept);
    // A fresh key is no substitute here, as it could not read a store encrypted with the old one.
    if (!key) co_return fail("the kept Matrix store key is damaged");
    co_return std::optional<mx::store::StoreKey>(*key);
  }
  std::error_code ec;
  const fs::path dir = account_store_dir(*data, homeserver, store_identity);
  // A cache clear under way deletes the keyless stores before they open: they start again with a
  // key, and with it end-to-end encryption.
  const bool clearing = fs::exists(fs::symlink_status(*data / clear_cache_marker_name, ec)) ||
                        fs::exists(fs::symlink_status(dir / clear_cache_marker_name, ec));
  if (!clearing && (fs::exists(dir / mx::store::state_file_name, ec) ||
                    fs::exists(*data / stores_dir_name / legacy_store_dir_name(homeserver, store_identity), ec))) {
    // An empty optional is a success that means opening without a key, unlike an error, which ends
    // the flow.
    co_return std::optional<mx::store::StoreKey>();  // a store from before keys: it opens as it always did
  }
  const mx::store::StoreKey key = mx::store::random_store_key();
  // Saved before it is handed out: a store created with a key that was then not kept could not be
  // opened again.
  auto saved = co_await write_credential(short_name, name, hex(key));
  if (!saved) co_return std::unexpected(saved.error().context("could not keep the Matrix store key"));
  co_return std::optional<mx::store::StoreKey>(key);
}

QCoro::Task<FlowResult<Held<MatrixClient>>> open_session_store(RuntimePtr runtime, const StoreOpening& opening) {
  // Plain copies for the work below (the caller's record is not touched after the first wait).
  const fs::path data_dir = opening.data_dir;
  const QUrl homeserver = opening.homeserver;
  const std::string identity = opening.store_identity;
  const std::optional<std::string> expected_user = opening.expected_user_id;
  const std::optional<mx::store::StoreKey> key = opening.key;
  const std::string name = store_dir_name(homeserver, identity);
  const fs::path dir = account_store_dir(data_dir, homeserver, identity);
  using Locked = FlowResult<Held<const AccountLockFile>>;
  // The order matters. The lock comes first, so the later steps run only for its holder. Migration
  // precedes creation because it does nothing once the destination exists, and the clear follows
  // migration so that an adopted store is cleared too.
  auto lock_store = [data_dir, homeserver, identity, expected_user, name, dir]() -> Locked {
    auto lock = lock_account_data(data_dir, store_lock_kind, name);
    if (!lock) return std::unexpected(lock.error());
    auto fail_with = [](Error e) -> Locked { return std::unexpected(LockError(std::move(e))); };
    if (auto s = migrate_legacy_store_dir(data_dir, homeserver, identity, dir, expected_user); !s) {
      return fail_with(s.error());
    }
    if (auto s = apply_pending_cache_clear(data_dir, dir); !s) return fail_with(s.error());
    if (auto s = create_private_directories(dir); !s) {
      return fail_with(s.error().context("could not create Matrix store at " + dir.string()));
    }
    return Held<const AccountLockFile>{*lock};
  };
  Locked locked = co_await run_blocking(runtime->get(), std::move(lock_store));
  if (!locked) co_return std::unexpected(locked.error());

  using Opened = Result<Held<mx::store::Stores>>;
  auto open_stores_on_pool = [runtime, dir, key]() -> QCoro::Task<Opened> {
    auto open_stores = [dir, key]() -> Opened {
      auto stores = mx::store::Stores::open(dir, key);
      if (!stores) return std::unexpected(to_error("could not open the Matrix session store", stores.error()));
      return Held<mx::store::Stores>{*stores};
    };
    co_return co_await run_blocking(runtime->get(), std::move(open_stores));
  };
  // The result has two layers: the outer one is empty when the time ran out, the inner one carries
  // the error of the opening itself.
  auto opened = co_await within(matrix_timeouts().store_open, std::move(open_stores_on_pool));
  // On every failure the store lock (held by `locked`) is released on return.
  if (!opened) co_return std::unexpected(LockError(Error("timed out opening the Matrix session store")));
  if (!*opened) co_return std::unexpected(LockError(opened->error()));

  mx::Client::Options options;
  options.homeserver = homeserver;
  options.stores = (*opened)->ptr;
  options.runtime = runtime->shared();
  options.device_display_name = device_display_name;
  if (const qint64 bound = history_page_bound.load(); bound > 0) options.history_page_bytes = bound;
  auto client = std::make_shared<MatrixClient>(std::move(options));
  // `locked` ends with this coroutine, so without this second reference the lock would be released
  // while the client still uses the stores.
  client->keep_context("store-lock", locked->ptr);
  co_return Held<MatrixClient>{std::move(client)};
}

QCoro::Task<Status> record_store_owner(RuntimePtr runtime, ClientPtr client) {
  const std::string user = client->user_id();
  auto stores = client->stores();
  // Nothing to record is no failure: a client without a user id or state store reports success and
  // nothing is written.
  if (user.empty() || !stores || !stores->state) co_return Status{};
  auto record_owner = [user, stores]() -> Status {
    if (auto s = stores->state->set_custom(store_owner_key, user); !s) return std::unexpected(to_error(s.error()));
    return {};
  };
  co_return co_await run_blocking(runtime->get(), std::move(record_owner));
}

// The bound is read when a client is built, so a change reaches only later openings; 0 or less
// leaves the library's own value in place.
void set_history_page_bytes(qint64 bytes) { history_page_bound.store(bytes); }

}  // namespace tovren::matrix
