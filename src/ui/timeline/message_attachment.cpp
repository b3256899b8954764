/*
 * Works out how an attachment looks in a message row: the size of a picture's tile, a cleaned file
 * name and the status text. attachment_view makes the choice and calls image_tile_size for
 * pictures or attachment_display_name for files. No state is kept between calls.
 */
#include "ui/timeline/message_attachment.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QString>

namespace tovren::ui {

TileSize image_tile_size(const std::optional<MediaDimensions>& dimensions) {
  double width = 420, height = 240;
  if (dimensions && dimensions->width > 0 && dimensions->height > 0) {
    width = dimensions->width;
    height = dimensions->height;
  }
  // The 1.0 keeps a small picture at its own size; a larger one shrinks by the tighter of the two
  // limits, so its proportions hold.
  const double scale = std::min({image_tile_max_width / width, image_tile_max_height / height, 1.0});
  // A very thin picture's short side can round to 0, so each side is held to at least 1.
  auto side = [](double v, std::uint32_t most) {
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v)), 1, most);
  };
  return {side(width * scale, image_tile_max_width), side(height * scale, image_tile_max_height)};
}

namespace {

bool replaced_in_names(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case U'"': case U'*': case U':': case U'<': case U'>': case U'?': case U'|': return true;
    default: return false;
  }
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, the digit also as superscript one, two or three.
bool reserved_device_name(const std::u32string& stem) {
  std::u32string upper;
  for (char32_t c : stem) upper.push_back(c >= U'a' && c <= U'z' ? c - 32 : c);
  for (const char32_t* name : {U"CON", U"PRN", U"AUX", U"NUL"})
    if (upper == name) return true;
  // The length test comes first: it makes upper[3] valid below and lets a name such as COM10
  // through.
  if (upper.size() != 4 || !(upper.starts_with(U"COM") || upper.starts_with(U"LPT"))) return false;
  const char32_t digit = upper[3];
  return (digit >= U'1' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' || digit == U'\u00B3';
}

}  // namespace

std::string attachment_display_name(const std::optional<std::string>& file_name) {
  constexpr const char* fallback = "attachment";
  if (!file_name) return fallback;
  std::u32string name = QString::fromStdString(*file_name).toStdU32String();
  if (auto slash = name.find_last_of(U"/\\"); slash != std::u32string::npos) name = name.substr(slash + 1);
  for (char32_t& c : name)
    if (replaced_in_names(c)) c = U'_';
  // Trimming runs before the reserved-name test because it can uncover such a name: " .con"
  // becomes "con", then "_con".
  const auto kept = [](char32_t c) { return c != U'.' && c != U' '; };
  auto first = std::find_if(name.begin(), name.end(), kept);
  // base() points one past the last kept character. For a name of only dots and spaces, first is
  // the end and last the beginning, so the name becomes empty.
  auto last = std::find_if(name.rbegin(), name.rend(), kept).base();
  name = first < last ? std::u32string(first, last) : std::u32string();
  if (name.empty()) return fallback;
  // Only the part before the first dot counts, so "nul.tar.gz" becomes "_nul.tar.gz".
  if (reserved_device_name(name.substr(0, name.find(U'.')))) name.insert(name.begin(), U'_');
  return QString::fromStdU32String(name).toStdString();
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
    // A picture already drawn gets no placeholder, even when its send failed.
    if (picture_shown) return view;
    view.placeholder = send.send_failed ? "Upload failed"
                       : message.pending ? "Uploading…"
                       : load_failed     ? "Unable to load image"
                                         : "Loading image…";
    return view;
  }
  view.kind = AttachmentKind::File;
  view.name = attachment_display_name(message.media_filename);
  view.status = send.send_failed ? "Upload failed"
                : message.pending ? "Uploading…"
                : send.local      ? "Sending…"
                                  : "Save attachment";
  return view;
}

}  // namespace tovren::ui
