// The emoji database as the settings loader needs it: is a text one known emoji?
#pragma once

#include <string_view>

namespace tovren {

// True when `text` is exactly one emoji of the Unicode emoji list (any qualified form, skin tones included).
bool is_known_emoji(std::string_view text);

}  // namespace tovren
