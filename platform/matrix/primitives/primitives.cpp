/*
 * Wraps OpenSSL's digests, key derivation, AES and random generator as functions over byte
 * buffers, and adds base64 and base58 codecs written out by hand. The GCM functions on Bytes check
 * lengths and allocate, then call the raw-buffer forms, which work on a cipher context and a block
 * of random nonces kept per thread; so sealing and opening take no lock. When sealing, deriving a
 * key or drawing random bytes fails, the code throws, while input that does not decode or
 * authenticate comes back as a failed Result or false.
 */
#include "mx/primitives/primitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace mx::crypto {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Three bytes become four characters of 6 bits each. One or two bytes left over are filled up with
// zero bits and give 2 or 3 characters, without '='. The single byte 0x4D becomes v = 0x4D0000,
// whose top two groups are 19 and 16, so "TQ".
std::string encode_with(const Bytes& data, std::string_view alphabet) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (data.size() - i == 1) {
    std::uint32_t v = data[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
  } else if (data.size() - i == 2) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
  }
  return out;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) throw std::runtime_error("random source failed");
  return out;
}

Bytes sha256(const Bytes& data) {
  Bytes out(32);
  unsigned int len = 32;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

Bytes hmac_sha256(const Bytes& key, const Bytes& data) {
  Bytes out(32);
  unsigned int len = 32;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
  return out;
}

Bytes hkdf_sha256(const Bytes& key, const Bytes& salt, std::string_view info, std::size_t length) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  // A zero-length salt means "HashLen zeros", which HKDF defines as the same thing.
  Bytes salt_bytes = salt.empty() ? Bytes(32, 0) : salt;
  // The entries only point at the key, salt, info and digest name, which must therefore live until
  // the derive call; the end marker tells OpenSSL where the list stops.
  std::array<OSSL_PARAM, 5> params{};
  char digest[] = "SHA256";
  params[0] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[1] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key.data()), key.size());
  params[2] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt_bytes.data(), salt_bytes.size());
  params[3] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  params[4] = OSSL_PARAM_construct_end();
  Bytes out(length);
  int ok = EVP_KDF_derive(ctx, out.data(), out.size(), params.data());
  EVP_KDF_CTX_free(ctx);
  if (ok != 1) throw std::runtime_error("HKDF failed");
  return out;
}

Bytes pbkdf2_sha512(std::string_view passphrase, const Bytes& salt, int iterations, std::size_t length) {
  Bytes out(length);
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha512(), static_cast<int>(length), out.data()) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

Bytes aes256_ctr(const Bytes& key, const Bytes& iv, const Bytes& data) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  Bytes out(data.size() + 16);
  int len = 0, tail = 0;
  // The lengths are tested first because OpenSSL gets bare pointers and would read 32 and 16 bytes
  // whatever the buffers hold.
  if (key.size() != 32 || iv.size() != 16 ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key.data(), iv.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail) != 1)
    throw std::runtime_error("AES-CTR failed");
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

namespace {

// One encryption and one decryption context per thread, keyed once: a sync seals thousands of
// store values under one key, and setting up a context and its key schedule for each would cost
// more than the work.
class GcmContexts {
 public:
  EVP_CIPHER_CTX* encrypting(GcmKey key) { return enc_.ready(key, true); }
  EVP_CIPHER_CTX* decrypting(GcmKey key) { return dec_.ready(key, false); }

