// The sign-in screen's handlers, snapshot and view on a plain root state: validation messages under
// the right field, dropped server checks, policy links, the saved-account list and the transitions.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "ui/sign_in/sign_in_handlers.h"
#include "ui/sign_in/sign_in_snapshot.h"
#include "ui/sign_in/sign_in_view.h"
#include "ui/user_widget/user_widget_builder.h"

namespace tovren::ui::sign_in::sign_in_test {
namespace {

// Most sign-in tests start here: the saved accounts are loaded, nothing runs and the form is open.
// A default RootState still counts as loading its accounts, so a test that skips this helper
// starts on the restoring side instead.
RootState signed_out() {
  RootState state;
  state.loading_saved_accounts = false;
  state.auth.busy = false;
  state.auth.form_shown = true;
  return state;
}

// Builds the answer a successful server check gives. A token_required of true makes an empty
// registration token an error when creating an account, and a non-empty policy list makes
// acceptance of the policies a condition for registering.
ServerAuthInfo server(bool token_required = false, std::vector<ServerPolicy> policies = {}) {
  return {"https://example.org/", std::string("example.org"),
          RegistrationRequirements{std::move(policies), "{}", token_required}};
}

// Each row goes through submit_sign_in_form once and must end in a single error, tagged with a
// field, that the snapshot shows under that field. The state is inspected before and after the
// snapshot is built, so a failure tells whether the handler or the builder went wrong.
TEST(SignInForm, ValidationPutsOneMessageUnderItsFieldAndStartsNothing) {
  struct Case {
    bool create;
    std::string user, password, confirmation, token;
    bool token_required;
    Field field;
    std::string text;
  };
  // A user name or token made of spaces counts as empty, while passwords are compared exactly:
  // "pw" and "pW" do not match. When creating an account, an @ in front or a colon inside the name
  // is refused, because the server part is not the user's to type there.
  const std::vector<Case> cases = {
      {false, "   ", "pw", "", "", false, Field::Username, "Enter your username or full Matrix ID."},
      {false, "alice", "", "", "", false, Field::Password, "Enter your password."},
      {true, "", "pw", "pw", "", false, Field::Username, "Choose a username."},
      {true, "@alice", "pw", "pw", "", false, Field::Username, "Enter just your username, without @ or the server name."},
      {true, "al:ice", "pw", "pw", "", false, Field::Username, "Enter just your username, without @ or the server name."},
      {true, "alice", "", "", "", false, Field::Password, "Choose a password."},
      {true, "alice", "pw", "pW", "", false, Field::ConfirmPassword, "The passwords do not match."},
      {true, "alice", "pw", "pw", "  ", true, Field::RegistrationToken,
       "Enter the registration token from your server administrator."},
  };
  for (const Case& c : cases) {
    RootState state = signed_out();
    state.auth.create_mode = c.create;
    // Rows that create an account need a known server, since the token rule comes from its answer.
    // Sign-in rows leave it unset, which also shows that the missing user name or password is
    // reported before any server check is started.
    if (c.create) state.auth.discovered = server(c.token_required);
    state.auth.username = c.user;
    state.auth.registration_token = c.token;
    // The update works on the state it is given, so the handler's changes are read straight from
    // state below, while the work it asks for gathers in u.tasks.
    RootUpdate u(state);
    submit_sign_in_form(u, {c.password, c.confirmation});
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(u.tasks.empty());
    // The inputs keep what the user typed.
    EXPECT_EQ(state.auth.secrets_cleared, 0u);
    ASSERT_TRUE(state.auth.error);
    EXPECT_EQ(state.auth.error->field, c.field);
    EXPECT_EQ(state.auth.error->message, c.text);
    EXPECT_EQ(state.auth.focus_request, c.field);
    const SignInSnapshot snap = build_sign_in_snapshot(state);
    // The snapshot keeps one error slot per field, indexed by the field's numeric value. An error
    // with a field tag fills its slot and leaves general_error empty; one without a tag goes to
    // general_error instead.
    EXPECT_EQ(snap.field_errors[static_cast<std::size_t>(c.field)], c.text);
    EXPECT_EQ(snap.general_error, "");
    EXPECT_FALSE(state.auth.busy);
  }
}

// The confirmation and token inputs belong to account creation, so Enter in them does nothing
// while signing in. The server input submits in both modes, with the mode deciding between a
// sign_in and a register task.
TEST(SignInForm, EnterSubmitsFromEveryInputButRegistersFromTheLastTwoOnlyInCreateMode) {
  struct Case {
    Field field;
    bool create;
    const char* task;  // empty: nothing starts
  };
  const Case cases[] = {
      {Field::Server, false, "sign_in"},          {Field::Username, false, "sign_in"},
      {Field::Password, false, "sign_in"},        {Field::ConfirmPassword, false, ""},
      {Field::RegistrationToken, false, ""},      {Field::Server, true, "register"},
      {Field::ConfirmPassword, true, "register"}, {Field::RegistrationToken, true, "register"},
  };
  for (const Case& c : cases) {
    RootState state = signed_out();
    state.auth.create_mode = c.create;
    // The server is already found and its text agrees with the query, so submitting starts the
    // request itself. Without a found server the first task would be discover_server, as the test
    // of a password typed before the check shows.
    state.auth.discovered = server();
    state.auth.query = state.auth.server = "example.org";
    state.auth.explicit_server = true;
    state.auth.username = "alice";
    RootUpdate u(state);
    enter_pressed(u, c.field, {"hunter2", "hunter2"});
    // The trace number is the field's value, plus 10 when creating an account, so the same field
    // in the two modes can be told apart in a failure.
    SCOPED_TRACE(static_cast<int>(c.field) + (c.create ? 10 : 0));
    EXPECT_FALSE(state.auth.error);
    // An empty task name marks the rows where Enter must be ignored. They must not report an error
    // either, and the password inputs must keep their text because no request took it.
    if (*c.task == 0) {
      EXPECT_TRUE(u.tasks.empty());
      EXPECT_EQ(state.auth.secrets_cleared, 0u);
      continue;
    }
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, c.task);
    // The secret went with the request; the password inputs are emptied.
    EXPECT_EQ(state.auth.secrets_cleared, 1u);
    // The state does not order the inputs to be emptied directly. It raises a counter that the
    // snapshot carries along, and the view announces secretsCleared when it sees the number
    // change.
    EXPECT_EQ(build_sign_in_snapshot(state).secrets_cleared, 1u);
    EXPECT_TRUE(state.auth.busy);
  }
}

// One update serves both submits, so its task list grows across them. Finding exactly one task at
// the end shows that the refused submit added none and the accepted one added a single
// registration.
TEST(SignInForm, PoliciesMustBeAcceptedAndTickingTheBoxClearsTheGeneralError) {
  RootState state = signed_out();
  state.auth.create_mode = true;
  // The server asks for acceptance of one policy but for no token. The token is filled in anyway,
  // so that its removal after the request can be checked.
  state.auth.discovered = server(false, {{"Terms", "https://example.org/terms"}});
  state.auth.username = "alice";
  state.auth.registration_token = "let-me-in";
  const TypedSecrets blank{" ", " "};  // a blank password is a password
  RootUpdate u(state);
  submit_sign_in_form(u, blank);
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_EQ(build_sign_in_snapshot(state).general_error, "Read and accept the server policies to create your account.");
  // The missing acceptance is a general error without a field, so no edit of an input would take
  // it away. Ticking the box has to clear it itself.
  set_policies_accepted(u, true);
  EXPECT_FALSE(state.auth.error);
  submit_sign_in_form(u, blank);
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "register");
  // The secrets left the form with the request.
  EXPECT_EQ(state.auth.secrets_cleared, 1u);
  // The registration token is held in the root state and is emptied there. The passwords reach the
  // handler only as arguments, so for them the counter above has to tell the view to empty its
  // inputs.
  EXPECT_EQ(state.auth.registration_token, "");
  EXPECT_EQ(build_sign_in_snapshot(state).primary_label, "Creating account…");
}

