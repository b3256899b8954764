/*
 * Turns one read of the root state into the values the sign-in screen draws, and changes nothing.
 * `screen_of` chooses between the workspace, the restoring screen and sign-in;
 * `build_sign_in_snapshot` fills in the sign-in part. It settles the step first, because the
 * button texts, the hint, the footer and the registration controls below all depend on it. The
 * saved-account rows come last and reuse the same lock that disables the form.
 */
#include "ui/sign_in/sign_in_snapshot.h"

#include <cctype>

#include "base/short_texts.h"
#include "ui/session_port/accounts.h"

namespace tovren::ui::sign_in {
// The workspace wins over everything else. A pending restore takes the whole screen only when it
// began at start; one begun later leaves the sign-in screen up, where its row shows the progress.
Screen screen_of(const RootState& state) {
  if (state.workspace_shown()) return Screen::Workspace;
  if (state.loading_saved_accounts || (state.auth.pending_restore && state.auth.pending_restore->at_start)) {
    return Screen::Restoring;
  }
  return Screen::SignIn;
}

// The switch has no default, so a value outside the five inputs falls through to the empty name.
const char* input_object_name(Field field) {
  switch (field) {
    case Field::Server: return "auth-server";
    case Field::Username: return "auth-username";
    case Field::Password: return "auth-password";
    case Field::ConfirmPassword: return "auth-confirm-password";
    case Field::RegistrationToken: return "auth-registration-token";
  }
  return "";
}

// The sources are tried in order. A Matrix ID typed as the username counts only when signing in
// without an explicitly chosen server; if no server can be read from it, the discovered name and
// then the typed text follow.
std::string server_label(const RootState& state) {
  const SignInState& s = state.auth;
  if (!s.create_mode && !s.explicit_server) {
    const std::string user = trimmed(s.username);
    if (user.starts_with('@')) {
      if (auto server = port::user_id_server(user); server && *server) return **server;
    }
  }
  if (s.discovered && s.discovered->server_name) return *s.discovered->server_name;
  std::string text = trimmed(s.server);
  while (text.starts_with("https://")) text.erase(0, 8);
  while (text.starts_with("http://")) text.erase(0, 7);
  while (text.ends_with('/')) text.pop_back();
  return text;
}

SignInSnapshot build_sign_in_snapshot(const RootState& state) {
  const SignInState& s = state.auth;
  SignInSnapshot out;
  const bool have_accounts = !state.saved_accounts.accounts.empty();
  const std::string create_back = s.create_started_from_list ? "Back to accounts" : "Back to sign in";
  // The saved accounts are the landing step only until the form is opened, and never when the list
  // is empty.
  if (!s.create_mode && have_accounts && !s.form_shown) {
    out = {};
    out.step = Step::Accounts;
    out.title = "Sign in to Tovren";
    out.subtitle = "Reconnect to a saved account or sign in.";
  } else if (!s.create_mode && s.change_server_step) {
    out.step = Step::Server;
    out.title = "Change server";
    out.subtitle = "Enter the server for your Matrix account.";
    out.back_label = "Back to sign in";
  } else if (!s.create_mode) {
    out.step = Step::Form;
    out.title = "Sign in to Tovren";
    out.subtitle = "Enter your Matrix account details.";
    if (have_accounts) out.back_label = "Back to accounts";
  } else if (s.change_server_step || !s.discovered) {
    // Create mode stays on the server step until a server is discovered. The create form below
    // relies on this: it reads `s.discovered` without testing it.
    out.step = Step::Server;
    out.title = "Create an account";
    out.subtitle = "First, choose the server that will host your account.";
    out.back_label = s.stash ? "Back to account details" : create_back;
  } else {
    out.step = Step::CreateForm;
    out.title = "Create an account";
    out.subtitle = "Choose your username and password.";
    out.back_label = create_back;
  }
  out.server = s.server;
  out.username = s.username;
  out.registration_token = s.registration_token;
  out.secrets_cleared = s.secrets_cleared;
  // A running server check names the button even while `busy` is set too, so its text has to be
  // tested first.
  if (s.checking_server) out.primary_label = "Checking server…";
  else if (s.busy) out.primary_label = s.create_mode ? "Creating account…" : "Signing in…";
  else if (out.step == Step::Server) out.primary_label = "Continue";
  else out.primary_label = s.create_mode ? "Create account" : "Sign in";

  // Going back depends on `busy` alone, so it stays possible during a server check or while the
  // saved accounts load, when the inputs are locked.
  const bool locked = s.busy || state.loading_saved_accounts || s.checking_server;
  out.controls_enabled = !locked;
  out.back_enabled = !s.busy;
  out.create_enabled = !s.busy;
  out.show_create_footer = !s.create_mode && out.step != Step::Server;
  out.server_label = server_label(state);
  out.username_label = s.create_mode ? "Username" : "Username or Matrix ID";
  if (s.create_mode) {
    if (s.discovered && s.discovered->server_name) {
      const std::string user = trimmed(s.username);
      // With the username "ana" and the server name "chat.example" this reads "@ana:chat.example";
      // a blank username shows "@username:chat.example".
      out.hint = "Your Matrix ID: @" + (user.empty() ? std::string("username") : user) + ":" + *s.discovered->server_name;
    } else {
      out.hint = "Enter just your username, without @ or the server name. Your server assigns the full Matrix ID.";
    }
  } else if (out.step == Step::Server) {
    out.hint = "Use the server in your Matrix ID, such as " + port::example_server_name() + ", or enter a custom server URL.";
  }
  // Registration requirements may be absent even for a discovered server; then neither the token
  // controls nor the policies appear.
  if (out.step == Step::CreateForm && s.discovered->registration) {
    const RegistrationRequirements& req = *s.discovered->registration;
    if (req.token_required) {
      out.show_token_field = true;
      out.token_label = "Registration token";
    } else if (s.token_field_shown) {
      out.show_token_field = true;
      out.token_label = "Registration token (optional)";
    } else {
      out.show_token_button = true;
    }
    // The order has to match the requirements, since a policy is later opened by its index.
    for (const auto& p : req.policies) out.policies.push_back(p.name);
    out.policies_accepted = s.policies_accepted;
  }
  if (s.error) {
    if (s.error->field) {
      // The field's number is the array index, so `Field` values must stay within the five slots
      // of `field_errors`.
      out.field_errors[static_cast<std::size_t>(*s.error->field)] = s.error->message;
    } else {
      out.general_error = s.error->message;
      if (s.error->details) {
        out.details = *s.error->details;
        out.details_expanded = s.details_expanded;
        out.details_label = s.details_expanded ? "Hide technical details" : "Technical details";
      }
    }
  }
  if (s.notice) out.notice = *s.notice;
  if (s.accounts_error) out.accounts_error = *s.accounts_error;
  for (const SavedAccount& a : state.saved_accounts.accounts) {
    SavedAccountRow row;
    row.id = a.id;
    row.user_id = a.user_id;
    // "@ana:chat.example" gives the initial "A". The cast to unsigned char is needed because
    // `std::toupper` is undefined for negative values.
    const std::string bare = a.user_id.starts_with('@') ? a.user_id.substr(1) : a.user_id;
    if (!bare.empty()) row.initial = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(bare[0]))));
    const bool reconnecting = s.pending_restore && s.pending_restore->account_id == a.id;
    // A row being restored here is not shown as in use, even if its id is in the set, so its
    // button stays "Cancel".
    const bool in_use = state.accounts_open_elsewhere.contains(a.id) && !reconnecting;
    const bool removing = s.forgetting_accounts.contains(a.id);
    // Removal outranks the other states in the status text; the button text ignores it, and
    // `enabled` turns the row off instead.
    row.status = removing ? "Removing…" : in_use ? "In use in another window" : a.has_session ? "Saved session" : "Password required";
    row.button = reconnecting ? "Cancel" : in_use ? "In use" : a.has_session ? "Reconnect" : "Sign in";
    row.button_leads = !reconnecting && !in_use;
    row.enabled = !locked && !in_use && !removing;
    row.confirming = s.pending_removal == a.id;
    // The status text is shared by the whole root, so only the row being restored may show it.
    if (reconnecting) row.status_line = state.status_text;
    out.accounts.push_back(std::move(row));
  }
  return out;
}

}  // namespace tovren::ui::sign_in
