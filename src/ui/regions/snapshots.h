// What the region snapshots share: decoded images, the image cache and video sources. Each
// family's snapshot type lives in its folder (<family>/<family>_snapshot.h); snapshots compare
// texts and lists by content, shared handles (images, caches, the session) by identity.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ui/media_cache/avatar_image.h"

namespace tovren::ui {

using avatar::AvatarHandle;

// Decoded message and link-preview images, and local files for image keys.
struct ImageCache {
  std::map<std::string, std::string> files;
  // Message images: keys whose load failed, with the error; decrypted pictures, kept in memory only.
  std::map<std::string, std::string> failed;
  std::map<std::string, std::shared_ptr<const QImage>> pictures;
};

// Decoded avatar pictures by avatar address (the root's loaded-image map).
using LoadedImages = std::map<std::string, AvatarHandle>;

// A camera or screen-share frame of a call participant, ready to draw (shared with the root's
// video images; a newer frame is a new object).
struct VideoSource {
  std::shared_ptr<const QImage> image;
};

}  // namespace tovren::ui
