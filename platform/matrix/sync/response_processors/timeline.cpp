#include "mx/sync/response_processors/timeline.h"

#include <algorithm>

#include "mx/sync/response_processors/room_state.h"

namespace mx::sync::processors {

using json = nlohmann::json;

Status write_timelines(store::EventCacheWriter& w, const std::vector<RoomWork>& rooms, const std::string& next_batch) {
  // In the order of the events' id index (room first), whatever order the answer had: each
  // room's rows then go to one place in the index, not across it.
  std::vector<const RoomWork*> in_order;
  in_order.reserve(rooms.size());
  for (const auto& room : rooms) in_order.push_back(&room);
  std::sort(in_order.begin(), in_order.end(), [](const RoomWork* a, const RoomWork* b) { return a->room_id < b->room_id; });
  std::vector<store::SyncTimelineBatch> timelines;
  timelines.reserve(in_order.size());
  for (const RoomWork* at : in_order) {
    const RoomWork& room = *at;
    if (room.stripped || room.written_early) continue;
    if (room.timeline.empty() && !room.prev_batch) continue;
    timelines.push_back(store::SyncTimelineBatch{room.room_id, room.timeline, room.limited, room.prev_batch});
  }
  if (auto s = w.append_sync_timelines(timelines); !s) return s;
  return w.set_applied_batch(next_batch);
}

Status write_timeline_state(store::StateWriter& w, const RoomWork& room, const std::unordered_set<std::string>& sent,
                            SyncChanges& changes) {
  for (const auto& e : room.timeline) {
    // Room state comes from state events only: a "state_key" inside a decrypted message is what
    // its sender wrote there, and storing it would let any member set the room's state (its power
    // levels, its join rules) with an encrypted message.
    if (e.is_state && e.parsed() && json_member(*e.parsed(), "state_key")) {
      // Stored as the text it came as: its type and state key were checked at the door.
      if (auto key = json_string_view(*e.parsed(), "state_key")) {
        if (auto s = w.put_state_event_text(room.room_id, e.type, *key, e.text); !s) return s;
        note_member(changes, room.room_id, *e.parsed());
      }
    }
    if (!e.transaction_id().empty()) {
      std::string txn(e.transaction_id());
      if (auto s = w.remove_echo(txn); !s) return s;
      changes.echoes_replaced.push_back(std::move(txn));
    }
    if (sent.empty() || !sent.contains(std::string(e.event_id))) continue;
    auto by_id = w.remove_echoes_for_event(std::string(e.event_id));
    if (!by_id) return std::unexpected(by_id.error());
    changes.echoes_replaced.insert(changes.echoes_replaced.end(), by_id->begin(), by_id->end());
  }
  return {};
}

void hand_over_timelines(std::vector<RoomWork>& rooms, SyncChanges& changes) {
  for (auto& room : rooms) {
    if (!room.timeline.empty()) changes.timeline.push_back(RoomTimeline{room.room_id, std::move(room.timeline)});
  }
}

}  // namespace mx::sync::processors
