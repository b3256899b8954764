// The quick switcher's slice of the root state: every entry that can be opened (built when the
// switcher opens), the entries listed for the current query and the highlighted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovren::ui {

// What choosing an entry opens.
struct QuickSwitchTarget {
  enum class Kind { Room, Space, Preview, Invitations } kind = Kind::Room;
  std::string room_id;   // Room, Preview
  std::string space_id;  // Space, Preview
  bool direct = false;   // Invitations: the invitation is a direct chat's

  bool operator==(const QuickSwitchTarget&) const = default;
};

struct QuickSwitchCandidate {
  std::string room_id;
  std::string title;
  std::string subtitle;
  std::string search_text;  // every text a query word may match, one per line
  QuickSwitchTarget target;
  std::uint64_t latest_activity = 0;  // 0 for a space's room that is not joined
  // Lower-cased once when the entry is made, so a keystroke only compares.
  std::string title_key;
  std::string search_key;

  bool operator==(const QuickSwitchCandidate&) const = default;
};

struct QuickSwitchState {
  std::string query;
  std::vector<QuickSwitchCandidate> candidates;  // every entry, built at each opening
  std::vector<QuickSwitchCandidate> results;     // at most 50, best first
  std::size_t highlighted = 0;
  std::size_t total = 0;  // matches before the list's cut
};

}  // namespace tovren::ui
