// Server-side search of room events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mx/api/request.h"

namespace mx::api {

// `body`: the search categories as the caller builds them; `next_batch`: the page to continue.
http::Request search_request(const json& body, const std::optional<std::string>& next_batch);

struct SearchResults {
  std::vector<json> results;  // each with "rank", "result" (the event) and, when asked, "context"
  std::optional<std::int64_t> count;
  std::optional<std::string> next_batch;
  std::vector<std::string> highlights;
};
// The room event results of a search answer.
SearchResults parse_search(json&& answer);

}  // namespace mx::api
