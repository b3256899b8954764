// What tests read of the search store; the program itself never calls these.
#pragma once

#include <string>

#include "search/search_store.h"

namespace tovren::search {

// A copy of a conversation's record, or an empty one named after it when the store has none.
RoomIndex room_index_of(SearchStore::Guard& guard, const std::string& room_id);

}  // namespace tovren::search
