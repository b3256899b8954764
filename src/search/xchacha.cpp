/*
 * Encrypts and authenticates byte strings under a 24-byte nonce, built on OpenSSL's
 * ChaCha20-Poly1305. Sealing and opening take the same path: derive() turns key and nonce into a
 * subkey and a short nonce, OpenSSL runs in one chain of calls that stops at the first failure,
 * and the subkey is wiped before the outcome is looked at. The subkey comes from hchacha20(),
 * computed here from ChaCha quarter rounds. No state is kept between calls.
 */
#include "search/xchacha.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace tovren::search {

namespace {

// `n` must be 1 to 31, as shifting a 32-bit value by 32 is undefined; quarter() passes 16, 12, 8
// and 7.
std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Mixes four words of the state in place. Each statement uses the words just changed, so the order
// is fixed; the additions wrap modulo 2^32.
void quarter(std::uint32_t* s, int a, int b, int c, int d) {
  s[a] += s[b]; s[d] = rotl(s[d] ^ s[a], 16);
  s[c] += s[d]; s[b] = rotl(s[b] ^ s[c], 12);
  s[a] += s[b]; s[d] = rotl(s[d] ^ s[a], 8);
  s[c] += s[d]; s[b] = rotl(s[b] ^ s[c], 7);
}

// Gives the same value on any host byte order: bytes 01 02 03 04 become 0x04030201. Widening
// before the shift keeps p[3] << 24 out of int's sign bit.
std::uint32_t load_le(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Frees the context on every return path. `ctx` is null when allocation failed, so users test it
// first; a copy would free it twice.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// The ChaCha20-Poly1305 key and 12-byte nonce for one XChaCha nonce; the caller wipes the key.
void derive(const XChaChaKey& key, const XChaChaNonce& nonce, std::array<std::uint8_t, 32>& subkey,
            std::array<std::uint8_t, 12>& iv) {
  subkey = hchacha20(key, nonce.data());
  // Four zero bytes, then nonce bytes 16 to 23 in places 4 to 11.
  iv.fill(0);
  std::memcpy(iv.data() + 4, nonce.data() + 16, 8);
}

}  // namespace

void wipe(void* bytes, std::size_t size) {
  if (size) OPENSSL_cleanse(bytes, size);
}
void wipe(std::string& bytes) { wipe(bytes.data(), bytes.size()); }

std::array<std::uint8_t, 32> hchacha20(const XChaChaKey& key, const std::uint8_t* input16) {
  // The listed constants fill words 0 to 3, the key words 4 to 11 and the input words 12 to 15.
  std::uint32_t s[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) s[4 + i] = load_le(key.data() + 4 * i);
  for (int i = 0; i < 4; ++i) s[12 + i] = load_le(input16 + 4 * i);
  // Each pass mixes the four columns, then the four diagonals, so ten passes make ChaCha's 20
  // rounds.
  for (int round = 0; round < 10; ++round) {
    quarter(s, 0, 4, 8, 12); quarter(s, 1, 5, 9, 13); quarter(s, 2, 6, 10, 14); quarter(s, 3, 7, 11, 15);
    quarter(s, 0, 5, 10, 15); quarter(s, 1, 6, 11, 12); quarter(s, 2, 7, 8, 13); quarter(s, 3, 4, 9, 14);
  }
  std::array<std::uint8_t, 32> out{};
  // Unlike a ChaCha20 block, the starting state is not added back; the first and last rows are the
  // output. Word 12, for example, lands in bytes 16 to 19, lowest byte first.
  const int words[8] = {0, 1, 2, 3, 12, 13, 14, 15};
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(s[words[i]] >> (8 * b));
  wipe(s, sizeof s);
  return out;
}

std::optional<std::string> xchacha_seal(const XChaChaKey& key, const XChaChaNonce& nonce, std::string_view plaintext,
                                        std::string_view associated) {
  // The cipher counts its input in int.
  if (plaintext.size() > 0x7fff0000u || associated.size() > 0x7fff0000u) return std::nullopt;
  std::array<std::uint8_t, 32> subkey;
  std::array<std::uint8_t, 12> iv;
  derive(key, nonce, subkey, iv);
  CipherContext c;
  std::string out(plaintext.size() + xchacha_tag_bytes, '\0');
  int len = 0;
  // The order matters: associated data (null output) before the text, and the tag can be fetched
  // only after the final step. Ten bytes of text give 26 bytes, the tag starting at 10.
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_chacha20_poly1305(), nullptr, subkey.data(), iv.data()) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(associated.data()),
                              static_cast<int>(associated.size())) == 1 &&
            EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())) == 1 &&
            EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_GET_TAG, xchacha_tag_bytes,
                                out.data() + plaintext.size()) == 1;
  wipe(subkey.data(), subkey.size());
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> xchacha_open(const XChaChaKey& key, const XChaChaNonce& nonce, std::string_view sealed,
                                        std::string_view associated) {
  // The lower bound also keeps the subtraction below from wrapping; exactly 16 bytes is an empty
  // plaintext with its tag.
  if (sealed.size() < xchacha_tag_bytes || sealed.size() > 0x7fff0000u || associated.size() > 0x7fff0000u)
    return std::nullopt;
  const std::size_t n = sealed.size() - xchacha_tag_bytes;
  std::array<std::uint8_t, 32> subkey;
  std::array<std::uint8_t, 12> iv;
  derive(key, nonce, subkey, iv);
  CipherContext c;
  std::string out(n, '\0');
  std::uint8_t tag[xchacha_tag_bytes];
  // Copied because OpenSSL takes the tag through a non-const pointer.
  std::memcpy(tag, sealed.data() + n, xchacha_tag_bytes);
  int len = 0;
  // The cipher checks the tag (in constant time) at the final step; the output is only handed out
  // after that check passed.
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_chacha20_poly1305(), nullptr, subkey.data(), iv.data()) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_SET_TAG, xchacha_tag_bytes, tag) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(associated.data()),
                              static_cast<int>(associated.size())) == 1 &&
            EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                              reinterpret_cast<const unsigned char*>(sealed.data()), static_cast<int>(n)) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len) == 1;
  wipe(subkey.data(), subkey.size());
  if (!ok) {
    // At this point the buffer may hold decrypted bytes that failed authentication.
    wipe(out);
    return std::nullopt;
  }
  return out;
}

}  // namespace tovren::search
