/*
 * Runs the load inside a static's initializer, so concurrent first callers wait for one attempt
 * and a failed load is not retried.
 */
#include "video/yuv_library.h"

#include "base/logging.h"

namespace tovren::video {

const YuvLibrary* yuv_library() {
  static const YuvLibrary* const library = [] {
    auto loaded = loaded_library<YuvLibrary>();
    if (loaded) return *loaded;
    log_target("tovren::video")->error("video pictures cannot be converted: {}", loaded.error());
    return static_cast<const YuvLibrary*>(nullptr);
  }();
  return library;
}

}  // namespace tovren::video
