// The composer's member completion: an "@" and a few letters open a popup of the room's members;
// the homeserver's member search follows a pause in typing and replaces the list; Enter, Tab or a
// click puts a Markdown link to the member's permalink in place of the "@name", which the send
// turns into a mention the message lists in "m.mentions".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/app/state/composer_state.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace composer {

inline constexpr std::size_t mention_candidate_limit = 8;
inline constexpr std::string_view mention_search_failed_prefix = "Could not search all members: ";

// The "@name" that ends at `cursor` (bytes): none inside code (a fenced block or inline code), after
// a letter, or when the text after the "@" holds white space, a bracket, a parenthesis or a backtick.
std::optional<MentionQuery> mention_query_at_cursor(std::string_view text, std::size_t cursor);

// The byte ranges [start, end) of the Markdown links to Matrix user permalinks in a composer text.
struct MentionSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const MentionSpan&) const = default;
};
std::vector<MentionSpan> composer_mention_spans(std::string_view text);

// The first 8 members of the room whose lower-cased name holds the lower-cased query, or else whose
// user id does, in the room's order; an empty query takes the first 8.
std::vector<MemberSummary> local_mention_candidates(const RoomSummary& room, std::string_view query);

// The https permalink of a user, the id percent-encoded as the permalink form asks.
std::string user_permalink(std::string_view user_id);
// What a completion inserts: "[" + the name with \ [ ] escaped and line breaks as blanks + "](" +
// the permalink + ") ". A member without a name is named by the user id.
std::string mention_markdown_link(const MemberSummary& member);

// After every change of the composer's text or caret: a new query starts a new search (the local
// matches at once, the homeserver after a pause); an unchanged one changes nothing; no query closes.
void search_mention_candidates(RootUpdate& u, const std::string& text, std::size_t cursor);
// The popup's Retry: the same query searches again.
void restart_mention_search(RootUpdate& u, const std::string& text, std::size_t cursor);
// A member search's answer; dropped unless it belongs to the newest search.
void apply_mention_search_result(MentionPickerState& picker, Result<std::vector<MemberSummary>> found,
                                 std::uint64_t generation);

// Up (-1) and Down (+1), wrapping; true while the popup is open (the key is then used up).
bool move_mention_selection(RootUpdate& u, int delta);
// Escape: true when it closed the popup (one the shown room draws).
bool dismiss_mention_picker(RootUpdate& u);

// The composer text once a member was chosen, and the caret after the inserted link (bytes).
struct MentionInsertion {
  std::string text;
  std::size_t caret = 0;
  bool operator==(const MentionInsertion&) const = default;
};
struct MentionCompletion {
  bool consumed = false;  // the key (or click) was used; false lets Enter and Tab do their own work
  std::optional<MentionInsertion> insertion;
};
// Enter and Tab (`row` none: the highlighted row) or a click on a row. A key while the list is empty
// is used up; a query that no longer matches the text closes the popup and leaves the key alone.
MentionCompletion complete_mention(RootUpdate& u, std::optional<std::size_t> row, const std::string& text,
                                   std::size_t cursor);

// Closes the popup. The generation is raised, never reset, so no earlier search's answer applies.
void close_mention_picker(MentionPickerState& picker);

}  // namespace composer
}  // namespace tovren::ui
