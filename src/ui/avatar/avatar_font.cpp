/*
 * Builds an ordered list of font faces, each with its own glyph test, and searches that list for a
 * face that can draw a character others lack. The built-in faces answer through QRawFont; the
 * system faces come from fontconfig and answer through FreeType, sharing one set of open files.
 * Ids run on from the built-in faces into the system ones, so in the combined list an id is also a
 * position. A search holds the selector's lock while a system face's test takes the file set's
 * lock, in that order.
 */
#include "ui/avatar/avatar_font.h"

#include "ui/theme/builtin_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include <QFile>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace tovren::ui::avatar {

// The key holds the tried ids in the order given, so the same ids in another order are searched
// and stored separately. The first tried id names the base face; with no tried ids, or an id that
// is not in the list, there is no base and style does not narrow the search.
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
    // A face is dropped only when all three traits differ. With an upright base of weight 400 and
    // stretch 100, an italic 700 face at stretch 75 is passed over, while an italic 700 face at
    // 100 stays a candidate.
    if (is_tried(face.id)) continue;
    // With a base face, only faces that share its style, weight or stretch are candidates.
    if (base && face.style != base->style && face.weight != base->weight && face.stretch != base->stretch) continue;
    // A face whose data cannot be loaded counts as lacking the character, so the search moves on
    // to the next one.
    if (face.has_glyph && face.has_glyph(character).value_or(false)) {
      result = face.id;
      break;
    }
  }
  // An empty result is stored as well, so a character that no face has costs one full scan per
  // key.
  cache_.emplace(std::move(key), result);
  return result;
}

namespace {
// One FreeType library for the glyph tests of system faces; a face's file is opened on its first
// test and kept open, since a miss of the selector tests every face once.
class FaceFiles {
 public:
  FaceFiles() {
    // Without a library every open fails, and the glyph tests then answer absent rather than
    // false.
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FaceFiles() {
    // Faces belong to the library, so they are released before it. Null entries stand for files
    // that failed to open.
    for (auto& [key, face] : faces_)
      if (face) FT_Done_Face(face);
    if (library_) FT_Done_FreeType(library_);
  }
  // The object owns raw FreeType handles, and a copy would release them a second time.
  FaceFiles(const FaceFiles&) = delete;
  FaceFiles& operator=(const FaceFiles&) = delete;

  // Whether one of the face's Unicode character maps (platform Unicode; Windows BMP; Windows full
  // Unicode) maps the character; absent when the file cannot be read or parsed.
  std::optional<bool> has_glyph(const QString& file, int index, char32_t c) {
    // Held for the whole test, because choosing a character map changes the shared face and
    // another thread could switch it before the glyph lookup.
    std::lock_guard lock(mutex_);
    FT_Face face = open(file, index);
    if (!face) return std::nullopt;
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap map = face->charmaps[i];
      bool unicode = map->platform_id == 0 || (map->platform_id == 3 && (map->encoding_id == 1 || map->encoding_id == 10));
      if (!unicode || FT_Set_Charmap(face, map) != 0) continue;
      // Glyph index 0 means the map has no entry for the character, so the next map is tried.
      if (FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0) return true;
    }
    return false;
  }

