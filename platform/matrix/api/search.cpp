/*
 * Builds the search POST and reads its answer into plain fields, with no error path: absent parts
 * simply stay empty.
 */
#include "mx/api/search.h"

#include "mx/base/json_read.h"

namespace mx::api {

http::Request search_request(const json& body, const std::optional<std::string>& next_batch) {
  auto r = make("POST", client_path({"search"}), body);
  // The page token travels in the query, so the same body serves for every page.
  if (next_batch) r.query.emplace_back("next_batch", *next_batch);
  return r;
}

SearchResults parse_search(json&& answer) {
  SearchResults out;
  auto categories = json_object(answer, "search_categories");
  auto events = categories ? json_object(*categories, "room_events") : nullptr;
  // An answer without room events gives empty results and no count.
  if (!events) return out;
  out.results = take_objects(*events, "results");
  out.count = json_int(*events, "count");
  out.next_batch = optional_string(*events, "next_batch");
  if (auto h = json_array(*events, "highlights")) {
    for (const auto& word : *h) {
      // Entries that don't read as strings are dropped.
      if (auto w = json_as_string(word)) out.highlights.emplace_back(*w);
    }
  }
  return out;
}

}  // namespace mx::api
