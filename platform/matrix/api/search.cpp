#include "matrix/api/search.h"

namespace mx::api {

http::Request search_request(const json& body, const std::optional<std::string>& next_batch) {
  auto r = make("POST", client_path({"search"}), body);
  if (next_batch) r.query.emplace_back("next_batch", *next_batch);
  return r;
}

SearchResults parse_search(json&& answer) {
  SearchResults out;
  if (!answer.is_object()) return out;
  auto categories = answer.find("search_categories");
  if (categories == answer.end() || !categories->is_object()) return out;
  auto events = categories->find("room_events");
  if (events == categories->end() || !events->is_object()) return out;
  out.results = take_objects(*events, "results");
  if (auto c = events->find("count"); c != events->end() && c->is_number_integer()) out.count = c->get<std::int64_t>();
  out.next_batch = optional_string(*events, "next_batch");
  if (auto h = events->find("highlights"); h != events->end() && h->is_array()) {
    for (const auto& word : *h) {
      if (word.is_string()) out.highlights.push_back(word.get<std::string>());
    }
  }
  return out;
}

}  // namespace mx::api
