// The X11 screen as a screen source: the root window read through MIT-SHM shared-memory images
// over xcb, with the pointer drawn in from XFixes' cursor image.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "video/screen_source.h"

namespace tovren::video {

// Opens `display` (DISPLAY when none). Fails without an X server, MIT-SHM or a 32-bit pixel format.
Result<std::unique_ptr<ScreenSource>> open_x11_screen_source(const std::optional<std::string>& display = std::nullopt);

}  // namespace tovren::video