 private:
  // Expects mutex_ to be held by the caller. A failed open is stored as null, so a broken file is
  // not read again for later characters.
  FT_Face open(const QString& file, int index) {
    auto key = std::make_pair(file, index);
    if (auto found = faces_.find(key); found != faces_.end()) return found->second;
    FT_Face face = nullptr;
    if (!library_ || FT_New_Face(library_, QFile::encodeName(file).constData(), index, &face) != 0) face = nullptr;
    faces_.emplace(key, face);
    return face;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::pair<QString, int>, FT_Face> faces_;
};

FaceStyle style_of(int slant) {
  // The order matters: fontconfig's oblique value, 110, also passes the italic test at 100.
  if (slant >= FC_SLANT_OBLIQUE) return FaceStyle::Oblique;
  if (slant >= FC_SLANT_ITALIC) return FaceStyle::Italic;
  return FaceStyle::Upright;
}
}  // namespace

// Copies what it needs out of fontconfig first, then sorts, and only then hands out ids. Skipped
// entries therefore leave no gaps, and ids follow the order of file and index. If fontconfig
// cannot load, the list is empty.
std::vector<FontFace> system_font_faces(std::uint32_t first_id) {
  struct Listed {
    QString file, family;
    int index = 0, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    double weight = FC_WEIGHT_REGULAR;
  };
  std::vector<Listed> listed;
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_SLANT, FC_WEIGHT, FC_WIDTH, FC_VARIABLE, static_cast<char*>(nullptr));
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool variable = FcFalse;
        // A variable font's own entry spans its axes; its named instances are listed one by one.
        if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        Listed entry;
        // The string belongs to the pattern, so it is copied before the font set is destroyed.
        entry.file = QFile::decodeName(reinterpret_cast<const char*>(file));
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
          entry.family = QString::fromUtf8(reinterpret_cast<const char*>(family));
        // A property that is missing leaves the default of the entry in place.
        FcPatternGetInteger(font, FC_INDEX, 0, &entry.index);
        FcPatternGetInteger(font, FC_SLANT, 0, &entry.slant);
        FcPatternGetInteger(font, FC_WIDTH, 0, &entry.width);
        if (FcPatternGetDouble(font, FC_WEIGHT, 0, &entry.weight) != FcResultMatch) {
          int weight = FC_WEIGHT_REGULAR;
          FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
          entry.weight = weight;
        }
        listed.push_back(std::move(entry));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
  }
  // fontconfig lists in no set order; the files' order keeps the database order the same every run.
  std::sort(listed.begin(), listed.end(),
            [](const Listed& a, const Listed& b) { return std::tie(a.file, a.index) < std::tie(b.file, b.index); });
  // Shared by the glyph tests of all the faces listed here; the files close when the last copy of
  // those tests is gone.
  auto files = std::make_shared<FaceFiles>();
  std::vector<FontFace> faces;
  std::uint32_t next = first_id;
  for (const Listed& entry : listed) {
    FontFace face;
    face.id = next++;
    face.family = entry.family;
    face.style = style_of(entry.slant);
    // Fontconfig has its own weight scale, in which regular is 80 and bold 200; they become 400
    // and 700, comparable with the built-in faces.
    face.weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(entry.weight)));
    face.stretch = entry.width;
    face.file = entry.file;
    face.index = entry.index;
    face.has_glyph = [files, file = entry.file, index = entry.index](char32_t c) { return files->has_glyph(file, index, c); };
    faces.push_back(std::move(face));
  }
  return faces;
}

std::vector<FontFace> builtin_font_faces() {
  std::vector<FontFace> faces;
  QString builtin = ui_font_family();
  for (int weight : {400, 700}) {
    QFont font(builtin);
    font.setWeight(static_cast<QFont::Weight>(weight));
    // The id is the list's size before the face is added, which gives 0 to weight 400 and 1 to
    // weight 700.
    FontFace face{static_cast<std::uint32_t>(faces.size()), builtin, FaceStyle::Upright, weight, 100, {}, {}, 0};
    face.has_glyph = [raw = QRawFont::fromFont(font)](char32_t c) -> std::optional<bool> {
      if (!raw.isValid()) return std::nullopt;
      return raw.supportsCharacter(static_cast<uint>(c));
    };
    faces.push_back(std::move(face));
  }
  return faces;
}

std::vector<FontFace> avatar_font_faces() {
  std::vector<FontFace> faces = builtin_font_faces();
  // Numbering continues at the count of built-in faces, so the first system face gets id 2.
  for (FontFace& face : system_font_faces(static_cast<std::uint32_t>(faces.size()))) faces.push_back(std::move(face));
  return faces;
}

}  // namespace tovren::ui::avatar
