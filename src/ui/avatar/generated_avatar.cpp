/*
 * Turns a text and two colours into a square tile picture, and derives the initial and colours for
 * a name. A request is reduced to a key of text, drawn colours and weight; a known key returns its
 * kept tile, and a new one is drawn as SVG text, cropped to its ink and blended onto the
 * background. Before drawing, a font family is chosen that has the characters. The tile list and
 * font data are kept in the renderer without a lock, so calls must not overlap.
 */
#include "ui/avatar/generated_avatar.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/logging.h"
#include "ui/theme/theme.h"

namespace tovren::ui::avatar {

// Numeric references keep characters such as & and < from being read as markup: "A" becomes &#65;.
// The text starts at x 96 and is not centred here; render does that from the drawn pixels.
std::string generated_avatar_svg(const std::string& text, std::uint32_t foreground, int weight,
                                 const QString& family) {
  std::string escaped;
  for (char32_t c : QString::fromStdString(text).toStdU32String()) escaped += fmt::format("&#{};", static_cast<std::uint32_t>(c));
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"192\" height=\"192\"><text x=\"96\" y=\"128\" "
      "font-family=\"{}\" font-size=\"88.32\" font-weight=\"{}\" fill=\"#{:06x}\">{}</text></svg>",
      family.toStdString(), weight, foreground & 0xFFFFFF, escaped);
}

AvatarRenderer& AvatarRenderer::instance() {
  static AvatarRenderer renderer;
  return renderer;
}

AvatarHandle AvatarRenderer::tile(const GeneratedAvatar& avatar) {
  int weight = avatar.circular ? 400 : 700;
  // Size is left out of the key, so one tile serves all sizes. Shape counts only through the
  // weight, and the colours are those actually drawn, so a theme that alters them leads to another
  // tile.
  Key key{avatar.text, drawn_colour(avatar.background), drawn_colour(avatar.foreground), weight};
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    if (it->first == key) {
      // Splicing moves the entry to the front without copying it, which leaves the least recently
      // used tile at the back for eviction.
      tiles_.splice(tiles_.begin(), tiles_, it);
      return tiles_.front().second;
    }
  }
  AvatarHandle image = render(key);
  tiles_.emplace_front(key, image);
  while (tiles_.size() > capacity) tiles_.pop_back();
  return image;
}