 private:
  struct Keyed {
    CipherCtx ctx{EVP_CIPHER_CTX_new()};
    std::array<std::uint8_t, 32> key{};  // the key the context is set up with
    bool keyed = false;
    ~Keyed() { OPENSSL_cleanse(key.data(), key.size()); }
    EVP_CIPHER_CTX* ready(GcmKey wanted, bool encrypt) {
      // Set up again only on first use or when the key changes. No nonce is given here, so the
      // caller must set one before each message. Alternating between two keys costs a new key
      // schedule on every switch.
      if (!keyed || CRYPTO_memcmp(key.data(), wanted.data(), key.size()) != 0) {
        auto* cipher = EVP_aes_256_gcm();
        int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, wanted.data(), nullptr)
                         : EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, wanted.data(), nullptr);
        if (ok != 1) throw std::runtime_error("AES-GCM could not be set up");
        std::copy(wanted.begin(), wanted.end(), key.begin());
        keyed = true;
      }
      return ctx.get();
    }
  };
  // Kept apart because a context is set up for one direction; a shared one would need a new setup
  // whenever sealing and opening alternate.
  Keyed enc_;
  Keyed dec_;
};

GcmContexts& gcm_contexts() {
  thread_local GcmContexts c;
  return c;
}

// Bumped in a forked child, so that it never hands out nonces its parent drew (and may use).
std::atomic<unsigned> fork_generation{0};
const int fork_hook = pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1); });

// Fresh random nonces, drawn from OpenSSL's generator in blocks: one call per value costs more
// than sealing a small value. Nonces are not secret; each is handed out once.
void next_nonce(std::uint8_t* out) {
  constexpr std::size_t per_block = 256;
  thread_local std::array<std::uint8_t, per_block * gcm_nonce_size> block{};
  thread_local std::size_t used = per_block;
  thread_local unsigned generation = 0;
  (void)fork_hook;
  // A forked child inherits the forking thread's half-used block. With 10 of 256 nonces gone,
  // parent and child would both hand out the one at index 10 next, and a nonce repeated under one
  // key breaks GCM. The child's raised counter differs from its copy of generation, so it draws a
  // new block.
  if (used == per_block || generation != fork_generation.load()) {
    generation = fork_generation.load();
    if (RAND_bytes(block.data(), static_cast<int>(block.size())) != 1) throw std::runtime_error("no random bytes");
    used = 0;
  }
  std::memcpy(out, block.data() + used * gcm_nonce_size, gcm_nonce_size);
  ++used;
}

}  // namespace

// Lays out nonce, ciphertext and tag in `out`: for 100 plain bytes the nonce is at 0-11, the
// ciphertext at 12-111 and the tag at 112-127.
void aes256_gcm_seal_to(GcmKey key, std::span<const std::uint8_t> plain, std::string_view aad, std::uint8_t* out) {
  next_nonce(out);
  EVP_CIPHER_CTX* ctx = gcm_contexts().encrypting(key);
  int len = 0;
  int tail = 0;
  // The nulls keep the cipher and key of the cached context and change only the nonce, read back
  // from the start of `out`. GCM fixes the order: associated data first (with a null output), then
  // the plaintext, then the final call, and only then does the tag exist.
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, out) != 1 ||
      EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()), static_cast<int>(aad.size())) != 1 ||
      EVP_EncryptUpdate(ctx, out + gcm_nonce_size, &len, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx, out + gcm_nonce_size + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(gcm_tag_size), out + gcm_nonce_size + plain.size()) != 1)
    throw std::runtime_error("AES-GCM failed");
}

// Decrypts into `out` before the final call checks the tag, so on false `out` may hold
// unauthenticated bytes and the caller must discard them.
bool aes256_gcm_open_to(GcmKey key, std::span<const std::uint8_t> sealed, std::string_view aad, std::uint8_t* out) {
  // Without this the subtraction below would wrap; 28 bytes is the smallest size, with an empty
  // body.
  if (sealed.size() < gcm_overhead) return false;
  const std::size_t body = sealed.size() - gcm_overhead;
  EVP_CIPHER_CTX* ctx = gcm_contexts().decrypting(key);
  int len = 0;
  int tail = 0;
  // The expected tag has to be set before the final call, which compares it with the computed one.
  return EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, sealed.data()) == 1 &&
         EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()), static_cast<int>(aad.size())) == 1 &&
         EVP_DecryptUpdate(ctx, out, &len, sealed.data() + gcm_nonce_size, static_cast<int>(body)) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(gcm_tag_size),
                             const_cast<std::uint8_t*>(sealed.data() + gcm_nonce_size + body)) == 1 &&
         EVP_DecryptFinal_ex(ctx, out + len, &tail) == 1;
}

