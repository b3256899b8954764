// What the request builders of every area share: building a request under the client API's
// prefix (ids from the network percent-encoded by http::path) and reading the small answers.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mx/base/error.h"
#include "mx/http/request.h"

namespace mx::api {

using nlohmann::json;

inline http::Request make(QByteArray method, std::string path, std::optional<json> body = std::nullopt) {
  http::Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.json = std::move(body);
  return r;
}
inline std::string client_path(std::initializer_list<std::string_view> rest) {
  return "/_matrix/client/v3" + http::path(rest);
}
inline std::string client_v1_path(std::initializer_list<std::string_view> rest) {
  return "/_matrix/client/v1" + http::path(rest);
}

// A string member, or nothing when it is missing, empty or not a string.
std::optional<std::string> optional_string(const json& answer, const char* key);
// The object members of the array `key` (moved out of `answer`); nothing for a missing array.
std::vector<json> take_objects(json& answer, const char* key);
// The most bytes a page of room events may take: a page of events each as large as an event may
// be, with room to spare for a homeserver that sends larger ones (they are left out).
inline constexpr qint64 max_event_page_bytes = 128LL * 1024 * 1024;
// Marks `r` as asking for a page of room events in the top-level members `lists` (see
// parse_event_answer), whose answer may take max_event_page_bytes.
inline void with_event_lists(http::Request& r, std::initializer_list<const char*> lists) {
  r.event_lists.assign(lists.begin(), lists.end());
  r.max_body_bytes = max_event_page_bytes;
}
// An answer that carries room events in the top-level members `lists` (arrays of events, or one
// event): an event nested deeper than max_json_nesting or larger than max_event_bytes is left out
// (null in its place) with a debug line naming `what`, so that no sender's event fails the whole
// answer. Anything else nested that deep, or a text that is not JSON, fails with kind parse.
Result<json> parse_event_answer(std::string_view text, const std::vector<std::string>& lists, std::string_view what);
// An answer that is one room event (a single event fetched by its id). An event nested deeper than
// max_json_nesting or larger than max_event_bytes is not available (kind parse, saying why), as
// the sync and the history pages leave such events out; a text that is not JSON fails the same way.
Result<json> parse_one_event_answer(std::string_view text);
// "event_id" of a send, state or redaction answer; fails with kind parse when it is missing.
Result<std::string> event_id_of(const json& answer);
// "room_id" of a room creation, join or alias answer; fails with kind parse when it is missing.
Result<std::string> room_id_of(const json& answer);

}  // namespace mx::api
