#include "ui/sign_in/sign_in_view.h"

#include <QVariantList>

#include <optional>

#include "ui/root/tovren.h"
#include "ui/sign_in/sign_in_handlers.h"

namespace tovren::ui::sign_in {
namespace {

constexpr std::array<const char*, 5> input_names = {"auth-server", "auth-username", "auth-password",
                                                    "auth-confirm-password", "auth-registration-token"};

QString q(const std::string& text) { return QString::fromStdString(text); }

QVariantMap to_map(const SignInSnapshot& s) {
  QVariantMap m;
  m["step"] = static_cast<int>(s.step);
  m["title"] = q(s.title);
  m["subtitle"] = q(s.subtitle);
  m["backLabel"] = q(s.back_label);
  m["primaryLabel"] = q(s.primary_label);
  m["serverLabel"] = q(s.server_label);
  m["usernameLabel"] = q(s.username_label);
  m["hint"] = q(s.hint);
  m["tokenLabel"] = q(s.token_label);
  m["controlsEnabled"] = s.controls_enabled;
  m["backEnabled"] = s.back_enabled;
  m["createEnabled"] = s.create_enabled;
  m["showCreateFooter"] = s.show_create_footer;
  m["showTokenButton"] = s.show_token_button;
  m["showTokenField"] = s.show_token_field;
  QStringList policies;
  for (const auto& p : s.policies) policies << q(p);
  m["policies"] = policies;
  m["policiesAccepted"] = s.policies_accepted;
  QStringList errors;
  for (const auto& e : s.field_errors) errors << q(e);
  m["fieldErrors"] = errors;
  m["generalError"] = q(s.general_error);
  m["details"] = q(s.details);
  m["detailsLabel"] = q(s.details_label);
  m["detailsExpanded"] = s.details_expanded;
  m["notice"] = q(s.notice);
  m["accountsError"] = q(s.accounts_error);
  QVariantList rows;
  for (const auto& r : s.accounts) {
    rows << QVariantMap{{"id", q(r.id)},         {"userId", q(r.user_id)}, {"initial", q(r.initial)},
                        {"status", q(r.status)}, {"button", q(r.button)},  {"statusLine", q(r.status_line)},
                        {"enabled", r.enabled},  {"confirming", r.confirming}};
  }
  m["accounts"] = rows;
  return m;
}

}  // namespace

SignInView::SignInView(Tovren* root) : QObject(root), root_(root) {
  refresh();
}

int SignInView::loading_phase() const { return root_->state().loading_phase; }
QString SignInView::server() const { return q(root_->state().auth.server); }
QString SignInView::username() const { return q(root_->state().auth.username); }
QString SignInView::password() const { return q(root_->state().auth.password); }
QString SignInView::confirmation() const { return q(root_->state().auth.confirmation); }
QString SignInView::registration_token() const { return q(root_->state().auth.registration_token); }

void SignInView::refresh() {
  RootState& state = root_->state();
  QVariantMap next = to_map(build_sign_in_snapshot(state));
  if (next != view_) {
    view_ = std::move(next);
    emit changed();
  }
  const SignInState& s = state.auth;
  const std::array<std::string, 5> texts = {s.server, s.username, s.password, s.confirmation, s.registration_token};
  if (texts != texts_) {
    texts_ = texts;
    emit inputsChanged();
  }
  // Only once the screen shows the step the field belongs to can the field take the focus. The
  // request is taken after every update, the outcomes' included, so none waits for the user's next
  // keystroke to pull the focus away.
  if (auto focus = std::exchange(state.auth.focus_request, std::nullopt))
    root_->focus_control(QString::fromLatin1(input_names[static_cast<std::size_t>(*focus)]));
}

void SignInView::step(const std::function<void(RootUpdate&)>& handler) {
  root_->update(handler);
  refresh();
}

void SignInView::set_text(Field field, const QString& text) {
  const std::string value = text.toStdString();
  if (texts_[static_cast<std::size_t>(field)] == value) return;
  texts_[static_cast<std::size_t>(field)] = value;
  step([&](RootUpdate& u) { set_input_text(u, field, value); });
}

void SignInView::submit() { step(submit_sign_in_form); }
void SignInView::enterPressed(int field) {
  if (field < 0 || field > 4) return;
  step([&](RootUpdate& u) { enter_pressed(u, static_cast<Field>(field)); });
}
void SignInView::createAccount() { step([](RootUpdate& u) { switch_auth_mode(u, true); }); }
void SignInView::goBack() { step(go_back); }
void SignInView::changeServer() { step(begin_change_server); }
void SignInView::openSignInForm() { step(open_empty_sign_in_form); }
void SignInView::showTokenField() { step(show_token_field); }
void SignInView::setPoliciesAccepted(bool accepted) { step([&](RootUpdate& u) { set_policies_accepted(u, accepted); }); }
void SignInView::toggleErrorDetails() { step(toggle_error_details); }
void SignInView::toggleReveal(int field) {
  if (field < 0 || field > 4) return;
  step([&](RootUpdate& u) { toggle_reveal(u, static_cast<Field>(field)); });
}
void SignInView::openPolicy(int index) {
  if (index < 0) return;
  step([&](RootUpdate& u) { open_policy(u, static_cast<std::size_t>(index)); });
}
void SignInView::reconnect(const QString& id) { step([&](RootUpdate& u) { reconnect_account(u, id.toStdString()); }); }
void SignInView::removeAccount(const QString& id) {
  step([&](RootUpdate& u) { request_account_removal(u, id.toStdString()); });
}
void SignInView::confirmRemove(const QString& id) {
  step([&](RootUpdate& u) { confirm_account_removal(u, id.toStdString()); });
}
void SignInView::cancelRemove() { step(cancel_account_removal); }

}  // namespace tovren::ui::sign_in
