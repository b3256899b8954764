/*
 * Holds the two ends of a Megolm session on top of libolm. An outbound session encrypts and hands
 * out its session_key(); from_session_key() turns that into an inbound session that decrypts from
 * the same index on, and export_at() and import() pass an inbound session along further. Output
 * strings are sized by asking libolm for the length first. Restoring, importing, exporting and
 * decrypting report failure as a Result, while creating and encrypting an outbound session throw.
 */
#include "mx/crypto/megolm/group_sessions.h"

#include <olm/olm.h>

#include <stdexcept>

namespace mx::crypto {

OutboundGroupSession OutboundGroupSession::create() {
  OutboundGroupSession s;
  Bytes random = random_bytes(olm_init_outbound_group_session_random_length(s.session_.get()));
  std::size_t r = olm_init_outbound_group_session(s.session_.get(), random.data(), random.size());
  // Wiped before the result is examined, so the seed is gone on the throwing path too.
  wipe(random);
  if (r == olm_error()) throw std::runtime_error("could not create a Megolm session");
  return s;
}

Result<OutboundGroupSession> OutboundGroupSession::unpickle(const std::string& pickle, const Bytes& key) {
  OutboundGroupSession s;
  // libolm decrypts a pickle in place, so it gets a copy and the caller's string stays intact.
  std::string buffer = pickle;
  if (olm_unpickle_outbound_group_session(s.session_.get(), key.data(), key.size(), buffer.data(), buffer.size()) ==
      olm_error())
    return fail("could not restore an outbound Megolm session");
  return s;
}

std::string OutboundGroupSession::pickle(const Bytes& key) const {
  std::string out(olm_pickle_outbound_group_session_length(session_.get()), '\0');
  olm_pickle_outbound_group_session(session_.get(), key.data(), key.size(), out.data(), out.size());
  return out;
}

std::string OutboundGroupSession::id() const {
  std::string out(olm_outbound_group_session_id_length(session_.get()), '\0');
  olm_outbound_group_session_id(session_.get(), reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  return out;
}

std::uint32_t OutboundGroupSession::message_index() const {
  return olm_outbound_group_session_message_index(session_.get());
}

// The key is taken at the current index: with message_index() at 5 it opens messages from 5 on.
// encrypt() moves the ratchet forward, so a key read after a message cannot open that message;
// read it before encrypting what its receivers must see.
std::string OutboundGroupSession::session_key() const {
  std::string out(olm_outbound_group_session_key_length(session_.get()), '\0');
  olm_outbound_group_session_key(session_.get(), reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  return out;
}

// Each successful call uses up one message index. A pickle taken earlier still holds the old
// index, and restoring it would encrypt a second message at that index, so pickle again after
// encrypting.
std::string OutboundGroupSession::encrypt(std::string_view plaintext) {
  std::string out(olm_group_encrypt_message_length(session_.get(), plaintext.size()), '\0');
  std::size_t n = olm_group_encrypt(session_.get(), reinterpret_cast<const std::uint8_t*>(plaintext.data()),
                                    plaintext.size(), reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  if (n == olm_error()) throw std::runtime_error("Megolm encryption failed");
  out.resize(n);
  return out;
}

Result<InboundGroupSession> InboundGroupSession::from_session_key(const std::string& session_key) {
  InboundGroupSession s;
  if (olm_init_inbound_group_session(s.session_.get(), reinterpret_cast<const std::uint8_t*>(session_key.data()),
                                     session_key.size()) == olm_error())
    return fail(std::string("invalid room key: ") + olm_inbound_group_session_last_error(s.session_.get()));
  return s;
}

// The exported form carries no signature, unlike the one from_session_key() takes, so success says
// nothing about who made the session.
Result<InboundGroupSession> InboundGroupSession::import(const std::string& exported_key) {
  InboundGroupSession s;
  if (olm_import_inbound_group_session(s.session_.get(), reinterpret_cast<const std::uint8_t*>(exported_key.data()),
                                       exported_key.size()) == olm_error())
    return fail(std::string("invalid exported room key: ") + olm_inbound_group_session_last_error(s.session_.get()));
  return s;
}

Result<InboundGroupSession> InboundGroupSession::unpickle(const std::string& pickle, const Bytes& key) {
  InboundGroupSession s;
  std::string buffer = pickle;
  if (olm_unpickle_inbound_group_session(s.session_.get(), key.data(), key.size(), buffer.data(), buffer.size()) ==
      olm_error())
    return fail("could not restore an inbound Megolm session");
  return s;
}

std::string InboundGroupSession::pickle(const Bytes& key) const {
  std::string out(olm_pickle_inbound_group_session_length(session_.get()), '\0');
  olm_pickle_inbound_group_session(session_.get(), key.data(), key.size(), out.data(), out.size());
  return out;
}

std::string InboundGroupSession::id() const {
  std::string out(olm_inbound_group_session_id_length(session_.get()), '\0');
  olm_inbound_group_session_id(session_.get(), reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  return out;
}

std::uint32_t InboundGroupSession::first_known_index() const {
  return olm_inbound_group_session_first_known_index(session_.get());
}

// The ratchet only runs forward: with first_known_index() at 7, an export at 7 or 9 works and one
// at 3 fails.
Result<std::string> InboundGroupSession::export_at(std::uint32_t index) const {
  std::string out(olm_export_inbound_group_session_length(session_.get()), '\0');
  if (olm_export_inbound_group_session(session_.get(), reinterpret_cast<std::uint8_t*>(out.data()), out.size(),
                                       index) == olm_error())
    return fail("could not export the room key at that index");
  return out;
}

// The same ciphertext decrypts again with the same message_index, so telling a replay from a first
// delivery needs a record of the indices taken, kept outside this class.
Result<GroupPlaintext> InboundGroupSession::decrypt(const std::string& ciphertext) {
  std::string buffer = ciphertext;
  std::size_t max = olm_group_decrypt_max_plaintext_length(session_.get(), reinterpret_cast<std::uint8_t*>(buffer.data()),
                                                           buffer.size());
  if (max == olm_error())
    return fail(std::string("could not decrypt: ") + olm_inbound_group_session_last_error(session_.get()));
  // Working out the bound decodes the base64 in place and ruins the buffer, so the ciphertext is
  // copied in again before the real decryption.
  buffer = ciphertext;
  GroupPlaintext out;
  out.text.resize(max);
  std::size_t n = olm_group_decrypt(session_.get(), reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size(),
                                    reinterpret_cast<std::uint8_t*>(out.text.data()), out.text.size(),
                                    &out.message_index);
  if (n == olm_error())
    return fail(std::string("could not decrypt: ") + olm_inbound_group_session_last_error(session_.get()));
  // max still counts the cipher's padding, n does not: 20 bytes of text are padded to 32, so the
  // string shrinks from 32 to 20.
  out.text.resize(n);
  return out;
}

}  // namespace mx::crypto
