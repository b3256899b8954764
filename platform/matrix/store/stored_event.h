// Reading back JSON the stores kept. A stored value can predate today's checks (an older version
// stored events as they came), so each is parsed within the nesting bound and an event is used
// only when it is an object whose "type" and "sender" are strings; anything else is passed over
// with a debug log line.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace mx::store {

enum class SenderRule { required, none };

// The stored event `text` of `room_id`, or nothing when it is not usable. `table` names where it
// was kept, for the log line. Account data has no sender: SenderRule::none.
std::optional<nlohmann::json> read_stored_event(std::string_view text, std::string_view table, std::string_view room_id,
                                                SenderRule sender = SenderRule::required);

// A stored JSON object that is not an event (a room summary, a queued send's content), or nothing
// when it does not parse within the nesting bound or is no object.
std::optional<nlohmann::json> read_stored_object(std::string_view text, std::string_view table, std::string_view room_id);

}  // namespace mx::store
