// Resources compiled into the executable at build time (see assets/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tovren::embedded {

struct File {
  std::string_view path;   // e.g. "icons/close.svg"
  std::string_view bytes;  // the file's contents, unchanged
};

// The built-in third-party licence page (UTF-8 HTML, ends with one line feed).
std::string_view licence_page();

// The program's icons, in table order.
std::span<const File> icons();

// The bundled colour emoji font file; the bytes live in the executable for the whole run.
std::span<const unsigned char> emoji_font();

}  // namespace tovren::embedded
