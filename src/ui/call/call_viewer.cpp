/*
 * Compares three pushed values with the stored ones and emits rendered at most once per update,
 * after all are stored, so a listener does not read a half-applied state.
 */
#include "ui/call/call_viewer.h"

namespace tovren::ui::call_presentation {

bool CallViewer::update(bool muted, bool deafened, std::optional<std::string> media_problem) {
  bool changed = false;
  if (muted != muted_) {
    muted_ = muted;
    changed = true;
  }
  if (deafened != deafened_) {
    deafened_ = deafened;
    changed = true;
  }
  if (media_problem != media_problem_) {
    media_problem_ = std::move(media_problem);
    changed = true;
  }
  if (changed) {
    ++render_count_;
    emit rendered();
  }
  return changed;
}

}  // namespace tovren::ui::call_presentation
