/*
 * Gives each value a leading version byte and, when a key is held, encrypts it. Every way of
 * sealing ends in seal_append, so the layout is written in one place, and open takes it apart
 * again. The context passed to open must equal the one used for sealing, or the tag check fails.
 */
#include "mx/store/cipher.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "mx/primitives/primitives.h"

namespace mx::store {
namespace {
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace

StoreKey random_store_key() {
  StoreKey key{};
  // RAND_bytes returns 1 only on success, so a buffer it did not fill never goes out as a key.
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw std::runtime_error("no random bytes");
  return key;
}

std::string Cipher::seal(std::string_view plain, std::string_view context) const {
  std::string out;
  seal_to(out, plain, context);
  return out;
}

void Cipher::seal_to(std::string& out, std::string_view plain, std::string_view context) const {
  out.clear();
  seal_append(out, plain, context);
}

void Cipher::seal_append(std::string& out, std::string_view plain, std::string_view context) const {
  if (!key_) {
    out.push_back('\0');
    out.append(plain);
    return;
  }
  // An offset is kept, as the resize may move the buffer; the pointer is taken after it.
  const std::size_t at = out.size();
  out.resize(at + sealed_size(plain.size()));
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data() + at);
  bytes[0] = 1;
  crypto::aes256_gcm_seal_to(*key_, bytes_of(plain), context, bytes + 1);
}

std::size_t Cipher::sealed_size(std::size_t plain_size) const { return 1 + (key_ ? crypto::gcm_overhead : 0) + plain_size; }

Result<std::string> Cipher::open(std::string_view sealed, std::string_view context) const {
  if (sealed.empty()) return fail(ErrorKind::store, "stored value is empty");
  auto version = static_cast<unsigned char>(sealed[0]);
  if (version == 0) {
    // Taking a plain value here would let it skip the tag check.
    if (key_) return fail(ErrorKind::store, "stored value is not encrypted although the store has a key");
    return std::string(sealed.substr(1));
  }
  if (version != 1) return fail(ErrorKind::store, "stored value has an unknown format");
  if (!key_) return fail(ErrorKind::store, "stored value is encrypted and no store key was given");
  // Keeps the subtraction below from wrapping around. An empty text seals to 1 + 12 + 16 = 29
  // bytes, the shortest accepted.
  if (sealed.size() < 1 + crypto::gcm_overhead) return fail(ErrorKind::store, "stored value is truncated");
  std::string plain(sealed.size() - 1 - crypto::gcm_overhead, '\0');
  if (!crypto::aes256_gcm_open_to(*key_, bytes_of(sealed.substr(1)), context, reinterpret_cast<std::uint8_t*>(plain.data()))) {
    return fail(ErrorKind::store, "stored value could not be decrypted (wrong store key or damaged value)");
  }
  return plain;
}

}  // namespace mx::store
