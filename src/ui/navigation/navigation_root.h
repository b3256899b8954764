// Saving and restoring where the user was, on the root state. After the session's first room
// list has applied the saved state once, every change of scope or selection is recorded in the
// scope's entry and the whole state goes to the writer; before it, nothing is saved, so the saved
// file is never overwritten by the empty start-up state. Demo mode saves nothing.
#pragma once

#include <filesystem>
#include <optional>

#include "ui/app/root_state.h"

namespace tovren::ui {

// Empties the slice when the root's session is not the one it belongs to (a new activation).
void adopt_navigation_session(RootState& state);

// The current selection of the current scope.
NavigationSelection current_navigation_selection(const RootState& state);
// The state the writer gets: the scope and one pair per scope entry.
NavigationState build_navigation_state(const RootState& state);

// Applies the pending saved state (or the first-start choice) once per session; called right after
// a room list is installed.
void restore_navigation_state(RootState& state);

// Records a changed place and hands the state to the writer (started on first use) for `path`.
void save_navigation_state(RootState& state, const std::optional<std::filesystem::path>& path);
// The update step's check: records and saves when the scope or the selection changed since the
// last step (nothing before the restore, in demo mode or without a session).
void note_navigation_change(RootState& state);

}  // namespace tovren::ui
