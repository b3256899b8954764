// The Devices page's security section: setting up cross-signing (with the account password when the
// homeserver asks for it), and the key backup: upload, reconnect with a recovery key or passphrase,
// enable recovery, reset it behind a confirmation, and the new recovery key's copy and save.
#pragma once

#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/security.h"

namespace tovren::ui::settings {

// "setup-device-verification" and Enter in the password field; `password` is the field as typed.
void start_verification_setup(RootUpdate& u, const std::string& password);
void apply_verification_setup(RootUpdate& u, port::VerificationSetupResult result);
void cancel_verification_setup(RootUpdate& u);

void upload_room_keys(RootUpdate& u);
void apply_key_upload(RootUpdate& u, port::WithStatus<Status> result);
// "connect-key-backup": the operation the page drew it for; `secret` is the field as typed.
void recover_key_backup(RootUpdate& u, const std::string& secret);
void apply_backup_reconnect(RootUpdate& u, const std::optional<std::string>& room_id, port::WithStatus<Status> result);
void enable_key_recovery(RootUpdate& u, const std::string& secret);
void apply_recovery_setup(RootUpdate& u, port::WithStatus<Result<std::string>> result);

// "reset-recovery" asks first; confirming acts only for the session that was current when asked.
void ask_reset_recovery(RootUpdate& u);
void confirm_reset_recovery(RootUpdate& u);
void cancel_reset_recovery(RootUpdate& u);
void reset_key_recovery(RootUpdate& u);
void show_reset_recovery_key(RootUpdate& u, Result<std::string> key);
void apply_recovery_reset(RootUpdate& u, port::WithStatus<Status> upload);

// The new recovery key's card: "Copy key", "Save to file" and "I've saved it".
void copy_new_recovery_key(RootUpdate& u);
void save_new_recovery_key(RootUpdate& u);
void dismiss_new_recovery_key(RootUpdate& u);

}  // namespace tovren::ui::settings
