/*
 * Turns pointer and key input into scroll offsets for the viewer and crop centres for the editor,
 * all kept in the root state. In both, a press arms the drag, moves act only while it is armed,
 * and a release disarms it. The viewer measures from the press point, the editor from the previous
 * move. Crop changes end in clamp_crop_center, so the square stays inside the picture.
 */
#include "ui/media/media_handlers.h"

#include <algorithm>
#include <cmath>

namespace tovren::ui::media {

namespace {
// Callers must rule out a zoom of 0 first. A picture of 800 by 600 at zoom 2 has a side of 300.
double crop_side(const PictureCrop& crop) { return std::min(crop.width, crop.height) / crop.zoom; }
// Image pixels per logical pixel of the drawn crop square.
double crop_scale(const PictureEditorState& editor) {
  // A scale of 0 makes drags and key steps move nothing until the square has a drawn size.
  if (editor.preview_side <= 0 || editor.crop.zoom <= 0) return 0;
  return crop_side(editor.crop) / editor.preview_side;
}
}  // namespace

void start_image_viewer_pan(RootUpdate& u, PointF pointer) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer) return;
  viewer->dragged = false;
  // The offset at the press is kept because later moves are added to it, not to the current
  // offset.
  if (viewer->zoomed) viewer->pan = {true, pointer, viewer->scroll.offset};
  else viewer->pan.panning = false;
}

void reset_image_viewer_pan(RootUpdate& u) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer) return;
  viewer->dragged = false;
  viewer->pan.panning = false;
}

void end_image_viewer_pan(RootUpdate& u) {
  // Leaves dragged alone, since the click that follows the release still has to read it.
  if (auto& viewer = u.state.media.image_viewer) viewer->pan.panning = false;
}

bool pan_image_viewer(RootUpdate& u, PointF pointer, bool left_held) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer) return false;
  // Catches a release that was never delivered here, so the image does not stick to the pointer.
  if (!left_held) {
    viewer->pan.panning = false;
    return false;
  }
  if (!viewer->pan.panning) return false;
  PointF delta{pointer.x - viewer->pan.press.x, pointer.y - viewer->pan.press.y};
  // Once dragged is set the threshold no longer applies, so the image also follows a pointer
  // returning to the press point.
  if (!viewer->dragged && std::abs(delta.x) < 3 && std::abs(delta.y) < 3) return false;
  viewer->dragged = true;
  double max_x = std::max(0.0, viewer->scroll.max_offset.x);
  double max_y = std::max(0.0, viewer->scroll.max_offset.y);
  // With a press offset of -300 and a maximum of 600, a move of +50 gives -250 and one of +400
  // stops at 0.
  viewer->scroll.offset = {std::clamp(viewer->pan.press_offset.x + delta.x, -max_x, 0.0),
                           std::clamp(viewer->pan.press_offset.y + delta.y, -max_y, 0.0)};
  return true;
}

void center_zoomed_image(RootUpdate& u) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer || !viewer->zoomed) return;
  viewer->scroll.offset = {-std::max(0.0, viewer->scroll.max_offset.x) / 2, -std::max(0.0, viewer->scroll.max_offset.y) / 2};
}

void clamp_crop_center(PictureCrop& crop) {
  if (crop.zoom <= 0) return;
  double half = crop_side(crop) / 2;
  // For 800 by 600 at zoom 2, half is 150 and x stays within 150 to 650. The inner min and max
  // fall back to the middle when the square exceeds the picture, because std::clamp needs its low
  // bound not above the high one.
  crop.center.x = std::clamp(crop.center.x, std::min(half, crop.width / 2), std::max(crop.width - half, crop.width / 2));
  crop.center.y = std::clamp(crop.center.y, std::min(half, crop.height / 2), std::max(crop.height - half, crop.height / 2));
}

void start_picture_drag(RootUpdate& u, PointF pointer) {
  auto& editor = u.state.media.picture_editor;
  if (!editor || editor->busy) return;
  editor->dragging = true;
  editor->last = pointer;
}

void drag_picture(RootUpdate& u, PointF pointer, bool left_only) {
  auto& editor = u.state.media.picture_editor;
  if (!editor) return;
  if (!left_only || editor->busy) {
    editor->dragging = false;
    return;
  }
  // A move without a press over the card does not drag.
  if (!editor->dragging) return;
  PointF previous = editor->last;
  editor->last = pointer;
  double scale = crop_scale(*editor);
  // Subtracted because the picture follows the pointer while the crop window stands still. At 1.25
  // image pixels per screen pixel, 8 to the right moves the centre 10 to the left.
  editor->crop.center.x -= scale * (pointer.x - previous.x);
  editor->crop.center.y -= scale * (pointer.y - previous.y);
  clamp_crop_center(editor->crop);
}

void end_picture_drag(RootUpdate& u) {
  if (auto& editor = u.state.media.picture_editor) editor->dragging = false;
}

void move_crop_by_key(RootUpdate& u, CropDirection direction, bool shift) {
  auto& editor = u.state.media.picture_editor;
  if (!editor || editor->busy || editor->crop.width <= 0 || editor->crop.height <= 0) return;
  double step = (shift ? 20.0 : 4.0) * crop_scale(*editor);
  PointF& c = editor->crop.center;
  switch (direction) {
    // Up raises the centre's y, which shifts the drawn picture up behind the fixed window; the
    // other keys follow the same rule.
    case CropDirection::Up: c.y += step; break;
    case CropDirection::Down: c.y -= step; break;
    case CropDirection::Left: c.x += step; break;
    case CropDirection::Right: c.x -= step; break;
  }
  clamp_crop_center(editor->crop);
}

}  // namespace tovren::ui::media
