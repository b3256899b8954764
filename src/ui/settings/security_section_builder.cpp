/*
 * Turns the section's transient state and the last encryption status into the labels, flags and
 * notices the two cards draw. It only reads its inputs and returns a fresh value, so its button
 * rules have to agree with the guards of the handlers that run on a press.
 */
#include "ui/settings/security_section_snapshot.h"

#include "ui/app/status_notice.h"

namespace tovren::ui {

SecuritySnapshot build_security_snapshot(const SecuritySectionState& section, const EncryptionStatus& status) {
  SecuritySnapshot s;
  // An empty state string counts as a status not read yet: both cards say they are checking, and
  // connect and reset stay disabled.
  const bool loaded = !status.verification_state.empty();
  s.verified = status.verification_state == "Verified";
  if (!loaded) s.verification_description = "Checking this device…";
  else if (s.verified)
    s.verification_description = "This device is verified and can share encryption keys with your other verified devices.";
  // "Unverified" says the account has cross-signing that does not vouch for this device yet (without
  // any the state is "Unknown"): another device or the recovery key verifies it, a set-up would not.
  else if (status.verification_state == "Unverified" || status.cross_signing_ready)
    s.verification_description = "Verify with another device below, or recover your keys to verify this device.";
  else s.verification_description = "Set up verification to establish trust between your devices.";
  const bool pending = section.pending_verification_setup.has_value();
  // A set-up that is running or waiting for the password keeps the controls up even if the status
  // already says verified.
  s.setup_shown = section.verification_busy || pending || (loaded && !s.verified);
  s.setup_label = section.verification_busy ? "Setting up…" : pending ? "Continue setup" : "Set up verification";
  s.setup_enabled = !section.verification_busy;
  s.password_row = pending;
  s.cancel_enabled = !section.verification_busy;
  s.verification_notice = plain_error_text(section.verification_notice);

  // The first match wins: a backup that exists but is not enabled reads Disconnected even with a
  // problem reported; Unavailable needs a problem and no known backup.
  if (!loaded) s.backup_label = "Checking…";
  else if (status.backup_enabled) s.backup_label = "Connected";
  else if (status.backup_exists) s.backup_label = "Disconnected";
  else if (status.problem) s.backup_label = "Unavailable";
  else s.backup_label = "Not enabled";
  s.backup_label_green = status.backup_enabled;
  s.backup_description = status.backup_enabled ? "This device can upload and recover encrypted-message keys."
                                               : "Back up encryption keys so your other devices can recover message history.";
  s.problem = status.problem;
  const bool busy = section.key_backup_busy;
  s.upload_label = busy ? "Uploading keys…" : "Upload keys";
  s.upload_enabled = !busy && status.backup_enabled;
  s.recovery_label = status.backup_exists ? "Recovery key or passphrase" : "Recovery passphrase";
  s.connect_label = busy                     ? "Working…"
                    : !status.backup_exists  ? "Enable recovery"
                    : status.backup_enabled  ? "Recover keys"
                                             : "Reconnect backup";
  // A reported problem blocks only the enable case; with an existing backup the button stays
  // usable.
  s.connect_enabled = loaded && !(!status.backup_exists && status.problem) && !busy;
  s.connect_action = status.backup_exists ? BackupButtonAction::Recover : BackupButtonAction::Enable;
  // ask_reset_recovery also refuses while a new key is on the card, so a second reset cannot
  // replace a key not yet dismissed.
  s.reset_enabled = loaded && !busy && !section.new_recovery_key;
  s.new_recovery_key = section.new_recovery_key;
  s.saved_enabled = !busy;
  s.backup_notice = plain_error_text(section.backup_notice);
  s.reset_confirmation_open = section.reset_confirmation_open;
  return s;
}

}  // namespace tovren::ui
