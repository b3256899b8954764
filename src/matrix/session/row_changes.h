// Items of the session's handlers that bring no event, only a change of what a room's row shows
// (a receipt moves its unread counts, the room's own account data its tags or read marker) or, with
// no room, of what any row may show (the account's own account data). Such an item has no sender,
// no body and one event id, empty, which no event has.
#pragma once

#include <string>
#include <vector>

namespace tovren::matrix {

inline std::vector<std::string> row_change_event_ids() { return {std::string()}; }
inline bool is_row_change_event_ids(const std::vector<std::string>& event_ids) {
  return event_ids.size() == 1 && event_ids.front().empty();
}

}  // namespace tovren::matrix
