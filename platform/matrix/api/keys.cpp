/*
 * Builds the PUT that carries to-device messages and turns an answer's one-time key counts into a
 * sorted map.
 */
#include "mx/api/keys.h"

#include "mx/base/json_read.h"

namespace mx::api {

http::Request send_to_device_request(const std::string& event_type, const std::string& txn, const json& messages) {
  json body = json::object();
  body["messages"] = messages;
  return make("PUT", client_path({"sendToDevice", event_type, txn}), body);
}

std::map<std::string, std::int64_t> parse_one_time_key_counts(const json& answer) {
  std::map<std::string, std::int64_t> out;
  auto counts = json_object(answer, "one_time_key_counts");
  if (!counts) return out;
  for (const auto& [algorithm, count] : counts->items()) {
    // A count that json_int reads nothing from is skipped, so its algorithm is absent from the
    // map, not zero.
    if (auto n = json_int(*counts, algorithm)) out[algorithm] = *n;
  }
  return out;
}

}  // namespace mx::api
