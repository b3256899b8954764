// Pictures for link previews come from strangers' servers and are never passed on as received:
// size and pixel count are checked before decoding, the picture is decoded to prove it sound,
// fitted into 1200 x 630 and written anew as JPEG (opaque) or PNG (with alpha). GIFs are decoded
// frame by frame within a pixel budget and then kept byte for byte, so they stay animated.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>

#include "base/error.h"

namespace tovren::link_preview {

inline constexpr std::uint64_t preview_image_max_bytes = 5'242'880;
inline constexpr std::uint64_t preview_image_max_pixels = 40'000'000;
inline constexpr int preview_image_max_width = 1200;
inline constexpr int preview_image_max_height = 630;
inline constexpr int preview_jpeg_quality = 82;

struct PreviewImage {
  QByteArray bytes;
  std::string mime_type;  // "image/jpeg", "image/png" or "image/gif"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PreviewImage&) const = default;
};

// Blocking and CPU-bound: run it inside a task or a background job.
Result<PreviewImage> normalize_preview_image(const QByteArray& bytes);
// Downloads through the guarded fetch (kind "image"), refuses SVG, then normalises.
QCoro::Task<Result<PreviewImage>> fetch_preview_image(QUrl url);

}  // namespace tovren::link_preview