// A field's error goes with the first edit of that field, not of another; another server text
// takes every error with it, drops the running check and forgets the previous server's answer.
TEST(SignInForm, TypingInAFieldClearsItsOwnErrorAndAnotherServerClearsAll) {
  struct Case {
    Field flagged;
    Field edited;
    bool cleared;
  };
  // Changing the password does not take away the mismatch message under the confirmation, since
  // that error belongs to the confirmation field and waits for an edit there.
  const std::vector<Case> cases = {
      {Field::Password, Field::Username, false},        {Field::Password, Field::Password, true},
      {Field::Username, Field::Username, true},         {Field::Username, Field::RegistrationToken, false},
      {Field::ConfirmPassword, Field::ConfirmPassword, true}, {Field::ConfirmPassword, Field::Password, false},
      {Field::RegistrationToken, Field::RegistrationToken, true},
  };
  for (const Case& c : cases) {
    // Tens hold the flagged field and units the edited one, so one number names the pair that
    // failed.
    SCOPED_TRACE(static_cast<int>(c.flagged) * 10 + static_cast<int>(c.edited));
    RootState state = signed_out();
    state.auth.error = AuthError{"wrong", std::nullopt, c.flagged};
    RootUpdate u(state);
    // A password edit is reported without its text, because the root state does not store
    // passwords. The other inputs hand their new text to set_input_text, which stores it.
    if (c.edited == Field::Password || c.edited == Field::ConfirmPassword) secret_edited(u, c.edited);
    else set_input_text(u, c.edited, "typed");
    EXPECT_EQ(!state.auth.error, c.cleared);
  }

  // The two rounds use an error under the password and one without a field. Neither belongs to the
  // server input, yet both must go when the server changes, as they were about the previous
  // server.
  for (std::optional<Field> tag : {std::optional<Field>(Field::Password), std::optional<Field>()}) {
    RootState state = signed_out();
    state.auth.server = "example.org";
    state.auth.create_mode = true;
    state.auth.discovered = server(true);
    state.auth.policies_accepted = true;
    state.auth.checking_server = true;
    state.auth.error = AuthError{"wrong", std::nullopt, tag};
    // The generation identifies the server check in progress. Keeping the old number lets the test
    // play back that check's answer after the text has changed.
    const std::uint64_t started = state.auth.generation;
    RootUpdate u(state);
    set_input_text(u, Field::Server, "example.org");  // the same text: nothing is reset
    EXPECT_TRUE(state.auth.error);
    EXPECT_TRUE(state.auth.discovered);
    EXPECT_EQ(state.auth.generation, started);
    set_input_text(u, Field::Server, "example.net");
    EXPECT_EQ(state.auth.server, "example.net");
    EXPECT_FALSE(state.auth.error);
    EXPECT_FALSE(state.auth.discovered) << "the previous server's registration flow";
    EXPECT_FALSE(state.auth.policies_accepted);
    EXPECT_FALSE(state.auth.checking_server);
    // The higher generation is what makes the old answer recognisable: it comes back with the
    // number it was started with, which no longer equals the current one. Clearing checking_server
    // alone would not stop a late answer from being taken.
    EXPECT_GT(state.auth.generation, started);
    // The answer of the check started for the previous text is dropped.
    apply_discovery_result(u, server(), started, "example.org", true, std::nullopt);
    EXPECT_FALSE(state.auth.discovered);
  }
}

