// The picture editor's layer: choosing and decoding the picture, the crop square's zoom, Reset,
// Close and Cancel, and Apply, which cuts the square, uploads it and makes it the own or the room's
// picture. While an upload runs the editor changes only by its outcome.
#pragma once

#include <optional>
#include <string>

#include "ui/media/picture_files.h"
#include "ui/app/root_update.h"

namespace tovren::ui::media {

// The card's width and the crop square's side for a window of this size.
struct CropGeometry {
  double card_width = 0;
  double side = 0;
};
CropGeometry crop_geometry(double viewport_width, double viewport_height);

// The account page's and the room settings' picture control: the file prompt "Choose picture".
// `room_id` none: the own profile picture.
void choose_picture_file(RootUpdate& u, std::optional<std::string> room_id);

struct OpenedPicture {
  bool chosen = false;  // false: the prompt was cancelled or failed (nothing follows)
  Result<DecodedPicture> decoded = fail("nothing chosen");
};
void open_picture_editor_result(RootUpdate& u, std::optional<std::string> room_id, OpenedPicture opened);

void on_avatar_zoom_changed(RootUpdate& u, double value);
void reset_image_editor(RootUpdate& u);
void discard_image_editor(RootUpdate& u);
void report_image_editor_viewport(RootUpdate& u, double width, double height);
// Apply.
void save_edited_picture(RootUpdate& u);
void apply_picture_upload_result(RootUpdate& u, std::optional<std::string> room_id, Result<std::string> uploaded);

}  // namespace tovren::ui::media
