// The names drawn for people. A display name is chosen by another member, so it is drawn without the
// embeddings, overrides and isolates it holds (they could make it read as another text), inside a
// first-strong isolate (it never reorders the text around it), bounded in length, and followed by the
// user id when another member's name could be mistaken for it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "records/records.h"

namespace tovren {

// The longest name drawn, in characters (grapheme clusters); a longer one ends in "…".
inline constexpr std::size_t drawn_name_limit = 64;
// The longest name drawn before the user id that tells it apart, so the id stays on the line.
inline constexpr std::size_t disambiguated_name_limit = 32;

// `text` inside U+2068 … U+2069: embeddings and overrides it opens are closed with U+202C and isolates
// with U+2069 before the end; closers that match nothing inside it are dropped, so nothing in it can
// end the isolate early or reach the text after it.
std::string isolated_text(std::string_view text);

// `text` cut to `limit` characters (grapheme clusters), a cut text ending in "…".
std::string cut_to_characters(std::string_view text, std::size_t limit);

// `name` without its embeddings, overrides and isolates, cut to `drawn_name_limit` characters with
// "…", then isolated when it holds right-to-left text, marks or a paragraph end (anything else reads
// the same in left-to-right text).
std::string drawn_name(std::string_view name);

// The longest room name shown, in characters; the Matrix specification caps a name at 255 bytes.
inline constexpr std::size_t shown_room_name_limit = 255;
// A room's name as the window shows it everywhere: its embeddings, overrides and isolates dropped
// (a name chosen by any member with the power to rename would reorder the texts around it), cut
// to `shown_room_name_limit` characters with "…".
std::string shown_room_name(std::string_view name);

// `text` without its embeddings, overrides and isolates: what another member wrote never reorders
// what is drawn ("gnp.exe" inside an override would read "exe.png").
std::string without_directional_controls(std::string_view text);

// The most of a topic that the places showing it in a line or a few draw, in characters: more
// than the widest window holds, so that a topic as long as an event may be is not laid out whole
// on every refresh (the room's details show it whole).
inline constexpr std::size_t shown_topic_limit = 1000;
// `topic` without its directional controls, cut to `shown_topic_limit` characters with "…".
std::string shown_topic(std::string_view topic);

// What a name looks like on screen, for telling whether two names can be mistaken for each other:
// formatting and invisible characters dropped, overridden runs in the order they would be drawn,
// compatibility forms folded, white space collapsed, then the confusable skeleton of Unicode's
// security mechanisms (a Cyrillic "а" and a Latin "a" have the same one).
std::string name_look(std::string_view name);

// The joined and invited members of one room, by the look of their names.
class RoomNames {
 public:
  RoomNames() = default;
  explicit RoomNames(std::span<const MemberSummary> members);

  // The drawn name of the member `user_id` known as `name` (its user id without a display name):
  // `drawn_name(name)`, or, when another member's name looks the same, the name cut to
  // `disambiguated_name_limit` characters and " (" user id ")".
  std::string drawn(std::string_view user_id, std::string_view name) const;
  // The same in two parts, for a place that draws the user id apart from the name: the drawn name,
  // and the drawn user id when it tells the name apart (else empty).
  struct DrawnParts {
    std::string name;
    std::string user_id;
  };
  DrawnParts drawn_parts(std::string_view user_id, std::string_view name) const;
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
