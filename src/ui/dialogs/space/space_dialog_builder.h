// The space dialog's snapshot, built from the root state.
#pragma once

#include <string>
#include <vector>

#include "ui/dialogs/space/space_dialog_snapshot.h"

namespace tovren::ui {

struct RootState;

SpaceDialogSnapshot build_space_dialog_snapshot(const RootState& root);

// The access options of the creation form in their order, the selected one marked: "Restricted"
// first, only for a room created inside a space.
std::vector<SpaceChoiceCard> access_choice_cards(const RootState& root);

}  // namespace tovren::ui
