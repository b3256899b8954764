#include "mx/store/cipher.h"

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace mx::store {
namespace {
constexpr int nonce_size = 12;
constexpr int tag_size = 16;
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
}  // namespace

StoreKey random_store_key() {
  StoreKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw std::runtime_error("no random bytes");
  return key;
}

namespace {

// One encryption and one decryption context per thread, keyed once: a sync seals thousands of
// values, and setting up a context and its key schedule for each would cost more than the work.
class ThreadContexts {
 public:
  EVP_CIPHER_CTX* encrypting(const StoreKey& key) { return enc_.ready(key, true); }
  EVP_CIPHER_CTX* decrypting(const StoreKey& key) { return dec_.ready(key, false); }

 private:
  struct Keyed {
    Ctx ctx{EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
    std::optional<StoreKey> key;  // the key the context is set up with
    ~Keyed() {
      if (key) OPENSSL_cleanse(key->data(), key->size());
    }
    EVP_CIPHER_CTX* ready(const StoreKey& wanted, bool encrypt) {
      if (key != wanted) {
        auto* cipher = EVP_aes_256_gcm();
        int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, wanted.data(), nullptr)
                         : EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, wanted.data(), nullptr);
        if (ok != 1) throw std::runtime_error("the store cipher could not be set up");
        key = wanted;
      }
      return ctx.get();
    }
  };
  Keyed enc_;
  Keyed dec_;
};

ThreadContexts& contexts() {
  thread_local ThreadContexts c;
  return c;
}

// Bumped in a forked child, so that it never hands out nonces its parent drew (and may use).
std::atomic<unsigned> fork_generation{0};
const int fork_hook = pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1); });

// Fresh random nonces, drawn from OpenSSL's generator in blocks: one call per value costs more
// than sealing a small value. Nonces are not secret; each is handed out once.
void next_nonce(unsigned char* out) {
  constexpr int per_block = 256;
  thread_local std::array<unsigned char, per_block * nonce_size> block{};
  thread_local int used = per_block;
  thread_local unsigned generation = 0;
  (void)fork_hook;
  if (used == per_block || generation != fork_generation.load()) {
    generation = fork_generation.load();
    if (RAND_bytes(block.data(), static_cast<int>(block.size())) != 1) throw std::runtime_error("no random bytes");
    used = 0;
  }
  std::memcpy(out, block.data() + used * nonce_size, nonce_size);
  ++used;
}

}  // namespace

std::string Cipher::seal(std::string_view plain, std::string_view context) const {
  if (!key_) {
    std::string out(1, '\0');
    out.append(plain);
    return out;
  }
  std::string out(1 + nonce_size + plain.size() + tag_size, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  bytes[0] = 1;
  next_nonce(bytes + 1);
  EVP_CIPHER_CTX* ctx = contexts().encrypting(*key_);
  int len = 0;
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, bytes + 1);
  EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()), static_cast<int>(context.size()));
  EVP_EncryptUpdate(ctx, bytes + 1 + nonce_size, &len, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, bytes + 1 + nonce_size + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, tag_size, bytes + 1 + nonce_size + plain.size());
  return out;
}

Result<std::string> Cipher::open(std::string_view sealed, std::string_view context) const {
  if (sealed.empty()) return fail(ErrorKind::store, "stored value is empty");
  auto version = static_cast<unsigned char>(sealed[0]);
  if (version == 0) {
    if (key_) return fail(ErrorKind::store, "stored value is not encrypted although the store has a key");
    return std::string(sealed.substr(1));
  }
  if (version != 1) return fail(ErrorKind::store, "stored value has an unknown format");
  if (!key_) return fail(ErrorKind::store, "stored value is encrypted and no store key was given");
  if (sealed.size() < 1 + nonce_size + tag_size) return fail(ErrorKind::store, "stored value is truncated");
  auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t n = sealed.size() - 1 - nonce_size - tag_size;
  std::string plain(n, '\0');
  EVP_CIPHER_CTX* ctx = contexts().decrypting(*key_);
  int len = 0;
  EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, bytes + 1);
  EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()), static_cast<int>(context.size()));
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + 1 + nonce_size, static_cast<int>(n));
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, tag_size, const_cast<unsigned char*>(bytes + 1 + nonce_size + n));
  if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1) {
    return fail(ErrorKind::store, "stored value could not be decrypted (wrong store key or damaged value)");
  }
  return plain;
}

}  // namespace mx::store
