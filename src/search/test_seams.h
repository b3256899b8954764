// What tests read of the search store and its files, in the plain record form (RoomIndex) their
// expectations are written in; the program itself never calls these.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "search/search_store.h"

namespace tovren::search {

// A copy of a conversation's record, or an empty one named after it when the store has none.
RoomIndex room_index_of(SearchStore::Guard& guard, const std::string& room_id);
// A file's JSON read as a record, by the rules the store's own column reader follows (a member
// given twice keeps the later value).
Result<RoomIndex> decode_room_index(std::string_view json);

}  // namespace tovren::search
