// How large a room event may be, and leaving out those that must be larger: a homeserver refuses
// them, so one that comes all the same (relayed, or from a homeserver that does not check) is no
// event any reader should hold.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace mx::api {

// The most bytes a room event may take (its federation form as canonical JSON).
inline constexpr std::size_t max_event_bytes = 65536;

// The fewest bytes `event` can take written compactly without its "unsigned" member (each string
// as its bytes, each number as one digit); counting stops once it passes `stop`.
std::size_t compact_size_lower_bound(const nlohmann::json& event, std::size_t stop = max_event_bytes);

// The object members of the array `key` of `answer` (moved out of it), without the events that
// must be larger than max_event_bytes: each of those is left out with a debug line naming `what`.
std::vector<nlohmann::json> take_events(nlohmann::json& answer, const char* key, std::string_view what);

}  // namespace mx::api
