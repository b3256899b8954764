/*
 * Makes backup key pairs, and encrypts and decrypts session data as JSON with libolm's public-key
 * functions. Encrypting takes the public key alone; the private key rebuilds the public one and
 * opens what was encrypted to it. Each olm object lives for one call, so nothing carries over
 * between calls. Buffers are sized by asking libolm for the lengths first, and a return of
 * olm_error() means failure.
 */
#include "mx/crypto/backups/backup.h"

#include <olm/olm.h>
#include <olm/pk.h>

#include <cstring>

#include "mx/crypto/olm/olm_object.h"
#include "mx/base/json_read.h"

namespace mx::crypto {
namespace {

using PkEncryption = OlmObject<OlmPkEncryption, olm_pk_encryption_size, olm_pk_encryption, olm_clear_pk_encryption>;
using PkDecryption = OlmObject<OlmPkDecryption, olm_pk_decryption_size, olm_pk_decryption, olm_clear_pk_decryption>;

}  // namespace

BackupKey create_backup_key() {
  Bytes priv = random_bytes(olm_pk_private_key_length());
  // Any 32 random bytes serve as a curve25519 private key and the length matches the one checked
  // below, so the result is dereferenced directly.
  return *backup_key_from_private(priv);
}

Result<BackupKey> backup_key_from_private(const Bytes& private_key) {
  if (private_key.size() != olm_pk_private_key_length()) return fail("backup key is not 32 bytes");
  PkDecryption d;
  std::string pub(olm_pk_key_length(), '\0');
  if (olm_pk_key_from_private(d.get(), pub.data(), pub.size(), private_key.data(), private_key.size()) == olm_error())
    return fail("invalid backup key");
  pub.resize(std::strlen(pub.c_str()));
  return BackupKey{private_key, pub};
}

Result<nlohmann::json> encrypt_for_backup(const std::string& public_key, const nlohmann::json& session_data) {
  PkEncryption e;
  if (olm_pk_encryption_set_recipient_key(e.get(), public_key.data(), public_key.size()) == olm_error())
    return fail("invalid backup public key");
  std::string plain = session_data.dump();
  std::string ciphertext(olm_pk_ciphertext_length(e.get(), plain.size()), '\0');
  std::string mac(olm_pk_mac_length(e.get()), '\0');
  std::string ephemeral(olm_pk_key_length(), '\0');
  // Fresh random bytes become the ephemeral private key, so encrypting the same session twice
  // gives different output.
  Bytes random = random_bytes(olm_pk_encrypt_random_length(e.get()));
  std::size_t r = olm_pk_encrypt(e.get(), plain.data(), plain.size(), ciphertext.data(), ciphertext.size(), mac.data(),
                                 mac.size(), ephemeral.data(), ephemeral.size(), random.data(), random.size());
  // Both buffers are wiped before the result is tested, so the failure path clears them too.
  wipe(random);
  wipe(plain);
  if (r == olm_error()) return fail(std::string("backup encryption failed: ") + olm_pk_encryption_last_error(e.get()));
  auto trim = [](std::string& s) { s.resize(std::strlen(s.c_str())); };
  trim(ciphertext);
  trim(mac);
  trim(ephemeral);
  return nlohmann::json{{"ciphertext", ciphertext}, {"mac", mac}, {"ephemeral", ephemeral}};
}

Result<nlohmann::json> decrypt_from_backup(const Bytes& private_key, const nlohmann::json& encrypted) {
  auto ciphertext_text = json_optional_string(encrypted, "ciphertext");
  auto mac_text = json_optional_string(encrypted, "mac");
  auto ephemeral_text = json_optional_string(encrypted, "ephemeral");
  if (!ciphertext_text || !mac_text || !ephemeral_text) return fail("backed-up session data is malformed");
  PkDecryption d;
  std::string pub(olm_pk_key_length(), '\0');
  // This call loads the private key into d for the decryption below; pub only gives it somewhere
  // to write the public key.
  if (olm_pk_key_from_private(d.get(), pub.data(), pub.size(), private_key.data(), private_key.size()) == olm_error())
    return fail("invalid backup key");
  // olm_pk_decrypt decodes the base64 ciphertext in place, so it needs a writable string.
  std::string ciphertext = std::move(*ciphertext_text);
  std::string mac = std::move(*mac_text);
  std::string ephemeral = std::move(*ephemeral_text);
  // This is an upper bound, because the cipher pads to 16-byte blocks: 20 bytes of text take 32
  // here, and n then cuts the string to 20.
  std::string plain(olm_pk_max_plaintext_length(d.get(), ciphertext.size()), '\0');
  std::size_t n = olm_pk_decrypt(d.get(), ephemeral.data(), ephemeral.size(), mac.data(), mac.size(), ciphertext.data(),
                                 ciphertext.size(), plain.data(), plain.size());
  if (n == olm_error()) return fail(std::string("could not decrypt backed-up key: ") + olm_pk_decryption_last_error(d.get()));
  plain.resize(n);
  // Bad JSON gives a discarded value instead of an exception, so the wipe runs either way; the
  // object check then refuses it, as it does an array.
  auto j = nlohmann::json::parse(plain, nullptr, false);
  wipe(plain);
  if (!j.is_object()) return fail("backed-up key is not JSON");
  return j;
}

}  // namespace mx::crypto
