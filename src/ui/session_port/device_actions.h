// The session side of the Devices page's other devices: renaming one, and signing one out (with the
// account password when the homeserver asks for it).
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/session_port/security.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<Status>> rename_device(SessionHandle session, std::string device_id, std::string name);

struct DeviceSignOutResult {
  Result<bool> done;  // false: the homeserver wants the password (`step`)
  PasswordStep step;
};
QCoro::Task<Outcome<DeviceSignOutResult>> sign_out_device(SessionHandle session, std::string device_id,
                                                         std::optional<VerificationSetupRequest> password);

}  // namespace tovren::ui::port