// Switching between signing in and creating an account abandons a running check. The same answer
// is delivered twice, first with the old generation and then with the current one, so the
// generation alone decides whether it is taken.
TEST(SignInForm, AServerCheckResultOfAnAbandonedCheckIsDropped) {
  RootState state = signed_out();
  state.auth.checking_server = true;
  EXPECT_EQ(build_sign_in_snapshot(state).primary_label, "Checking server…");
  // Read before the mode switch, because the switch moves the generation on. Reading it afterwards
  // would turn the dropped answer into a current one.
  const std::uint64_t started = state.auth.generation;
  RootUpdate u(state);
  switch_auth_mode(u, true);
  EXPECT_FALSE(state.auth.checking_server);
  EXPECT_EQ(build_sign_in_snapshot(state).primary_label, "Continue");
  apply_discovery_result(u, server(), started, "example.org", true, std::nullopt);
  EXPECT_FALSE(state.auth.discovered);

  // A current one is taken and leaves the server step.
  state.auth.checking_server = true;
  // The last argument carries a password waiting for the check. Here there is none, so a good
  // answer moves the screen on to the account form but starts no task.
  apply_discovery_result(u, server(), state.auth.generation, "example.org", true, std::nullopt);
  EXPECT_TRUE(state.auth.discovered);
  // The text that was checked becomes the query, and the Matrix ID hint now names the found
  // server. Together with the step they show that the form is ready for the user name and
  // password.
  EXPECT_EQ(state.auth.query, "example.org");
  EXPECT_EQ(build_sign_in_snapshot(state).step, Step::CreateForm);
  EXPECT_EQ(build_sign_in_snapshot(state).hint, "Your Matrix ID: @username:example.org");
  EXPECT_TRUE(u.tasks.empty());
}

// Submitting with an unknown server first starts a check, and the typed password travels with it
// to apply_discovery_result. The sign-in follows without a second click, but only if the answer is
// current and names a server.
TEST(SignInForm, APasswordTypedBeforeTheServerCheckSignsInOnlyWhenTheCurrentCheckFindsTheServer) {
  struct Case {
    const char* what;
    bool current;  // the check's answer belongs to the running check
    bool found;
    bool signs_in;
  };
  const Case cases[] = {
      {"the server found", true, true, true},
      {"the server not reachable", true, false, false},
      {"an abandoned check", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RootState state = signed_out();
    state.auth.username = "@alice:example.org";
    RootUpdate u(state);
    // The server is taken from the full Matrix ID, since the server input is not filled in. The
    // confirmation is empty because signing in does not use it.
    submit_sign_in_form(u, {"hunter2", ""});
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "discover_server");
    // The inputs keep the password while the server is checked.
    EXPECT_EQ(state.auth.secrets_cleared, 0u);
    // An answer counts as abandoned when its generation differs from the current one, so one less
    // is enough to stand for an earlier check.
    const std::uint64_t generation = c.current ? state.auth.generation : state.auth.generation - 1;
    std::expected<ServerAuthInfo, port::AuthFailure> answer = server();
    if (!c.found) answer = std::unexpected(port::AuthFailure{"no route", "no route", "", true, false});
    // A fresh update keeps the discover_server task out of the count below, so that next.tasks
    // holds just what the answer started.
    RootUpdate next(state);
    apply_discovery_result(next, std::move(answer), generation, "example.org", false, std::string("hunter2"));
    ASSERT_EQ(next.tasks.size(), c.signs_in ? 1u : 0u);
    if (c.signs_in) {
      EXPECT_EQ(next.tasks[0].name, "sign_in");
    }
    // Busy stands for the sign-in request, not for the server check. In the abandoned row the real
    // check is still out, yet busy stays false and the inputs keep the password.
    EXPECT_EQ(state.auth.busy, c.signs_in);
    EXPECT_EQ(state.auth.secrets_cleared, c.signs_in ? 1u : 0u);
  }
}

// The first text has no host and the second carries a query, so neither can be used as a server.
// The user name and passwords are not filled in either, but the server error is the one reported,
// and it brings the user to the step where that text can be edited.
TEST(SignInForm, InvalidServerTextOpensTheServerStepWithItsTextUnderTheField) {
  for (const std::string text : {"https://", "https://example.org/?q=1"}) {
    RootState state = signed_out();
    state.auth.create_mode = true;
    state.auth.server = text;
    RootUpdate u(state);
    submit_sign_in_form(u, {});
    EXPECT_TRUE(u.tasks.empty()) << text;
    ASSERT_TRUE(state.auth.error);
    EXPECT_EQ(state.auth.error->field, Field::Server);
    EXPECT_EQ(build_sign_in_snapshot(state).step, Step::Server);
  }
}

// The text is chosen from the server's error code together with what was being tried: M_FORBIDDEN
// blames the credentials when signing in but the token or the server when registering. A code
// without a text of its own falls back to the connection message.
TEST(SignInForm, FailuresGiveTheirTextsAndFields) {
  struct Case {
    std::string code;
    bool registering;
    std::optional<Field> field;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"M_FORBIDDEN", false, std::nullopt, "Sign-in was rejected. Check your username and password, and try again."},
      {"M_FORBIDDEN", true, std::nullopt,
       "Registration was not allowed. Check your registration token, or choose another server. You can also sign in to "
       "an existing account."},
      {"M_USER_IN_USE", true, Field::Username, "That username is already taken. Choose another username."},
      {"M_WEAK_PASSWORD", true, Field::Password,
       "The server requires a stronger password. Choose a longer password and try again."},
      {"M_UNRECOGNIZED", false, std::nullopt,
       "Could not reach the server or complete the request. Check your connection and try again."},
  };
  for (const Case& c : cases) {
    RootState state = signed_out();
    state.auth.busy = true;
    RootUpdate u(state);
    // The failure's own message, such as "M_FORBIDDEN: no", must not reach the screen when it
    // comes with a code. The comparison with c.text below would catch it.
    port::AuthFailure failure{c.code + ": no", c.code + ": no", c.code, false, false};
    apply_sign_in_result(u, std::unexpected(failure), c.registering);
    SCOPED_TRACE(c.code);
    EXPECT_FALSE(state.auth.busy);
    ASSERT_TRUE(state.auth.error);
    EXPECT_EQ(state.auth.error->message, c.text);
    EXPECT_EQ(state.auth.error->field, c.field);
  }
  // With no code the failure carries a message of the application's own, which is shown unchanged.
  port::AuthFailure own{"The server took too long to respond.", "The server took too long to respond.", "", false, false};
  EXPECT_EQ(auth_error_text(own, false, true), "The server took too long to respond.");
  // The in-use flag is enough by itself: the failure has neither a code nor a message, and the
  // fixed in-use text is still returned.
  port::AuthFailure in_use{};
  in_use.account_in_use = true;
  EXPECT_EQ(auth_error_text(in_use, true, true), in_use_text);
}

