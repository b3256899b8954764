// Decoding pictures that came from outside (the homeserver, other users): the size is read from the
// header first, and a picture of more than 40,000,000 pixels is refused before any pixel is decoded.
// Only raster formats are drawn: an SVG document may reach for files on this computer (an `<image>`
// naming a local path), so a picture from outside in SVG is refused and its message shows a file card.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace tovren::ui::media_cache {

inline constexpr std::uint64_t max_image_pixels = 40'000'000;

// Whether Qt's image format name `format` is a vector document (SVG, compressed or not).
bool vector_image_format(const QByteArray& format);

// The picture (format found from the content), decoded only once its header passed the pixel limit.
Result<QImage> decode_image_bytes(const QByteArray& bytes);

}  // namespace tovren::ui::media_cache
