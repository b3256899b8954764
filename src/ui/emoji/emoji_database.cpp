/*
 * Serves lookups by glyph, group and skin tone over one static table compiled in from an include.
 * What they find points into that table instead of being copied. Group and tone lookups work by
 * position, so they rely on the order of its entries.
 */
#include "ui/emoji/emoji_database.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace tovren::ui {
namespace {

#include "tovren/emoji_table.inc"

constexpr std::string_view kPopular[] = {"👍", "❤️", "😂", "🎉", "🔥", "👀", "😭", "🙏", "💀", "✨",
                                         "✅", "🥳", "🤔", "👏", "🚀", "💯", "😄", "😅", "😍", "🫡"};

}  // namespace

std::span<const EmojiEntry> emoji_table() { return kTable; }

const EmojiEntry* find_emoji(std::string_view glyph) {
  // Built on the first call and kept; a glyph that occurs twice keeps its first entry, since
  // emplace does not overwrite.
  static const auto by_glyph = [] {
    std::unordered_map<std::string_view, const EmojiEntry*> map;
    map.reserve(std::size(kTable));
    for (const auto& entry : kTable) map.emplace(entry.glyph, &entry);
    return map;
  }();
  auto it = by_glyph.find(glyph);
  return it == by_glyph.end() ? nullptr : it->second;
}

std::span<const EmojiEntry> emoji_group(EmojiGroup group) {
  // The table is ordered by group, so each group is one run.
  auto g = static_cast<std::uint8_t>(group);
  auto first = std::ranges::find_if(kTable, [g](const EmojiEntry& e) { return e.group == g; });
  // A group without entries leaves both ends at the table's end, which gives an empty span.
  auto last = std::find_if(first, std::end(kTable), [g](const EmojiEntry& e) { return e.group != g; });
  return {first, last};
}

const EmojiEntry& emoji_with_tone(const EmojiEntry& entry, std::uint8_t tone) {
  if (!entry.has_tones() || tone == 0) return entry;
  const auto& family = entry.tone;
  if (tone >= family.variants) return entry;
  // Counts from the family's base, so a toned entry can switch tone too: base 100 with tone 3
  // gives entry 103.
  return kTable[family.base + tone];
}

std::optional<std::string_view> first_shortcode(const EmojiEntry& entry) {
  if (entry.shortcodes.empty()) return std::nullopt;
  return entry.shortcodes.front();
}

std::span<const std::string_view> popular_emojis() { return kPopular; }

}  // namespace tovren::ui
