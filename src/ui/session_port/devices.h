// The session side of the Devices page: the account's own devices with their verification, read
// together with the encryption status.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/session_port/loops.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct OwnDevice {
  std::string device_id;
  std::string display_name;  // "Unnamed device" when the homeserver has none
  std::optional<std::string> last_active;
  bool verified = false;
  bool is_current = false;
  bool operator==(const OwnDevice&) const = default;
};

struct SecurityOverview {
  Result<std::vector<OwnDevice>> devices;
  Result<EncryptionStatus> status;
};

// The device list ("Matrix device list task failed") and the encryption status, both awaited.
QCoro::Task<Outcome<SecurityOverview>> load_security_overview(SessionHandle session);

// This session's device ID; empty when the client has none.
std::string session_device_id(const SessionHandle& session);

}  // namespace tovren::ui::port
