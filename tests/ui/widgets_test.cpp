// The shared widgets' rules: avatar ladder, colours and generated tiles, font fallback, typing,
// accessible slider keys, the context-menu key, tooltips, deleted messages and the message menu.
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "ui/accessibility/accessibility.h"
#include "ui/avatar/avatar_font.h"
#include "ui/avatar/avatar_items.h"
#include "ui/avatar/generated_avatar.h"
#include "ui/controls/controls.h"
#include "ui/theme/theme.h"
#include "ui/typing/dots_clock.h"
#include "ui/typing/typing.h"

namespace tovren::ui::widgets_test {
namespace {

using namespace avatar;

// Gives a picture of one flat colour, for tests where only the dimensions count. Tests that read
// single pixels build their own image instead.
QImage picture(int w, int h, QColor colour = Qt::red) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TEST(AvatarImage, PreparesTheDistinctLevelsOfTheLadder) {
  struct Case {
    int w, h;
    std::size_t levels;
    // The side of a level is its longer edge and the pixel size keeps the picture's proportions,
    // so side 192 of a 2:1 picture means 192x96.
    std::uint32_t last_side;
    QSize last_pixels;
    float aspect;
  };
  // The ladder stops at the picture's own size when that is small (48 stays 48, nothing is
  // enlarged) and at 192 when it is large, so 300x150 and 1000x500 end in the same level.
  const Case cases[] = {
      {1, 1, 1, 1, {1, 1}, 1.0f},
      {48, 48, 8, 48, {48, 48}, 1.0f},
      {300, 150, 13, 192, {192, 96}, 2.0f},
      {1000, 500, 13, 192, {192, 96}, 2.0f},
  };
  for (const Case& c : cases) {
    AvatarHandle image = prepare_avatar_image(picture(c.w, c.h));
    // A wrong count must end the test here, because back() on an empty list of levels is
    // undefined.
    ASSERT_EQ(image->levels().size(), c.levels) << c.w << "x" << c.h;
    EXPECT_EQ(image->levels().back().side, c.last_side);
    EXPECT_EQ(image->levels().back().image.size(), c.last_pixels);
    EXPECT_FLOAT_EQ(image->aspect_ratio(), c.aspect);
  }
}

TEST(AvatarImage, ViewsPickTheSmallestLevelThatCoversTheirPixels) {
  AvatarHandle square = prepare_avatar_image(picture(48, 48));
  EXPECT_EQ(square->level_for(36, 2).side, 48u);  // 72 needed: the largest level
  EXPECT_EQ(square->level_for(20, 1).side, 20u);
  // The shorter edge has to cover the view. For a 2:1 picture in a 32 pixel square that takes a
  // longer edge of 32 * 2 = 64, and the 64x32 level fits exactly.
  AvatarHandle wide = prepare_avatar_image(picture(300, 150));
  const AvatarLevel& level = wide->level_for(32, 1);  // 64 needed
  EXPECT_EQ(level.side, 64u);
  EXPECT_EQ(level.image.size(), QSize(64, 32));
  // A circle is expressed as a radius far beyond half the side, while a rounded square's radius
  // depends on the side: 8 for 40.
  EXPECT_EQ(avatar_corner_radius(40, true), 9999.0f);
  EXPECT_EQ(avatar_corner_radius(40, false), 8.0f);
}

TEST(AvatarImage, FlattensOntoABackgroundOncePerDimensionsAndColour) {
  // One pixel is fully transparent and the other fully opaque, so a single flattening shows both
  // extremes: the background alone, and the picture's colour untouched.
  QImage transparent(2, 1, QImage::Format_ARGB32);
  transparent.setPixel(0, 0, qRgba(0, 0, 0, 0));
  transparent.setPixel(1, 0, qRgba(10, 20, 30, 255));
  AvatarHandle image = prepare_avatar_image(transparent);
  const AvatarLevel& level = image->levels().front();
  QImage flat = image->flattened(level, 0x57C7A1);
  EXPECT_EQ(flat.pixel(0, 0), qRgba(0x57, 0xC7, 0xA1, 255));
  EXPECT_EQ(flat.pixel(1, 0), qRgba(10, 20, 30, 255));
  // The result is dropped on purpose. Only the count of cached textures matters: it stays at one
  // for a repeated colour and grows for a new one.
  image->flattened(level, 0x57C7A1);
  EXPECT_EQ(image->texture_cache_size(), 1u);
  image->flattened(level, 0x000000);
  EXPECT_EQ(image->texture_cache_size(), 2u);
  // With a zero background only the product is left. Adding 127 before the integer division rounds
  // to the nearest value: 25600 / 255 is 100.39, and 25727 / 255 gives 100.
  EXPECT_EQ(flatten_channel(200, 128, 0), (200 * 128 + 127) / 255);
}

// The picture a view paints: at the view's device pixels, covering the square (a wide picture
// cropped at its sides), clipped to a circle or a rounded square, flattened when asked, and made
// once per size, scale, shape and background.
TEST(AvatarImage, FramesThePictureOncePerSizeScaleShapeAndBackground) {
  QImage wide(200, 100, QImage::Format_ARGB32);
  wide.fill(qRgba(200, 0, 0, 255));
  // The centred square of a 200x100 picture spans columns 50 to 149, so the blue strip in columns
  // 0 to 49 lies just outside it. Blue in the result means the picture was shifted or squeezed.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 50; ++x) wide.setPixel(x, y, qRgba(0, 0, 200, 255));  // cropped away
  AvatarHandle image = prepare_avatar_image(wide);
  struct Case {
    float size, scale;
    bool circular;
    int pixels;
  };
  // The pixel side is size times scale as a whole number: 40 at scale 2 gives 80, and 15.5 at
  // scale 1 gives 16.
  const std::vector<Case> cases = {{40, 1, true, 40}, {40, 2, true, 80}, {40, 1, false, 40}, {15.5f, 1, true, 16}};
  for (const Case& c : cases) {
    // Without a background the area outside the shape stays transparent, which the corner check
    // below relies on.
    QImage framed = image->framed(c.size, c.scale, c.circular, std::nullopt);
    // The pixel reads below are placed by the expected side, so a wrong size has to stop the test
    // before they run.
    ASSERT_EQ(framed.width(), c.pixels) << c.size << "@" << c.scale;
    EXPECT_EQ(framed.height(), c.pixels);
    EXPECT_FLOAT_EQ(framed.devicePixelRatio(), c.scale);
    EXPECT_EQ(qAlpha(framed.pixel(0, 0)), 0) << "the corner lies outside the shape";
    const QRgb centre = framed.pixel(c.pixels / 2, c.pixels / 2);
    // The limits are loose because scaling may blend neighbouring pixels; the source red is 200
    // with no blue.
    EXPECT_GT(qRed(centre), 150);
    EXPECT_LT(qBlue(centre), 40);
    // In a 40 pixel frame this reads column 5. With the sides cropped it shows source column 62 or
    // so, which is red; with the full width squeezed in it would show column 25, which is blue.
    EXPECT_LT(qBlue(framed.pixel(c.pixels / 8, c.pixels / 2)), 60) << "cover: the left quarter is cropped, not letterboxed";
  }
  // A square's corner is clipped less than a circle's: a pixel a little inside it shows.
  EXPECT_EQ(qAlpha(image->framed(40, 1, false, std::nullopt).pixel(3, 3)), 255);
  // The circle's centre is at (20, 20) with radius 20. Even the nearest corner of this pixel, (4,
  // 4), is about 22.6 away, so its alpha is exactly 0.
  EXPECT_EQ(qAlpha(image->framed(40, 1, true, std::nullopt).pixel(3, 3)), 0);
  // Flattened: the inside is opaque in the background's colour.
  QImage clear_pixels(10, 10, QImage::Format_ARGB32);
  // The picture adds no colour of its own, so whatever shows in the flattened frame comes from the
  // background.
  clear_pixels.fill(qRgba(0, 0, 0, 0));
  AvatarHandle clear = prepare_avatar_image(clear_pixels);
  const QRgb inside = clear->framed(20, 1, true, 0x102030u).pixel(10, 10);
  EXPECT_EQ(qAlpha(inside), 255);
  EXPECT_EQ(qRed(inside), 0x10);
  // The same size, scale and shape without a background must not return the flattened frame made
  // just before.
  EXPECT_EQ(qAlpha(clear->framed(20, 1, true, std::nullopt).pixel(10, 10)), 0);
  // Made once: the same arguments give the same pixels without painting again.
  EXPECT_EQ(image->framed(40, 1, true, std::nullopt).cacheKey(), image->framed(40, 1, true, std::nullopt).cacheKey());
  // QImage copies that share their pixels have the same cacheKey, while a newly painted image gets
  // another. Equal keys therefore prove reuse, and this pair proves that the shape is part of the
  // frame's key.
  EXPECT_NE(image->framed(40, 1, true, std::nullopt).cacheKey(), image->framed(40, 1, false, std::nullopt).cacheKey());
}

// The index is worked out from the exact bytes of the name, so "Alice" and "alice" differ. The
// numbers are pinned because another mapping would give existing names new colours.
TEST(GeneratedAvatarColours, SameNameSameColourWithTheReadableLetterColour) {
  struct Case {
    const char* name;
    std::size_t index;
    std::uint32_t background, foreground;
  };
  const Case cases[] = {
      {"", 2, 0x57F287, 0x111214},
      {"Alice", 6, 0x3498DB, 0x111214},
      {"alice", 1, 0x99AAB5, 0x111214},
      {"general", 3, 0xED4245, 0x111214},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generated_avatar_palette_index(c.name), c.index) << c.name;
    auto colours = build_generated_avatar_colours(c.name);
    EXPECT_EQ(colours.background, c.background) << c.name;
    EXPECT_EQ(colours.foreground, c.foreground) << c.name;
  }
  // The only palette entry with white letters.
  for (int i = 0; i < 200; ++i) {
    // No name for entry 0 is written down here. Numbered names are tried until one lands on it,
    // and the first that does is checked.
    std::string name = "n" + std::to_string(i);
    if (generated_avatar_palette_index(name) != 0) continue;
    EXPECT_EQ(build_generated_avatar_colours(name).foreground, 0xFFFFFFu);
    break;
  }
}

TEST(NameInitial, FirstCharacterUpperCased) {
  // Upper-casing follows the full Unicode mapping, so one character can become two: the ligature
  // in "ﬁsh" gives "FI" and "ß" gives "SS". A character without an upper case, such as "#", stays
  // as it is.
  const std::pair<const char*, const char*> cases[] = {{"", "?"}, {"trout", "T"}, {"élan", "É"}, {"ﬁsh", "FI"},
                                                        {"#general", "#"}, {"ßeta", "SS"}};
  for (auto [text, initial] : cases) EXPECT_EQ(name_initial(text), initial) << text;
}

TEST(GeneratedAvatar, TilesAreKeyedByTextColoursAndWeightAndKeptForTheLast128) {
  AvatarRenderer& renderer = AvatarRenderer::instance();
  renderer.clear();
  // The renderer is one instance shared by these tests, so its counters are compared with a
  // reading taken at the start and not with fixed numbers.
  std::size_t renders = renderer.renders();
  AvatarHandle round = renderer.tile({"T", 32, 0x57C7A1, 0x111214, true});
  AvatarHandle square = renderer.tile({"T", 32, 0x57C7A1, 0x111214, false});
  EXPECT_NE(round, square);
  EXPECT_EQ(renderer.tile({"T", 96, 0x57C7A1, 0x111214, true}), round);  // size is not part of the key
  // Three requests cost two renders, because the one for size 96 was answered with the tile made
  // for size 32.
  EXPECT_EQ(renderer.renders(), renders + 2);
  // The tile is the background with the letter's ink in the middle.
  const QImage& tile = round->levels().back().image;
  EXPECT_EQ(tile.size(), QSize(192, 192));
  // This pixel is opaque although it lies near the corner of a round avatar's tile: the tile is a
  // full square and the shape is not cut into it.
  EXPECT_EQ(tile.pixel(2, 2), qRgba(0x57, 0xC7, 0xA1, 255));
  EXPECT_NE(tile.pixel(96, 96), tile.pixel(2, 2));

  // 128 new texts fill the whole capacity, which pushes out the tiles that were there before.
  for (int i = 0; i < 128; ++i) renderer.tile({"k" + std::to_string(i), 32, 0x111214, 0xFFFFFF, true});
  std::size_t before = renderer.renders();
  renderer.tile({"T", 32, 0x57C7A1, 0x111214, true});  // evicted by 128 newer keys
  EXPECT_EQ(renderer.renders(), before + 1);
  EXPECT_EQ(renderer.size(), AvatarRenderer::capacity);
}

TEST(GeneratedAvatar, NoInkGivesOneWarningAndAPlainTileThatIsKept) {
  AvatarRenderer& renderer = AvatarRenderer::instance();
  renderer.clear();
  std::size_t warnings = renderer.warnings();
  // A space has no visible glyph. The centre pixel, where a letter's ink would be, must then have
  // the plain background colour, and asking again must neither draw nor warn a second time.
  AvatarHandle blank = renderer.tile({" ", 32, 0x5865F2, 0xFFFFFF, true});
  EXPECT_EQ(renderer.warnings(), warnings + 1);
  EXPECT_EQ(blank->levels().back().image.pixel(96, 96), qRgba(0x58, 0x65, 0xF2, 255));
  renderer.tile({" ", 32, 0x5865F2, 0xFFFFFF, true});
  EXPECT_EQ(renderer.warnings(), warnings + 1);
}

// A tile made for a list row gets its name, shape and colour one by one: it is drawn once, in its
// final form, and a tile hidden (behind a picture) is made only when it shows, with what it holds then.
TEST(GeneratedAvatar, AShownTileIsMadeOnceInItsFinalFormAndAHiddenOneWhenItShows) {
  AvatarRenderer& renderer = AvatarRenderer::instance();
  renderer.clear();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
import Tovren
Window {
  width: 200; height: 100; visible: true
  Row {
    GeneratedAvatar { objectName: "shown"; width: 40; height: 40; name: "Harbour"; circular: false; tileColor: "#336699" }
    GeneratedAvatar { objectName: "hidden"; width: 40; height: 40; visible: false; name: "Zed"; tileColor: "#663399" }
  }
}
)",
                    QUrl(QStringLiteral("qrc:/scene/Tiles.qml")));
  // The reading is taken before the scene is created, so a render made while the properties are
  // still being set one by one would show up in the count.
  const std::size_t before = renderer.renders();
  // The caller owns what create() returns. The window is declared after the engine and the
  // component, so it is destroyed before them.
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  ASSERT_TRUE(window) << component.errorString().toStdString();
  // Tiles are made for a frame, and a window gets frames only once it is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* shown = window->findChild<GeneratedAvatarItem*>(QStringLiteral("shown"));
  auto* hidden = window->findChild<GeneratedAvatarItem*>(QStringLiteral("hidden"));
  ASSERT_TRUE(shown && hidden);
  // The item hands out its tile inside a QVariant. When that holds no handle, value() gives a
  // default one, which compares equal to nullptr.
  auto tile_of = [](GeneratedAvatarItem* item) { return item->image().value<AvatarHandle>(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile_of(shown) != nullptr; }, 5000));
  EXPECT_EQ(renderer.renders(), before + 1);
  EXPECT_EQ(tile_of(shown)->levels().back().image.pixel(2, 2), qRgba(0x33, 0x66, 0x99, 255));
  EXPECT_EQ(tile_of(hidden), nullptr);

  // Changed while hidden, then shown: the tile is what it holds now.
  hidden->set_name(QStringLiteral("Quay"));
  hidden->set_tile_color(QColor(0x99, 0x33, 0x66));
  // Two changes to the hidden item cost no render; the only one so far is the shown tile's.
  EXPECT_EQ(renderer.renders(), before + 1);
  hidden->setVisible(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile_of(hidden) != nullptr; }, 5000));
  // One render covers both changes. The name "Zed" and its first colour were never drawn.
  EXPECT_EQ(renderer.renders(), before + 2);
  EXPECT_EQ(tile_of(hidden)->levels().back().image.pixel(2, 2), qRgba(0x99, 0x33, 0x66, 255));

  // A change to a shown tile is made by the next frame.
  shown->set_tile_color(QColor(0x11, 0x88, 0x44));
  // The item already holds its old tile, so waiting for a handle would succeed at once. The wait
  // is for the new colour instead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile_of(shown)->levels().back().image.pixel(2, 2) == qRgba(0x11, 0x88, 0x44, 255); }, 5000));
  EXPECT_EQ(renderer.renders(), before + 3);
}

