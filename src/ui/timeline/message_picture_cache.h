// Message images: the decrypted pictures the image cache holds in memory stay within a bound in
// bytes. Past it, the pictures of messages the window does not show go first, then the others
// (a row that draws a picture keeps it meanwhile; its message asks for it again when shown).
#pragma once

#include <QImage>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "ui/regions/snapshots.h"

namespace tovren::ui {

inline constexpr std::size_t max_picture_bytes = std::size_t{96} << 20;

// The bytes of the pixels the cache's pictures hold.
std::size_t picture_bytes(const ImageCache& cache);

// Holds `picture` under `key` (in place of the one it held); `shown` tells the keys of pictures
// the window shows, which go last.
void keep_picture(ImageCache& cache, const std::string& key, std::shared_ptr<const QImage> picture,
                  const std::function<bool(const std::string&)>& shown);

}  // namespace tovren::ui
