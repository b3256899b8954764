// The Devices page's security section: the verification set-up and the key backup operations in
// flight, their notice lines, and a recovery key still waiting to be saved. Nothing here is saved;
// an account switch starts it over.
#pragma once

#include <optional>
#include <string>

#include "ui/session_port/security.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

struct SecuritySectionState {
  bool verification_busy = false;
  // The homeserver asked for the account password; the next set-up sends it.
  std::optional<port::PasswordStep> pending_verification_setup;
  std::string verification_notice;
  bool key_backup_busy = false;  // upload, reconnect, enable and reset exclude one another
  std::string backup_notice;
  // Shown once for saving, in the section only; never logged or written anywhere else.
  std::optional<std::string> new_recovery_key;
  // "Reset recovery?" is open; it acts only for the session it was opened under.
  bool reset_confirmation_open = false;
  SessionHandle reset_confirmation_session;
};

}  // namespace tovren::ui
