// The sign-in screen's view: the snapshot as properties, the five inputs as typed properties, and
// one invokable per control. Every call runs one update step of the root.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "ui/root/root_update.h"
#include "ui/sign_in/sign_in_snapshot.h"

namespace tovren::ui {
class Tovren;
}

namespace tovren::ui::sign_in {

class SignInView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
  Q_PROPERTY(int loadingPhase READ loading_phase NOTIFY changed)
  Q_PROPERTY(QString server READ server WRITE set_server NOTIFY inputsChanged)
  Q_PROPERTY(QString username READ username WRITE set_username NOTIFY inputsChanged)
  Q_PROPERTY(QString password READ password WRITE set_password NOTIFY inputsChanged)
  Q_PROPERTY(QString confirmation READ confirmation WRITE set_confirmation NOTIFY inputsChanged)
  Q_PROPERTY(QString registrationToken READ registration_token WRITE set_registration_token NOTIFY inputsChanged)

 public:
  explicit SignInView(Tovren* root);

  QVariantMap view() const { return view_; }
  int loading_phase() const;
  QString server() const;
  QString username() const;
  QString password() const;
  QString confirmation() const;
  QString registration_token() const;
  void set_server(const QString& text) { set_text(Field::Server, text); }
  void set_username(const QString& text) { set_text(Field::Username, text); }
  void set_password(const QString& text) { set_text(Field::Password, text); }
  void set_confirmation(const QString& text) { set_text(Field::ConfirmPassword, text); }
  void set_registration_token(const QString& text) { set_text(Field::RegistrationToken, text); }

  Q_INVOKABLE void submit();
  Q_INVOKABLE void enterPressed(int field);
  Q_INVOKABLE void createAccount();
  Q_INVOKABLE void goBack();
  Q_INVOKABLE void changeServer();
  Q_INVOKABLE void openSignInForm();
  Q_INVOKABLE void showTokenField();
  Q_INVOKABLE void setPoliciesAccepted(bool accepted);
  Q_INVOKABLE void toggleErrorDetails();
  Q_INVOKABLE void toggleReveal(int field);
  Q_INVOKABLE void openPolicy(int index);
  Q_INVOKABLE void reconnect(const QString& account_id);
  Q_INVOKABLE void removeAccount(const QString& account_id);
  Q_INVOKABLE void confirmRemove(const QString& account_id);
  Q_INVOKABLE void cancelRemove();

  // Rebuilds the snapshot after a step; the inputs follow when their texts changed.
  void refresh();

 signals:
  void changed();
  void inputsChanged();

 private:
  void set_text(Field field, const QString& text);
  void step(const std::function<void(RootUpdate&)>& handler);

  Tovren* root_;
  QVariantMap view_;
  std::array<std::string, 5> texts_;
};

}  // namespace tovren::ui::sign_in
