// The symmetric primitives and encodings the encryption layer is built from (OpenSSL underneath).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mx/base/error.h"

namespace mx::crypto {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(std::string_view s);
std::string to_string(const Bytes& b);

Bytes random_bytes(std::size_t n);
Bytes sha256(const Bytes& data);
Bytes hmac_sha256(const Bytes& key, const Bytes& data);
// HKDF-SHA256 with the given salt and info, `length` bytes of output.
Bytes hkdf_sha256(const Bytes& key, const Bytes& salt, std::string_view info, std::size_t length);
Bytes pbkdf2_sha512(std::string_view passphrase, const Bytes& salt, int iterations, std::size_t length);
// AES-256 in counter mode with a 16-byte initial counter block; the same call encrypts and decrypts.
Bytes aes256_ctr(const Bytes& key, const Bytes& iv, const Bytes& data);
// AES-256-GCM under a 32-byte key: sealed = nonce (12) || ciphertext || tag (16), the nonce fresh
// and random, `aad` authenticated with it.
inline constexpr std::size_t gcm_nonce_size = 12;
inline constexpr std::size_t gcm_tag_size = 16;
inline constexpr std::size_t gcm_overhead = gcm_nonce_size + gcm_tag_size;
using GcmKey = std::span<const std::uint8_t, 32>;
// Writes plain.size() + gcm_overhead bytes to `out`.
void aes256_gcm_seal_to(GcmKey key, std::span<const std::uint8_t> plain, std::string_view aad, std::uint8_t* out);
// Writes sealed.size() - gcm_overhead bytes to `out`; false when the value does not authenticate.
[[nodiscard]] bool aes256_gcm_open_to(GcmKey key, std::span<const std::uint8_t> sealed, std::string_view aad,
                                      std::uint8_t* out);
Bytes aes256_gcm_seal(const Bytes& key, const Bytes& plaintext, std::string_view aad);
Result<Bytes> aes256_gcm_open(const Bytes& key, const Bytes& sealed, std::string_view aad);
bool constant_time_equal(const Bytes& a, const Bytes& b);
// Overwrites a buffer that held a secret.
void wipe(Bytes& b);
void wipe(std::string& s);

// Base64 without padding (the form every Matrix key and signature uses); decoding accepts padding too.
std::string base64_encode(const Bytes& data);
std::string base64url_encode(const Bytes& data);
Result<Bytes> base64_decode(std::string_view text);

// Bitcoin-alphabet base58.
std::string base58_encode(const Bytes& data);
Result<Bytes> base58_decode(std::string_view text);

}  // namespace mx::crypto
