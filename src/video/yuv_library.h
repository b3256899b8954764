// libyuv, opened with the first picture a call or a screen share converts (base/loaded_library.h):
// nothing on the way to the first frame draws a video picture.
#pragma once

#include <libyuv.h>

#include "base/loaded_library.h"

namespace tovren::video {

// The conversions and scalers the call's and the share's pictures go through.
#define TOVREN_YUV_ENTRIES(X) \
  X(ABGRToARGB)               \
  X(ABGRToI420)               \
  X(ARGBScale)                \
  X(I420ToARGB)               \
  X(MergeARGBPlane)           \
  X(ScalePlane)               \
  X(SplitARGBPlane)

#define TOVREN_YUV_ENTRY(name) TOVREN_LIBRARY_ENTRY_IN(::libyuv, name)

struct YuvLibrary {
  static constexpr const char* soname = "libyuv.so.0";
  TOVREN_YUV_ENTRIES(TOVREN_YUV_ENTRY)
  void resolve(LibraryEntries& entries) { TOVREN_YUV_ENTRIES(TOVREN_LIBRARY_RESOLVE) }
};

#undef TOVREN_YUV_ENTRY

// The table, or null where libyuv cannot be opened (its error then written once to the log).
const YuvLibrary* yuv_library();

}  // namespace tovren::video
