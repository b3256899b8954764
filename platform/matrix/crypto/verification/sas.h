// Short authentication strings: the ephemeral key agreement of a verification, the seven emoji or
// three numbers both sides compare, and the MACs that bind each side's keys to it.
#pragma once

#include <olm/sas.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "mx/base/error.h"
#include "mx/crypto/olm/olm_object.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {

struct SasEmoji {
  std::string_view symbol;
  std::string_view description;
};

// The 64 symbols, by index.
const std::array<SasEmoji, 64>& sas_emoji_table();
// The seven emoji indices (six bits each) from the first 42 bits of six SAS bytes.
std::array<int, 7> sas_emoji_indices(const Bytes& sas_bytes);
// The three numbers (13 bits each, plus 1000) from the first 39 bits of five SAS bytes.
std::array<int, 3> sas_decimals(const Bytes& sas_bytes);

class SasKeys {
 public:
  SasKeys();
  std::string public_key() const;
  Status set_their_key(const std::string& their_key);
  Bytes generate_bytes(std::string_view info, std::size_t count) const;
  // "hkdf-hmac-sha256.v2" (fixed base64) or "hkdf-hmac-sha256" (the older encoding).
  Result<std::string> mac(std::string_view method, std::string_view input, std::string_view info) const;

 private:
  using Handle = OlmObject<OlmSAS, olm_sas_size, olm_sas, olm_clear_sas>;
  Handle sas_;
};

}  // namespace mx::crypto
