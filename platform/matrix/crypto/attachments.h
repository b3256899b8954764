// Encrypted attachments: AES-256-CTR over the file, with the key, counter block and SHA-256 of the
// ciphertext carried in the event's file description ("v2").
#pragma once

#include <nlohmann/json.hpp>

#include "mx/base/error.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {

struct EncryptedAttachment {
  Bytes ciphertext;
  // The file description without "url", which the caller adds once the ciphertext is uploaded.
  nlohmann::json file;
};

EncryptedAttachment encrypt_attachment(const Bytes& plaintext);

// Checks the description and the ciphertext's hash before decrypting; nothing is returned on a mismatch.
Result<Bytes> decrypt_attachment(const Bytes& ciphertext, const nlohmann::json& file);

}  // namespace mx::crypto
