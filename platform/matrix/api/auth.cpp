#include "matrix/api/auth.h"

namespace mx::api {

std::optional<UiaChallenge> parse_uia_challenge(const std::string& body) {
  auto j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("flows") || !j["flows"].is_array()) return std::nullopt;
  UiaChallenge c;
  if (j.contains("session") && j["session"].is_string()) c.session = j["session"].get<std::string>();
  for (const auto& f : j["flows"]) {
    std::vector<std::string> stages;
    if (f.is_object() && f.contains("stages") && f["stages"].is_array()) {
      for (const auto& s : f["stages"]) {
        if (s.is_string()) stages.push_back(s.get<std::string>());
      }
    }
    c.flows.push_back(std::move(stages));
  }
  if (j.contains("completed") && j["completed"].is_array()) {
    for (const auto& s : j["completed"]) {
      if (s.is_string()) c.completed.push_back(s.get<std::string>());
    }
  }
  if (j.contains("params") && j["params"].is_object()) c.params = j["params"];
  return c;
}

}  // namespace mx::api
