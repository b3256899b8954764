// Relations of an event: the events that relate to it, of one relation type or of all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mx/api/request.h"

namespace mx::api {

// `rel_type` empty: every relation type.
http::Request relations_request(const std::string& room_id, const std::string& event_id, const std::string& rel_type,
                                const std::optional<std::string>& from, int limit);

struct RelationsPage {
  std::vector<json> chunk;  // newest first
  std::optional<std::string> next_batch;
  std::optional<std::string> prev_batch;
};
RelationsPage parse_relations(json&& answer);

}  // namespace mx::api
