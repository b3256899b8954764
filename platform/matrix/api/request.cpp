#include "matrix/api/request.h"

#include "matrix/ids.h"

namespace mx::api {

std::optional<std::string> optional_string(const json& answer, const char* key) {
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

std::vector<json> take_objects(json& answer, const char* key) {
  std::vector<json> out;
  if (!answer.is_object()) return out;
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_array()) return out;
  out.reserve(it->size());
  for (auto& e : *it) {
    if (e.is_object()) out.push_back(std::move(e));
  }
  return out;
}

Result<std::string> event_id_of(const json& answer) {
  auto id = optional_string(answer, "event_id");
  if (!id || !is_event_id(*id)) return fail(ErrorKind::parse, "the answer has no valid event ID");
  return *id;
}

Result<std::string> room_id_of(const json& answer) {
  auto id = optional_string(answer, "room_id");
  if (!id || !is_room_id(*id)) return fail(ErrorKind::parse, "the answer has no valid room ID");
  return *id;
}

}  // namespace mx::api
