#include "matrix/api/keys.h"

namespace mx::api {

http::Request send_to_device_request(const std::string& event_type, const std::string& txn, const json& messages) {
  json body = json::object();
  body["messages"] = messages;
  return make("PUT", client_path({"sendToDevice", event_type, txn}), body);
}

std::map<std::string, std::int64_t> parse_one_time_key_counts(const json& answer) {
  std::map<std::string, std::int64_t> out;
  auto it = answer.is_object() ? answer.find("one_time_key_counts") : answer.end();
  if (it == answer.end() || !it->is_object()) return out;
  for (const auto& [algorithm, count] : it->items()) {
    if (count.is_number_integer()) out[algorithm] = count.get<std::int64_t>();
  }
  return out;
}

}  // namespace mx::api
