// The message search panel's snapshot from the root state, and the rules behind its texts.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ui/app/root_state.h"
#include "ui/search/search_snapshot.h"

namespace tovren::ui::search {

inline constexpr std::size_t search_snippet_limit = 300;  // characters

SearchPanelSnapshot build_search_panel_snapshot(const RootState& state);
// The conversations a search covers: the chosen rooms and every room nested at any depth under a
// chosen space, provided the room list holds it and it is neither a space nor an invitation; all
// such rooms when nothing is chosen.
std::set<std::string> resolve_search_scope(const RootState& state, const std::vector<std::string>& entries);
// The rooms and spaces the "Choose channels" list offers for a filter typed in any case: every
// room of the list but invitations whose shown name or id holds the filter; the chosen ones first,
// then spaces, then by lower-cased name, the room list's order among equals.
std::vector<const RoomSummary*> collect_scope_candidates(const RootState& state, const std::string& filter,
                                                         const std::vector<std::string>& scope_entries);
// A server time as "%Y-%m-%d %H:%M UTC"; empty when it has no calendar date.
std::string search_time_text(std::int64_t timestamp_ms);

}  // namespace tovren::ui::search
