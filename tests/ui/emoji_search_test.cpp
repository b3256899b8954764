// The emoji table generated from Unicode's test file and gemoji, the picker's grid, the composer's
// ranked suggestions and the ":name" query before the caret.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/emoji/emoji_database.h"
#include "ui/emoji/emoji_search.h"

namespace tovren::ui::emoji_search_test {
namespace {

std::vector<std::string> glyphs(const std::vector<const EmojiEntry*>& entries) {
  std::vector<std::string> out;
  for (const auto* e : entries) out.emplace_back(e->glyph);
  return out;
}

std::vector<std::string> glyphs(const EmojiGrid& grid) {
  std::vector<std::string> out;
  for (const auto& c : grid.cells) out.push_back(c.glyph);
  return out;
}

TEST(EmojiTable, HoldsTheTestFileInOrderWithTonesAfterTheirEmoji) {
  const auto table = emoji_table();
  ASSERT_GT(table.size(), 3000u);
  EXPECT_EQ(table.front().glyph, "😀");
  EXPECT_EQ(table.front().group, 0);
  EXPECT_EQ(table.back().group, static_cast<int>(EmojiGroup::Flags));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& e = table[i];
    if (!e.has_tones()) continue;
    ASSERT_LT(e.tone.base + e.tone.tone, static_cast<int>(table.size())) << e.glyph;
    EXPECT_EQ(e.tone.base + e.tone.tone, static_cast<int>(i)) << e.glyph;
    EXPECT_TRUE(e.tone.variants == 6 || e.tone.variants == 26) << e.glyph << " " << int(e.tone.variants);
    if (e.is_tone_variant()) EXPECT_EQ(e.shortcodes.size(), 0u) << e.glyph;
  }
  // The groups run in their order, each once; no skin-tone modifier stands alone (no Component group).
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LE(table[i - 1].group, table[i].group) << table[i].glyph;
  EXPECT_EQ(find_emoji("🏻"), nullptr);
}

TEST(EmojiTable, LooksUpGlyphsWithNamesShortcodesAndTones) {
  const auto* thumbs = find_emoji("👍");
  ASSERT_NE(thumbs, nullptr);
  EXPECT_EQ(thumbs->name, "thumbs up");
  EXPECT_EQ(std::vector<std::string_view>(thumbs->shortcodes.begin(), thumbs->shortcodes.end()), (std::vector<std::string_view>{"+1", "thumbsup"}));
  EXPECT_EQ(thumbs->version_major, 0);
  EXPECT_EQ(thumbs->version_minor, 6);
  EXPECT_EQ(emoji_with_tone(*thumbs, 3).glyph, "👍🏽");
  EXPECT_EQ(emoji_with_tone(*thumbs, 3).name, "thumbs up: medium skin tone");
  EXPECT_EQ(emoji_with_tone(*thumbs, 0).glyph, "👍");
  EXPECT_EQ(&emoji_with_tone(*find_emoji("😀"), 3), find_emoji("😀"));  // no tones: unchanged
  // Names are lowered: flags keep their country in lower case.
  const auto* flag = find_emoji("🇫🇷");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->name, "flag: france");
  EXPECT_EQ(find_emoji("hello"), nullptr);
  // Every popular emoji is in the table.
  for (auto glyph : popular_emojis()) EXPECT_NE(find_emoji(glyph), nullptr) << glyph;
  EXPECT_EQ(popular_emojis().size(), 20u);
}

TEST(EmojiTermMatching, EachTermInTheNameOrAShortcode) {
  const auto& thumbs = *find_emoji("👍");
  struct Case {
    std::vector<std::string> terms;
    bool matches;
  } cases[] = {
      {{}, true},
      {{""}, true},
      {{"thumbs"}, true},
      {{"THUMBS"}, false},  // terms are searched unchanged
      {{"+1"}, true},       // only in a shortcode
      {{"thumbs", "up"}, true},
      {{"thumbs", "down"}, false},
      {{"sup", "thumb"}, true},  // each in a different field
  };
  for (const auto& c : cases) EXPECT_EQ(emoji_matches_terms(c.terms, thumbs), c.matches) << testing::PrintToString(c.terms);
}

