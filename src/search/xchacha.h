// XChaCha20-Poly1305 (extended-nonce ChaCha20-Poly1305): an HChaCha20 subkey from the key and the
// first 16 nonce bytes, then ChaCha20-Poly1305 with the last 8 nonce bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovren::search {

inline constexpr std::size_t xchacha_key_bytes = 32;
inline constexpr std::size_t xchacha_nonce_bytes = 24;
inline constexpr std::size_t xchacha_tag_bytes = 16;

using XChaChaKey = std::array<std::uint8_t, xchacha_key_bytes>;
using XChaChaNonce = std::array<std::uint8_t, xchacha_nonce_bytes>;

// The 32-byte HChaCha20 output for a key and a 16-byte input.
std::array<std::uint8_t, 32> hchacha20(const XChaChaKey& key, const std::uint8_t* input16);

// Ciphertext followed by its 16-byte tag; none when the cipher refuses.
std::optional<std::string> xchacha_seal(const XChaChaKey& key, const XChaChaNonce& nonce, std::string_view plaintext,
                                        std::string_view associated);
// The plaintext; none when the tag does not verify (the tag is compared in constant time). A
// refused plaintext is wiped before it is dropped.
std::optional<std::string> xchacha_open(const XChaChaKey& key, const XChaChaNonce& nonce, std::string_view sealed,
                                        std::string_view associated);

// Overwrites a buffer with zero bytes in a way the compiler keeps.
void wipe(std::string& bytes);
void wipe(void* bytes, std::size_t size);

}  // namespace tovren::search
