// Where a session's Matrix stores live and how they are opened: one directory per homeserver URL
// and store identity under "stores" in the application data directory, guarded by the store lock;
// stores of older versions are adopted once; a requested cache clear empties the state, event-cache
// and media stores of every account (never the crypto store); and the client is built around them.
#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_list.h"
#include "accounts/locks.h"
#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_runtime.h"
#include "mx/store/cipher.h"

namespace tovren::matrix {

// The failures of the session flows keep AccountInUse apart from every other error by its type.
template <typename T>
using FlowResult = std::expected<T, LockError>;

inline constexpr const char* stores_dir_name = "stores";
inline constexpr const char* clear_cache_marker_name = "clear-cache";
// The credential entry (under the saved-session prefix) that keeps a store directory's key.
inline constexpr std::string_view store_key_short_name_prefix = "store-key.v1/";
// The state-store value that records whose stores these are.
inline constexpr const char* store_owner_key = "tovren.user_id";
inline constexpr const char* device_display_name = "Tovren desktop";

// Parses a homeserver text as a URL in its normal form (scheme and host lower case, default port
// dropped, "/" as the path of a bare host). The error text is the parser's message.
Result<QUrl> parse_url(std::string_view text);
// The text of a parsed URL in that normal form.
std::string url_text(const QUrl& url);

// Host, "-" and 32 hex digits of SHA-256 over the URL text, 0x00 and the store identity.
std::string store_dir_name(const QUrl& homeserver, std::string_view store_identity);
// The name older versions used: host, "-", identity, with all but [A-Za-z0-9_-] removed.
std::string legacy_store_dir_name(const QUrl& homeserver, std::string_view store_identity);

// `data_dir`/"stores"/store_dir_name; creates nothing.
std::filesystem::path account_store_dir(const std::filesystem::path& data_dir, const QUrl& homeserver,
                                        std::string_view store_identity);
Result<std::filesystem::path> account_store_dir(const QUrl& homeserver, std::string_view store_identity);

// Deletes one file; a missing file is success.
Status remove_cache_file(const std::filesystem::path& path);

// Moves a store of an older version into `destination` when nothing is there yet. Only absolute
// locations are looked at, only a real directory owned by this user is taken, and only when the
// user id recorded in it is `expected_user_id` (nothing is adopted without one).
Status migrate_legacy_store_dir(const std::filesystem::path& data_dir, const QUrl& homeserver,
                                std::string_view store_identity, const std::filesystem::path& destination,
                                const std::optional<std::string>& expected_user_id);

// Carries out a pending cache clear. `own_store_dir` is the directory whose store lock the caller
// holds: its state, event-cache and media stores are emptied (the crypto store stays), then the
// shared media cache and the marker are removed. The other accounts' stores keep their contents.
Status apply_pending_cache_clear(const std::filesystem::path& data_dir, const std::filesystem::path& own_store_dir);

// Writes the empty "clear-cache" marker in the application data directory.
Status request_cache_clear();
Status request_cache_clear(const std::filesystem::path& data_dir);

// Whether the account's account lock or store lock is held by anyone (this process included).
Result<bool> is_account_open_elsewhere(const SavedAccount& account);
Result<bool> is_account_open_elsewhere(const std::filesystem::path& data_dir, const SavedAccount& account);

// The store key decided on the UI thread before a session flow: the key kept in the credential
// store for this store directory, or for a store that does not exist yet a new key, saved there
// first. An existing store without a kept key was made before stores had keys and opens without.
QCoro::Task<Result<std::optional<mx::store::StoreKey>>> prepare_store_key(QUrl homeserver, std::string store_identity);

struct StoreOpening {
  std::filesystem::path data_dir;
  QUrl homeserver;
  std::string store_identity;
  std::optional<mx::store::StoreKey> key;
  std::optional<std::string> expected_user_id;  // for adopting a store of an older version
};

// On the session runtime's I/O thread: takes the store lock, adopts a legacy store, applies a
// pending cache clear, creates the directory (0700) and builds the client, bounded by the store
// time-out. The client keeps the store lock for its whole life.
QCoro::Task<FlowResult<Held<MatrixClient>>> open_session_store(RuntimePtr runtime, const StoreOpening& opening);

// Records the signed-in user id in the client's stores, so a later version can tell whose they are.
QCoro::Task<Status> record_store_owner(RuntimePtr runtime, ClientPtr client);

}  // namespace tovren::matrix
