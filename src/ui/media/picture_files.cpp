/*
 * Turns a picture file into an image for editing, cuts the chosen square out of it as PNG, and
 * works out a name and folder for saving. Decoding settles the format first, then checks the size,
 * and only then reads pixels. The crop works in the pixels of the full picture, not of the
 * preview. The functions share no state, and picture failures come back as error results.
 */
#include "ui/media/picture_files.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "base/files.h"

namespace tovren::ui::media {

namespace {

// Compares lower-case names only, which is why the caller lowers a file's suffix first.
bool editable_format(const QByteArray& format) {
  return format == "png" || format == "jpeg" || format == "jpg" || format == "gif" || format == "webp";
}

// Rounded half away from zero, clamped to the unsigned 32-bit range.
std::uint32_t saturated_round(double v) {
  // Written as a negation so that NaN also gives 0, along with negative values.
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  // Converting a double beyond the target's range is undefined, so the limit is tested before the
  // cast.
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// The value of `key` in a user-dirs.dirs file ("$HOME/..." expanded); none when absent.
std::optional<std::filesystem::path> user_dir_entry(const std::filesystem::path& file, const std::string& key,
                                                    const std::filesystem::path& home) {
  // A file that cannot be opened makes the first getline fail, and the answer is none, as for a
  // missing key.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key + "=")) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Six is the length of "$HOME/": "$HOME/Downloads" leaves "Downloads". A bare "$HOME" has only
    // five characters, and the min keeps substr from throwing.
    if (value.starts_with("$HOME")) return home / std::filesystem::path(value.substr(std::min<std::size_t>(value.size(), 6)));
    if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

Result<DecodedPicture> decode_picture_file(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString().toStdString());
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  QByteArray format = reader.format();
  if (format.isEmpty()) {
    // Contents a reader does not know: the name's extension decides.
    file.seek(0);
    const QByteArray suffix = QFileInfo(file.fileName()).suffix().toLower().toLatin1();
    // Checked before the suffix is given to the reader, so a file with any other suffix is never
    // tried as a picture.
    if (!editable_format(suffix)) return fail("Choose a PNG, JPEG, GIF, or WebP image.");
    reader.setDecideFormatFromContent(false);
    reader.setFormat(suffix);
    format = suffix;
  }
  if (!editable_format(format)) return fail("Choose a PNG, JPEG, GIF, or WebP image.");
  // The size is asked for before the pixels are read, so a picture that is too large is refused
  // before memory is taken for it. At 4 bytes a pixel the limit is 33554432 pixels: 8192 x 4096
  // just passes, 8192 x 4097 does not. The product is taken in 64 bits because it can exceed an
  // int.
  const QSize size = reader.size();
  if (size.isValid() && static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 4 > picture_decode_limit)
    return fail("This image is too large to edit. Choose a smaller image.");
  reader.setAutoTransform(true);
  QImage image = reader.read();  // the first frame of an animation
  if (image.isNull()) {
    // A valid size that is also empty has a side of 0, so the user gets the plain message instead
    // of the decoder's.
    if (reader.error() == QImageReader::InvalidDataError && size.isValid() && size.isEmpty()) return fail("The image is empty.");
    return fail(reader.errorString().toStdString());
  }
  if (image.width() == 0 || image.height() == 0) return fail("The image is empty.");
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // For example 4000 x 3000 becomes 1024 x 768, and 512 x 256 becomes 1024 x 512.
  QImage preview = image.scaled(picture_preview_side, picture_preview_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return DecodedPicture{std::make_shared<const QImage>(std::move(image)), std::make_shared<const QImage>(std::move(preview))};
}

Result<PictureBytes> crop_edited_picture(const QImage& picture, double width, double height, double zoom, double center_x,
                                         double center_y) {
  // For a 1000 x 600 picture at zoom 2 with centre (100, 300) the side is 600 / 2 = 300. The left
  // edge would be 100 - 150 = -50 and becomes 0; the top edge is 300 - 150 = 150.
  const double side = std::min(width, height) / zoom;
  const double half = side * 0.5;
  // At least one pixel, so a strong zoom into a tiny picture still yields an image.
  const std::uint32_t n = std::max<std::uint32_t>(1, saturated_round(side));
  // Signed arithmetic, so a picture narrower than the square gives 0 here instead of wrapping to a
  // huge number.
  const std::int64_t max_x = std::max<std::int64_t>(0, std::int64_t{picture.width()} - n);
  const std::int64_t max_y = std::max<std::int64_t>(0, std::int64_t{picture.height()} - n);
  const std::int64_t x = std::min<std::int64_t>(max_x, saturated_round(center_x - half));
  const std::int64_t y = std::min<std::int64_t>(max_y, saturated_round(center_y - half));
  QImage square = picture.copy(static_cast<int>(x), static_cast<int>(y), static_cast<int>(n), static_cast<int>(n));
  const int m = static_cast<int>(std::min<std::uint32_t>(n, uploaded_picture_side));
  if (m != static_cast<int>(n)) square = square.scaled(m, m, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(square)) return fail(writer.errorString().toStdString());
  return PictureBytes{std::move(png)};
}

std::string suggested_image_name(const std::filesystem::path& cached) {
  std::string extension = cached.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // The extension must survive the trip through QString unchanged. Bytes that are not valid UTF-8
  // come back as replacement characters, no longer match, and "png" is used.
  const bool usable = !extension.empty() && QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())).toUtf8() ==
                                                QByteArray::fromStdString(extension);
  return "image." + (usable ? extension : std::string("png"));
}

std::filesystem::path save_start_folder() {
  std::optional<std::filesystem::path> home = home_directory();
  // Only an absolute path is taken from the environment; otherwise the search goes on.
  if (const char* set = std::getenv("XDG_DOWNLOAD_DIR"); set && *set == '/') return set;
  if (home) {
    // The user's folder file is consulted only when the home folder is known, because its entries
    // may start with "$HOME".
    if (auto config = xdg_directory("XDG_CONFIG_HOME", ".config"))
      if (auto download = user_dir_entry(*config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR", *home)) return *download;
    return *home;
  }
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
  return "/tmp";
}

}  // namespace tovren::ui::media
