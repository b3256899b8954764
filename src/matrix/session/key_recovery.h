// Cross-signing set-up, secret-storage recovery and the server-side key backup of a session: the
// operations of the Devices page's security section, each a body for the session runtime and its
// entry (which names the failure when the body does not complete).
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr std::chrono::milliseconds cross_signing_setup_timeout{30000};
inline constexpr std::chrono::milliseconds key_upload_wait_timeout{120000};
inline constexpr std::chrono::milliseconds room_key_download_timeout{20000};

// Password authentication for the key upload: the account's user id, the typed password and the
// interactive-auth session that asked for it.
struct PasswordAuth {
  std::string user_id;
  std::string password;
  std::optional<std::string> session;
};

// The homeserver's interactive-auth answer that asked for the password.
struct PasswordStep {
  std::optional<std::string> session;
  std::optional<std::string> error;  // the homeserver's complaint, e.g. after a wrong password
  bool operator==(const PasswordStep&) const = default;
};

struct CrossSigningOutcome {
  enum class Kind { Completed, AlreadySetUp, PasswordRequired };
  Kind kind = Kind::Completed;
  PasswordStep step;  // for PasswordRequired
};

// Creates and uploads the account's cross-signing keys unless the homeserver holds a master key;
// answers "m.login.dummy" itself and hands "m.login.password" back.
QCoro::Task<Result<CrossSigningOutcome>> bootstrap_cross_signing(ClientPtr client, std::optional<PasswordAuth> auth);
// On the session runtime, bounded by 30 seconds.
QCoro::Task<Result<CrossSigningOutcome>> bootstrap_cross_signing_task(SessionPtr session, std::optional<PasswordAuth> auth);

// A new key backup and secret storage locked with `passphrase`; the recovery key. Refused when the
// homeserver already holds a backup.
QCoro::Task<Result<std::string>> enable_recovery_task(std::string passphrase, ClientPtr client);
QCoro::Task<Result<std::string>> enable_recovery(SessionPtr session, std::string passphrase);

// A replacement backup and secret storage with a new recovery key; needs all three private
// cross-signing keys on this device.
QCoro::Task<Result<std::string>> reset_recovery_task(ClientPtr client);
QCoro::Task<Result<std::string>> reset_recovery(SessionPtr session);

// Unlocks secret storage with a recovery key or passphrase, takes the cross-signing keys and the
// backup key onto this device and connects it to the homeserver's current backup.
QCoro::Task<Status> recover_with_secret_task(std::string secret, ClientPtr client);
QCoro::Task<Status> recover_with_secret(SessionPtr session, std::string secret);

// Uploads every room key waiting for the backup this device is connected to.
QCoro::Task<Status> back_up_room_keys_task(ClientPtr client);
QCoro::Task<Status> back_up_room_keys(SessionPtr session);

// The room's keys from the backup into this device's store, then the room's cached events are
// decrypted again.
QCoro::Task<Status> download_room_keys_task(std::string room_id, ClientPtr client);
QCoro::Task<Status> download_room_keys(SessionPtr session, std::string room_id);

}  // namespace tovren::matrix
