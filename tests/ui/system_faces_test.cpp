// The system faces of generated avatars as fontconfig lists them, with their real style, weight
// and width, and the similar-face rule of the fallback selector over those installed faces.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/avatar/avatar_font.h"

namespace tovren::ui::system_faces_test {
namespace {

using namespace avatar;

// A face of the installed DejaVu fonts (fonts-dejavu-core and fonts-dejavu-extra), by its file's name.
std::optional<FontFace> installed_face(const std::vector<FontFace>& faces, const char* file_name) {
  for (const FontFace& face : faces)
    if (face.file.endsWith(QLatin1Char('/') + QLatin1String(file_name))) return face;
  return std::nullopt;
}

TEST(SystemFaces, CarryTheirRealStyleWeightAndWidth) {
  std::vector<FontFace> faces = system_font_faces();
  ASSERT_FALSE(faces.empty());
  struct Case {
    const char* file;
    FaceStyle style;
    int weight, stretch;
  };
  const Case cases[] = {
      {"DejaVuSans.ttf", FaceStyle::Upright, 400, 100},
      {"DejaVuSans-Bold.ttf", FaceStyle::Upright, 700, 100},
      {"DejaVuSans-Oblique.ttf", FaceStyle::Oblique, 400, 100},
      {"DejaVuSansCondensed-BoldOblique.ttf", FaceStyle::Oblique, 700, 87},
      {"DejaVuSerif-Italic.ttf", FaceStyle::Italic, 400, 100},
      {"DejaVuSans-ExtraLight.ttf", FaceStyle::Upright, 200, 100},
  };
  for (const Case& c : cases) {
    auto face = installed_face(faces, c.file);
    ASSERT_TRUE(face) << c.file;
    EXPECT_EQ(face->style, c.style) << c.file;
    EXPECT_EQ(face->weight, c.weight) << c.file;
    EXPECT_EQ(face->stretch, c.stretch) << c.file;
    EXPECT_TRUE(face->family.startsWith(QStringLiteral("DejaVu"))) << face->family.toStdString();
  }
  // Ids follow the list, from the first id asked for.
  std::vector<FontFace> later = system_font_faces(7);
  ASSERT_EQ(later.size(), faces.size());
  EXPECT_EQ(later.front().id, 7u);
  EXPECT_EQ(later.back().id, 7u + faces.size() - 1);
}

TEST(SystemFaces, GlyphTestsReadTheFacesCharacterMaps) {
  std::vector<FontFace> faces = system_font_faces();
  auto sans = installed_face(faces, "DejaVuSans.ttf");
  auto inter = installed_face(faces, "Inter-Regular.otf");
  ASSERT_TRUE(sans && inter);
  EXPECT_EQ(sans->has_glyph(U'\u05D0'), std::optional<bool>(true));  // Hebrew alef
  EXPECT_EQ(inter->has_glyph(U'\u05D0'), std::optional<bool>(false));
  EXPECT_EQ(inter->has_glyph(U'a'), std::optional<bool>(true));
  EXPECT_EQ(sans->has_glyph(U'\u4E00'), std::optional<bool>(false));  // no CJK in DejaVu
}

// With an upright regular base face that lacks the alef, each installed DejaVu face alone is a
// candidate when it shares the base's style, weight or width, and is never chosen when it differs
// in all three, although it has the glyph.
TEST(SystemFaces, TheSimilarFaceRuleOverInstalledFaces) {
  std::vector<FontFace> all = system_font_faces();
  auto base = installed_face(all, "Inter-Regular.otf");
  ASSERT_TRUE(base);
  base->weight = 400;
  base->style = FaceStyle::Upright;
  base->stretch = 100;
  struct Case {
    const char* file;
    bool chosen;
  };
  const Case cases[] = {
      {"DejaVuSansCondensed-BoldOblique.ttf", false},  // oblique, 700, condensed: differs in all three
      {"DejaVuSansCondensed-Oblique.ttf", true},       // same weight
      {"DejaVuSans-BoldOblique.ttf", true},            // same width
      {"DejaVuSansCondensed-Bold.ttf", true},          // same style
  };
  for (const Case& c : cases) {
    auto other = installed_face(all, c.file);
    ASSERT_TRUE(other) << c.file;
    FontFace first = *base, second = *other;
    first.id = 0;
    second.id = 1;
    FallbackFaceSelector selector({first, second});
    EXPECT_EQ(selector.select(U'\u05D0', {0}), c.chosen ? std::optional<std::uint32_t>(1) : std::nullopt) << c.file;
    // Without a base face any face with the glyph serves.
    EXPECT_EQ(selector.select(U'\u05D0', {}), std::optional<std::uint32_t>(1)) << c.file;
  }
}

}  // namespace
}  // namespace tovren::ui::system_faces_test
