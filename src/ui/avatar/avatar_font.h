// The fonts of generated avatars: the built-in face first, then the system's fonts, and the cached
// selector that picks a fallback face for a character the face in use lacks.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tovren::ui::avatar {

enum class FaceStyle { Upright, Italic, Oblique };

// One face of a font database, as the selector sees it.
struct FontFace {
  std::uint32_t id = 0;
  QString family;
  FaceStyle style = FaceStyle::Upright;
  int weight = 400;
  int stretch = 100;  // width class in percent of normal (condensed faces are below 100)
  // Whether the face maps the character to a glyph; absent when its data cannot be loaded.
  std::function<std::optional<bool>(char32_t)> has_glyph;
  QString file;   // the font file of a system face; empty for the built-in one
  int index = 0;  // the face's index in its file
};

// Chooses among the faces, in their order, a face for a character that the tried faces lack, and
// keeps every answer (absent ones too).
class FallbackFaceSelector {
 public:
  explicit FallbackFaceSelector(std::vector<FontFace> faces) : faces_(std::move(faces)) {}

  std::optional<std::uint32_t> select(char32_t character, const std::vector<std::uint32_t>& tried);
  const std::vector<FontFace>& faces() const { return faces_; }
  std::size_t lookups() const { return scans_; }  // how many answers were computed rather than cached

 private:
  std::vector<FontFace> faces_;
  std::mutex mutex_;
  std::map<std::pair<char32_t, std::vector<std::uint32_t>>, std::optional<std::uint32_t>> cache_;
  std::size_t scans_ = 0;
};

// The built-in face (regular and bold), then every face fontconfig knows, with its real style,
// weight and width, in the order of its files.
std::vector<FontFace> avatar_font_faces();

// The built-in face alone, as avatar_font_faces lists it first (ids 0 and 1).
std::vector<FontFace> builtin_font_faces();

// The system faces alone, as avatar_font_faces lists them (ids from `first_id` on).
std::vector<FontFace> system_font_faces(std::uint32_t first_id = 0);

}  // namespace tovren::ui::avatar
