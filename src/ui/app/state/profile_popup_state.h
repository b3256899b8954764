// The user-profile popup's own slice of the root state. The person it shows and where it opened
// are `MembersState::profile_popup`; this holds the kick or ban the popup asks to confirm.
#pragma once

#include <optional>
#include <string>

#include "ui/app/settings_confirmation.h"

namespace tovren::ui {

struct ProfilePopupState {
  // Kept with the room and member it was asked for, so confirming acts on those even when the
  // selection moved on meanwhile.
  std::optional<SettingsConfirmation> confirmation;
  // The person shown, when the session says their verified identity changed and the user has not
  // acknowledged it yet.
  std::optional<std::string> identity_changed_user;
};

}  // namespace tovren::ui
