/*
 * Builds requests for redactions, history pages, event context, receipts and typing notices, and
 * takes the page and context answers apart. The two page builders name the members that hold
 * events through with_event_lists, and the parsers read those same members. The parsers move
 * events out of the answer and drop those over max_event_bytes, so the answer is used up
 * afterwards.
 */
#include "mx/api/messages.h"

#include "mx/api/event_size.h"

#include "mx/base/json_read.h"

namespace mx::api {

http::Request redact_request(const std::string& room_id, const std::string& event_id, const std::string& txn, const std::string& reason) {
  json body = json::object();
  if (!reason.empty()) body["reason"] = reason;
  return make("PUT", client_path({"rooms", room_id, "redact", event_id, txn}), body);
}

http::Request messages_request(const std::string& room_id, const std::optional<std::string>& from, const char* dir, int limit) {
  auto r = make("GET", client_path({"rooms", room_id, "messages"}));
  if (from) r.query.emplace_back("from", *from);
  r.query.emplace_back("dir", dir);
  r.query.emplace_back("limit", std::to_string(limit));
  r.query.emplace_back("filter", R"({"lazy_load_members":true})");
  with_event_lists(r, {"chunk", "state"});
  return r;
}

http::Request context_request(const std::string& room_id, const std::string& event_id, int limit) {
  auto r = make("GET", client_path({"rooms", room_id, "context", event_id}));
  r.query.emplace_back("limit", std::to_string(limit));
  // "event" is a single object and the others are arrays; parse_event_answer accepts both forms
  // under a listed name.
  with_event_lists(r, {"event", "events_before", "events_after", "state"});
  return r;
}

http::Request receipt_request(const std::string& room_id, const std::string& type, const std::string& event_id, const std::string& thread_id) {
  json body = json::object();
  if (!thread_id.empty()) body["thread_id"] = thread_id;
  return make("POST", client_path({"rooms", room_id, "receipt", type, event_id}), body);
}

http::Request typing_request(const std::string& room_id, const std::string& user_id, bool typing, int timeout_ms) {
  json body = json::object();
  body["typing"] = typing;
  // A timeout goes out only with a notice that typing has started; one that ends it carries the
  // flag alone.
  if (typing) body["timeout"] = timeout_ms;
  return make("PUT", client_path({"rooms", room_id, "typing", user_id}), body);
}

MessagesPage parse_messages(json&& answer) {
  MessagesPage page;
  const json* sent = json_array(answer, "chunk");
  // Counts the raw entries, including each null that parse_event_answer put in an event's place.
  // With 50 entries, one of them null and one too large, chunk gets 48 events and left_out is 2.
  // The chunk never outgrows this count, so the unsigned subtraction cannot wrap.
  const std::size_t sent_size = sent ? sent->size() : 0;
  page.chunk = take_events(answer, "chunk", "messages");
  page.left_out = sent_size - page.chunk.size();
  page.start = optional_string(answer, "start");
  page.end = optional_string(answer, "end");
  page.state = take_events(answer, "state", "messages");
  return page;
}

EventContext parse_context(json&& answer) {
  EventContext c;
  // An oversized event leaves c.event empty while the events around it are still read.
  if (auto event = json_object(answer, "event"); event && compact_size_lower_bound(*event) <= max_event_bytes) c.event = std::move(*event);
  c.events_before = take_events(answer, "events_before", "context");
  c.events_after = take_events(answer, "events_after", "context");
  c.start = optional_string(answer, "start");
  c.end = optional_string(answer, "end");
  c.state = take_events(answer, "state", "context");
  return c;
}

}  // namespace mx::api
