// The user-profile popup's own slice of the root state. The person it shows and where it opened
// are `MembersState::profile_popup`; this holds the kick or ban the popup asks to confirm.
#pragma once

#include <optional>

#include "ui/app/settings_confirmation.h"

namespace tovren::ui {

struct ProfilePopupState {
  // Kept with the room and member it was asked for, so confirming acts on those even when the
  // selection moved on meanwhile.
  std::optional<SettingsConfirmation> confirmation;
};

}  // namespace tovren::ui
