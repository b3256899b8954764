// The quick switcher's handlers: opening with the empty query, filtering on every change of the
// query, and opening the chosen entry, which closes the switcher.
#pragma once

#include <cstddef>
#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui::quick_switch {

inline constexpr const char* layer_id = "quick-switch-backdrop";
inline constexpr const char* input_id = "quick-switch-input";

// Builds the entries, lists those of the empty query with the first highlighted, empties the query
// input and gives it the keyboard focus.
void open_quick_switch(RootUpdate& u);
// The close button, a press beside the card.
void dismiss_quick_switch(RootUpdate& u);
// Every change of the query: filtered again, the first result highlighted. The root ends the step
// with the avatar downloads of what is now listed and pushes the switcher alone.
void change_quick_switch_query(RootUpdate& u, const std::string& query);
// Enter or a click on row `index`: the switcher closes and the entry's room, space, preview or
// the invitations open. An index past the listed results does nothing.
void activate_quick_switch_entry(RootUpdate& u, std::size_t index);

}  // namespace tovren::ui::quick_switch
