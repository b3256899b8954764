/*
 * Decides what short lists contain and how their entries rank, from values passed in and without
 * state of its own. The section tests that take no index build a ScopeIndex for one question and
 * forward to the overload holding the rule. The only memory across calls is the set of requested
 * image addresses, which the caller owns.
 */
#include "ui/app/derived_lists.h"

#include <algorithm>

namespace tovren::ui {

namespace {
// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}
}  // namespace

bool listed_in_text_section(const RootState& root, const RoomSummary& room) {
  return listed_in_text_section(root, ScopeIndex(root), room);
}

bool listed_in_text_section(const RootState& root, const ScopeIndex& index, const RoomSummary& room) {
  // Tests the room's own kind, while the voice section asks the index for the effective kind.
  if (room.kind == RoomKind::Voice || !index.in_scope(root.scope, room)) return false;
  if (root.scope.kind != NavigationScope::Kind::Space) return true;
  return !index.in_hierarchy(root.scope.space_id, room.id);
}

bool listed_in_voice_section(const RootState& root, const RoomSummary& room) {
  return listed_in_voice_section(root, ScopeIndex(root), room);
}

bool listed_in_voice_section(const RootState& root, const ScopeIndex& index, const RoomSummary& room) {
  // A direct chat keeps its own kind; any other room takes the kind its first hierarchy entry records.
  return index.effective_kind(room) == RoomKind::Voice && index.in_scope(root.scope, room);
}

std::optional<EmojiRank> emoji_suggestion_rank(const EmojiCandidate& entry, const std::string& query) {
  // 5 means no match, one above the worst rank kept, so an entry without shortcodes depends on its
  // name.
  unsigned shortcode_score = 5;
  for (const std::string& code : entry.shortcodes) {
    unsigned score = code == query ? 0 : code.starts_with(query) ? 1 : contains_text(code, query) ? 2 : 5;
    shortcode_score = std::min(shortcode_score, score);
  }
  const std::string name = ascii_lower(entry.name);
  // A name match can only improve the shortcode score. For the query "smi", "Smiling Face" with
  // the sole shortcode "grin" goes from 5 to 3; with "smile" it stays at 1.
  unsigned rank = name.starts_with(query) ? std::min(shortcode_score, 3u)
                  : contains_text(name, query) ? std::min(shortcode_score, 4u)
                                          : shortcode_score;
  if (rank > 4) return std::nullopt;
  return EmojiRank{rank, entry.shortcodes.empty() ? entry.name.size() : entry.shortcodes.front().size()};
}

std::unordered_set<std::string> users_in_call(const std::vector<std::string>& participants) {
  std::unordered_set<std::string> users;
  for (const std::string& identity : participants) {
    // The last colon is the one to cut at because a Matrix user id contains one itself:
    // "@ann:example.org:DEV" gives "@ann:example.org". Several devices of one user collapse into
    // one entry.
    auto colon = identity.rfind(':');
    users.insert(colon == std::string::npos ? identity : identity.substr(0, colon));
  }
  return users;
}

std::vector<std::string> image_addresses_to_fetch(const std::vector<std::string>& addresses, const LoadedImages& handled,
                                                  std::unordered_set<std::string>& requested) {
  std::vector<std::string> wanted;
  for (const std::string& address : addresses) {
    if (!address.starts_with("mxc://") || handled.contains(address)) continue;
    // insert() reports whether the address was new, which also drops repeats within this list
    // while keeping its order.
    if (requested.insert(address).second) wanted.push_back(address);
  }
  return wanted;
}

std::vector<std::string> push_to_talk_keys_to_bind(const std::vector<std::string>& keys) {
  std::vector<std::string> kept;
  std::copy_if(keys.begin(), keys.end(), std::back_inserter(kept), [](const std::string& k) { return !k.empty(); });
  return kept;
}

}  // namespace tovren::ui
