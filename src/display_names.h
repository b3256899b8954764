// The names drawn for people. A display name is chosen by another member, so it is drawn inside a
// first-strong isolate with its own bidirectional controls closed (it never reorders the text around
// it), bounded in length, and followed by the user id when another member's name looks the same.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "records/records.h"

namespace tovren {

// The longest name drawn, in characters (grapheme clusters); a longer one ends in "…".
inline constexpr std::size_t drawn_name_limit = 64;

// `text` inside U+2068 … U+2069: embeddings and overrides it opens are closed with U+202C and isolates
// with U+2069 before the end; closers that match nothing inside it are dropped, so nothing in it can
// end the isolate early or reach the text after it.
std::string isolated_text(std::string_view text);

// `name` cut to `drawn_name_limit` characters with "…", then isolated when it holds right-to-left text,
// bidirectional controls or a paragraph end (anything else reads the same in left-to-right text).
std::string drawn_name(std::string_view name);

// What a name looks like on screen, for telling whether two names can be told apart: formatting and
// invisible characters dropped, overridden runs in the order they are drawn, compatibility forms
// folded and white space collapsed.
std::string name_look(std::string_view name);

// The joined and invited members of one room, by the look of their names.
class RoomNames {
 public:
  RoomNames() = default;
  explicit RoomNames(std::span<const MemberSummary> members);

  // The drawn name of the member `user_id` known as `name` (its user id without a display name):
  // `drawn_name(name)`, then " (" user id ")" when another member's name looks the same.
  std::string drawn(std::string_view user_id, std::string_view name) const;
  // Whether a member other than `user_id` has a name that looks like `name`.
  bool ambiguous(std::string_view user_id, std::string_view name) const;

 private:
  struct Holders {
    std::string first;  // one member with the look
    bool several = false;
  };
  std::unordered_map<std::string, Holders> by_look_;
};

}  // namespace tovren
