// Read-only operations the views run repeatedly for the signed-in session: the account's encryption
// status and the user's own devices as the devices view shows them.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/channel.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/store.h"
#include "matrix/session/task_texts.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr const char* unnamed_device_text = "Unnamed device";

struct OwnDevice {
  std::string device_id;
  std::string display_name;
  std::optional<std::string> last_seen;  // "%d %b %Y, %H:%M" in the local time zone
  bool verified = false;
  bool current = false;
  bool operator==(const OwnDevice&) const = default;
};

// A device as the homeserver's device list gives it.
struct ServerDevice {
  std::string device_id;
  std::optional<std::string> display_name;
  std::optional<std::int64_t> last_seen_ts;  // milliseconds since the Unix epoch
};
// A device of the user as the crypto store knows it.
struct KnownDevice {
  std::string device_id;
  bool verified = false;
};

// The homeserver's devices in its order, with their state from the crypto store.
std::vector<OwnDevice> own_device_entries(const std::vector<ServerDevice>& listed, const std::vector<KnownDevice>& known,
                                          const std::optional<std::string>& own_device_id);
// The local time of `ms` as "%d %b %Y, %H:%M" (English month names); nothing outside the calendar.
std::optional<std::string> last_seen_text(std::int64_t ms);
// The devices of a "GET /devices" answer.
std::vector<ServerDevice> server_devices(const nlohmann::json& answer);

// The user's devices from the homeserver with their verification from the crypto store.
QCoro::Task<Result<std::vector<OwnDevice>>> list_own_devices_task(ClientPtr client);
// "Matrix device list task failed".
QCoro::Task<Result<std::vector<OwnDevice>>> list_own_devices(SessionPtr session);

}  // namespace tovren::matrix
