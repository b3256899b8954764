// The colour emoji font carried inside the executable, so emoji draw the same on every desktop.
#pragma once

#include "base/error.h"

namespace tovren {

// The family of the bundled font. Views that draw emoji name it directly; the window root names it as
// its fallback family.
inline constexpr const char* emoji_font_family = "Noto Color Emoji";

// Reads the system's font configuration (fontconfig's files and caches, some 5 to 10 ms) on a pool
// thread, so that the application's first font lookup finds it read. Called before the application
// object is made; fontconfig lets the lookup read it itself when it comes first.
void start_reading_font_configuration();

// Registers the bundled font with the application's font database (a QGuiApplication must exist) and
// checks that a request for `emoji_font_family` resolves to it. Errors: "failed to load bundled emoji
// font" (with the cause) and "bundled emoji font was not resolved"; both are fatal at start.
Status load_emoji_font();

}  // namespace tovren
