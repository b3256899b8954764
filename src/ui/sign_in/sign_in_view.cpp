/*
 * Joins the sign-in screen's QML to the root state in both directions. `set_snapshot` brings in
 * what to draw and updates the account rows, while each user action goes through `run`, which
 * hands a `RootUpdate` to one of the sign-in handlers. The actions set nothing in the view itself;
 * what they change comes back in a later snapshot.
 */
#include "ui/sign_in/sign_in_view.h"

#include "ui/app/root_update.h"
#include "ui/sign_in/sign_in_handlers.h"

namespace tovren::ui::sign_in {
namespace {

// QML hands an enumeration over as a number, which may name no input.
bool known_field(Field field) { return field <= Field::RegistrationToken; }

// Order and empty texts are kept, so the field errors stay a list of five in which the position
// names the input.
QStringList string_list(const auto& texts) {
  QStringList out;
  for (const std::string& text : texts) out << qstr(text);
  return out;
}

}  // namespace

// The first function gives the id that identifies a row; the table pairs each name with the value
// read from it. A member added to `SavedAccountRow` needs an entry here to be readable by name.
SignInView::SignInView(QObject* parent)
    : RegionView(parent),
      accounts_([](const SavedAccountRow& r) { return r.id; },
                {{"accountId", [](const SavedAccountRow& r) { return QVariant(qstr(r.id)); }},
                 {"userId", [](const SavedAccountRow& r) { return QVariant(qstr(r.user_id)); }},
                 {"initial", [](const SavedAccountRow& r) { return QVariant(qstr(r.initial)); }},
                 {"status", [](const SavedAccountRow& r) { return QVariant(qstr(r.status)); }},
                 {"button", [](const SavedAccountRow& r) { return QVariant(qstr(r.button)); }},
                 {"buttonLeads", [](const SavedAccountRow& r) { return QVariant(r.button_leads); }},
                 {"statusLine", [](const SavedAccountRow& r) { return QVariant(qstr(r.status_line)); }},
                 {"rowEnabled", [](const SavedAccountRow& r) { return QVariant(r.enabled); }},
                 {"confirming", [](const SavedAccountRow& r) { return QVariant(r.confirming); }}}) {}

// When the callback runs, `snapshot_` already holds the new values and `previous` the old ones.
// The counter is compared, not read as a flag: going from 4 to 5 emits the signal once, and
// snapshots that stay at 5 leave the password inputs alone.
bool SignInView::set_snapshot(SignInSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const SignInSnapshot& previous) {
    accounts_.apply(snapshot_.accounts);
    if (previous.secrets_cleared != snapshot_.secrets_cleared) emit secretsCleared();
  });
}

QStringList SignInView::policies() const { return string_list(snapshot_.policies); }
QStringList SignInView::field_errors() const { return string_list(snapshot_.field_errors); }

// The lambda holds `text` by reference, so it must run before this call returns.
void SignInView::editServer(const QString& text) {
  run([&](RootUpdate& u) { set_input_text(u, Field::Server, text.toStdString()); });
}
void SignInView::editUsername(const QString& text) {
  run([&](RootUpdate& u) { set_input_text(u, Field::Username, text.toStdString()); });
}
void SignInView::editRegistrationToken(const QString& text) {
  run([&](RootUpdate& u) { set_input_text(u, Field::RegistrationToken, text.toStdString()); });
}
void SignInView::editSecret(Field field) {
  if (!known_field(field)) return;
  run([&](RootUpdate& u) { secret_edited(u, field); });
}
// The passwords travel only as arguments and are not kept in the view. Both are strings, so
// swapping them in the braces would still compile.
void SignInView::submit(const QString& password, const QString& confirmation) {
  run([&](RootUpdate& u) { submit_sign_in_form(u, {password.toStdString(), confirmation.toStdString()}); });
}
void SignInView::enterPressed(Field field, const QString& password, const QString& confirmation) {
  if (!known_field(field)) return;
  run([&](RootUpdate& u) { enter_pressed(u, field, {password.toStdString(), confirmation.toStdString()}); });
}
void SignInView::createAccount() { run([](RootUpdate& u) { switch_auth_mode(u, true); }); }
void SignInView::goBack() { run(go_back); }
void SignInView::changeServer() { run(begin_change_server); }
void SignInView::openSignInForm() { run(open_empty_sign_in_form); }
// The qualified name reaches the handler even if a class member has the same name, which
// unqualified lookup would find first.
void SignInView::revealTokenField() { run([](RootUpdate& u) { sign_in::show_token_field(u); }); }
void SignInView::setPoliciesAccepted(bool accepted) { run([&](RootUpdate& u) { set_policies_accepted(u, accepted); }); }
void SignInView::toggleErrorDetails() { run(toggle_error_details); }
// A negative index is dropped before the cast, which would turn -1 into the largest `std::size_t`.
void SignInView::openPolicy(int index) {
  if (index < 0) return;
  run([&](RootUpdate& u) { open_policy(u, static_cast<std::size_t>(index)); });
}
void SignInView::reconnect(const QString& id) { run([&](RootUpdate& u) { reconnect_account(u, id.toStdString()); }); }
// Removal takes two calls: this one only requests it, and `confirmRemove` passes the id again.
// `cancelRemove` needs no id.
void SignInView::removeAccount(const QString& id) {
  run([&](RootUpdate& u) { request_account_removal(u, id.toStdString()); });
}
void SignInView::confirmRemove(const QString& id) {
  run([&](RootUpdate& u) { confirm_account_removal(u, id.toStdString()); });
}
void SignInView::cancelRemove() { run(cancel_account_removal); }

}  // namespace tovren::ui::sign_in