TEST(SignInForm, PolicyLinksOpenOnlyWhenHttpOrHttps) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.org/terms", true}, {"HTTP://example.org/t", true},       {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},      {"ftp://example.org/terms", false},   {"https://", false},
      {"smb://host/share", false},
  };
  for (const auto& [url, opens] : cases) {
    RootState state = signed_out();
    state.auth.discovered = server(false, {{"Terms", url}});
    RootUpdate u(state);
    open_policy(u, 0);
    // The server has one policy, so index 5 is out of range and must do nothing. An allowed
    // address therefore gives one effect from the two calls, not two.
    open_policy(u, 5);
    EXPECT_EQ(u.effects.size(), opens ? 1u : 0u) << url;
  }
}

TEST(SignInScreen, StepsTitlesAndBackLabels) {
  RootState state = signed_out();
  // Closing the form would normally show the account list, but an empty list leaves nothing to
  // choose from, so the step stays on the form and there is no back label.
  state.auth.form_shown = false;
  EXPECT_EQ(build_sign_in_snapshot(state).step, Step::Form);
  EXPECT_EQ(build_sign_in_snapshot(state).back_label, "");  // no accounts: no way back
  // The last value says that the account has a saved session. It gives the row its "Saved session"
  // status and a "Reconnect" button that leads; the initial is the user name's first letter in
  // upper case.
  state.saved_accounts.accounts.push_back({"a1", "https://example.org/", "@bob:example.org", "bob", true});
  SignInSnapshot snap = build_sign_in_snapshot(state);
  EXPECT_EQ(snap.step, Step::Accounts);
  ASSERT_EQ(snap.accounts.size(), 1u);
  EXPECT_EQ(snap.accounts[0].initial, "B");
  EXPECT_EQ(snap.accounts[0].status, "Saved session");
  EXPECT_EQ(snap.accounts[0].button, "Reconnect");
  EXPECT_TRUE(snap.accounts[0].button_leads);

  RootUpdate u(state);
  // No server has been found yet, so creating an account begins with the server step. Since an
  // account is saved, the way back leads to the list, which go_back then opens.
  switch_auth_mode(u, true);
  snap = build_sign_in_snapshot(state);
  EXPECT_EQ(snap.step, Step::Server);
  EXPECT_EQ(snap.primary_label, "Continue");
  EXPECT_EQ(snap.back_label, "Back to accounts");
  go_back(u);
  EXPECT_EQ(build_sign_in_snapshot(state).step, Step::Accounts);

  // A Matrix ID shows its server before any check.
  open_empty_sign_in_form(u);
  state.auth.username = "@carol:matrix.example.com";
  EXPECT_EQ(build_sign_in_snapshot(state).server_label, "matrix.example.com");
  state.auth.username = "carol";
  state.auth.server = " https://https://example.net// ";
  EXPECT_EQ(build_sign_in_snapshot(state).server_label, "example.net");
}

