// Finding emoji by what the user typed: the picker's grid, the composer's ranked ":name"
// suggestions and the shortcode query before the caret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/emoji/emoji_database.h"

namespace tovren::ui {

// True when every term occurs in the entry's ASCII-lowered name or in one of its shortcodes (terms
// are compared as given; an empty term, or no terms, always match).
bool emoji_matches_terms(std::span<const std::string> terms, const EmojiEntry& entry);

// One cell of the picker's grid: the glyph with the skin tone applied, name and first shortcode of
// the untoned emoji.
struct EmojiCell {
  std::string glyph;
  std::string name;
  std::optional<std::string> shortcode;

  bool operator==(const EmojiCell&) const = default;
};

struct EmojiGrid {
  std::string title;
  std::vector<EmojiCell> cells;
  bool searching = false;  // no category tab is selected while searching

  bool operator==(const EmojiGrid&) const = default;
};

// The category tab titles, by group.
std::string_view emoji_group_title(EmojiGroup group);

// What the picker shows: search results for a query that is not blank, else the selected group,
// else the recent emojis (as recorded, untoned, unknown texts left out).
EmojiGrid emoji_picker_grid(std::string_view query, std::optional<EmojiGroup> category, std::uint8_t skin_tone,
                            std::span<const std::string> recent);

// The composer's completion: at most 8 entries, best first (exact shortcode, shortcode prefix,
// shortcode infix, name prefix, name infix; then the shorter first shortcode).
std::vector<const EmojiEntry*> search_emoji_suggestions(std::string_view query);

// A ":name" being typed before the caret: the lowered name and the byte range a chosen emoji replaces.
struct ShortcodeQuery {
  std::string query;
  std::size_t start = 0;  // the opening colon
  std::size_t end = 0;    // the caret

  bool operator==(const ShortcodeQuery&) const = default;
};
inline constexpr std::size_t max_shortcode_query = 48;

std::optional<ShortcodeQuery> emoji_shortcode_at_cursor(std::string_view text, std::size_t caret);

}  // namespace tovren::ui
