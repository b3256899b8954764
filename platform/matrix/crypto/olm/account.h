// This device's Olm account: its identity keys, one-time keys and fallback key.
#pragma once

#include <olm/olm.h>

#include <nlohmann/json.hpp>
#include <string>

#include "mx/base/error.h"
#include "mx/crypto/olm/olm_object.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {

struct IdentityKeys {
  std::string curve25519;
  std::string ed25519;
};

class Account {
 public:
  static Account create();
  static Result<Account> unpickle(const std::string& pickle, const Bytes& key);
  std::string pickle(const Bytes& key) const;

  IdentityKeys identity_keys() const;
  std::string sign(std::string_view message) const;

  std::size_t max_one_time_keys() const;
  void generate_one_time_keys(std::size_t count);
  // {"curve25519": {key id: key}} of the keys not yet published.
  nlohmann::json one_time_keys() const;
  void generate_fallback_key();
  nlohmann::json unpublished_fallback_key() const;
  void mark_keys_as_published();

  OlmAccount* raw() const { return account_.get(); }

 private:
  using Handle = OlmObject<OlmAccount, olm_account_size, olm_account, olm_clear_account>;
  Handle account_;
};

}  // namespace mx::crypto
