/*
 * Stores account data events one by one and hands each on to the changes; the first failed write
 * returns its error, which rolls the transaction back.
 */
#include "mx/sync/response_processors/account_data.h"

namespace mx::sync::processors {

Status write_room_account_data(store::StateWriter& w, const RoomWork& room, SyncChanges& changes) {
  if (room.account_data) {
    for (auto& e : *room.account_data) {
      if (auto s = w.put_account_data(room.room_id, e); !s) return s;
      // Moved only after the write, which still reads the event.
      changes.account_data.emplace_back(room.room_id, std::move(e));
    }
  }
  return {};
}

Status write_account_data(store::StateWriter& w, std::vector<nlohmann::json>& account_data, SyncChanges& changes) {
  for (auto& e : account_data) {
    if (auto s = w.put_account_data("", e); !s) return s;
    changes.account_data.emplace_back("", std::move(e));
  }
  return {};
}

}  // namespace mx::sync::processors
