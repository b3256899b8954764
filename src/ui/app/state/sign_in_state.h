// The sign-in screen's state: which step shows, what the user typed, what the server check found,
// the one error and notice, and the saved-account operations in flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/app/sign_in_enums.h"
#include "ui/session_port/server_auth.h"

namespace tovren::ui::sign_in {

// What the server check found (the session port's records).
using port::RegistrationRequirements;
using port::ServerAuthInfo;
using port::ServerPolicy;

struct AuthError {
  std::string message;
  std::optional<std::string> details;
  std::optional<Field> field;  // none: a general error shown in the card
  bool operator==(const AuthError&) const = default;
};

// Kept while the user changes server, so "Back" brings the account details back.
struct AccountDetailsStash {
  std::string server_text;
  std::string query;
  std::optional<ServerAuthInfo> discovered;
  bool explicit_server = false;
  bool policies_accepted = false;
};

// A saved-session restore in progress; raising `cancel` makes its task end without an outcome.
struct PendingRestore {
  std::string account_id;
  std::uint64_t request = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
  bool at_start = false;  // the automatic restore of the single saved account
};

// The account whose session the homeserver stopped accepting, left with "Sign in again": its
// password form signs the same device in again, so its crypto store and history stay.
struct SignInAgain {
  std::string account_id;
  std::string user_id;
  std::string device_id;
  bool operator==(const SignInAgain&) const = default;
};

struct SignInState {
  // The texts behind the inputs. The two password inputs hold their own text and hand it to the
  // submit; raising `secrets_cleared` empties them (a request took the password, or the form closed).
  std::string server = "matrix.org";
  std::string username;
  std::string registration_token;
  std::uint64_t secrets_cleared = 0;

  std::string query;
  std::optional<ServerAuthInfo> discovered;
  std::optional<AuthError> error;
  std::optional<Field> flagged_field;
  std::optional<std::string> in_use_account;
  // The in-use account was met by the start's own restore: the start goes on once it is free.
  bool in_use_at_start = false;
  std::optional<std::string> notice;
  std::optional<std::string> pending_removal;
  std::optional<AccountDetailsStash> stash;
  std::uint64_t generation = 0;

  bool create_mode = false;
  bool form_shown = false;
  bool create_started_from_list = false;
  bool explicit_server = false;
  bool change_server_step = false;
  bool checking_server = false;
  bool details_expanded = false;
  bool token_field_shown = false;
  bool policies_accepted = false;
  bool sign_in_started = false;
  std::optional<Field> focus_request;

  // Starts set with the saved-account loading; cleared by its outcome.
  bool busy = true;
  // An account transition (sign out, switch, forget) is running.
  bool transition_busy = false;

  std::optional<PendingRestore> pending_restore;
  std::uint64_t restore_request_counter = 0;
  std::set<std::string> forgetting_accounts;
  std::optional<std::string> accounts_error;  // shown under the saved-accounts list
  std::optional<SignInAgain> sign_in_again;
};

}  // namespace tovren::ui::sign_in