// The view compares each snapshot with the one before: set_snapshot returns whether they differ,
// and one rendered signal goes with a difference. The secretsCleared signal follows the counter
// alone, so typing a name must not wipe a password the user has begun.
TEST(SignInView, RendersOnlyAChangedSnapshotAndEmptiesThePasswordInputsOnlyWhenAsked) {
  RootState state = signed_out();
  state.auth.form_shown = false;
  state.saved_accounts.accounts = {{"a1", "https://example.org/", "@bob:example.org", "bob", true},
                                   {"b2", "https://example.org/", "@eve:example.org", "eve", false}};
  SignInView view;
  // The first snapshot is set before the spies are attached, so the initial rendering is not
  // counted among the changes.
  view.set_snapshot(build_sign_in_snapshot(state));
  QSignalSpy rendered(&view, &RegionView::rendered);
  QSignalSpy cleared(&view, &SignInView::secretsCleared);
  // A model reset makes QML build its rows again and lose their state, such as focus. The account
  // rows must therefore be changed, or removed, one by one.
  QSignalSpy resets(view.accounts(), &QAbstractItemModel::modelReset);
  struct Case {
    const char* what;
    std::function<void(RootState&)> change;
    bool renders, clears;
  };
  // The changes pile up on one state, so the order of the rows matters: account b2 first asks to
  // be removed and is then taken from the end of the list.
  const Case cases[] = {
      {"nothing changed", [](RootState&) {}, false, false},
      {"a typed user name", [](RootState& s) { s.auth.username = "bob"; }, true, false},
      {"the password left with a request", [](RootState& s) { ++s.auth.secrets_cleared; }, true, true},
      {"a saved account asks to be removed", [](RootState& s) { s.auth.pending_removal = "b2"; }, true, false},
      {"a saved account forgotten", [](RootState& s) { s.saved_accounts.accounts.pop_back(); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The spies count from the start of the test, so each row notes the totals first and compares
    // only what it added.
    const qsizetype renders = rendered.count(), clears = cleared.count();
    c.change(state);
    EXPECT_EQ(view.set_snapshot(build_sign_in_snapshot(state)), c.renders);
    EXPECT_EQ(rendered.count() - renders, c.renders ? 1 : 0);
    EXPECT_EQ(cleared.count() - clears, c.clears ? 1 : 0);
    EXPECT_EQ(view.property("username").toString(), QString::fromStdString(state.auth.username));
    // The step stays on the account list all along, because the form is closed and one account is
    // left even after the last row.
    EXPECT_EQ(view.property("step").toInt(), static_cast<int>(Step::Accounts));
    ASSERT_EQ(view.accounts()->rowCount(), static_cast<int>(state.saved_accounts.accounts.size()));
    QAbstractItemModel* rows = view.accounts();
    const QByteArray confirming = "confirming";
    const int role = rows->roleNames().key(confirming);
    for (int i = 0; i < rows->rowCount(); ++i) {
      const SavedAccount& account = state.saved_accounts.accounts[static_cast<std::size_t>(i)];
      EXPECT_EQ(rows->data(rows->index(i, 0), rows->roleNames().key("accountId")).toString(), QString::fromStdString(account.id));
      // Only the row whose id equals the pending removal may show the confirmation. After b2 is
      // gone the pending id matches no row, so the remaining one reads false.
      EXPECT_EQ(rows->data(rows->index(i, 0), role).toBool(), state.auth.pending_removal == account.id);
    }
  }
  EXPECT_EQ(resets.count(), 0);
}

// The start restores a session without asking when the list holds exactly one account, that
// account is marked active, and it has a saved session. In any other case the user chooses on the
// sign-in screen.
TEST(SavedAccounts, StartUpRestoresOnlyTheSingleActiveAccountWithASession) {
  const SavedAccount a{"a1", "https://example.org/", "@bob:example.org", "bob", true};
  const SavedAccount b{"b2", "https://example.org/", "@eve:example.org", "eve", true};
  struct Case {
    AccountList list;
    bool restores;
  };
  // After the row that restores, each row breaks one condition: no active account, two accounts,
  // no saved session, and an active id that is not in the list.
  const std::vector<Case> cases = {
      {AccountList{1, "a1", {a}}, true},
      {AccountList{1, std::nullopt, {a}}, false},
      {AccountList{1, "a1", {a, b}}, false},
      {AccountList{1, "a1", {SavedAccount{"a1", a.homeserver, a.user_id, a.store_identity, false}}}, false},
      {AccountList{1, "b2", {a}}, false},
  };
  for (const Case& c : cases) {
    // The state is a default one, not signed_out(), because the test begins while the accounts are
    // still loading and checks that the result ends that.
    RootState state;
    RootUpdate u(state);
    apply_saved_accounts_result(u, c.list);
    EXPECT_FALSE(state.loading_saved_accounts);
    EXPECT_FALSE(state.auth.busy);
    EXPECT_EQ(u.tasks.size(), c.restores ? 1u : 0u);
    EXPECT_EQ(screen_of(state), c.restores ? Screen::Restoring : Screen::SignIn);
    if (c.restores) EXPECT_EQ(state.status_text, "Unlocking the saved session for @bob:example.org…");
  }
  // A list that cannot be read must not lock the user out. The reason goes to the status line,
  // while the screen shows a general text that points to the form.
  RootState broken;
  RootUpdate u(broken);
  apply_saved_accounts_result(u, std::unexpected(Error("unsupported saved account format")));
  EXPECT_EQ(broken.status_text, "Saved accounts unavailable: unsupported saved account format");
  EXPECT_EQ(build_sign_in_snapshot(broken).general_error, "Saved accounts could not be loaded. You can still sign in below.");
}

// The same button starts a restore and cancels it. Cancelling clears the pending restore and
// raises its cancel flag, and an answer that still arrives is recognised by its request number and
// ignored.
TEST(SavedAccounts, ReconnectTwiceCancelsAndALateResultIsDropped) {
  RootState state = signed_out();
  state.saved_accounts = {1, std::nullopt, {{"a1", "https://example.org/", "@bob:example.org", "bob", true}}};
  RootUpdate u(state);
  reconnect_account(u, "a1");
  ASSERT_TRUE(state.auth.pending_restore);
  // The flag is shared with the running work. This copy keeps it readable after the second click
  // has removed the pending restore that held it.
  auto cancel = state.auth.pending_restore->cancel;
  const std::uint64_t request = state.auth.pending_restore->request;
  EXPECT_EQ(build_sign_in_snapshot(state).accounts[0].button, "Cancel");
  EXPECT_FALSE(build_sign_in_snapshot(state).accounts[0].button_leads) << "cancelling is not the row's leading action";
  reconnect_account(u, "a1");
  EXPECT_TRUE(cancel->load());
  EXPECT_EQ(state.status_text, "Reconnect canceled. Choose a saved account or sign in below.");
  // The late answer carries an empty account list. Had it been applied, the saved account would
  // have disappeared, which the count below would show.
  port::RestoreAnswer late{request, "a1", {}, nullptr};
  apply_restore_result(u, std::expected<port::RestoreAnswer, port::AuthFailure>(late), request);
  EXPECT_EQ(state.saved_accounts.accounts.size(), 1u);  // the late list was not taken

  // A restore with no saved credential asks for the password.
  reconnect_account(u, "a1");
  const std::uint64_t third = state.auth.pending_restore->request;
  // This answer has the current request number but a null session, so it is accepted and leads to
  // the password form instead of into the account.
  apply_restore_result(u, std::expected<port::RestoreAnswer, port::AuthFailure>(port::RestoreAnswer{third, "a1", state.saved_accounts, nullptr}), third);
  EXPECT_EQ(state.auth.notice, "Enter your password to sign in again.");
  EXPECT_EQ(build_sign_in_snapshot(state).step, Step::Form);
}

// A restore refused because another window holds the account shows the in-use text over the list;
// once the poll finds the account free the text goes, and the start's own restore goes on into the
// account. A reconnect the user asked for, or a refusal the user has moved on from, stays on the list.
TEST(SavedAccounts, AStartRefusedWhileTheAccountIsInUseGoesOnOnceItIsFree) {
  const SavedAccount a{"a1", "https://example.org/", "@bob:example.org", "bob", true};
  const std::set<std::string> none, a_only{"a1"};
  struct Case {
    const char* what;
    bool at_start;
    std::function<void(RootUpdate&)> meanwhile;
    std::set<std::string> held;  // what the poll finds
    bool error_shown;
    bool restores;
  };
  const std::vector<Case> cases = {
      {"the start, freed", true, nullptr, none, false, true},
      {"the start, still held", true, nullptr, a_only, true, false},
      {"a reconnect, freed", false, nullptr, none, false, false},
      {"the start, the sign-in form opened and closed", true,
       [](RootUpdate& u) { open_empty_sign_in_form(u); go_back(u); }, none, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RootState state;
    RootUpdate u(state);
    // With an active account the result itself starts the restore. The other branch leaves the
    // active id unset, so nothing starts until reconnect_account does, which makes the restore one
    // the user asked for.
    if (c.at_start) {
      apply_saved_accounts_result(u, AccountList{1, "a1", {a}});
    } else {
      apply_saved_accounts_result(u, AccountList{1, std::nullopt, {a}});
      reconnect_account(u, "a1");
    }
    ASSERT_TRUE(state.auth.pending_restore);
    port::AuthFailure in_use;
    in_use.account_in_use = true;
    apply_restore_result(u, std::unexpected(in_use), state.auth.pending_restore->request);
    EXPECT_EQ(screen_of(state), Screen::SignIn);
    EXPECT_EQ(build_sign_in_snapshot(state).step, Step::Accounts);
    EXPECT_EQ(build_sign_in_snapshot(state).general_error, in_use_text);
    EXPECT_EQ(build_sign_in_snapshot(state).accounts[0].status, "In use in another window");
    EXPECT_FALSE(build_sign_in_snapshot(state).accounts[0].button_leads);
    if (c.meanwhile) c.meanwhile(u);
    // The first restore left its task in the list. Emptying it here means the count after the poll
    // covers only what the poll started.
    u.tasks.clear();
    std::set<std::string> free;
    // The poll reports the accounts that are held and those found free as separate sets. Here a1
    // is put in exactly one of them, so it is free just when nothing is held.
    if (c.held.empty()) free.insert("a1");
    apply_accounts_in_use(u, state.saved_accounts, c.held, free);
    EXPECT_EQ(build_sign_in_snapshot(state).general_error == in_use_text, c.error_shown);
    // The refusal ended the first restore, so a pending one at this point is new. It must appear
    // together with its task, and the row offers "Cancel" again.
    EXPECT_EQ(state.auth.pending_restore.has_value(), c.restores);
    EXPECT_EQ(u.tasks.size(), c.restores ? 1u : 0u);
    if (c.restores) {
      EXPECT_EQ(build_sign_in_snapshot(state).accounts[0].button, "Cancel");
      EXPECT_EQ(state.status_text, "Unlocking the saved session for @bob:example.org…");
    }
  }
}

// The second confirmation arrives while the first is still at work and must not start another
// removal. A failure ends the removal and keeps the account, so the user can confirm again;
// success replaces the list with the one that comes back.
TEST(SavedAccounts, ForgetOnceAndItsOutcomes) {
  RootState state = signed_out();
  state.saved_accounts = {1, std::nullopt, {{"a1", "https://example.org/", "@bob:example.org", "bob", false}}};
  RootUpdate u(state);
  confirm_account_removal(u, "a1");
  confirm_account_removal(u, "a1");
  EXPECT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(state.status_text, "Forgetting saved account…");
  EXPECT_EQ(build_sign_in_snapshot(state).accounts[0].status, "Removing…");
  // The failure text goes to accounts_error, which belongs to the list, and not to the general
  // error of the form.
  apply_forget_result(u, {"a1", std::unexpected(std::string("disk full"))});
  EXPECT_EQ(build_sign_in_snapshot(state).accounts_error, "Could not forget account: disk full");
  confirm_account_removal(u, "a1");
  apply_forget_result(u, {"a1", AccountList{}});
  EXPECT_TRUE(state.saved_accounts.accounts.empty());
  EXPECT_EQ(state.status_text, "Account forgotten on this computer");
}

TEST(AccountTransitions, RefusalsAndTheTextsOfEachKind) {
  RootState state = signed_out();
  RootUpdate u(state);
  start_account_transition(u, true, false);  // no session: nothing to tear down
  EXPECT_TRUE(u.tasks.empty());

  state.attachments_in_progress.insert("copy");
  // This stands for a session by its presence alone. The address is not a real object, so nothing
  // may follow the pointer, and the empty deleter keeps the last owner from trying to destroy it.
  state.session = std::shared_ptr<matrix::SessionHandle>(reinterpret_cast<matrix::SessionHandle*>(8), [](auto*) {});
  // While an attachment is being copied the transition is refused with a notice and no task, since
  // leaving the session could cut the copy short.
  start_account_transition(u, false, false);
  EXPECT_EQ(state.pending_notice, "Attachments are still being saved. Try switching accounts once copying finishes.");
  EXPECT_TRUE(u.tasks.empty());

  struct Case {
    bool switching, forget;
    std::string text;
    bool busy;
  };
  for (const Case& c : std::vector<Case>{
           {true, true, "Account forgotten on this computer. Choose another account or sign in.", false},
           {true, false, "Choose an account to reconnect, or sign in to add another", false},
       }) {
    RootState s = signed_out();
    // A room and a user id are put in so that the checks below can see the session's data being
    // cleared, not just finding it empty from the start.
    s.rooms.push_back(RoomSummary{});
    s.own_user_id = "@bob:example.org";
    RootUpdate step(s);
    apply_transition_result(step, AccountList{}, c.switching, c.forget);
    EXPECT_EQ(s.status_text, c.text);
    EXPECT_EQ(s.auth.transition_busy, c.busy);
    EXPECT_TRUE(s.rooms.empty());
    EXPECT_EQ(s.own_user_id, "");
    EXPECT_TRUE(step.tasks.empty());  // no server sign-out
  }
  RootState s = signed_out();
  RootUpdate step(s);
  // The account file could not be updated, which is told as a notice. The server's sign-out is
  // reported separately: its failure still leaves the user signed out locally, and the status line
  // says both.
  apply_transition_result(step, std::unexpected(std::string("keyring locked")), false, false);
  EXPECT_EQ(s.pending_notice, "Could not update saved accounts: keyring locked");
  apply_server_sign_out(step, std::string("timed out contacting the homeserver during logout"));
  EXPECT_EQ(s.status_text,
            "Signed out locally; the server could not revoke this session: timed out contacting the homeserver during logout");
}

// A transition tidies what belonged to the session before it starts its task: the typing list, the
// own typing notice, a half-recorded binding, the device tests and the share picker; the composer's
// text joins the drafts store before the task (which writes the drafts file first) starts. A second
// click while it runs tidies again and starts nothing.
TEST(AccountTransitions, TheStartTidiesTheSessionAndKeepsTheDraftBeforeItsTask) {
  RootState state = signed_out();
  state.session = std::shared_ptr<matrix::SessionHandle>(reinterpret_cast<matrix::SessionHandle*>(8), [](auto*) {});
  state.typing.typing_members = {"@bob:example.org"};
  state.typing.typing_members_room = "!room:example.org";
  state.typing.own_typing_room = "!room:example.org";
  // Row 1 is waiting for its key with a modifier held down. The transition must drop both, or the
  // recording would go on after the session is gone.
  state.ptt.binding_recording = {std::size_t{1}, {"LEFTCTRL"}, std::string("LEFTSHIFT")};
  state.call_video.share_picker_open = true;
  RootUpdate u(state);
  start_account_transition(u, true, false);
  EXPECT_TRUE(state.auth.transition_busy);
  EXPECT_EQ(state.status_text, "Opening saved accounts…");
  EXPECT_TRUE(state.typing.typing_members.empty());
  EXPECT_TRUE(state.typing.typing_members_room.empty());
  EXPECT_FALSE(state.ptt.binding_recording.row);
  EXPECT_FALSE(state.ptt.binding_recording.pending_modifier);
  EXPECT_FALSE(state.call_video.share_picker_open);
  // The work is queued as an effect and not as a task, which gives it a fixed place in one ordered
  // list behind the draft and the typing notice.
  EXPECT_TRUE(u.tasks.empty());
  // The order is part of the contract: the composer's text has to be in the store before
  // leave_session starts, because that work writes the drafts file first. Moving StartWork ahead
  // would lose the last text typed.
  ASSERT_EQ(u.effects.size(), 4u);
  const auto* typing = std::get_if<effect::EndOwnTyping>(&u.effects[0]);
  ASSERT_TRUE(typing);
  EXPECT_EQ(typing->room_id, "!room:example.org");
  EXPECT_TRUE(std::holds_alternative<effect::EndDeviceTests>(u.effects[1])) << "the microphone test and camera preview end";
  EXPECT_TRUE(std::holds_alternative<effect::KeepComposerDraft>(u.effects[2]));
  const auto* work = std::get_if<effect::StartWork>(&u.effects[3]);
  ASSERT_TRUE(work);
  EXPECT_EQ(work->name, "leave_session");

  // The typing list is filled again to show that the second click clears it. The own typing room
  // is reset, so there is no notice left to end and the effect list can be required to be empty.
  state.typing.typing_members = {"@carol:example.org"};
  state.typing.own_typing_room.reset();
  RootUpdate again(state);
  start_account_transition(again, false, false);
  EXPECT_TRUE(state.typing.typing_members.empty());
  EXPECT_TRUE(again.effects.empty()) << "no second task";
  EXPECT_EQ(state.status_text, "Opening saved accounts…");

  // The drafts could not be written: the transition stops, still signed in, and says why.
  apply_drafts_flush_failure(again, Error("No space left on device").context("could not save drafts"));
  // Lifting the busy mark lets the user try again, and the session stays so the unsaved drafts are
  // not lost with it.
  EXPECT_FALSE(state.auth.transition_busy);
  EXPECT_TRUE(state.session);
  EXPECT_EQ(state.timeline.drafts.error,
            "Could not save drafts before switching accounts: could not save drafts: No space left on device. Retry after "
            "checking local storage.");
  EXPECT_EQ(state.status_text, "Opening saved accounts…") << "the start text stays";

  // A forget whose account step failed still leaves the local search to start over.
  state.search_panel.open = true;
  state.search_panel.query = "harbour";
  // The two true values mark a switch that also forgets the account. The session is kept after the
  // failure, but the search panel is closed and its query emptied.
  apply_transition_result(again, std::unexpected(std::string("keyring locked")), true, true);
  EXPECT_EQ(state.pending_notice, "Could not update saved accounts: keyring locked");
  EXPECT_FALSE(state.search_panel.open);
  EXPECT_TRUE(state.search_panel.query.empty());
  EXPECT_TRUE(state.session);
}

// What runs for a session stops with it: its hierarchy loads are told to stop before the state is
// replaced, and the avatars handed to the window's downloader are forgotten.
TEST(AccountTransitions, TheResetStopsTheSessionsHierarchyLoadsAndForgetsItsHandedOutAvatars) {
  RootState s;
  // The test holds its own pointers to the two abort objects. The reset empties the map, so
  // without them there would be no way to see that the loads were told to stop.
  auto guild = std::make_shared<HierarchyAbort>();
  auto works = std::make_shared<HierarchyAbort>();
  s.navigation.hierarchy_abort = {{"!guild:x", guild}, {"!works:x", works}};
  s.navigation.hierarchy_loading = {"!guild:x", "!works:x"};
  s.space_hierarchies["!guild:x"] = {};
  s.avatars.handed_out.insert("mxc://x/face");
  clear_session_state(s);
  EXPECT_TRUE(guild->triggered);
  EXPECT_TRUE(works->triggered);
  EXPECT_TRUE(s.navigation.hierarchy_abort.empty());
  EXPECT_TRUE(s.navigation.hierarchy_loading.empty());
  EXPECT_TRUE(s.space_hierarchies.empty());
  EXPECT_TRUE(s.avatars.handed_out.empty());
}

// A profile that was read replaces the avatar and presence, even when it has no avatar. A failed
// read changes neither, so the values from activation stay.
TEST(OwnProfile, TheReadProfileNamesTheAccountPanelAndAFailedReadKeepsWhatActivationSet) {
  struct Case {
    const char* label;
    Result<port::OwnProfile> profile;
    std::string shown_name;
    std::optional<std::string> avatar;
    MemberPresence presence;
    std::size_t downloads;
  };
  const port::OwnProfile full{"@bob:example.org", "Bob Marsh", "mxc://example.org/bob", MemberPresence::Online};
  // Without a display name the panel shows "bob", the local part of "@bob:example.org". The
  // presence is still taken over, which tells this row apart from the failed read, where it stays
  // Unknown.
  const port::OwnProfile bare{"@bob:example.org", std::nullopt, std::nullopt, MemberPresence::Unavailable};
  const std::vector<Case> cases = {
      {"name and avatar", full, "Bob Marsh", "mxc://example.org/bob", MemberPresence::Online, 1},
      {"neither set", bare, "bob", std::nullopt, MemberPresence::Unavailable, 0},
      {"read failed", std::unexpected(Error("Matrix profile task failed")), "bob", std::nullopt, MemberPresence::Unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RootState state = signed_out();
    state.session = std::shared_ptr<matrix::SessionHandle>(reinterpret_cast<matrix::SessionHandle*>(8), [](auto*) {});
    state.own_user_id = "@bob:example.org";
    state.own_presence = MemberPresence::Unknown;
    RootUpdate u(state);
    apply_own_profile(u, c.profile);
    // The name is checked through the user widget's snapshot, since the fallback to the user id
    // has to hold for what is shown.
    const UserWidgetSnapshot widget = build_user_widget_snapshot(state, CallSnapshot{});
    EXPECT_EQ(widget.display_name, c.shown_name);
    EXPECT_EQ(widget.user_id, "@bob:example.org");
    EXPECT_EQ(state.own_avatar_url, c.avatar);
    EXPECT_EQ(state.own_presence, c.presence);
    EXPECT_EQ(u.effects.size(), c.downloads);  // the avatar's download
    EXPECT_TRUE(u.tasks.empty());
  }
}

// The phase runs 1, 2, 0 and round again. The return value tells whether the loading screen is
// still needed, not whether the phase moved.
TEST(RestoringScreen, DotsStepUnlessMotionIsReduced) {
  RootState state;
  for (int expected : {1, 2, 0, 1}) {
    EXPECT_TRUE(advance_loading_phase(state, false));
    EXPECT_EQ(state.loading_phase, expected);
  }
  // With reduced motion the call still returns true, because the loading goes on, but the phase
  // stays at 1.
  EXPECT_TRUE(advance_loading_phase(state, true));
  EXPECT_EQ(state.loading_phase, 1);
  // The list has loaded, and the start's restore of the saved session still runs: they go on.
  state.loading_saved_accounts = false;
  state.auth.pending_restore = PendingRestore{"a1", 1, std::make_shared<std::atomic<bool>>(false), true};
  EXPECT_TRUE(advance_loading_phase(state, false));
  EXPECT_EQ(state.loading_phase, 2);
  state.auth.pending_restore.reset();
  // Neither the account list nor a restore is outstanding now, so the call returns false and
  // leaves the phase where it was.
  EXPECT_FALSE(advance_loading_phase(state, false));
  EXPECT_EQ(state.loading_phase, 2);
}

// The restore's step after the credential store is told on the status line, unless the user has
// cancelled or replaced that restore by then.
TEST(SavedAccounts, TheOpeningStepIsShownOnlyForTheRestoreStillPending) {
  RootState state = signed_out();
  state.saved_accounts = {1, std::nullopt, {{"a1", "https://example.org/", "@bob:example.org", "bob", true}}};
  RootUpdate u(state);
  reconnect_account(u, "a1");
  const std::uint64_t first = state.auth.pending_restore->request;
  show_restore_opening_store(u, first);
  EXPECT_EQ(state.status_text, "Opening the cached Matrix session…");
  // The second click cancels, so the step of the first restore that follows must not replace the
  // cancel text on the status line.
  reconnect_account(u, "a1");  // cancelled
  show_restore_opening_store(u, first);
  EXPECT_EQ(state.status_text, "Reconnect canceled. Choose a saved account or sign in below.");
  reconnect_account(u, "a1");
  // The new restore is for the same account, so the account id could not tell the two apart. The
  // step is matched by request number, and the first number no longer fits.
  show_restore_opening_store(u, first);  // an older restore's step
  EXPECT_NE(state.status_text, "Opening the cached Matrix session…");
}

}  // namespace
}  // namespace tovren::ui::sign_in::sign_in_test
