// The message search panel's snapshot from the root state, and the rules behind its texts.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ui/root/root_state.h"
#include "ui/search/search_snapshot.h"

namespace tovren::ui::search {

inline constexpr std::size_t search_snippet_limit = 300;  // characters

SearchPanelSnapshot build_search_panel_snapshot(const RootState& state);
// The conversations a search covers: the chosen rooms and every room nested at any depth under a
// chosen space, provided the room list holds it and it is neither a space nor an invitation; all
// such rooms when nothing is chosen.
std::set<std::string> resolve_search_scope(const RootState& state, const std::vector<std::string>& entries);
// A server time as "%Y-%m-%d %H:%M UTC"; empty when it has no calendar date.
std::string search_time_text(std::int64_t timestamp_ms);

}  // namespace tovren::ui::search
