// What the image viewer and the picture editor draw.
#pragma once

#include <QImage>

#include <memory>
#include <string>

#include "ui/media_cache/avatar_image.h"

namespace tovren::ui {

struct RootState;

struct ImageViewerSnapshot {
  bool open = false;
  bool closing = false;
  bool zoomed = false;
  std::string file;  // a local file, drawn by the image element (decoded off the UI thread)
  std::shared_ptr<const QImage> picture;  // else a decrypted picture
  std::string sender_name;
  std::string sender_id;
  std::string time_text;
  avatar::AvatarHandle avatar;
  // Fitted: the image's box; zoomed: its exact width (the height follows its shape).
  double max_width = 40, max_height = 40, zoomed_width = 80;
  double offset_x = 0, offset_y = 0;  // the pan area's scroll offset, 0 or negative

  bool operator==(const ImageViewerSnapshot&) const = default;
};

struct PictureEditorSnapshot {
  bool open = false;
  bool busy = false;
  std::shared_ptr<const QImage> preview;
  double card_width = 180, side = 100;
  double crop_x = 0, crop_y = 0;  // the crop window inside the crop area
  double picture_x = 0, picture_y = 0, picture_width = 0, picture_height = 0;  // inside the crop area
  double corner_radius = 9999;
  double zoom = 1;
  std::string percent;  // "150%"
  std::string error;
  std::string apply_label;  // "Apply", "Uploading…" while uploading

  bool operator==(const PictureEditorSnapshot&) const = default;
};

ImageViewerSnapshot build_image_viewer_snapshot(const RootState& root);
PictureEditorSnapshot build_picture_editor_snapshot(const RootState& root);

}  // namespace tovren::ui
