// Devices: the account's devices (their keys are the crypto layer's business, see keys.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mx/api/request.h"

namespace mx::api {

inline http::Request devices_request() { return make("GET", client_path({"devices"})); }

struct Device {
  std::string device_id;
  std::string display_name;
  std::string last_seen_ip;
  std::optional<std::int64_t> last_seen_ts;
  bool operator==(const Device&) const = default;
};
// Entries without a device id are left out.
std::vector<Device> parse_devices(const json& answer);

}  // namespace mx::api
