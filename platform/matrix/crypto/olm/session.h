// One Olm session (a double ratchet with one other device).
#pragma once

#include <olm/olm.h>

#include <string>

#include "mx/base/error.h"
#include "mx/crypto/olm/account.h"
#include "mx/crypto/olm/olm_object.h"

namespace mx::crypto {

struct OlmMessage {
  int type = 0;  // 0: pre-key message, 1: normal message
  std::string body;
};

class Session {
 public:
  static Result<Session> create_outbound(const Account& account, const std::string& their_identity_key,
                                         const std::string& their_one_time_key);
  // Creates the session a pre-key message starts and removes the one-time key it used from the account.
  static Result<Session> create_inbound(Account& account, const std::string& their_identity_key,
                                        const std::string& prekey_message);
  static Result<Session> unpickle(const std::string& pickle, const Bytes& key);
  std::string pickle(const Bytes& key) const;

  std::string id() const;
  bool matches_inbound(const std::string& their_identity_key, const std::string& prekey_message) const;
  OlmMessage encrypt(std::string_view plaintext);
  Result<std::string> decrypt(const OlmMessage& message);

 private:
  using Handle = OlmObject<OlmSession, olm_session_size, olm_session, olm_clear_session>;
  Handle session_;
};

}  // namespace mx::crypto
