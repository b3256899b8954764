/*
 * Asks for a page of the events that relate to one event and takes that page apart, moving the
 * events out.
 */
#include "mx/api/relations.h"

#include "mx/api/event_size.h"

namespace mx::api {

http::Request relations_request(const std::string& room_id, const std::string& event_id, const std::string& rel_type,
                                const std::optional<std::string>& from, int limit) {
  std::string p = client_v1_path({"rooms", room_id, "relations", event_id});
  // Added only when given, since an empty segment would make a different path instead of asking
  // for all types.
  if (!rel_type.empty()) p += http::path({rel_type});
  auto r = make("GET", p);
  if (from) r.query.emplace_back("from", *from);
  r.query.emplace_back("limit", std::to_string(limit));
  with_event_lists(r, {"chunk"});
  return r;
}

RelationsPage parse_relations(json&& answer) {
  RelationsPage page;
  page.chunk = take_events(answer, "chunk", "relations");
  page.next_batch = optional_string(answer, "next_batch");
  page.prev_batch = optional_string(answer, "prev_batch");
  return page;
}

}  // namespace mx::api
