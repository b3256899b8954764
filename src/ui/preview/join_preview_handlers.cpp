/*
 * Runs a join from the preview card in two steps: the first marks the room as joining and starts
 * the request, the second applies the answer. Both share the per-room joining set and error map
 * that the card is drawn from.
 */
#include "ui/preview/join_preview_handlers.h"

#include <utility>

#include "ui/join/join_handlers.h"
#include "ui/app/root_update.h"

namespace tovren::ui::preview {

void join_previewed_room(RootUpdate& u, const std::string& room_id, std::vector<std::string> via) {
  RootState& state = u.state;
  // A second click for a room already joining is dropped, while joins of other rooms may run
  // alongside it.
  if (!state.session || state.join_preview.joining.contains(room_id)) return;
  state.join_preview.joining.insert(room_id);
  state.join_preview.errors.erase(room_id);
  state.status_text = "Joining channel...";
  u.start("join_previewed_room",
          [session = state.session, room_id, via = std::move(via)] {
            return port::join_and_read_rooms(session, 0, room_id, via);
          },
          [room_id](RootUpdate& next, port::JoinedRooms&& out, std::uint64_t) {
            apply_preview_join_result(next, room_id, std::move(out));
          });
}

void apply_preview_join_result(RootUpdate& u, const std::string& room_id, port::JoinedRooms out) {
  RootState& state = u.state;
  // Cleared before the outcome is examined, so a failed join can be tried again.
  state.join_preview.joining.erase(room_id);
  if (!out.joined) {
    const std::string text = out.joined.error().full_text();
    state.join_preview.errors[room_id] = text;
    state.status_text = "Could not join channel: " + text;
    return;
  }
  state.join_preview.errors.erase(room_id);
  // The join counts even when the room list could not be read again: the room opens when the
  // current list already holds it.
  std::vector<RoomSummary> rooms = out.rooms ? std::move(*out.rooms) : state.rooms;
  // An error has already returned above, so reading the joined value is valid here.
  join::open_joined_room(u, std::move(rooms), *out.joined);
  state.previewed_room_id.reset();
  state.status_text = "Channel joined";
}

}  // namespace tovren::ui::preview