TEST(EmojiPickerGrid, SearchCategoryAndRecent) {
  // Search: trimmed, lowered, every untoned emoji matching, in table order.
  const auto smile = emoji_picker_grid("  Smile ", std::nullopt, 0, {});
  EXPECT_TRUE(smile.searching);
  EXPECT_EQ(smile.title, "Search results — " + std::to_string(smile.cells.size()));
  ASSERT_FALSE(smile.cells.empty());
  for (const auto& cell : smile.cells) {
    const auto* e = find_emoji(cell.glyph);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->is_tone_variant()) << cell.glyph;
  }
  const auto two_words = emoji_picker_grid("thumbs up", std::nullopt, 0, {});
  EXPECT_EQ(glyphs(two_words), (std::vector<std::string>{"👍"}));
  EXPECT_EQ(two_words.cells[0].shortcode, "+1");
  const auto none = emoji_picker_grid("zzzqqq", std::nullopt, 0, {});
  EXPECT_TRUE(none.cells.empty());
  EXPECT_EQ(none.title, "Search results — 0");

  // A blank query shows the category; with tone 3 the People group shows toned glyphs.
  const auto people = emoji_picker_grid("   ", EmojiGroup::PeopleBody, 3, {});
  EXPECT_FALSE(people.searching);
  EXPECT_EQ(people.title, "People");
  EXPECT_EQ(people.cells.front().glyph, "👋🏽");
  EXPECT_EQ(people.cells.front().name, "waving hand");
  EXPECT_EQ(people.cells.front().shortcode, "wave");
  const auto smileys = emoji_picker_grid("", EmojiGroup::SmileysEmotion, 3, {});
  EXPECT_EQ(smileys.cells.front().glyph, "😀");

  // No category: the recent list as recorded, unknown texts left out.
  const std::vector<std::string> recent{"👍🏽", "mxc://x/y", "🎉"};
  const auto frequent = emoji_picker_grid("", std::nullopt, 5, recent);
  EXPECT_EQ(frequent.title, "Frequently Used");
  EXPECT_EQ(glyphs(frequent), (std::vector<std::string>{"👍🏽", "🎉"}));
}

TEST(EmojiSuggestions, RankedByShortcodeThenName) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
    bool whole;  // the whole answer, else its first entries
  } cases[] = {
      {"+1", {"👍"}, true},
      {"smile", {"😄", "😃", "😸", "😺", "😅", "😼"}, true},
      {"GRIN", {"😁", "😀"}, false},
      {"cat", {"🐱", "🐈", "😹", "😸", "😼", "🐈‍⬛", "😺", "🙀"}, true},
      {"wave", {"👋", "🌊"}, true},
      {"thumbs up", {"👍"}, false},
      {"", {"👍", "❤️", "😂", "🎉", "🔥", "👀", "😭", "🙏"}, true},
      {"qqqzzz", {}, true},
  };
  for (const auto& c : cases) {
    auto found = glyphs(search_emoji_suggestions(c.query));
    EXPECT_LE(found.size(), 8u);
    if (!c.whole && found.size() > c.expected.size()) found.resize(c.expected.size());
    EXPECT_EQ(found, c.expected) << c.query;
  }
  // After grin and grinning, the names starting with grinning.
  const auto grin = search_emoji_suggestions("grin");
  for (std::size_t i = 2; i < grin.size(); ++i) EXPECT_TRUE(grin[i]->name.starts_with("grin")) << grin[i]->name;
  // A second shortcode matches, ordered by the length of the first.
  const auto face = glyphs(search_emoji_suggestions("face"));
  ASSERT_FALSE(face.empty());
  EXPECT_EQ(face.front(), "🤦");
}

TEST(EmojiShortcodeAtCursor, QueriesBeforeTheCaret) {
  const std::string letters48(48, 'a');
  struct Case {
    std::string text;
    std::size_t caret;
    std::optional<ShortcodeQuery> expected;
  } cases[] = {
      {"hi :", 4, ShortcodeQuery{"", 3, 4}},
      {":smile", 6, ShortcodeQuery{"smile", 0, 6}},
      {"x :smile:", 9, ShortcodeQuery{"smile", 2, 9}},
      {"x :Smile", 8, ShortcodeQuery{"smile", 2, 8}},
      {"at 10:30", 8, std::nullopt},
      {"word:smile", 10, std::nullopt},
      {"https://x", 9, std::nullopt},
      {"é:smile", 8, std::nullopt},  // a non-ASCII letter before the colon
      {"(:smile", 7, ShortcodeQuery{"smile", 1, 7}},
      {"👍:ok", 7, ShortcodeQuery{"ok", 4, 7}},
      {":+1", 3, ShortcodeQuery{"+1", 0, 3}},
      {":thumbs_up", 10, ShortcodeQuery{"thumbs_up", 0, 10}},
      {":thumbs up", 10, std::nullopt},
      {":sm.ile", 7, std::nullopt},
      {":" + letters48, 49, ShortcodeQuery{letters48, 0, 49}},
      {":" + letters48 + "a", 50, std::nullopt},
      {":" + letters48 + ":", 50, ShortcodeQuery{letters48, 0, 50}},
      {":smile and more", 4, ShortcodeQuery{"smi", 0, 4}},
      {"hi ::", 5, std::nullopt},
      {"no colon", 8, std::nullopt},
      {":x", 3, std::nullopt},       // caret past the end
      {":👍", 2, std::nullopt},      // caret inside a character
      {":é", 3, std::nullopt},       // a non-ASCII name
  };
  for (const auto& c : cases) EXPECT_EQ(emoji_shortcode_at_cursor(c.text, c.caret), c.expected) << c.text << " @" << c.caret;
}

}  // namespace
}  // namespace tovren::ui::emoji_search_test
