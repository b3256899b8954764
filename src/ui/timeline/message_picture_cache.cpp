/*
 * Adds a decrypted picture to the cache, then removes others until the pixel total fits the bound,
 * using the caller's test of what is shown to pick the order.
 */
#include "ui/timeline/message_picture_cache.h"

#include <vector>

namespace tovren::ui {

namespace {
std::size_t bytes_of(const std::shared_ptr<const QImage>& picture) {
  return picture ? static_cast<std::size_t>(picture->sizeInBytes()) : 0;
}
}  // namespace

std::size_t picture_bytes(const ImageCache& cache) {
  std::size_t bytes = 0;
  for (const auto& [key, picture] : cache.pictures) bytes += bytes_of(picture);
  return bytes;
}

void keep_picture(ImageCache& cache, const std::string& key, std::shared_ptr<const QImage> picture,
                  const std::function<bool(const std::string&)>& shown) {
  cache.pictures.insert_or_assign(key, std::move(picture));
  std::size_t bytes = picture_bytes(cache);
  if (bytes <= max_picture_bytes) return;
  // Those not shown first, then the shown ones; the picture just kept stays.
  for (const bool going_shown : {false, true}) {
    // Keys are gathered first so that erasing does not disturb the loop over the map. `key` is
    // never among them, so one picture larger than the bound stays and the total remains above it.
    std::vector<std::string> going;
    for (const auto& [held, image] : cache.pictures)
      if (held != key && shown(held) == going_shown) going.push_back(held);
    for (const std::string& held : going) {
      if (bytes <= max_picture_bytes) return;
      auto found = cache.pictures.find(held);
      bytes -= bytes_of(found->second);
      cache.pictures.erase(found);
    }
  }
}

}  // namespace tovren::ui
