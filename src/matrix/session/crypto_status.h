// The session's encryption status as the window shows it: this device's verification state, whether
// the account's cross-signing keys are all here, and whether a key backup exists on the homeserver
// and this device is connected to it (with what the user should do about it).
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr std::chrono::milliseconds backup_check_timeout{20000};
inline constexpr const char* backup_not_unlocked_text =
    "This device has not unlocked the current backup. Enter your recovery key or passphrase to connect it.";
inline constexpr const char* backup_replaced_text =
    "Another device replaced the encryption backup. Enter your current recovery key or passphrase below and choose "
    "Reconnect backup. Your local keys will be uploaded to the latest backup.";
inline constexpr const char* backup_check_failed_prefix = "Could not check encryption backup: ";
inline constexpr const char* backup_check_timed_out_text = "Checking encryption backup timed out. Refresh to try again.";

struct CryptoStatus {
  std::string verification_state;  // "Unknown", "Verified" or "Unverified"
  std::optional<std::string> problem;  // why the backup needs the user, or why it could not be checked
  bool cross_signing_ready = false;
  bool backup_exists = false;
  bool backup_enabled = false;
  bool operator==(const CryptoStatus&) const = default;
};

struct BackupCheck {
  bool exists = false;
  bool unlocked = false;
  std::optional<std::string> notice;
};

// The homeserver's current backup against the one this device's machine uses.
QCoro::Task<Result<BackupCheck>> check_key_backup(ClientPtr client);
// Always a status: a failed or slow backup check becomes its problem text.
QCoro::Task<CryptoStatus> load_crypto_status_task(ClientPtr client);
// On the session runtime ("Matrix crypto status task failed" when it does not complete).
QCoro::Task<Result<CryptoStatus>> load_session_crypto_status(SessionPtr session);

}  // namespace tovren::matrix
