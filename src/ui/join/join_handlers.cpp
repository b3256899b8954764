/*
 * Carries the join dialog from its opening through the join task to the opened room. A submit
 * parses the address and starts a task, and busy stays set until the result is applied, which
 * holds off a second submit and a dismissal. The generation goes up whenever the dialog is opened
 * or closed here, and the task keeps the value it started with, so an old failure can be told from
 * one of the dialog now shown.
 */
#include "ui/join/join_handlers.h"

#include <QString>

#include <utility>

#include "ui/window_avatars/avatar_cache.h"
#include "ui/join/join_address.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/rail/rail_handlers.h"
#include "ui/app/room_rules.h"
#include "ui/app/text_inputs.h"
#include "ui/app/root_update.h"
#include "ui/navigation/conversation_navigation.h"

namespace tovren::ui::join {

namespace {
constexpr std::string_view dialog_layer = "space-dialog-overlay";

// Ends the dialog at once by resetting its mode, instead of asking for a layer dismissal as
// dismiss_join_dialog does. The raised generation makes failures of earlier joins stale.
void close_dialog(RootUpdate& u) {
  RootState& state = u.state;
  state.layers.space_dialog_mode.reset();
  cancel_layer_close(state, dialog_layer);
  state.join_dialog.error.reset();
  ++state.join_dialog.generation;
}

// The address lives both in the root state and in the input itself, so both are emptied; clearing
// the state alone would not ask the input to drop its text.
void empty_address(RootUpdate& u) {
  u.state.space_dialog.texts.address.clear();
  u.request(effect::ReplaceInputText{address_input, {}});
}
}  // namespace

bool join_dialog_open(const RootState& state) {
  return state.layers.space_dialog_mode == join_room_mode || state.layers.space_dialog_mode == join_space_mode;
}

void open_join_dialog(RootUpdate& u, int mode) {
  RootState& state = u.state;
  if (!state.session) return;
  cancel_layer_close(state, dialog_layer);
  cancel_layer_close(state, "add-space-menu-layer");
  ++state.join_dialog.generation;
  // Any mode other than join_space_mode falls back to the room mode: 3 gives 5.
  state.layers.space_dialog_mode = mode == join_space_mode ? join_space_mode : join_room_mode;
  state.join_dialog.error.reset();
  u.focus("space-address");
}

void submit_join(RootUpdate& u) {
  RootState& state = u.state;
  if (!join_dialog_open(state) || state.join_dialog.busy) return;
  const std::string typed = state.space_dialog.texts.address;
  auto address = parse_join_address(typed);
  if (!address) {
    state.join_dialog.error = address.error();
    return;
  }
  // Tested after the parse, so a malformed address is reported even without a session.
  if (!state.session) return;
  state.join_dialog.busy = true;
  state.join_dialog.error.reset();
  state.status_text = "Joining " + QString::fromStdString(typed).trimmed().toStdString() + "...";
  // Taken now, because the dialog's own counter may have moved on by the time the outcome arrives.
  const std::uint64_t generation = state.join_dialog.generation;
  u.start("join_room_by_address",
          [session = state.session, generation, target = address->target, via = address->via] {
            return port::join_room_by_address(session, generation, target, via);
          },
          [](RootUpdate& next, port::JoinOutcome&& out, std::uint64_t generation) {
            apply_join_result(next, generation, std::move(out));
          });
}

void apply_join_result(RootUpdate& u, std::uint64_t generation, port::JoinOutcome out) {
  RootState& state = u.state;
  // Cleared whatever the generation, since the flag belongs to the running task; otherwise a
  // reopened dialog could not submit again.
  state.join_dialog.busy = false;
  if (!out.joined) {
    // A dialog closed or opened anew meanwhile does not show an older join's failure.
    if (join_dialog_open(state) && generation == state.join_dialog.generation)
      state.join_dialog.error = "Could not join: " + out.joined.error().full_text();
    state.status_text.clear();
    return;
  }
  const std::string done = open_joined_room(u, std::move(out.rooms), *out.joined);
  close_dialog(u);
  empty_address(u);
  state.status_text = done;
}

std::string open_joined_room(RootUpdate& u, std::vector<RoomSummary> rooms, const std::string& room_id) {
  RootState& state = u.state;
  // The list is replaced before the lookup below, which has to find the new room and its index in
  // the new list. If the id is not there, nothing opens and the text stays "Room joined".
  state.replace_room_list(std::move(rooms));
  avatar::schedule_avatar_downloads(u);
  std::string done = "Room joined";
  if (auto found = state.room_index.find(room_id); found != state.room_index.end()) {
    const RoomSummary& room = state.rooms[found->second];
    if (room.kind == RoomKind::Space) {
      rail::select_scope(u, room_id);
      done = "Space joined";
    } else {
      // The scope is set to one that fits the room, and a preview is dropped, before the room is
      // selected.
      state.scope = scope_for_room(state, room);
      state.previewed_room_id.reset();
      navigation::select_room_at(u, found->second);
    }
  }
  return done;
}

void dismiss_join_dialog(RootUpdate& u) {
  if (!join_dialog_open(u.state) || u.state.join_dialog.busy) return;
  dismiss_popup_layer(u, dialog_layer);
}

}  // namespace tovren::ui::join
