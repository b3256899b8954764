/*
 * Turns a device list answer into Device records; without a "devices" array the result is empty,
 * just as for an empty list.
 */
#include "mx/api/devices.h"

#include "mx/events/events.h"

namespace mx::api {

std::vector<Device> parse_devices(const json& answer) {
  std::vector<Device> out;
  auto devices = json_array(answer, "devices");
  if (!devices) return out;
  for (const auto& d : *devices) {
    Device device{json_string(d, "device_id"), json_string(d, "display_name"), json_string(d, "last_seen_ip"), json_int(d, "last_seen_ts")};
    // Entries without an ID are dropped.
    if (device.device_id.empty()) continue;
    out.push_back(std::move(device));
  }
  return out;
}

}  // namespace mx::api
