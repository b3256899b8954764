// The files behind the picture editor and the image viewer's save: a chosen picture decoded for
// editing (its display copy beside it), the chosen square cut out and encoded for the upload, and
// the name and folder the save prompt proposes. All of it is plain work for the blocking pool.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace tovren::ui::media {

inline constexpr std::uint64_t picture_decode_limit = 134217728;  // bytes of the decoded picture
inline constexpr int picture_preview_side = 1024;
inline constexpr int uploaded_picture_side = 512;

struct DecodedPicture {
  std::shared_ptr<const QImage> picture;  // full resolution, upright
  std::shared_ptr<const QImage> preview;  // fitted into 1024 x 1024 (smaller pictures scaled up)
};

// A PNG, JPEG, GIF or WebP file, told by its contents first, then by its name; the first frame of
// an animation; the orientation the file declares applied. Failures: "Choose a PNG, JPEG, GIF, or
// WebP image.", "This image is too large to edit. Choose a smaller image.", "The image is empty."
// or the file's or the decoder's own text.
Result<DecodedPicture> decode_picture_file(const std::filesystem::path& path);

// The square of side min(width, height) / zoom around the centre, at most 512 x 512 (never
// enlarged), as PNG bytes.
struct PictureBytes {
  QByteArray png;
};
Result<PictureBytes> crop_edited_picture(const QImage& picture, double width, double height, double zoom, double center_x,
                                         double center_y);

// "image." with the cached file's extension; "png" when it has none.
std::string suggested_image_name(const std::filesystem::path& cached);
// Where a save prompt starts: the XDG download folder, else the home folder, else TMPDIR or "/tmp".
std::filesystem::path save_start_folder();

}  // namespace tovren::ui::media
