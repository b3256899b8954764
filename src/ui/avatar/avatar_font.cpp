#include "ui/avatar/avatar_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>

namespace tovren::ui::avatar {

namespace {
struct LoadedFont {
  QString family;
  bool loaded = false;
};

const LoadedFont& builtin_font() {
  static const LoadedFont font = [] {
    LoadedFont result;
    for (const char* path : {":/tovren/fonts/Inter-Regular.otf", ":/tovren/fonts/Inter-Bold.otf"}) {
      int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      if (id < 0) continue;
      auto families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) {
        result.family = families.first();
        result.loaded = true;
      }
    }
    return result;
  }();
  return font;
}
}  // namespace

QString avatar_font_family() {
  const auto& font = builtin_font();
  return font.loaded ? font.family : QGuiApplication::font().family();
}

QString ui_font_family() { return avatar_font_family(); }

std::optional<std::uint32_t> FallbackFaceSelector::select(char32_t character, const std::vector<std::uint32_t>& tried) {
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(character, tried);
  if (auto found = cache_.find(key); found != cache_.end()) return found->second;
  ++scans_;
  auto is_tried = [&](std::uint32_t id) { return std::find(tried.begin(), tried.end(), id) != tried.end(); };
  const FontFace* base = nullptr;
  if (!tried.empty()) {
    auto it = std::find_if(faces_.begin(), faces_.end(), [&](const FontFace& f) { return f.id == tried.front(); });
    if (it != faces_.end()) base = &*it;
  }
  std::optional<std::uint32_t> result;
  for (const FontFace& face : faces_) {
    if (is_tried(face.id)) continue;
    // With a base face, only faces that share its style, weight or stretch are candidates.
    if (base && face.style != base->style && face.weight != base->weight && face.stretch != base->stretch) continue;
    if (face.has_glyph && face.has_glyph(character).value_or(false)) {
      result = face.id;
      break;
    }
  }
  cache_.emplace(std::move(key), result);
  return result;
}

std::vector<FontFace> avatar_font_faces() {
  std::vector<FontFace> faces;
  auto glyph_test = [](QFont font) {
    return [raw = QRawFont::fromFont(font)](char32_t c) -> std::optional<bool> {
      if (!raw.isValid()) return std::nullopt;
      return raw.supportsCharacter(static_cast<uint>(c));
    };
  };
  std::uint32_t next = 0;
  QString builtin = avatar_font_family();
  for (int weight : {400, 700}) {
    QFont font(builtin);
    font.setWeight(static_cast<QFont::Weight>(weight));
    faces.push_back({next++, builtin, FaceStyle::Upright, weight, 100, glyph_test(font)});
  }
  for (const QString& family : QFontDatabase::families()) {
    if (family == builtin) continue;
    faces.push_back({next++, family, FaceStyle::Upright, 400, 100, glyph_test(QFont(family))});
  }
  return faces;
}

}  // namespace tovren::ui::avatar
