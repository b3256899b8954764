/*
 * Keeps the device's long-term and one-time keys in a libolm account and reads the public halves
 * out as JSON. One-time and fallback keys go through a cycle: generate, read the unpublished ones,
 * upload them, then mark them as published. These steps change the account in memory only, so it
 * has to be pickled again for them to survive a restart.
 */
#include "mx/crypto/olm/account.h"

#include <stdexcept>

#include "mx/base/json_read.h"

namespace mx::crypto {
namespace {

// libolm reports failure as the size olm_error() and keeps the reason in the account, so the text
// is read before another call can replace it.
void check(OlmAccount* a, std::size_t r, const char* what) {
  if (r == olm_error()) throw std::runtime_error(std::string(what) + ": " + olm_account_last_error(a));
}

// The length must come from the libolm length function that pairs with reader. Parsing throws if
// the text is not JSON.
nlohmann::json read_json(OlmAccount* a, std::size_t length, std::size_t (*reader)(OlmAccount*, void*, std::size_t)) {
  std::string out(length, '\0');
  check(a, reader(a, out.data(), out.size()), "could not read account keys");
  return nlohmann::json::parse(out);
}

}  // namespace

Account Account::create() {
  Account account;
  Bytes random = random_bytes(olm_create_account_random_length(account.raw()));
  check(account.raw(), olm_create_account(account.raw(), random.data(), random.size()), "could not create account");
  wipe(random);
  return account;
}

Result<Account> Account::unpickle(const std::string& pickle, const Bytes& key) {
  Account account;
  std::string buffer = pickle;
  // A wrong key or damaged pickle ends as a failed Result, while create() and pickle() throw
  // through check().
  if (olm_unpickle_account(account.raw(), key.data(), key.size(), buffer.data(), buffer.size()) == olm_error())
    return fail(std::string("could not restore the Olm account: ") + olm_account_last_error(account.raw()));
  return account;
}

std::string Account::pickle(const Bytes& key) const {
  std::string out(olm_pickle_account_length(raw()), '\0');
  check(raw(), olm_pickle_account(raw(), key.data(), key.size(), out.data(), out.size()), "could not save account");
  return out;
}

IdentityKeys Account::identity_keys() const {
  auto j = read_json(raw(), olm_account_identity_keys_length(raw()), olm_account_identity_keys);
  return {json_string(j, "curve25519"), json_string(j, "ed25519")};
}

std::string Account::sign(std::string_view message) const {
  std::string out(olm_account_signature_length(raw()), '\0');
  check(raw(), olm_account_sign(raw(), message.data(), message.size(), out.data(), out.size()), "could not sign");
  return out;
}

std::size_t Account::max_one_time_keys() const { return olm_account_max_number_of_one_time_keys(raw()); }

// Past max_one_time_keys() libolm drops the oldest keys, and a message made for a dropped key can
// no longer be opened.
void Account::generate_one_time_keys(std::size_t count) {
  Bytes random = random_bytes(olm_account_generate_one_time_keys_random_length(raw(), count));
  check(raw(), olm_account_generate_one_time_keys(raw(), count, random.data(), random.size()),
        "could not generate one-time keys");
  wipe(random);
}

nlohmann::json Account::one_time_keys() const {
  return read_json(raw(), olm_account_one_time_keys_length(raw()), olm_account_one_time_keys);
}

// libolm also holds the key being replaced, so messages made for it still open until the next call
// pushes it out.
void Account::generate_fallback_key() {
  Bytes random = random_bytes(olm_account_generate_fallback_key_random_length(raw()));
  check(raw(), olm_account_generate_fallback_key(raw(), random.data(), random.size()), "could not generate fallback key");
  wipe(random);
}

nlohmann::json Account::unpublished_fallback_key() const {
  return read_json(raw(), olm_account_unpublished_fallback_key_length(raw()), olm_account_unpublished_fallback_key);
}

// Marks all unpublished keys, the fallback key included, so a key generated after the upload was
// built would count as published without having been sent.
void Account::mark_keys_as_published() { olm_account_mark_keys_as_published(raw()); }

}  // namespace mx::crypto
