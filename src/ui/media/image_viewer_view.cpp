/*
 * Passes QML's pointer, button and layout events to the media handlers and converts the stored
 * snapshot's values into types QML can bind. Each event goes through run, which gives the handler
 * a RootUpdate; the handler changes the root state, and the view shows the outcome once
 * set_snapshot brings a new snapshot. No pan or zoom state is kept here.
 */
#include "ui/media/image_viewer_view.h"

#include <QUrl>

#include "ui/avatar/avatar_items.h"
#include "ui/controls/message_picture_item.h"
#include "ui/media/image_viewer_handlers.h"
#include "ui/media/media_handlers.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

bool ImageViewerView::set_snapshot(ImageViewerSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const ImageViewerSnapshot&) {});
}

QString ImageViewerView::source() const {
  // An image source in QML is a URL, so the path goes out as a file URL; no file gives an empty
  // source.
  if (snapshot_.file.empty()) return {};
  return QUrl::fromLocalFile(QString::fromStdString(snapshot_.file)).toString();
}
QVariant ImageViewerView::picture() const { return message_picture_variant(snapshot_.picture); }
QVariant ImageViewerView::avatar() const { return avatar::avatar_variant(snapshot_.avatar); }
double ImageViewerView::key_pan_step() const { return media::viewer_key_pan_step; }

void ImageViewerView::imagePressed(double x, double y) {
  run([x, y](RootUpdate& u) { media::start_image_viewer_pan(u, {x, y}); });
}
void ImageViewerView::imageClicked() {
  run([](RootUpdate& u) { media::toggle_image_viewer_zoom(u, true); });
}
bool ImageViewerView::panMoved(double x, double y, bool leftHeld) {
  bool moved = false;
  // The capture by reference needs the handler to finish inside run; if it is not called, the
  // answer stays false.
  run([&](RootUpdate& u) { moved = media::pan_image_viewer(u, {x, y}, leftHeld); });
  return moved;
}
void ImageViewerView::backdropPressed() {
  run([](RootUpdate& u) { media::reset_image_viewer_pan(u); });
}
void ImageViewerView::backdropReleased() {
  run([](RootUpdate& u) { media::end_image_viewer_pan(u); });
}
void ImageViewerView::backdropClicked() {
  run([](RootUpdate& u) {
    const auto& viewer = u.state.media.image_viewer;
    // A pan may end over the backdrop, and the click after it must not close the viewer: the
    // release leaves dragged set until the next press.
    if (!viewer || !viewer->dragged) media::dismiss_image_viewer(u);
  });
}
void ImageViewerView::zoomClicked() {
  run([](RootUpdate& u) { media::toggle_image_viewer_zoom(u, false); });
}
void ImageViewerView::downloadClicked() {
  run([](RootUpdate& u) { media::download_viewed_image(u); });
}
void ImageViewerView::closeClicked() {
  run([](RootUpdate& u) { media::dismiss_image_viewer(u); });
}
void ImageViewerView::reportRange(double maxX, double maxY) {
  run([maxX, maxY](RootUpdate& u) { media::report_image_viewer_range(u, {maxX, maxY}); });
}
bool ImageViewerView::keyPan(double dx, double dy) {
  bool panned = false;
  run([&](RootUpdate& u) { panned = media::pan_image_viewer_by_key(u, {dx, dy}); });
  return panned;
}
void ImageViewerView::reportViewport(double width, double height) {
  run([width, height](RootUpdate& u) { media::report_image_viewer_viewport(u, width, height); });
}

}  // namespace tovren::ui
