/*
 * Derives the names and places under which account data is kept. An identifier is a pure function
 * of homeserver and user ID, so the same pair gives the same id in each run, and
 * `saved_account_from_session` uses it to build the entry that the account list matches by id. The
 * two directory functions share one lookup and differ only in their failure text.
 */
#include "accounts/identity.h"

#include <openssl/evp.h>

#include <array>

#include "accounts/account_list.h"
#include "accounts/saved_sessions.h"
#include "base/files.h"

namespace tovren {
namespace fs = std::filesystem;

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char digits[] = "0123456789abcdef";
  // Each byte becomes two digits, high half first: 0x3f gives "3f". The 32 bytes of SHA-256 so
  // make 64 characters.
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 0x0f];
  }
  return out;
}

std::string account_identifier(std::string_view homeserver, std::string_view user_id) {
  std::string input;
  input.reserve(homeserver.size() + 1 + user_id.size());
  input.append(homeserver);
  // The zero byte keeps the parts apart: without it "ab" with "c" and "a" with "bc" would hash the
  // same text. Changing this input changes the identifiers of existing accounts.
  input.push_back('\0');
  input.append(user_id);
  return sha256_hex(input);
}

namespace {

Result<fs::path> data_dir_or(std::string_view failure) {
  auto data_home = xdg_directory("XDG_DATA_HOME", ".local/share");
  if (!data_home) return fail(std::string(failure));
  return *data_home / "tovren";
}

}  // namespace

Result<fs::path> accounts_data_dir() { return data_dir_or("could not find Tovren's application data directory"); }

Result<fs::path> app_data_dir() {
  return data_dir_or("could not determine the operating system's application data directory");
}

// `sign_in_again_device` stays empty, so putting this entry into the list also ends a pending
// "Sign in again".
SavedAccount saved_account_from_session(const SavedSession& session) {
  return SavedAccount{
      .id = account_identifier(session.homeserver, session.session.user_id),
      .homeserver = session.homeserver,
      .user_id = session.session.user_id,
      .store_identity = session.store_identity,
      .has_session = true,
  };
}

}  // namespace tovren
