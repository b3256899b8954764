/*
 * Picks the next focus region from the window's state alone. With the search panel open in a
 * conversation it walks a ring of the regions that can be reached; otherwise fixed rules apply,
 * and views without regions lead to the window's start.
 */
#include "ui/layers/region_cycling.h"

#include <algorithm>

namespace tovren::ui {

bool composer_reachable(bool conversation_shown, bool previewing_unjoined_room, bool room_selected, bool voice_channel,
                        bool in_call_in_room, bool call_chat_hidden) {
  return conversation_shown && !previewing_unjoined_room && room_selected && !voice_channel &&
         !(in_call_in_room && call_chat_hidden);
}

FocusRegion next_focus_region(const RegionContext& c, std::optional<FocusRegion> focused, bool backwards) {
  bool narrow = c.window_width < 1100;
  if (c.main_view == 1 && c.search_panel_open) {
    std::vector<FocusRegion> ring{FocusRegion::Sidebar};
    if (!(c.search_wide_only && narrow)) ring.push_back(FocusRegion::Search);
    // At a width of 1000, with neither a wide-only panel nor a result beside it, the panel covers
    // the composer and the ring is sidebar, search.
    bool covered = !c.search_wide_only && !c.search_result_beside && (narrow || c.search_expanded);
    if (c.composer_reachable && !covered) ring.push_back(FocusRegion::Composer);
    auto at = focused ? std::find(ring.begin(), ring.end(), *focused) : ring.end();
    // Focus outside the ring enters at the sidebar in both directions.
    if (at == ring.end()) return ring.front();
    auto i = static_cast<std::size_t>(at - ring.begin());
    std::size_t n = ring.size();
    // Adding `n` first keeps the unsigned index from wrapping below zero: from 0 of 3, backwards
    // gives (0 + 3 - 1) % 3 = 2.
    return ring[backwards ? (i + n - 1) % n : (i + 1) % n];
  }
  if (c.main_view == 1 || c.main_view == 4 || c.main_view == 5) {
    bool composer = c.main_view == 1 && c.composer_reachable;
    if (!backwards) {
      if (focused == FocusRegion::Sidebar) return composer ? FocusRegion::Composer : FocusRegion::WindowStart;
      if (focused == FocusRegion::Composer) return FocusRegion::WindowStart;
      return FocusRegion::Sidebar;
    }
    if (focused == FocusRegion::Composer) return FocusRegion::Sidebar;
    if (focused == FocusRegion::Sidebar) return FocusRegion::WindowStart;
    return composer ? FocusRegion::Composer : FocusRegion::WindowStart;
  }
  return FocusRegion::WindowStart;
}

}  // namespace tovren::ui