Bytes aes256_gcm_seal(const Bytes& key, const Bytes& plaintext, std::string_view aad) {
  // GcmKey is a fixed-size view, so the length is checked before one is built; otherwise a short
  // key would be read past its end.
  if (key.size() != 32) throw std::runtime_error("AES-GCM failed");
  Bytes out(plaintext.size() + gcm_overhead);
  aes256_gcm_seal_to(GcmKey(key.data(), 32), plaintext, aad, out.data());
  return out;
}

Result<Bytes> aes256_gcm_open(const Bytes& key, const Bytes& sealed, std::string_view aad) {
  if (key.size() != 32 || sealed.size() < gcm_overhead) return fail("sealed value is too short");
  Bytes out(sealed.size() - gcm_overhead);
  if (!aes256_gcm_open_to(GcmKey(key.data(), 32), sealed, aad, out.data()))
    return fail("sealed value does not authenticate (wrong store key or damaged data)");
  return out;
}

bool constant_time_equal(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(Bytes& b) {
  // A plain memset on a buffer about to be given up could be optimised away; OPENSSL_cleanse is
  // not.
  if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
  b.clear();
}
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

std::string base64_encode(const Bytes& data) { return encode_with(data, kBase64); }
std::string base64url_encode(const Bytes& data) { return encode_with(data, kBase64Url); }

Result<Bytes> base64_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // With the padding gone, 2 or 3 trailing characters stand for 1 or 2 bytes; one alone carries 6
  // bits, less than a byte.
  if (text.size() % 4 == 1) return fail("invalid base64 length");
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = base64_value(c);
    if (v < 0) return fail("invalid base64 character");
    // Older bits leave at the top, which is harmless: at most 12 are pending, and a byte is taken
    // as soon as 8 are there. For "TQ", 12 bits arrive, 0x4D is written and the 4 left over are
    // dropped.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// Treats the bytes as one big-endian number: each byte multiplies the digits so far by 256 and is
// added. For 01 00 the digits go from [1] to [24, 4], printed in reverse as "5R". The time grows
// with the square of the length.
std::string base58_encode(const Bytes& data) {
  std::vector<std::uint8_t> digits;  // base-58 digits, least significant first
  for (std::uint8_t byte : data) {
    int carry = byte;
    for (auto& d : digits) {
      carry += d * 256;
      d = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    while (carry > 0) {
      digits.push_back(static_cast<std::uint8_t>(carry % 58));
      carry /= 58;
    }
  }
  std::string out;
  // Leading zero bytes do not change the number and would be lost, so each is written as a '1'.
  for (std::uint8_t byte : data) {
    if (byte != 0) break;
    out += '1';
  }
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out += kBase58[*it];
  return out;
}

// The inverse, with 58 and 256 swapped: "5R" gives [4], then 4 * 58 + 24 = 256, stored as [0, 1]
// and reversed to 01 00.
Result<Bytes> base58_decode(std::string_view text) {
  Bytes bytes;  // least significant first
  for (char c : text) {
    auto pos = kBase58.find(c);
    if (pos == std::string_view::npos) return fail("invalid base58 character");
    int carry = static_cast<int>(pos);
    for (auto& b : bytes) {
      carry += b * 58;
      b = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    while (carry > 0) {
      bytes.push_back(static_cast<std::uint8_t>(carry & 0xff));
      carry >>= 8;
    }
  }
  Bytes out;
  for (char c : text) {
    if (c != '1') break;
    out.push_back(0);
  }
  out.insert(out.end(), bytes.rbegin(), bytes.rend());
  return out;
}

}  // namespace mx::crypto
