// The emoji table: Unicode's emoji in the order of its emoji test file, with names, groups,
// skin-tone variants and GitHub shortcodes. Entries are addressed by their position.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tovren::ui {

// Where a toned emoji stands: its untoned entry (followed directly by its variants, so tone t sits
// t places after it), how many entries that family has (6, or 26 for two people) and this tone.
struct EmojiTone {
  std::uint16_t base = 0;
  std::uint8_t variants = 0;
  std::uint8_t tone = 0;  // 0 untoned, 1 light .. 5 dark, 6..25 two-tone combinations
};

struct EmojiEntry {
  std::string_view glyph;
  std::string_view name;  // CLDR short name, lower case
  std::uint8_t version_major = 0;
  std::uint8_t version_minor = 0;
  std::uint8_t group = 0;
  EmojiTone tone;  // variants 0: no skin tones
  std::span<const std::string_view> shortcodes;  // preferred first

  // A toned variant (not the untoned head of a family).
  bool has_tones() const { return tone.variants != 0; }
  bool is_tone_variant() const { return tone.tone != 0; }
};

enum class EmojiGroup : std::uint8_t {
  SmileysEmotion, PeopleBody, AnimalsNature, FoodDrink, TravelPlaces, Activities, Objects, Symbols, Flags
};
inline constexpr std::size_t emoji_group_count = 9;

std::span<const EmojiEntry> emoji_table();
// The entry whose glyph is exactly `glyph`.
const EmojiEntry* find_emoji(std::string_view glyph);
// The entries of one group in table order.
std::span<const EmojiEntry> emoji_group(EmojiGroup group);
// The variant of `entry` with `tone` (its own family), or the entry itself when it has none.
const EmojiEntry& emoji_with_tone(const EmojiEntry& entry, std::uint8_t tone);
// The first shortcode, when the emoji has one.
std::optional<std::string_view> first_shortcode(const EmojiEntry& entry);

// The fixed favourites the suggestions start from and the recent list is seeded with.
std::span<const std::string_view> popular_emojis();

}  // namespace tovren::ui
