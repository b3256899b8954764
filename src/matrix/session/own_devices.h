// Renaming and signing out the account's other devices. Signing a device out may need the account
// password: "m.login.dummy" is answered here, "m.login.password" handed back to the caller.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "matrix/session/key_recovery.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

QCoro::Task<Status> rename_device(SessionPtr session, std::string device_id, std::string name);

struct DeviceSignOut {
  bool done = false;
  PasswordStep step;  // when not done: the homeserver wants the password
};
QCoro::Task<Result<DeviceSignOut>> sign_out_device(SessionPtr session, std::string device_id, std::optional<PasswordAuth> auth);

}  // namespace tovren::matrix
