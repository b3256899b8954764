// Loading a space's hierarchy into the root: at most one load per space at a time and, unless
// forced, one per 30 seconds; a space shown for the first time fills page by page, one already
// known keeps its list until the answer, which is merged into it (rooms already shown keep their
// order, new ones follow in the server's order) and written to the space's cache file.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

inline constexpr std::chrono::seconds space_hierarchy_reload_interval{30};

// Upserts `incoming` into `list` by room id: a known room is replaced in place, a new one appended.
void merge_space_rooms(std::vector<SpaceRoomSummary>& list, const std::vector<SpaceRoomSummary>& incoming);
// Drops the rooms `incoming` lacks, then merges it.
void replace_space_rooms(std::vector<SpaceRoomSummary>& list, const std::vector<SpaceRoomSummary>& incoming);

// Starts a load of the space unless one runs or (without `force`) the last started under 30 s ago.
void refresh_space_hierarchy(RootUpdate& update, const std::string& space_id, bool force,
                             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The appliers of a running load; each does nothing unless the root still holds `session`.
// A page: merged into the space's list (created when missing). False when it was not applied.
bool apply_space_hierarchy_page(RootUpdate& update, const SessionHandle& session, const std::string& space_id,
                                const std::vector<SpaceRoomSummary>& page);
// The space's current list merged with the answer (the state is not changed).
std::vector<SpaceRoomSummary> merge_space_hierarchy_answer(const RootState& state, const std::string& space_id,
                                                           const std::vector<SpaceRoomSummary>& answer);
// The end of the load: the merged list, or the failure's text kept for the sidebar.
void finish_space_hierarchy_load(RootUpdate& update, const SessionHandle& session, const std::string& space_id,
                                 Result<std::vector<SpaceRoomSummary>> merged);

// Cancels every running load (the session's state is being reset).
void abort_space_hierarchy_loads(RootState& state);

}  // namespace tovren::ui