TEST(GeneratedAvatar, HighContrastDrawsDarkTilesBlack) {
  AvatarRenderer& renderer = AvatarRenderer::instance();
  // Clearing first makes sure both tiles are drawn while high contrast is on and not taken from
  // the cache.
  renderer.clear();
  set_global_high_contrast(true);
  AvatarHandle dark = renderer.tile({"A", 32, 0x111214, 0xDBDEE1, true});
  AvatarHandle accent = renderer.tile({"A", 32, 0x57C7A1, 0x111214, true});
  // The setting is global, so it is turned off before anything is checked. The two tiles keep the
  // pixels they were drawn with.
  set_global_high_contrast(false);
  EXPECT_EQ(dark->levels().back().image.pixel(1, 1), qRgba(0, 0, 0, 255));
  EXPECT_EQ(accent->levels().back().image.pixel(1, 1), qRgba(0x57, 0xC7, 0xA1, 255));
  EXPECT_EQ(high_contrast_background(0x949BA4), 0xD5D5D5u);
  EXPECT_EQ(high_contrast_background(0x2B2D31), 0x202020u);
  // A colour without a high-contrast counterpart passes through unchanged.
  EXPECT_EQ(high_contrast_background(0x123456), 0x123456u);
}

TEST(GeneratedAvatar, TheSvgEscapesEveryCharacterAndWritesTheFillInLowerCaseHex) {
  // "É" takes two bytes in UTF-8 but must become one reference, &#201;, so the text is escaped by
  // code point and not by byte. The fill 0x0000FF also shows that leading zeros are kept.
  std::string svg = generated_avatar_svg("<É", 0x0000FF, 700, QStringLiteral("Inter"));
  EXPECT_NE(svg.find("&#60;&#201;</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"#0000ff\""), std::string::npos);
  EXPECT_NE(svg.find("font-weight=\"700\""), std::string::npos);
  EXPECT_NE(generated_avatar_svg("a", 0, 400, QStringLiteral("Inter")).find("fill=\"#000000\""), std::string::npos);
}

TEST(FallbackFaceSelector, ChoosesASimilarFaceWithTheGlyphAndCachesEveryAnswer) {
  int probes = 0;
  auto has = [&probes](std::initializer_list<char32_t> chars) {
    // The characters are copied because the array behind an initializer_list ends with the call,
    // while the returned probe lives on inside the face. The counter is captured by reference so
    // all probes share it.
    std::vector<char32_t> set(chars);
    return [set, &probes](char32_t c) -> std::optional<bool> {
      ++probes;
      return std::find(set.begin(), set.end(), c) != set.end();
    };
  };
  // Against the base (upright, 700, 100) the second face differs only in style, and the third in
  // style, weight and width. The fourth cannot say whether it has a glyph and is never chosen
  // here.
  std::vector<FontFace> faces = {
      {0, "Base", FaceStyle::Upright, 700, 100, has({U'a'})},
      {1, "Italic bold", FaceStyle::Italic, 700, 100, has({U'ж'})},
      {2, "Condensed italic", FaceStyle::Italic, 400, 75, has({U'ж', U'☃'})},
      {3, "Broken", FaceStyle::Upright, 400, 100, [](char32_t) -> std::optional<bool> { return std::nullopt; }},
  };
  FallbackFaceSelector selector(faces);
  EXPECT_EQ(selector.select(U'ж', {0}), std::optional<std::uint32_t>(1));  // same weight: a candidate
  EXPECT_EQ(selector.select(U'☃', {0}), std::nullopt);  // only a face differing in all three has it
  EXPECT_EQ(selector.select(U'☃', {}), std::optional<std::uint32_t>(2));  // no base: any face
  int before = probes;
  EXPECT_EQ(selector.select(U'☃', {0}), std::nullopt);  // cached, also when absent
  EXPECT_EQ(probes, before);
  // Three different questions were asked: ж with the base, ☃ with the base and ☃ without one. The
  // repeated question does not count.
  EXPECT_EQ(selector.lookups(), 3u);
}

TEST(TypingDots, EachDotSwellsInTheFirstHalfOfItsOwnCycle) {
  struct Case {
    double progress;
    int index;
    double scale;
  };
  // At 0.25 the first dot is at the peak of its swell, sin(π/2) = 1, so 0.65 + 0.35 = 1.0. At 0.75
  // it is in the resting half of the cycle.
  const Case cases[] = {{0, 0, 0.65}, {0, 1, 0.65}, {0, 2, 0.65}, {0.25, 0, 1.0}, {0.25, 2, 0.65}, {0.75, 0, 0.65}};
  for (const Case& c : cases) EXPECT_NEAR(typing::dot_scale(c.progress, c.index), c.scale, 1e-9);
  // The second dot runs 0.14 of a cycle behind the first: 0.25 - 0.14 = 0.11, a scale of about
  // 0.87. Twice that lag puts the third dot before its start, which is why it still rests above.
  EXPECT_NEAR(typing::dot_scale(0.25, 1), 0.65 + 0.35 * std::sin(2 * M_PI * 0.11), 1e-9);
}

// Every indicator reads its place in the cycle from one clock: two read at the same instant agree
// whenever each first appeared, and the place goes round once every 1.2 seconds.
TEST(TypingDots, EveryIndicatorPulsesOnTheOneClock) {
  using namespace std::chrono_literals;
  // The time is read once and passed in, so the comparisons do not depend on how long the test
  // takes.
  const auto now = std::chrono::steady_clock::now();
  const double here = typing::dots_cycle_position(now);
  EXPECT_GE(here, 0.0);
  EXPECT_LT(here, 1.0);
  EXPECT_EQ(typing::dots_cycle_position(now), here) << "a second indicator at the same instant";
  EXPECT_NEAR(typing::dots_cycle_position(now + 1200ms), here, 1e-9);
  // 2400 ms is two whole cycles and 300 ms a quarter of one. The fmod is needed when the quarter
  // crosses the end: 0.9 becomes 0.15, not 1.15.
  EXPECT_NEAR(typing::dots_cycle_position(now + 2400ms + 300ms), std::fmod(here + 0.25, 1.0), 1e-9);
}

TEST(TypingDots, HighContrastLightensTheRegularDotsAndBlackensTheBadgeRingOnly) {
  struct Case {
    bool high_contrast;
    std::uint32_t regular, compact, ring;
  };
  const Case cases[] = {{false, 0x949BA4, 0xFFFFFF, 0x151619}, {true, 0xD5D5D5, 0xFFFFFF, 0x000000}};
  for (const Case& c : cases) {
    // The looks are asked for again after each switch, so they must follow the current setting and
    // not a value stored at first use.
    set_global_high_contrast(c.high_contrast);
    EXPECT_EQ(typing::dots_look(false).colour, c.regular);
    EXPECT_EQ(typing::dots_look(true).colour, c.compact);
    EXPECT_EQ(typing::typing_badge_look().ring, c.ring);
    EXPECT_EQ(typing::typing_badge_look().pill, 0x23A559u);
  }
  set_global_high_contrast(false);
  EXPECT_EQ(typing::dots_look(true).diameter, 3);
  EXPECT_EQ(typing::dots_look(false).diameter, 5);
  EXPECT_EQ(typing::dots_look(true).width, 17);
}

TEST(TypingState, OwnNoticesSwitchRoomsAndExpire) {
  using namespace std::chrono;
  // The tests pass the time in themselves, so expiry is checked to the second without waiting.
  auto t0 = steady_clock::time_point(seconds(100));
  typing::TypingState state;
  auto a = typing::set_own_typing(state, "!a", true, t0);
  EXPECT_TRUE(a.refresh_member_list);
  EXPECT_FALSE(a.stop_previous_room);
  EXPECT_FALSE(typing::set_own_typing(state, "!a", true, t0 + seconds(3)).refresh_member_list);  // moves the time on
  auto b = typing::set_own_typing(state, "!b", true, t0 + seconds(4));
  EXPECT_TRUE(b.refresh_member_list);
  EXPECT_EQ(b.stop_previous_room, std::optional<std::string>("!a"));
  // Stopping in another room changes nothing here but still stops the notice for both.
  auto stop_a = typing::set_own_typing(state, "!a", false, t0 + seconds(5));
  EXPECT_FALSE(stop_a.refresh_member_list);
  EXPECT_EQ(state.own_typing_room, std::optional<std::string>("!b"));
  // The room still marked as typing is named in the answer, although the request was about the
  // other one, so the caller can end both notices.
  EXPECT_EQ(stop_a.stop_previous_room, std::optional<std::string>("!b"));

  // The last keystroke in "!b" was at 4 seconds, and the stop for "!a" at 5 did not move it. Ten
  // seconds later, at 14, it counts as expired: the limit itself is included.
  EXPECT_FALSE(typing::own_typing_expired(state, "!b", t0 + seconds(13)));
  EXPECT_TRUE(typing::own_typing_expired(state, "!b", t0 + seconds(14)));
  // A room without own typing reads as expired, whatever the time.
  EXPECT_TRUE(typing::own_typing_expired(state, "!c", t0 + seconds(5)));

  state.typing_members = {"@eel:x"};
  state.typing_members_room = "!a";
  EXPECT_TRUE(typing::is_member_typing(state, "@me:x", "!a", "@eel:x"));
  // The list of typing members belongs to one room, so a member in it does not count as typing
  // elsewhere.
  EXPECT_FALSE(typing::is_member_typing(state, "@me:x", "!b", "@eel:x"));
  // The user's own state comes from own_typing_room and not from the member list, which does not
  // contain this user.
  EXPECT_TRUE(typing::is_member_typing(state, "@me:x", "!b", "@me:x"));
}

// Keystrokes in one room send the notice when typing starts and renew it once it is half the
// homeserver's time-out old; the notice ends 10 seconds after the last keystroke, not the last
// notice; stopping sends a notice only while one is in effect.
TEST(TypingState, KeystrokesSendANoticeWhenTypingStartsAndRenewItBeforeTheTimeOut) {
  using namespace std::chrono;
  const auto t0 = steady_clock::time_point(seconds(100));
  typing::TypingState state;
  struct Step {
    const char* what;
    milliseconds at;
    const char* room;
    bool typing;
    bool notice;
  };
  // All steps run on one state, so their order matters. The renewal at 15 s restarts the count,
  // which keeps 20 s quiet; another room needs its own notice at once, and a second stop finds
  // nothing left to end.
  const Step steps[] = {
      {"stopping with nothing typed", 0ms, "!a", false, false},
      {"the first keystroke", 0ms, "!a", true, true},
      {"the next keystrokes", 400ms, "!a", true, false},
      {"keystrokes within the renewal time", 9s, "!a", true, false},
      {"just before the renewal", 14999ms, "!a", true, false},
      {"the renewal", 15s, "!a", true, true},
      {"after the renewal", 20s, "!a", true, false},
      {"another room", 21s, "!b", true, true},
      {"stopping there", 22s, "!b", false, true},
      {"stopping again", 23s, "!b", false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(typing::set_own_typing(state, step.room, step.typing, t0 + step.at).send_notice, step.notice);
  }
  EXPECT_FALSE(state.own_typing_room);
  // Typing for 20 seconds with a keystroke every 5: the notice stays in effect throughout.
  for (int second = 0; second <= 20; second += 5) {
    // These times start 100 seconds after t0, later than every step above, so the clock never runs
    // backwards for the state.
    typing::set_own_typing(state, "!a", true, t0 + seconds(100 + second));
    EXPECT_FALSE(typing::own_typing_expired(state, "!a", t0 + seconds(100 + second) + seconds(9))) << second;
  }
  // The last keystroke is at 120 and the renewal before it at 115. Still in effect at 129 and
  // expired at 130, the notice is timed from the keystroke.
  EXPECT_TRUE(typing::own_typing_expired(state, "!a", t0 + seconds(130)));
}

TEST(AccessibleSlider, KeysStepWithinTheLimitsAndModifiersPassThrough) {
  using accessibility::KeyModifiers;
  // NaN as a limit means there is none on that side.
  const float nan = std::nanf("");
  struct Case {
    const char* key;
    KeyModifiers mods;
    float value, minimum, maximum, step;
    std::optional<float> result;
  };
  // A step is cut off at the limit: 95 + 10 gives 100, but 105 without a maximum. A key pressed at
  // the limit still returns a value; nullopt means that the key is not the slider's to handle.
  const Case cases[] = {
      {"right", {}, 95, 0, 100, 10, 100.0f},
      {"right", {}, 100, 0, 100, 10, 100.0f},
      {"up", {}, 5, 0, 100, 10, 15.0f},
      {"left", {}, 3, 0, 100, 10, 0.0f},
      {"down", {}, 0, 0, 100, 10, 0.0f},
      {"home", {}, 42, 0, 100, 10, 0.0f},
      {"end", {}, 42, 0, 100, 10, 100.0f},
      {"right", {}, 95, 0, nan, 10, 105.0f},
      {"left", {}, 3, nan, 100, 10, -7.0f},
      {"right", {false, false, true, false, false}, 50, 0, 100, 10, std::nullopt},
      {"left", {true, false, false, false, false}, 50, 0, 100, 10, std::nullopt},
      {"pageup", {}, 50, 0, 100, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = accessibility::slider_key_value(c.key, c.mods, c.value, c.minimum, c.maximum, c.step);
    EXPECT_EQ(got, c.result) << c.key << " from " << c.value;
  }
  // The limit is the last argument: 3 - 10 = -7 is raised to 0, and 95 + 10 = 105 is lowered to
  // 100.
  EXPECT_EQ(accessibility::slider_step_down(3, 10, 0), 0.0f);
  EXPECT_EQ(accessibility::slider_step_up(95, 10, 100), 100.0f);
}

TEST(ContextMenuKey, MenuWithOrWithoutShiftAndShiftF10) {
  using accessibility::KeyModifiers;
  // The flags are positional: control first, then alt, then shift. KeyModifiers rows elsewhere in
  // these tests use the same order.
  KeyModifiers none, shift{false, false, true, false, false}, ctrl_shift{true, false, true, false, false},
      alt{false, true, false, false, false};
  EXPECT_TRUE(accessibility::is_context_menu_keystroke("menu", none));
  EXPECT_TRUE(accessibility::is_context_menu_keystroke("Menu", shift));
  EXPECT_TRUE(accessibility::is_context_menu_keystroke("MENU", none));
  EXPECT_FALSE(accessibility::is_context_menu_keystroke("menu", alt));
  EXPECT_FALSE(accessibility::is_context_menu_keystroke("f10", none));
  EXPECT_TRUE(accessibility::is_context_menu_keystroke("F10", shift));
  // Shift has to be the only modifier; adding control makes it a different shortcut.
  EXPECT_FALSE(accessibility::is_context_menu_keystroke("f10", ctrl_shift));
}

TEST(Controls, DeletedMessageReason) {
  // The space after the colon is optional and surrounding blanks are dropped, so a reason of
  // blanks alone counts as none. An ordinary message also gives nullopt, so the result alone does
  // not tell whether a message was deleted.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Message deleted", std::nullopt},
      {"Message deleted: spam", "spam"},
      {"Message deleted:    ", std::nullopt},
      {"Message deleted:spam", "spam"},
      {"Hello", std::nullopt},
  };
  for (const auto& [body, reason] : cases) EXPECT_EQ(controls::deleted_message_reason(body), reason) << body;
}

TEST(Controls, LayerEntranceAndRaisedColumn) {
  // The arguments are the progress from 0 to 1, whether the layer is closing, and its resting top.
  // Closing fades it out while it sinks 6 below that top, from 10 to 16.
  auto start_close = controls::layer_entrance_frame(0, true, 10);
  EXPECT_DOUBLE_EQ(start_close.opacity, 1);
  EXPECT_DOUBLE_EQ(start_close.top, 10);
  auto end_close = controls::layer_entrance_frame(1, true, 10);
  EXPECT_DOUBLE_EQ(end_close.opacity, 0);
  EXPECT_DOUBLE_EQ(end_close.top, 16);
  EXPECT_DOUBLE_EQ(controls::layer_entrance_frame(1, false, 0).opacity, 1);
  // The flag is part of the id, so opening and closing the same layer count as two different
  // animations.
  EXPECT_EQ(controls::layer_animation_id("room-settings", true), "room-settings-true");
  // The column sits a little above the middle: of the free 952 - 400 = 552, 45% goes above it,
  // which is 248.4, where centring would give 276.
  EXPECT_DOUBLE_EQ(controls::raised_column_space_above(952, 400), 248.4);
}

}  // namespace
}  // namespace tovren::ui::widgets_test
