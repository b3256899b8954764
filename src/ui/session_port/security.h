// The session side of the Devices page's security section: cross-signing set-up, recovery set-up,
// reset and unlock, and the key upload; each result comes with the encryption status read after it.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/session_port/loops.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// The homeserver asked for the account password; `error` is its complaint after a wrong one.
struct PasswordStep {
  std::optional<std::string> session;
  std::optional<std::string> error;
  bool operator==(const PasswordStep&) const = default;
};

struct VerificationSetupRequest {
  std::string user_id;
  std::string password;
  std::optional<std::string> session;
};

enum class VerificationSetupKind { Completed, AlreadySetUp, PasswordRequired };
struct VerificationSetupResult {
  Result<VerificationSetupKind> outcome;
  PasswordStep step;  // for PasswordRequired
  std::optional<EncryptionStatus> status;  // none when the status could not be read
};
QCoro::Task<Outcome<VerificationSetupResult>> set_up_cross_signing(SessionHandle session,
                                                                  std::optional<VerificationSetupRequest> request);

// A task's result and the status read after it (an empty status when that read failed).
template <typename T>
struct WithStatus {
  T result;
  EncryptionStatus status;
};

QCoro::Task<Outcome<WithStatus<Status>>> upload_keys_to_backup(SessionHandle session);
// Unlock, upload the local keys, then (with a room) download that room's keys and decrypt again.
QCoro::Task<Outcome<WithStatus<Status>>> reconnect_key_backup(SessionHandle session, std::string secret,
                                                              std::optional<std::string> room_id);
QCoro::Task<Outcome<WithStatus<Result<std::string>>>> enable_key_recovery(SessionHandle session, std::string passphrase);
QCoro::Task<Outcome<Result<std::string>>> reset_key_recovery(SessionHandle session);
// The upload that follows a reset, with the status after it.
QCoro::Task<Outcome<WithStatus<Status>>> upload_after_reset(SessionHandle session);

}  // namespace tovren::ui::port
