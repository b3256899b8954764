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
// The most bytes a room event may take (its federation form as canonical JSON); homeservers refuse
// larger ones, and one that comes all the same is left out.
inline constexpr std::size_t max_event_bytes = 65536;
// The fewest bytes `event` can take written compactly without its "unsigned" member (each string
// as its bytes, each number as one digit); counting stops once it passes `stop`.
std::size_t compact_size_lower_bound(const json& event, std::size_t stop = max_event_bytes);
// take_objects for room events: those that must be larger than max_event_bytes are left out, with
// a debug line naming `what`.
std::vector<json> take_events(json& answer, const char* key, std::string_view what);
// "event_id" of a send, state or redaction answer; fails with kind parse when it is missing.
Result<std::string> event_id_of(const json& answer);
// "room_id" of a room creation, join or alias answer; fails with kind parse when it is missing.
Result<std::string> room_id_of(const json& answer);

}  // namespace mx::api
