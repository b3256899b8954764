/*
 * Decides how a message's attachment looks in its row: a picture tile with a placeholder text, or
 * a file line with a name and status. attachment_view picks the form and takes the tile's size
 * from image_tile_size.
 */
#include "ui/attachments/message_attachment.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QString>

#include "ui/labels/file_names.h"

namespace tovren::ui {

// Missing or zero dimensions fall back to 420 by 240, which then passes through the same limits.
TileSize image_tile_size(const std::optional<MediaDimensions>& dimensions) {
  double width = 420, height = 240;
  if (dimensions && dimensions->width > 0 && dimensions->height > 0) {
    width = dimensions->width;
    height = dimensions->height;
  }
  // The smallest ratio fits both limits and keeps the proportions; the 1.0 stops small pictures
  // from being enlarged. One twice as wide as allowed, with its height within bounds, is halved.
  const double scale = std::min({image_tile_max_width / width, image_tile_max_height / height, 1.0});
  auto side = [](double v, std::uint32_t most) {
    // A very thin picture may scale to 0.3, which rounds to 0; the clamp lifts it to 1 so a tile
    // never loses a side.
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v)), 1, most);
  };
  return {side(width * scale, image_tile_max_width), side(height * scale, image_tile_max_height)};
}

AttachmentView attachment_view(const ChatMessage& message, AttachmentSendState send, bool picture_shown, bool load_failed) {
  AttachmentView view;
  if (!message.media_kind || message.redacted) return view;
  const std::string& kind = *message.media_kind;
  // A picture sent as SVG is not drawn (see media_cache/image_decode.h): it is offered as a file.
  const bool vector_picture = message.attachment_info.mime_type && message.attachment_info.mime_type->starts_with("image/svg");
  if ((kind == "image" || kind == "sticker") && !vector_picture) {
    view.kind = AttachmentKind::Image;
    view.tile = image_tile_size(message.media_dimensions);
    // A shown picture leaves the placeholder empty, whatever the send state.
    if (picture_shown) return view;
    view.placeholder = send.send_failed ? "Upload failed"
                       : message.pending ? "Uploading…"
                       : load_failed     ? "Unable to load image"
                                         : "Loading image…";
    return view;
  }
  view.kind = AttachmentKind::File;
  view.name = attachment_display_name(message.media_filename);
  // The first match wins: a failed send hides a pending one, and saving is offered only when none
  // of the three applies.
  view.status = send.send_failed ? "Upload failed"
                : message.pending ? "Uploading…"
                : send.local      ? "Sending…"
                                  : "Save attachment";
  return view;
}

}  // namespace tovren::ui
