#include "matrix/api/devices.h"

#include "matrix/events.h"

namespace mx::api {

std::vector<Device> parse_devices(const json& answer) {
  std::vector<Device> out;
  auto it = answer.is_object() ? answer.find("devices") : answer.end();
  if (it == answer.end() || !it->is_array()) return out;
  for (const auto& d : *it) {
    Device device{json_string(d, "device_id"), json_string(d, "display_name"), json_string(d, "last_seen_ip"), std::nullopt};
    if (device.device_id.empty()) continue;
    if (auto ts = d.find("last_seen_ts"); ts != d.end() && ts->is_number_integer()) device.last_seen_ts = ts->get<std::int64_t>();
    out.push_back(std::move(device));
  }
  return out;
}

}  // namespace mx::api
