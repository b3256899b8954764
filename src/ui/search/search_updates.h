// Bringing the local index up to date after every sync refresh: the events that each room's refresh
// entries name are read again from what the device holds and indexed, one room at a time under the
// history lock that the history jobs hold for their whole run, so a page those jobs read before the
// sync never lands on top of what the sync brought. A sync with one new message costs that message.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "search/search_store.h"
#include "ui/app/root_update.h"
#include "ui/session_port/async_lock.h"
#include "ui/session_port/loops.h"

namespace tovren::ui::search {

inline constexpr const char* update_failed_prefix = "Could not update search history: ";
inline constexpr const char* update_failed_suffix = ". Refresh the index to retry.";

// What one room's refresh entries name, merged in refresh order.
struct RoomUpdate {
  std::vector<std::string> listed;    // every event an entry lists
  std::vector<std::string> redacted;  // the events the entries redact
  bool operator==(const RoomUpdate&) const = default;
};
// Room id to its update; entries without a room are left out.
using SearchUpdateSet = std::map<std::string, RoomUpdate>;
SearchUpdateSet search_update_set(const std::vector<SessionNotice>& entries);

// The messages to index for one room's update: the listed events, or the room's held history when
// its entries list none (a room key arrived: anything held may read differently now).
using ReadRoomUpdate =
    std::function<QCoro::Task<Result<std::vector<ChatMessage>>>(std::string room_id, RoomUpdate update)>;

struct RoomUpdateOutcome {
  bool stale = false;  // the store was closed meanwhile: nothing more was done
  Status status;       // the first failure of the redactions, the read or the indexing
};

// One room under `lock`: its redactions, the read, the indexing. A store closed meanwhile (replaced
// by an opening or a rebuild, or left by a sign-out) ends the room's work at the next step.
QCoro::Task<RoomUpdateOutcome> update_room_index(::tovren::search::SearchStoreHandle store, AsyncLock lock,
                                                 std::string room_id, std::string room_name, RoomUpdate update,
                                                 ReadRoomUpdate read);

// After a sync refresh, with a store and a session: the rooms of the refresh are updated in turn;
// after each one the open panel's search runs again.
void queue_search_update(RootUpdate& u, const std::vector<SessionNotice>& entries);

}  // namespace tovren::ui::search
