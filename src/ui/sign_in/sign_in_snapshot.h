// What the sign-in screen draws, built from the root state alone: the step, its texts, which
// controls are enabled, the field errors under their fields and the saved-account rows.
#pragma once

#include "ui/app/sign_in_enums.h"
#include "ui/layers/window_screen.h"

#include <array>
#include <string>
#include <vector>

#include "ui/app/root_state.h"

namespace tovren::ui::sign_in {

using Screen = Screens::Kind;

struct SavedAccountRow {
  std::string id, user_id, initial, status, button, status_line;
  bool enabled = true, confirming = false;
  // The button is the row's leading action (reconnect or sign in), not a "Cancel" or "In use".
  bool button_leads = false;
  bool operator==(const SavedAccountRow&) const = default;
};

struct SignInSnapshot {
  Step step = Step::Form;
  // The texts of the inputs the state holds (the password inputs keep their own).
  std::string server, username, registration_token;
  std::uint64_t secrets_cleared = 0;  // a change empties the password inputs
  std::string title, subtitle, back_label, primary_label, server_label, username_label, hint, token_label;
  bool controls_enabled = true;  // inputs and form controls
  bool back_enabled = true, create_enabled = true, show_create_footer = false;
  bool show_token_button = false, show_token_field = false;
  std::vector<std::string> policies;
  bool policies_accepted = false;
  std::array<std::string, 5> field_errors;  // by Field
  std::string general_error, details, details_label, notice, accounts_error;
  bool details_expanded = false;
  std::vector<SavedAccountRow> accounts;
  bool operator==(const SignInSnapshot&) const = default;
};

Screen screen_of(const RootState& state);
SignInSnapshot build_sign_in_snapshot(const RootState& state);
// The objectName of an input, which takes the focus by it.
const char* input_object_name(Field field);
// The server line's label: a full Matrix ID's server, the discovered name, or the trimmed text.
std::string server_label(const RootState& state);

}  // namespace tovren::ui::sign_in
