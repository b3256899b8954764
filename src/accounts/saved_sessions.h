// Saved sessions in the desktop credential store (the Secret Service, through QtKeychain): the record,
// the entry names, the three credential operations everything else uses, saving a session together
// with its account-list entry, and the one-time move of an older plain-text "session.json".
// Every operation here is a task of the UI thread (QtKeychain needs the application's event loop).
#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_list.h"
#include "base/error.h"

namespace tovren {

// The Matrix library's session record as it is kept.
struct MatrixSession {
  std::string user_id;
  std::string device_id;
  std::string access_token;
  std::optional<std::string> refresh_token;  // written only when present

  bool operator==(const MatrixSession&) const = default;
};

struct SavedSession {
  std::string homeserver;
  std::string store_identity;
  MatrixSession session;

  bool operator==(const SavedSession&) const = default;
};

// Every entry's name is this prefix and a short name: the account identifier for a saved session,
// "search-index.v1/" and the identifier for the search key.
inline constexpr std::string_view credential_name_prefix = "tovren.matrix.session.v1/";
inline constexpr std::string_view search_key_short_name_prefix = "search-index.v1/";
inline constexpr const char* plaintext_session_file_name = "session.json";

// The label (QtKeychain service) new entries are filed under, and the one older versions used; reads and
// deletes reach both.
std::string default_credential_label();
std::string legacy_credential_label();

// Compact JSON in key order, UTF-8; never fails for valid UTF-8 texts.
std::string encode_saved_session(const SavedSession& session);
// Strict: duplicate or missing keys, wrong types and trailing content fail; unknown keys are skipped.
Result<SavedSession> decode_saved_session(std::string_view bytes);

// The entry's secret under the default label, else under the legacy label; nothing when neither has it.
QCoro::Task<Result<std::optional<std::string>>> read_session_credential(std::string short_name);
// The same read, telling which label held the secret.
struct StoredCredential {
  std::string secret;
  bool legacy_label = false;
};
QCoro::Task<Result<std::optional<StoredCredential>>> read_session_credential_entry(std::string short_name);
// Writes under the default label. The store keeps no separate user name; `user_name` is kept in the
// secret of a saved session itself.
QCoro::Task<Status> write_credential(std::string short_name, std::string user_name, std::string secret);
// Removes the entry under both labels; a name with no entry is success.
QCoro::Task<Status> delete_credential(std::string short_name);

// Writes the session's credential entry, then makes its account active in the list and saves the list.
// Returns the saved list. The list is unchanged when the credential store refuses.
QCoro::Task<Result<AccountList>> save_session(std::filesystem::path data_dir, SavedSession session);
// save_session for a session restored from `stored`: when the entry already holds exactly this
// session under the default label and the list already has its account active and unchanged,
// nothing is written (a restore at start then waits for no write) and the current list is returned.
QCoro::Task<Result<AccountList>> save_restored_session(std::filesystem::path data_dir, SavedSession session,
                                                       StoredCredential stored);

// Moves a plain-text "session.json" of an older version into the credential store and deletes the
// file. Returns the current list. The file stays while it cannot be saved or decoded.
QCoro::Task<Result<AccountList>> migrate_plaintext_session(std::filesystem::path data_dir);

}  // namespace tovren
