// The pointer and key handlers of the image viewer (panning the zoomed image) and the picture
// editor (moving the crop square over the picture).
#pragma once

#include "ui/app/state/media_state.h"
#include "ui/app/root_update.h"

namespace tovren::ui::media {

// A left press on "viewer-image" (the view stops the event).
void start_image_viewer_pan(RootUpdate& u, PointF pointer);
// A left press on "viewer-backdrop" (stopped) and a left release on it.
void reset_image_viewer_pan(RootUpdate& u);
void end_image_viewer_pan(RootUpdate& u);
// A move over "viewer-pan". A wobble under 3 logical pixels on both axes still counts as a click;
// beyond it the image follows the pointer, kept within its edges. Returns whether the image moved
// (the view then stops the event).
bool pan_image_viewer(RootUpdate& u, PointF pointer, bool left_held);
// The zoom toggle's next frame: a zoomed image is centred in its scroll area.
void center_zoomed_image(RootUpdate& u);

// Keeps the crop square inside the picture.
void clamp_crop_center(PictureCrop& crop);
// "image-editor-card": a left press (stopped), a move with the buttons held (`left_only`: the left
// button and no other) and a left release. Nothing moves while a save runs.
void start_picture_drag(RootUpdate& u, PointF pointer);
void drag_picture(RootUpdate& u, PointF pointer, bool left_only);
void end_picture_drag(RootUpdate& u);

// The arrow keys of the picture editor move the crop square by 4 (20 with Shift) screen units.
enum class CropDirection { Up, Down, Left, Right };
void move_crop_by_key(RootUpdate& u, CropDirection direction, bool shift);

}  // namespace tovren::ui::media
