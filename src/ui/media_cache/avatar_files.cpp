#include "ui/media_cache/avatar_files.h"

#include <QFile>

#include <span>

#include "base/files.h"
#include "ui/media_cache/cache_key.h"
#include "ui/media_cache/image_decode.h"

namespace tovren::ui::media_cache {

Result<avatar::AvatarHandle> read_avatar_file(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + path.string() + ": " + file.errorString().toStdString());
  auto image = decode_image_bytes(file.readAll());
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
  if (!image) return std::nullopt;
  return LoadedAvatar{reference, std::move(path), std::move(*image)};
}

}  // namespace tovren::ui::media_cache
