/*
 * Wraps libolm's one-to-one sessions: starting one from either side, saving and restoring it, and
 * encrypting and decrypting with it. Starting, restoring and decrypting return libolm's error text
 * as a failed Result, while pickle and encrypt throw. Several libolm calls overwrite their input
 * buffer, so the methods hand them copies of the caller's strings. Encrypting and decrypting
 * advance the session in memory; nothing here stores it, so a caller has to pickle it again to
 * keep the new state.
 */
#include "mx/crypto/olm/session.h"

#include <stdexcept>

namespace mx::crypto {

Result<Session> Session::create_outbound(const Account& account, const std::string& their_identity_key,
                                         const std::string& their_one_time_key) {
  Session s;
  // libolm draws no randomness itself; it says how many bytes it needs and takes them from the
  // caller.
  Bytes random = random_bytes(olm_create_outbound_session_random_length(s.session_.get()));
  std::size_t r = olm_create_outbound_session(s.session_.get(), account.raw(), their_identity_key.data(),
                                              their_identity_key.size(), their_one_time_key.data(),
                                              their_one_time_key.size(), random.data(), random.size());
  // Wiped before the result is looked at, so the failure path clears the randomness too.
  wipe(random);
  if (r == olm_error())
    return fail(std::string("could not create an Olm session: ") + olm_session_last_error(s.session_.get()));
  return s;
}

Result<Session> Session::create_inbound(Account& account, const std::string& their_identity_key,
                                        const std::string& prekey_message) {
  Session s;
  std::string buffer = prekey_message;
  if (olm_create_inbound_session_from(s.session_.get(), account.raw(), their_identity_key.data(),
                                      their_identity_key.size(), buffer.data(), buffer.size()) == olm_error())
    return fail(std::string("could not create an Olm session from a pre-key message: ") +
                olm_session_last_error(s.session_.get()));
  // Reached only when the session exists; a failed creation returns above with the one-time keys
  // still in the account.
  olm_remove_one_time_keys(account.raw(), s.session_.get());
  return s;
}

Result<Session> Session::unpickle(const std::string& pickle, const Bytes& key) {
  Session s;
  std::string buffer = pickle;
  if (olm_unpickle_session(s.session_.get(), key.data(), key.size(), buffer.data(), buffer.size()) == olm_error())
    return fail(std::string("could not restore an Olm session: ") + olm_session_last_error(s.session_.get()));
  return s;
}

std::string Session::pickle(const Bytes& key) const {
  std::string out(olm_pickle_session_length(session_.get()), '\0');
  if (olm_pickle_session(session_.get(), key.data(), key.size(), out.data(), out.size()) == olm_error())
    throw std::runtime_error("could not save an Olm session");
  return out;
}

std::string Session::id() const {
  std::string out(olm_session_id_length(session_.get()), '\0');
  olm_session_id(session_.get(), out.data(), out.size());
  return out;
}

bool Session::matches_inbound(const std::string& their_identity_key, const std::string& prekey_message) const {
  std::string buffer = prekey_message;
  // libolm answers 1 for a match, 0 for none and olm_error() for a malformed message, so the last
  // two both become false.
  return olm_matches_inbound_session_from(session_.get(), their_identity_key.data(), their_identity_key.size(),
                                          buffer.data(), buffer.size()) == 1;
}

OlmMessage Session::encrypt(std::string_view plaintext) {
  OlmMessage m;
  // Asked before encrypting, because libolm reports the type and sizes for the next message to be
  // encrypted.
  m.type = static_cast<int>(olm_encrypt_message_type(session_.get()));
  Bytes random = random_bytes(olm_encrypt_random_length(session_.get()));
  m.body.resize(olm_encrypt_message_length(session_.get(), plaintext.size()));
  std::size_t r = olm_encrypt(session_.get(), plaintext.data(), plaintext.size(), random.data(), random.size(),
                              m.body.data(), m.body.size());
  wipe(random);
  if (r == olm_error()) throw std::runtime_error("Olm encryption failed");
  return m;
}

Result<std::string> Session::decrypt(const OlmMessage& message) {
  std::string buffer = message.body;
  std::size_t max = olm_decrypt_max_plaintext_length(session_.get(), static_cast<std::size_t>(message.type),
                                                     buffer.data(), buffer.size());
  if (max == olm_error())
    return fail(std::string("could not decrypt Olm message: ") + olm_session_last_error(session_.get()));
  std::string plain(max, '\0');
  // The length call above destroyed the text in buffer, so it is filled again for the real
  // decryption.
  buffer = message.body;
  std::size_t n = olm_decrypt(session_.get(), static_cast<std::size_t>(message.type), buffer.data(), buffer.size(),
                              plain.data(), plain.size());
  if (n == olm_error())
    return fail(std::string("could not decrypt Olm message: ") + olm_session_last_error(session_.get()));
  // max is an upper bound: with max 48 and n 40, the last 8 zero bytes are cut off.
  plain.resize(n);
  return plain;
}

}  // namespace mx::crypto
