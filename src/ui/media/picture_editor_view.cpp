/*
 * Forwards the user's actions in the picture editor to the media handlers and shows the state that
 * comes back. Each action is wrapped in a lambda handed to run(), which supplies the RootUpdate;
 * none of them writes snapshot_. What is shown changes only through set_snapshot(), so a drag or
 * zoom becomes visible once a new snapshot arrives.
 */
#include "ui/media/picture_editor_view.h"

#include "ui/controls/message_picture_item.h"
#include "ui/media/media_handlers.h"
#include "ui/media/picture_editor_handlers.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

PictureEditorView::PictureEditorView(QObject* parent)
    : RegionView(parent), zoom_slider_(new SliderState(QStringLiteral("avatar_zoom"), 1.0, 4.0, 0.01, 1.0, this)) {
  // A slider request takes the same way as a call of zoomChanged() from QML. The value is not
  // stored here; the slider gets its value from the snapshot in set_snapshot().
  connect(zoom_slider_, &SliderState::valueChangeRequested, this, [this](double value) { zoomChanged(value); });
}

SliderState* PictureEditorView::zoom_slider() const { return zoom_slider_; }

bool PictureEditorView::set_snapshot(PictureEditorSnapshot next, RenderCause cause) {
  // The slider is an object of its own, not a getter on the snapshot, so the zoom has to be pushed
  // into it; without this Reset would leave it at its old place.
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const PictureEditorSnapshot&) { zoom_slider_->set_value(snapshot_.zoom); });
}

QVariant PictureEditorView::preview() const { return message_picture_variant(snapshot_.preview); }

void PictureEditorView::cropPressed(double x, double y) {
  run([x, y](RootUpdate& u) { media::start_picture_drag(u, {x, y}); });
}
void PictureEditorView::cropDragged(double x, double y, bool leftOnly) {
  run([x, y, leftOnly](RootUpdate& u) { media::drag_picture(u, {x, y}, leftOnly); });
}
void PictureEditorView::cropReleased() {
  run([](RootUpdate& u) { media::end_picture_drag(u); });
}
void PictureEditorView::cropKey(int direction, bool shift) {
  // The cast below checks nothing, so a number outside 0 to 3 is dropped before it can become a
  // direction that does not exist.
  if (direction < 0 || direction > 3) return;
  run([direction, shift](RootUpdate& u) { media::move_crop_by_key(u, static_cast<media::CropDirection>(direction), shift); });
}
void PictureEditorView::zoomChanged(double value) {
  run([value](RootUpdate& u) { media::on_avatar_zoom_changed(u, value); });
}
void PictureEditorView::reset() {
  run([](RootUpdate& u) { media::reset_image_editor(u); });
}
void PictureEditorView::discard() {
  run([](RootUpdate& u) { media::discard_image_editor(u); });
}
void PictureEditorView::apply() {
  run([](RootUpdate& u) { media::save_edited_picture(u); });
}
void PictureEditorView::reportViewport(double width, double height) {
  run([width, height](RootUpdate& u) { media::report_image_editor_viewport(u, width, height); });
}

}  // namespace tovren::ui
