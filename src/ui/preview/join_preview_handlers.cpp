#include "ui/preview/join_preview_handlers.h"

#include <utility>

#include "ui/join/join_handlers.h"
#include "ui/root/tovren.h"

namespace tovren::ui::preview {

void join_previewed_room(RootUpdate& u, const std::string& room_id, std::vector<std::string> via) {
  RootState& state = u.state;
  if (!state.session || state.join_preview.joining.contains(room_id)) return;
  state.join_preview.joining.insert(room_id);
  state.join_preview.errors.erase(room_id);
  state.status_text = "Joining channel...";
  u.start("join_previewed_room",
          [session = state.session, room_id, via = std::move(via)] {
            return port::join_room_by_address(session, 0, room_id, via);
          },
          [room_id](RootUpdate& next, port::JoinOutcome&& out, std::uint64_t) {
            apply_preview_join_result(next, room_id, std::move(out));
          });
}

void apply_preview_join_result(RootUpdate& u, const std::string& room_id, port::JoinOutcome out) {
  RootState& state = u.state;
  state.join_preview.joining.erase(room_id);
  if (!out.joined) {
    state.join_preview.errors[room_id] = out.joined.error().full_text();
    state.status_text.clear();
    return;
  }
  state.status_text = join::open_joined_room(u, std::move(out.rooms), *out.joined);
}

}  // namespace tovren::ui::preview
