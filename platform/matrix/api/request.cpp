#include "mx/api/request.h"

#include "mx/base/ids.h"
#include "mx/base/json_read.h"

namespace mx::api {

std::optional<std::string> optional_string(const json& answer, const char* key) {
  auto value = json_string_view(answer, key);
  if (!value || value->empty()) return std::nullopt;
  return std::string(*value);
}

std::vector<json> take_objects(json& answer, const char* key) {
  std::vector<json> out;
  auto list = json_array(answer, key);
  if (!list) return out;
  out.reserve(list->size());
  for (auto& e : *list) {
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
