// The media layers' slice of the root state that their pointer and key handlers use: the image
// viewer's zoom, pan and scroll position, and the picture editor's crop square and drag.
#pragma once

#include <optional>

namespace tovren::ui {

struct PointF {
  double x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

// A scroll area's position: the offset runs from 0 down to minus the maximum on each axis (content
// moved left or up is negative). The view reports the maximum of its layout.
struct ScrollPosition {
  PointF offset;
  PointF max_offset;
};

struct ImageViewerPan {
  bool panning = false;
  PointF press;         // pointer position at the press
  PointF press_offset;  // scroll offset at the press
};

struct ImageViewerState {
  bool zoomed = false;
  bool dragged = false;  // the pointer moved the image since the last press: the release is no click
  ImageViewerPan pan;
  ScrollPosition scroll;
};

// The crop square over the picture, in image pixels; its side is min(width, height) / zoom.
struct PictureCrop {
  double width = 0, height = 0;
  double zoom = 1;
  PointF center;
};

struct PictureEditorState {
  bool busy = false;  // a save of the edited picture runs
  bool dragging = false;
  PointF last;  // the last pointer position of the drag
  PictureCrop crop;
  double preview_side = 0;  // logical pixels at which the crop square is drawn
};

struct MediaLayersState {
  std::optional<ImageViewerState> image_viewer;      // open while set
  std::optional<PictureEditorState> picture_editor;  // open while set
};

}  // namespace tovren::ui
