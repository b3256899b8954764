/*
 * Fetches the account's key from the credential store, or draws a random one and saves it there on
 * first use. An existing entry passes through search_key_from_secret, which checks its length,
 * while a new key is returned only once its write has succeeded.
 */
#include "search/search_key.h"

#include <openssl/rand.h>

#include <cstring>

#include "accounts/saved_sessions.h"

namespace tovren::search {

// The result starts as the failure, so a secret of another length, say 31 bytes, keeps it and is
// wiped all the same.
Result<SearchKey> search_key_from_secret(std::string& secret) {
  Result<SearchKey> out = fail(invalid_key_text);
  if (secret.size() == xchacha_key_bytes) {
    XChaChaKey bytes;
    std::memcpy(bytes.data(), secret.data(), bytes.size());
    out = SearchKey(bytes);
    wipe(bytes.data(), bytes.size());
  }
  wipe(secret);
  return out;
}

QCoro::Task<Result<SearchKey>> open_search_key(std::string account_id) {
  const std::string name = std::string(search_key_short_name_prefix) + account_id;
  auto reading = read_session_credential(name);
  auto read = co_await std::move(reading);
  if (!read) co_return std::unexpected(read.error());
  // A malformed entry ends here as an error and is not overwritten.
  if (*read) co_return search_key_from_secret(**read);
  XChaChaKey bytes;
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    co_return fail("Could not protect the search key in the credential store");
  std::string secret(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto writing = write_credential(name, account_id, secret);
  auto written = co_await std::move(writing);
  wipe(secret);
  if (!written) {
    wipe(bytes.data(), bytes.size());
    co_return std::unexpected(written.error().context("Could not protect the search key in the credential store"));
  }
  SearchKey key(bytes);
  wipe(bytes.data(), bytes.size());
  co_return key;
}

}  // namespace tovren::search
