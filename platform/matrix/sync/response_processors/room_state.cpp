/*
 * Brings the state store up to date with one room of a sync answer. `write_room_state` reads the
 * room's earlier record, lays the answer's summary and counts over it and stores the result, then
 * writes either stripped state or the state section. What later steps need to know is appended to
 * the shared `SyncChanges` as it goes, partly through `note_member`. The first store write that
 * fails ends the call, so entries recorded before it stay in `changes`.
 */
#include "mx/sync/response_processors/room_state.h"

namespace mx::sync::processors {

using json = nlohmann::json;

namespace {

// Merges by top-level key: stored {"a":1,"b":2} with update {"b":3} becomes {"a":1,"b":3}. A
// stored value that is not an object is replaced by an empty one first, since assigning by key
// needs an object.
void merge_summary(json& stored, const json& update) {
  if (!stored.is_object()) stored = json::object();
  for (auto& [k, v] : update.items()) stored[k] = v;
}

}  // namespace

store::Membership left_membership(const std::vector<api::StateEvent>& state, const std::vector<ReceivedEvent>& timeline,
                                  const std::string& own) {
  store::Membership m = store::Membership::leave;
  // Only member events whose state key is `own` count; another member's ban leaves the result at
  // leave.
  auto look = [&](const json& e) {
    if (json_string(e, "type") == "m.room.member" && json_string(e, "state_key") == own) {
      if (auto c = json_object(e, "content"); c && json_string(*c, "membership") == "ban") m = store::Membership::ban;
    }
  };
  for (const auto& e : state) look(e.event);
  for (const auto& e : timeline) {
    if (const json* seen = e.decrypted() ? e.decrypted() : e.parsed()) look(*seen);
  }
  return m;
}

void note_member(SyncChanges& changes, const std::string& room_id, const json& e) {
  const auto type = json_string_view(e, "type");
  if (type == "m.room.encryption") changes.encryption_rooms.push_back(room_id);
  if (type != "m.room.member") return;
  if (auto key = json_string_view(e, "state_key")) changes.member_changes.emplace_back(room_id, std::string(*key));
}

Status write_room_state(store::StateWriter& w, const RoomWork& room, SyncChanges& changes) {
  store::RoomRecord record{room.room_id, room.membership};
  // The summary and counts are cumulative: keep what earlier responses said.
  if (auto prior = w.room(room.room_id); prior && *prior) {
    record.summary = (*prior)->summary;
    record.notification_count = (*prior)->notification_count;
    record.highlight_count = (*prior)->highlight_count;
  }
  if (room.summary) merge_summary(record.summary, *room.summary);
  // An absent count keeps the stored one, while a count of 0 is present and resets it: stored 3
  // stays 3 without a value and becomes 0 with one.
  if (room.notification_count) record.notification_count = *room.notification_count;
  if (room.highlight_count) record.highlight_count = *room.highlight_count;
  if (auto s = w.set_room(record); !s) return s;
  if (room.stripped) {
    // Cleared first, so that entries of an earlier invitation which this one does not repeat do
    // not linger.
    if (auto s = w.clear_stripped_state(room.room_id); !s) return s;
    for (auto& e : *room.stripped) {
      if (auto s = w.put_stripped_state(room.room_id, e); !s) return s;
      changes.invite_state.emplace_back(room.room_id, e);
    }
    // Stripped rooms end here; their `limited` flag and state section are not looked at.
    return {};
  }
  if (room.membership == store::Membership::join) {
    if (auto s = w.clear_stripped_state(room.room_id); !s) return s;
  }
  // With lazy-loaded members a limited timeline's gap may hide joins and leaves that its state
  // does not repeat: the stored list is no longer the whole list.
  if (room.limited) {
    if (auto s = w.set_member_list_complete(room.room_id, false); !s) return s;
    changes.limited_rooms.push_back(room.room_id);
  }
  if (room.state) {
    for (const auto& e : *room.state) {
      // Stored as the text it came as: its type and state key were checked at the door.
      auto type = json_string_view(e.event, "type");
      auto key = json_string_view(e.event, "state_key");
      if (!type || !key) continue;
      if (auto s = w.put_state_event_text(room.room_id, *type, *key, e.text); !s) return s;
      note_member(changes, room.room_id, e.event);
    }
  }
  return {};
}

}  // namespace mx::sync::processors
