// The quick switcher's entries and their ranking: every room of the room list and every channel
// of a loaded space hierarchy that is not joined, each with the texts a query is matched against;
// a query's words must all occur in an entry's texts, and entries whose name matches the whole
// query come first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app/state/quick_switch_state.h"

namespace tovren::ui {

struct RootState;

// At most this many entries are listed; the total counts every match.
inline constexpr std::size_t quick_switch_list_limit = 50;

// Lower case with the full Unicode mapping (a byte-wise mapping for plain ASCII text).
std::string quick_switch_lower(std::string_view text);

// An entry with its lower-cased keys filled in.
QuickSwitchCandidate make_quick_switch_candidate(std::string room_id, std::string title, std::string subtitle,
                                                 std::string search_text, QuickSwitchTarget target,
                                                 std::uint64_t latest_activity);

// Every entry that can be opened, rooms of the room list first (each id once), then the channels
// of the loaded hierarchies that are in no earlier entry, spaces in id order.
std::vector<QuickSwitchCandidate> build_quick_switch_candidates(const RootState& root);

// A query split at Unicode white space into lower-cased words, and those words joined by blanks.
struct QuickSwitchQuery {
  std::vector<std::string> words;
  std::string joined;

  bool operator==(const QuickSwitchQuery&) const = default;
};
QuickSwitchQuery normalise_quick_switch_query(std::string_view text);

// None when a word is missing from the entry's texts; else 0 (the name is the query), 1 (the name
// starts with it), 2 (the name holds it elsewhere) or 3 (only the other texts matched). The empty
// query ranks every entry 0.
std::optional<int> quick_switch_match_rank(const QuickSwitchQuery& query, const QuickSwitchCandidate& candidate);

struct QuickSwitchMatches {
  std::vector<QuickSwitchCandidate> results;  // the first 50, best first
  std::size_t total = 0;
};
// Ranked by the match, then the latest activity (newest first), the lower-cased name and the room
// id (both by bytes), then the place in `candidates`.
QuickSwitchMatches filter_quick_switch(const std::vector<QuickSwitchCandidate>& candidates, std::string_view query);

}  // namespace tovren::ui
