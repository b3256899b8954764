// Account identifiers and the application data directory that holds every account's files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tovren {

struct SavedAccount;
struct SavedSession;

// 64 lower-case hexadecimal digits of SHA-256 over `bytes`.
std::string sha256_hex(std::string_view bytes);

// SHA-256 hex of the homeserver text, one 0x00 byte and the user ID text, both taken as their bytes.
// Names the account's directory, its search directory and its credential entries.
std::string account_identifier(std::string_view homeserver, std::string_view user_id);

// The XDG data home joined with "tovren". Computes the path only; nothing is created.
Result<std::filesystem::path> accounts_data_dir();
// The same directory, with the failure text the store, lock and cache-clear code report.
Result<std::filesystem::path> app_data_dir();

// The account list's entry for a saved session (has_session true).
SavedAccount saved_account_from_session(const SavedSession& session);

}  // namespace tovren
