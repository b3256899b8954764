// How the user's emojis are remembered: the recent list and the use counts in the settings, and
// the quick reactions made of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "settings/live_settings.h"

namespace tovren::ui {

// At most three recent emojis, the most used first (equal counts keep the recent order).
std::vector<std::string> quick_reactions(const std::vector<std::string>& recent,
                                         const std::map<std::string, std::uint64_t>& use_counts);
// Moves the emoji to the front of the recent list (at most 32) and counts its use.
void record_emoji_use(LiveSettings& settings, const std::string& emoji);

}  // namespace tovren::ui
