// The store cipher: values that hold message contents or keys are sealed with AES-256-GCM under the
// store key the caller supplies. Without a key values are kept as they are (marked as plain), so a
// store opened without a key stays readable by the same program.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mx/base/error.h"

namespace mx::store {

using StoreKey = std::array<unsigned char, 32>;

class Cipher {
 public:
  explicit Cipher(std::optional<StoreKey> key = std::nullopt) : key_(key) {}

  // Format: one version byte (0 plain, 1 AES-256-GCM), then for version 1 a 12-byte nonce, the
  // ciphertext and the 16-byte tag. `context` is authenticated data (which column the value is for),
  // so a sealed value moved to another column fails to open.
  [[nodiscard]] std::string seal(std::string_view plain, std::string_view context) const;
  // The same into `out` (replacing what it held), so that one buffer serves many values.
  void seal_to(std::string& out, std::string_view plain, std::string_view context) const;
  // The same appended to what `out` holds, so that many values can lie back to back.
  void seal_append(std::string& out, std::string_view plain, std::string_view context) const;
  // The size of a sealed value of `plain_size` bytes.
  [[nodiscard]] std::size_t sealed_size(std::size_t plain_size) const;
  [[nodiscard]] Result<std::string> open(std::string_view sealed, std::string_view context) const;

 private:
  std::optional<StoreKey> key_;
};

// 32 random bytes from OpenSSL's generator.
StoreKey random_store_key();

}  // namespace mx::store
