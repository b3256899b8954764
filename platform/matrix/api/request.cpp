#include "mx/api/request.h"

#include <spdlog/spdlog.h>

#include "mx/api/event_size.h"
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

std::size_t compact_size_lower_bound(const json& event, std::size_t stop) {
  std::size_t size = 0;
  std::vector<const json*> pending;
  auto add = [&](const json& v) {
    if (v.is_string()) {
      size += v.get_ref<const std::string&>().size() + 2;
    } else if (v.is_structured()) {
      size += 2 + (v.empty() ? 0 : v.size() - 1);  // brackets and commas
      pending.push_back(&v);
    } else {
      size += 1;
    }
  };
  if (!event.is_object()) {
    add(event);
  } else {
    size += 2;
    bool first = true;
    for (const auto& [key, value] : event.items()) {
      if (key == "unsigned") continue;
      size += key.size() + 3 + (first ? 0 : 1);
      first = false;
      add(value);
    }
  }
  while (!pending.empty() && size <= stop) {
    const json* at = pending.back();
    pending.pop_back();
    if (at->is_object()) {
      for (const auto& [key, value] : at->items()) {
        size += key.size() + 3;
        add(value);
      }
    } else {
      for (const auto& value : *at) add(value);
    }
  }
  return size;
}

std::vector<json> take_events(json& answer, const char* key, std::string_view what) {
  std::vector<json> out = take_objects(answer, key);
  std::erase_if(out, [&](const json& e) {
    if (compact_size_lower_bound(e) <= max_event_bytes) return false;
    spdlog::debug("{}: left out the event {}: larger than the {} bytes an event may have", what, json_string(e, "event_id"), max_event_bytes);
    return true;
  });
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
