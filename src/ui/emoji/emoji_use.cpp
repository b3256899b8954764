/*
 * Ranks quick reactions from the recent list and the use counts, and updates both when an emoji is
 * used; an emoji pushed off the list keeps its count.
 */
#include "ui/emoji/emoji_use.h"

#include <algorithm>
#include <limits>

namespace tovren::ui {

std::vector<std::string> quick_reactions(const std::vector<std::string>& recent,
                                         const std::map<std::string, std::uint64_t>& use_counts) {
  std::vector<std::string> list = recent;
  if (list.size() > 1) {
    auto count = [&](const std::string& e) {
      auto found = use_counts.find(e);
      return found == use_counts.end() ? 0 : found->second;
    };
    // Sorted before the cut to three, so an older but often used emoji can still get in.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return count(a) > count(b); });
  }
  if (list.size() > 3) list.resize(3);
  return list;
}

void record_emoji_use(LiveSettings& settings, const std::string& emoji) {
  auto& recent = settings.recent_emojis;
  recent.erase(std::remove(recent.begin(), recent.end(), emoji), recent.end());
  recent.insert(recent.begin(), emoji);
  if (recent.size() > 32) recent.resize(32);
  auto& count = settings.emoji_use_counts[emoji];
  // Stops at the maximum instead of wrapping to 0.
  if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
}

}  // namespace tovren::ui
