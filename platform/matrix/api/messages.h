// Room events: sending, redacting, paging through history, single events and their context,
// receipts, read markers and typing notices.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mx/api/request.h"

namespace mx::api {

// The answers of sends and redactions carry the new event's id (read it with event_id_of).
inline http::Request send_request(const std::string& room_id, const std::string& type, const std::string& txn, const json& content) {
  return make("PUT", client_path({"rooms", room_id, "send", type, txn}), content);
}
http::Request redact_request(const std::string& room_id, const std::string& event_id, const std::string& txn, const std::string& reason);
// `dir`: "b" (back in time) or "f"; members are lazy-loaded.
http::Request messages_request(const std::string& room_id, const std::optional<std::string>& from, const char* dir, int limit);
inline http::Request event_request(const std::string& room_id, const std::string& event_id) {
  return make("GET", client_path({"rooms", room_id, "event", event_id}));
}
http::Request context_request(const std::string& room_id, const std::string& event_id, int limit);
http::Request receipt_request(const std::string& room_id, const std::string& type, const std::string& event_id, const std::string& thread_id);
http::Request typing_request(const std::string& room_id, const std::string& user_id, bool typing, int timeout_ms);

struct MessagesPage {
  std::vector<json> chunk;            // events, in the direction asked for
  std::optional<std::string> start;
  std::optional<std::string> end;     // missing: no more events in that direction
  std::vector<json> state;            // member events of the chunk's senders
  std::size_t left_out = 0;           // events of the page not in chunk: none should be held
};
MessagesPage parse_messages(json&& answer);

struct EventContext {
  std::optional<json> event;
  std::vector<json> events_before;  // newest first
  std::vector<json> events_after;   // oldest first
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::vector<json> state;
};
EventContext parse_context(json&& answer);

}  // namespace mx::api
