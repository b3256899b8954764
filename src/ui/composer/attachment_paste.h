// A picture pasted into the composer becomes a file of the draft. The clipboard's bytes are kept
// for the formats a message names by their own MIME type (JPEG, WebP, GIF, BMP, PNG); any other
// picture (TIFF, SVG and the rest) is redrawn as PNG, so bytes, file extension and the MIME type the
// send gives it always agree.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>

#include "base/error.h"

class QMimeData;

namespace tovren::ui::composer {

struct ClipboardImage {
  std::string mime_type;  // as the clipboard names it, lower case
  QByteArray bytes;
};

struct PastedImageFile {
  QByteArray bytes;
  std::string extension;  // jpg, webp, gif, bmp or png
};

// The clipboard's first picture; none when it holds no picture. UI thread (it reads the clipboard).
std::optional<ClipboardImage> clipboard_image(const QMimeData* data);

// The file the picture is saved as. Decodes and encodes pictures: run it on the pool for blocking work.
Result<PastedImageFile> pasted_image_file(const ClipboardImage& image);

}  // namespace tovren::ui::composer