// A failure leaves the plain background square, and tile keeps that result like any other, so the
// warning is not repeated while the entry stays in the list.
AvatarHandle AvatarRenderer::render(const Key& key) {
  ++renders_;
  const auto& [text, background, foreground, weight] = key;
  QImage tile(192, 192, QImage::Format_ARGB32);
  tile.fill(QColor(static_cast<QRgb>(background)));

  std::string svg = generated_avatar_svg(text, foreground, weight, family_for(text, weight));
  QSvgRenderer renderer(QByteArray::fromStdString(svg));
  std::string failure;
  if (!renderer.isValid()) {
    failure = "avatar initial SVG did not parse";
  } else {
    // Drawn on a canvas with room around the 192-pixel box, so no ink is cut before it is centred.
    QImage canvas(384, 384, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the ink search below relies on untouched ones
    // having alpha 0.
    canvas.fill(Qt::transparent);
    {
      QPainter painter(&canvas);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      // The 192-pixel box sits 96 pixels in on every side, so the text's start at (96, 128) lands
      // at (192, 224) on the canvas.
      renderer.render(&painter, QRectF(96, 96, 192, 192));
    }
    int min_x = canvas.width(), min_y = canvas.height(), max_x = -1, max_y = -1;
    for (int y = 0; y < canvas.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
      for (int x = 0; x < canvas.width(); ++x) {
        if (qAlpha(line[x]) == 0) continue;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
    // No pixel had any alpha, as happens with a text of spaces.
    if (max_x < 0) {
      failure = "avatar initial has no glyph";
    } else {
      // Ink larger than the tile is cut at its right and bottom. Ink 60 pixels wide gets a left
      // margin of (192 - 60) / 2 = 66.
      int w = std::min(max_x - min_x + 1, 192);
      int h = std::min(max_y - min_y + 1, 192);
      int left = (192 - w) / 2;
      int top = (192 - h) / 2;
      // The canvas is premultiplied, so the ink channel is added as it is and only the background
      // is weighted. With ink 128, alpha 128 and background 88, the result is 128 + 44 = 172.
      auto channel = [](int s, int a, int b) { return std::min(255, s + ((255 - a) * b + 127) / 255); };
      int br = static_cast<int>((background >> 16) & 0xFF), bg = static_cast<int>((background >> 8) & 0xFF),
          bb = static_cast<int>(background & 0xFF);
      for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(canvas.constScanLine(min_y + y));
        auto* dst = reinterpret_cast<QRgb*>(tile.scanLine(top + y));
        for (int x = 0; x < w; ++x) {
          QRgb p = src[min_x + x];
          int a = qAlpha(p);
          dst[left + x] = qRgba(channel(qRed(p), a, br), channel(qGreen(p), a, bg), channel(qBlue(p), a, bb), 255);
        }
      }
    }
  }
  if (!failure.empty()) {
    ++warnings_;
    log_target("tovren::ui::avatar")->warn("Could not render avatar initial error={}", failure);
  }
  return prepare_avatar_image(tile);
}

// One family serves the whole text: the first character that the built-in face lacks and a
// fallback has decides it. If no fallback is found, the built-in family is used.
QString AvatarRenderer::family_for(const std::string& text, int weight) {
  if (builtin_faces_.empty()) builtin_faces_ = builtin_font_faces();
  const std::uint32_t base = weight >= 700 && builtin_faces_.size() > 1 ? builtin_faces_[1].id : builtin_faces_.front().id;
  const FontFace& face = builtin_faces_[base];
  for (char32_t c : QString::fromStdString(text).toStdU32String()) {
    if (face.has_glyph && face.has_glyph(c).value_or(false)) continue;
    if (!selector_) selector_ = std::make_unique<FallbackFaceSelector>(avatar_font_faces());
    // Indexing by the chosen id works because ids equal positions in the combined list.
    if (auto chosen = selector_->select(c, {base})) return selector_->faces()[*chosen].family;
  }
  return face.family;
}

// This is 64-bit FNV-1a over the UTF-8 bytes, with wrapping multiplication, so a name gives the
// same index on every run. The divisor must match the number of palette colours.
std::size_t generated_avatar_palette_index(const std::string& name) {
  if (name.empty()) return 2;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : name) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return static_cast<std::size_t>(hash % 7);
}

namespace {
// The sRGB relative luminance, from 0 for black to 1 for white.
double relative_luminance(std::uint32_t rgb) {
  auto linear = [](std::uint32_t v) {
    double c = static_cast<double>(v) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }
}  // namespace

AvatarColours build_generated_avatar_colours(const std::string& name) {
  static constexpr std::uint32_t palette[] = {0x5865F2, 0x99AAB5, 0x57F287, 0xED4245, 0xEB459E, 0xFEE75C, 0x3498DB};
  std::uint32_t background = palette[generated_avatar_palette_index(name)];
  double lum = relative_luminance(background);
  // The letter colour with the higher contrast wins, and white on a tie. For 0x5865F2 white leads
  // by about 4.6 to 4.1; for 0xED4245 the dark letter leads by about 4.9 to 3.8.
  bool dark = contrast(lum, relative_luminance(0x111214)) > contrast(lum, 1.0);
  return {background, dark ? 0x111214u : 0xFFFFFFu};
}

AvatarColours person_avatar_colours(const std::string& user_id) { return build_generated_avatar_colours(user_id); }

std::string name_initial(const std::string& text) {
  QString q = QString::fromStdString(text);
  // Formatting characters (the isolate around a drawn name, bidirectional controls) draw nothing.
  qsizetype at = 0;
  while (at < q.size() && q.at(at).category() == QChar::Other_Format) ++at;
  if (at == q.size()) return "?";
  // A surrogate pair is taken whole, since half of one is not a valid character.
  qsizetype length = q.at(at).isHighSurrogate() && at + 1 < q.size() ? 2 : 1;
  return q.mid(at, length).toUpper().toStdString();
}

}  // namespace tovren::ui::avatar
