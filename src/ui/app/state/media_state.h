// The media layers' slice of the root state that their pointer and key handlers use: the image
// viewer's zoom, pan and scroll position, and the picture editor's crop square and drag.
#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>

#include "records/records.h"
#include "ui/session_port/message_images.h"
#include "ui/session_port/session_port.h"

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
  ChatMessage message;  // whose image is shown: the sender and the time come from it
  std::string file;     // the picture's local file, when it has one
  std::shared_ptr<const QImage> picture;  // a decrypted picture, which only memory holds
  // The full image's file in the media cache (what the download button copies); none while only a
  // preview of it is known.
  std::optional<std::string> cached_path;
  // The full picture's fetch stops when the viewer closes (this state is dropped).
  port::FetchCancel download;
  bool zoomed = false;
  bool dragged = false;  // the pointer moved the image since the last press: the release is no click
  bool center_pending = false;  // zoomed in: centred once the layout reports the larger range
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
  std::optional<std::string> target_room_id;  // none: the own profile picture
  std::optional<std::string> error;
  std::shared_ptr<const QImage> picture;  // full resolution, upright: what is cut
  std::shared_ptr<const QImage> preview;  // what is drawn
  SessionHandle session;                  // the upload's
  bool busy = false;  // a save of the edited picture runs
  bool dragging = false;
  PointF last;  // the last pointer position of the drag
  PictureCrop crop;
  double preview_side = 0;  // logical pixels at which the crop square is drawn
  double viewport_width = 0, viewport_height = 0;  // the window's, which sizes the card
};

struct MediaLayersState {
  // Window size of the viewer, which sizes the fitted image.
  double viewport_width = 0, viewport_height = 0;
  std::optional<ImageViewerState> image_viewer;      // open while set
  std::optional<PictureEditorState> picture_editor;  // open while set
};

}  // namespace tovren::ui
