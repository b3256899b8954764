/*
 * Hands the join preview's drawn state to the base class and turns the join button into a
 * queued-up state change, run on a RootUpdate through the handlers.
 */
#include "ui/preview/join_preview_view.h"

#include "ui/preview/join_preview_handlers.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

bool JoinPreviewView::set_snapshot(preview::JoinPreviewSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const preview::JoinPreviewSnapshot&) {});
}

void JoinPreviewView::join() {
  // The lambda takes copies of the room and its servers, so it does not depend on the snapshot
  // staying as it was.
  if (!snapshot_.shown || snapshot_.joining) return;
  run([room = snapshot_.room_id, via = snapshot_.via](RootUpdate& u) { preview::join_previewed_room(u, room, via); });
}

}  // namespace tovren::ui
