// Megolm group sessions: the outbound ratchet this device encrypts a room's messages with, and the
// inbound copies that decrypt other senders' messages from a known index on.
#pragma once

#include <olm/inbound_group_session.h>
#include <olm/outbound_group_session.h>

#include <cstdint>
#include <string>

#include "mx/base/error.h"
#include "mx/crypto/olm/olm_object.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {

class OutboundGroupSession {
 public:
  static OutboundGroupSession create();
  static Result<OutboundGroupSession> unpickle(const std::string& pickle, const Bytes& key);
  std::string pickle(const Bytes& key) const;

  std::string id() const;
  std::uint32_t message_index() const;
  // The key to share at the current index (base64).
  std::string session_key() const;
  std::string encrypt(std::string_view plaintext);

 private:
  using Handle = OlmObject<OlmOutboundGroupSession, olm_outbound_group_session_size, olm_outbound_group_session,
                           olm_clear_outbound_group_session>;
  Handle session_;
};

struct GroupPlaintext {
  std::string text;
  std::uint32_t message_index = 0;
};

class InboundGroupSession {
 public:
  // From an m.room_key's session_key (signed by the sender).
  static Result<InboundGroupSession> from_session_key(const std::string& session_key);
  // From an exported key (forwarded keys, backups).
  static Result<InboundGroupSession> import(const std::string& exported_key);
  static Result<InboundGroupSession> unpickle(const std::string& pickle, const Bytes& key);
  std::string pickle(const Bytes& key) const;

  std::string id() const;
  std::uint32_t first_known_index() const;
  Result<std::string> export_at(std::uint32_t index) const;
  Result<GroupPlaintext> decrypt(const std::string& ciphertext);

 private:
  using Handle = OlmObject<OlmInboundGroupSession, olm_inbound_group_session_size, olm_inbound_group_session,
                           olm_clear_inbound_group_session>;
  Handle session_;
};

}  // namespace mx::crypto
