/*
 * Works the account forms by clicks and keys as a user does, waiting on item properties between
 * steps so that input meets a form that is ready. choose_server ends on the sign-in form, where
 * sign_in starts; sign_in fills it through enter and ends in wait_for_workspace.
 */
#include "account_steps.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"

namespace tovren::testing {

void enter(WindowSession& session, const QString& input, const QString& text) {
  QQuickItem* item = session.item(input);
  if (!item || !item->hasActiveFocus()) session.click(input);
  session.wait_for(input, "activeFocus", true);
  // Selects the old text so that typing replaces it; otherwise the exact match awaited below would
  // fail.
  session.key(Qt::Key_A, Qt::ControlModifier);
  session.type(text);
  session.wait_for(input, "text", text);
}

void choose_server(WindowSession& session) {
  session.click(QStringLiteral("auth-change-server"));
  session.wait_for(QStringLiteral("auth-server-step"), "visible", true);
  enter(session, QStringLiteral("auth-server"), QString::fromStdString(session.homeserver().base_url()));
  session.click(QStringLiteral("auth-submit"));
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
}

std::string user_id(WindowSession& session, const std::string& localpart) {
  // With server name "localhost", "alice" gives "@alice:localhost".
  return "@" + localpart + ":" + session.homeserver().server_name();
}

void wait_for_workspace(WindowSession& session, const std::string& user) {
  session.wait_for(QStringLiteral("find-conversation"), "visible", true);
  // The wait above shows only that a workspace is up; this checks whose it is.
  EXPECT_EQ(session.root()->user_widget()->property("userId").toString().toStdString(), user);
}

void sign_in(WindowSession& session, const QString& username, const QString& password) {
  enter(session, QStringLiteral("auth-username"), username);
  enter(session, QStringLiteral("auth-password"), password);
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, user_id(session, username.toStdString()));
}

void reconnect_saved_account(WindowSession& session, const std::string& user) {
  std::string account_id;
  for (const auto& account : session.root()->state().saved_accounts.accounts)
    if (account.user_id == user) account_id = account.id;
  // A failure here returns from this helper only, so the calling test runs on.
  ASSERT_FALSE(account_id.empty()) << user << " is not a saved account";
  session.click(QStringLiteral("reconnect-account"), QStringLiteral("saved-account-%1").arg(QString::fromStdString(account_id)));
}

}  // namespace tovren::testing
