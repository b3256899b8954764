/*
 * Turns typed text into emoji in three separate ways: a grid of cells, a short ranked list of
 * suggestions, and the shortcode fragment that ends at a caret. The grid search and the ranked
 * list walk the whole emoji table and leave out tone variants, so one emoji does not show up again
 * for its skin tones. Queries are lowered by the ASCII helper before they are compared. Nothing is
 * remembered between calls, and offsets into text are UTF-8 bytes throughout.
 */
#include "ui/emoji/emoji_search.h"

#include <QChar>
#include <algorithm>
#include <string>
#include <array>

#include "ui/app/derived_lists.h"

namespace tovren::ui {
namespace {

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through untouched and the
// length stays the same; "É" is not lowered.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

EmojiCell cell_of(const EmojiEntry& untoned, const EmojiEntry& shown) {
  EmojiCell cell{std::string(shown.glyph), std::string(untoned.name), std::nullopt};
  if (auto code = first_shortcode(untoned)) cell.shortcode = std::string(*code);
  return cell;
}

// Indexed by the numeric value of the group, so the order here must follow the enumerators of
// EmojiGroup; a missing title would still compile and leave an empty one at the end.
constexpr std::array<std::string_view, emoji_group_count> kGroupTitles = {
    "Smileys & Emotion", "People", "Nature", "Food & Drink", "Travel", "Activities", "Objects", "Symbols", "Flags"};

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point that ends just before `pos` (0 for a broken sequence).
char32_t code_point_before(std::string_view text, std::size_t pos) {
  // Needs pos to be at least 1, since 0 would wrap around; the caller checks that something stands
  // before the colon.
  std::size_t start = pos - 1;
  while (start > 0 && is_utf8_continuation(text[start])) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = pos - start;
  const std::size_t expected = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (expected != length) return 0;
  if (length == 1) return lead;
  // The mask keeps the payload bits of the lead byte: for "é" (C3 A9) the length is 2, the mask
  // 0x1F leaves 3, and appending the low six bits of A9 gives 0xE9.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = start + 1; i < pos; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return cp;
}

bool is_shortcode_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '_';
}

}  // namespace

bool emoji_matches_terms(std::span<const std::string> terms, const EmojiEntry& entry) {
  const std::string name = ascii_lower(entry.name);
  for (const auto& term : terms) {
    if (name.find(term) != std::string::npos) continue;
    bool in_shortcode = std::ranges::any_of(entry.shortcodes, [&](std::string_view code) {
      return code.find(term) != std::string_view::npos;
    });
    if (!in_shortcode) return false;
  }
  return true;
}

std::string_view emoji_group_title(EmojiGroup group) { return kGroupTitles[static_cast<std::size_t>(group)]; }

EmojiGrid emoji_picker_grid(std::string_view query, std::optional<EmojiGroup> category, std::uint8_t skin_tone,
                            std::span<const std::string> recent) {
  EmojiGrid grid;
  const std::string lowered = ascii_lower(trim(query));
  if (!lowered.empty()) {
    grid.searching = true;
    const auto words = split_words(lowered);
    for (const auto& entry : emoji_table()) {
      if (entry.is_tone_variant() || !emoji_matches_terms(words, entry)) continue;
      grid.cells.push_back(cell_of(entry, emoji_with_tone(entry, skin_tone)));
    }
    grid.title = "Search results — " + std::to_string(grid.cells.size());
    return grid;
  }
  if (category) {
    for (const auto& entry : emoji_group(*category)) {
      if (entry.is_tone_variant()) continue;
      grid.cells.push_back(cell_of(entry, emoji_with_tone(entry, skin_tone)));
    }
    grid.title = std::string(emoji_group_title(*category));
    return grid;
  }
  for (const auto& text : recent)
    if (const auto* entry = find_emoji(text)) grid.cells.push_back(cell_of(*entry, *entry));
  grid.title = "Frequently Used";
  return grid;
}

std::vector<const EmojiEntry*> search_emoji_suggestions(std::string_view query) {
  constexpr std::size_t limit = 8;
  std::vector<const EmojiEntry*> found;
  if (query.empty()) {
    for (auto glyph : popular_emojis()) {
      if (found.size() == limit) break;
      if (const auto* entry = find_emoji(glyph)) found.push_back(entry);
    }
    return found;
  }
  const std::string q = ascii_lower(query);
  struct Scored {
    EmojiRank rank;
    const EmojiEntry* entry;
  };
  // The whole table is scored before the limit applies, because a better rank may come late in the
  // table.
  std::vector<Scored> scored;
  for (const auto& entry : emoji_table()) {
    if (entry.is_tone_variant()) continue;
    const EmojiCandidate candidate{std::string(entry.name),
                                   std::vector<std::string>(entry.shortcodes.begin(), entry.shortcodes.end())};
    if (auto rank = emoji_suggestion_rank(candidate, q)) scored.push_back({*rank, &entry});
  }
  // Stable, so entries equal in rank and length keep their table order.
  std::ranges::stable_sort(scored, [](const Scored& a, const Scored& b) {
    return a.rank.rank != b.rank.rank ? a.rank.rank < b.rank.rank : a.rank.tie_length < b.rank.tie_length;
  });
  for (const auto& s : scored) {
    if (found.size() == limit) break;
    found.push_back(s.entry);
  }
  return found;
}

std::optional<ShortcodeQuery> emoji_shortcode_at_cursor(std::string_view text, std::size_t caret) {
  if (caret > text.size()) return std::nullopt;
  if (caret < text.size() && is_utf8_continuation(text[caret])) return std::nullopt;
  const std::string_view before = text.substr(0, caret);
  // With ":smile:" and the caret at 7, the last colon is at 6, right before the caret, so the
  // search steps back to the colon at 0 and the range becomes 0 to 7, closing colon included.
  std::size_t open = before.rfind(':');
  if (open == std::string_view::npos) return std::nullopt;
  if (open + 1 == caret && open > 0) {
    // A closing colon just typed: the name starts at the colon before it, when there is one.
    std::size_t earlier = before.rfind(':', open - 1);
    if (earlier != std::string_view::npos) open = earlier;
  }
  if (open > 0) {
    const char prev = text[open - 1];
    if (prev == '/' || prev == ':' || prev == '\\') return std::nullopt;
    // A letter or digit before the colon means it belongs to running text, as in "12:30", where
    // the 2 rules it out; the whole code point is decoded so that non-ASCII letters count too.
    const char32_t cp = code_point_before(text, open);
    if (QChar::isLetterOrNumber(cp)) return std::nullopt;
  }
  std::string_view name = before.substr(open + 1);
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  if (name.size() > max_shortcode_query) return std::nullopt;
  if (name.find(':') != std::string_view::npos) return std::nullopt;
  // An empty name passes, so a lone colon gives an empty query, for which the suggestions are the
  // popular emojis; a space after the colon ends the query.
  if (!std::ranges::all_of(name, is_shortcode_char)) return std::nullopt;
  // "::" with the first as the opening colon: an empty name already closed.
  if (name.empty() && before.size() >= open + 2 && before.substr(open, 2) == "::") return std::nullopt;
  return ShortcodeQuery{ascii_lower(name), open, caret};
}

}  // namespace tovren::ui
