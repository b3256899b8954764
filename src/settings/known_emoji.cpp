/*
 * Answers emoji lookups from a list compiled into the program, hashed into a set on the first
 * call; matching is byte for byte.
 */
#include "settings/known_emoji.h"

#include <iterator>
#include <unordered_set>

namespace tovren {
namespace {

constexpr std::string_view kKnownEmoji[] = {
#include "tovren/known_emoji.inc"
};

}  // namespace

bool is_known_emoji(std::string_view text) {
  static const std::unordered_set<std::string_view> known(std::begin(kKnownEmoji), std::end(kKnownEmoji));
  return known.contains(text);
}

}  // namespace tovren
