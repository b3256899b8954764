// The sign-in screen's view: the pushed snapshot as typed properties, the saved accounts as a list
// model, and one invokable per control, each running its handler in one update step of the root.
// The two password inputs keep their own text: it reaches a handler only with a submit.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/sign_in/sign_in_snapshot.h"

namespace tovren::ui::sign_in {

// All but one property read the current snapshot and share the single `rendered` signal, so one
// emission makes QML re-read each binding on them. `accounts` is CONSTANT instead: the address of
// the model stays the same for the life of the view, and a list learns of changed rows from the
// model's own signals.
class SignInView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(tovren::ui::sign_in::Steps::Kind step READ step NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY rendered)
  Q_PROPERTY(QString backLabel READ back_label NOTIFY rendered)
  Q_PROPERTY(QString primaryLabel READ primary_label NOTIFY rendered)
  Q_PROPERTY(QString serverLabel READ server_label NOTIFY rendered)
  Q_PROPERTY(QString usernameLabel READ username_label NOTIFY rendered)
  Q_PROPERTY(QString hint READ hint NOTIFY rendered)
  Q_PROPERTY(QString tokenLabel READ token_label NOTIFY rendered)
  Q_PROPERTY(bool controlsEnabled READ controls_enabled NOTIFY rendered)
  Q_PROPERTY(bool backEnabled READ back_enabled NOTIFY rendered)
  Q_PROPERTY(bool createEnabled READ create_enabled NOTIFY rendered)
  Q_PROPERTY(bool showCreateFooter READ show_create_footer NOTIFY rendered)
  Q_PROPERTY(bool showTokenButton READ show_token_button NOTIFY rendered)
  Q_PROPERTY(bool showTokenField READ show_token_field NOTIFY rendered)
  Q_PROPERTY(QStringList policies READ policies NOTIFY rendered)
  Q_PROPERTY(bool policiesAccepted READ policies_accepted NOTIFY rendered)
  Q_PROPERTY(QStringList fieldErrors READ field_errors NOTIFY rendered)
  Q_PROPERTY(QString generalError READ general_error NOTIFY rendered)
  Q_PROPERTY(QString details READ details NOTIFY rendered)
  Q_PROPERTY(QString detailsLabel READ details_label NOTIFY rendered)
  Q_PROPERTY(bool detailsExpanded READ details_expanded NOTIFY rendered)
  Q_PROPERTY(QString notice READ notice NOTIFY rendered)
  Q_PROPERTY(QString accountsError READ accounts_error NOTIFY rendered)
  Q_PROPERTY(QString server READ server NOTIFY rendered)
  Q_PROPERTY(QString username READ username NOTIFY rendered)
  Q_PROPERTY(QString registrationToken READ registration_token NOTIFY rendered)
  Q_PROPERTY(QAbstractItemModel* accounts READ accounts CONSTANT)

 public:
  explicit SignInView(QObject* parent = nullptr);

  // Taken by value, so a caller that is done with its snapshot can move it in. A call that names
  // no cause counts as RenderCause::UserAction; a push with another origin has to say so.
  bool set_snapshot(SignInSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the view's own member, not to a copy: a reference kept across set_snapshot does not
  // preserve the earlier state.
  const SignInSnapshot& snapshot() const { return snapshot_; }

  // The property spells this type as Steps::Kind with its full namespace, so Step has to remain
  // that type or convert to it.
  Step step() const { return snapshot_.step; }
  // The text getters convert through qstr on each read and cache nothing, so no second copy can
  // fall behind the snapshot.
  QString title() const { return qstr(snapshot_.title); }
  QString subtitle() const { return qstr(snapshot_.subtitle); }
  QString back_label() const { return qstr(snapshot_.back_label); }
  QString primary_label() const { return qstr(snapshot_.primary_label); }
  QString server_label() const { return qstr(snapshot_.server_label); }
  QString username_label() const { return qstr(snapshot_.username_label); }
  QString hint() const { return qstr(snapshot_.hint); }
  QString token_label() const { return qstr(snapshot_.token_label); }
  // This flag and back_enabled are passed on separately and never combined here: a snapshot with
  // controls_enabled false and back_enabled true locks the form but leaves the way back open.
  bool controls_enabled() const { return snapshot_.controls_enabled; }
  bool back_enabled() const { return snapshot_.back_enabled; }
  bool create_enabled() const { return snapshot_.create_enabled; }
  bool show_create_footer() const { return snapshot_.show_create_footer; }
  bool show_token_button() const { return snapshot_.show_token_button; }
  bool show_token_field() const { return snapshot_.show_token_field; }
  QStringList policies() const;
  bool policies_accepted() const { return snapshot_.policies_accepted; }
  QStringList field_errors() const;
  QString general_error() const { return qstr(snapshot_.general_error); }
  QString details() const { return qstr(snapshot_.details); }
  QString details_label() const { return qstr(snapshot_.details_label); }
  bool details_expanded() const { return snapshot_.details_expanded; }
  QString notice() const { return qstr(snapshot_.notice); }
  QString accounts_error() const { return qstr(snapshot_.accounts_error); }
  // This text and the next two have matching edit methods. Typed text goes out through those and
  // is readable here only once a snapshot that carries it has been set.
  QString server() const { return qstr(snapshot_.server); }
  QString username() const { return qstr(snapshot_.username); }
  QString registration_token() const { return qstr(snapshot_.registration_token); }
  // Lends a pointer to a member, so nobody may delete it or use it after the view is gone. Keep it
  // a property: QML may take ownership of a parentless object returned by an invokable, but not of
  // one read from a property.
  QAbstractItemModel* accounts() { return &accounts_; }

  // The texts of the inputs whose text the state holds.
  Q_INVOKABLE void editServer(const QString& text);
  Q_INVOKABLE void editUsername(const QString& text);
  Q_INVOKABLE void editRegistrationToken(const QString& text);
  // A password input was edited (its text stays in the input).
  Q_INVOKABLE void editSecret(tovren::ui::sign_in::Fields::Kind field);
  // A submit hands over what the password inputs hold.
  Q_INVOKABLE void submit(const QString& password, const QString& confirmation);
  // Both password texts travel with the key press because the view has no property or field from
  // which a handler could fetch them.
  Q_INVOKABLE void enterPressed(tovren::ui::sign_in::Fields::Kind field, const QString& password, const QString& confirmation);
  Q_INVOKABLE void createAccount();
  Q_INVOKABLE void goBack();
  Q_INVOKABLE void changeServer();
  Q_INVOKABLE void openSignInForm();
  Q_INVOKABLE void revealTokenField();
  // Takes the wanted state rather than flipping the current one. policies_accepted() still gives
  // the old value until a snapshot with the new one is set.
  Q_INVOKABLE void setPoliciesAccepted(bool accepted);
  Q_INVOKABLE void toggleErrorDetails();
  Q_INVOKABLE void openPolicy(int index);
  // Accounts are named by id, not by row, so a list that is reordered between drawing and click
  // cannot redirect the action to a neighbour.
  Q_INVOKABLE void reconnect(const QString& account_id);
  Q_INVOKABLE void removeAccount(const QString& account_id);
  Q_INVOKABLE void confirmRemove(const QString& account_id);
  Q_INVOKABLE void cancelRemove();

 signals:
  // The password inputs must let go of their text (it left with a request, or the form closed).
  void secretsCleared();

 private:
  SignInSnapshot snapshot_;
  // Held apart from the snapshot, which is a plain value, because QML needs a model object with a
  // lasting address.
  KeyedListModel<SavedAccountRow> accounts_;
};

}  // namespace tovren::ui::sign_in
