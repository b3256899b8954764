// The image viewer's layer: opening it for a message's picture (its full file fetched when the
// cache holds only a preview), the zoom toggle, the keyboard pan, the download and the close.
#pragma once

#include <string>

#include "records/records.h"
#include "ui/app/root_update.h"

namespace tovren::ui::media {

// The picture of an attachment preview in the timeline. Nothing opens for a message without a
// usable picture (an encrypted one not yet decrypted, or no media at all).
void open_image_viewer(RootUpdate& u, const std::string& row_key);
// The same for a message shown outside the timeline (a pinned card, the delete confirmation).
void open_message_image(RootUpdate& u, const ChatMessage& message);
// The picture of the link preview card under a timeline message: its cached file, shown for that
// message's sender and time. Nothing opens when the row no longer shows a card with a picture.
void open_link_preview_image(RootUpdate& u, const std::string& row_key);
// The zoom button, and a click on the image unless that click ended a pan (`from_image`).
void toggle_image_viewer_zoom(RootUpdate& u, bool from_image);
// The pan area's range after layout (maximum offsets); a pending zoom-in centres on it.
void report_image_viewer_range(RootUpdate& u, PointF max_offset);
// The pan area's scroll position as the user scrolled it (wheel, scroll bars).
void report_image_viewer_offset(RootUpdate& u, PointF offset);
// Arrow keys over the zoomed image move it by this many pixels, within its edges.
inline constexpr double viewer_key_pan_step = 40;
bool pan_image_viewer_by_key(RootUpdate& u, PointF step);
void report_image_viewer_viewport(RootUpdate& u, double width, double height);
void download_viewed_image(RootUpdate& u);
void dismiss_image_viewer(RootUpdate& u);

}  // namespace tovren::ui::media
