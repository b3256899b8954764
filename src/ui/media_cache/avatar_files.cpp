/*
 * Reads avatars from cache files and stores downloaded ones. Both ways decode the bytes and then
 * prepare the picture for drawing, so a cached avatar and a fresh one come out alike. The file
 * keeps the bytes as received, not the prepared picture, and is written only after decoding
 * succeeded.
 */
#include "ui/media_cache/avatar_files.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "base/files.h"
#include "ui/media_cache/cache_key.h"
#include "ui/media_cache/image_decode.h"

namespace tovren::ui::media_cache {

int avatar_thumbnail_edge(double device_pixel_ratio) {
  // An infinite or NaN ratio counts as 1, since clamp would let NaN through to the integer cast.
  const double ratio = std::isfinite(device_pixel_ratio) ? std::clamp(device_pixel_ratio, 1.0, 4.0) : 1.0;
  // At ratio 1.5 the edge is 126; at 3 it would be 252 and is cut to the ladder's last step.
  const int edge = static_cast<int>(std::ceil(largest_drawn_avatar * ratio));
  return std::min(edge, static_cast<int>(std::end(avatar::AvatarImage::ladder)[-1]));
}

Result<avatar::AvatarHandle> read_avatar_file(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + path.string() + ": " + file.errorString().toStdString());
  // A file kept before avatars came as thumbnails may hold a picture of any size: it is fetched anew.
  if (file.size() > max_avatar_bytes) return fail("the avatar file " + path.string() + " is too large");
  // The read has its own bound, so it stays small even if the file grows after the size check.
  auto image = decode_image_bytes(file.read(max_avatar_bytes + 1));
  if (!image) return std::unexpected(image.error());
  return avatar::prepare_avatar_image(*image);
}

Result<avatar::AvatarHandle> keep_downloaded_avatar(const std::filesystem::path& path, const QByteArray& bytes) {
  auto image = decode_image_bytes(bytes);
  if (!image) return std::unexpected(image.error());
  avatar::AvatarHandle prepared = avatar::prepare_avatar_image(*image);
  // The picture shows even when its file cannot be kept; the next session downloads it again.
  (void)write_cache_file_atomically(path, std::span<const char>(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return prepared;
}

std::optional<LoadedAvatar> load_cached_avatar(const std::filesystem::path& account_dir, const std::string& reference) {
  std::filesystem::path path = avatar_cache_path(account_dir, reference);
  auto image = read_avatar_file(path);
  // Any failure counts as not cached; the error text is dropped.
  if (!image) return std::nullopt;
  return LoadedAvatar{reference, std::move(path), std::move(*image)};
}

}  // namespace tovren::ui::media_cache
