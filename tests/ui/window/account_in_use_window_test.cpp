// A start that finds its account open in another window: the saved-accounts list says so, and once
// the other window lets the account go the start goes on into it by itself. An account whose Matrix
// store another window holds (it is signing in to it) reads the same on the list.
#include <gtest/gtest.h>

#include <optional>

#include "accounts/identity.h"
#include "accounts/locks.h"
#include "matrix/session/store.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {
namespace account_in_use_window_test {

TEST(AccountInUseWindow, AStartRefusedWhileAnotherWindowHoldsTheAccountGoesOnOnceItIsFree) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string room = session.homeserver().create_room(alice, {{"name", "Lobby"}});
  session.wait_for(QStringLiteral("room-") + q(room), "visible", true);
  const std::string account_id = session.root()->state().saved_accounts.accounts.at(0).id;
  const QString row = QStringLiteral("saved-account-") + q(account_id);

  // Another window holds the account while this one starts.
  std::optional<AccountLock> other_window;
  session.restart([&] {
    auto data = app_data_dir();
    ASSERT_TRUE(data);
    auto lock = lock_account_data(*data, account_lock_kind, alice.user_id);
    ASSERT_TRUE(lock);
    other_window = std::move(*lock);
  });
  ASSERT_TRUE(other_window);
  session.wait_for(QStringLiteral("auth-error"), "text",
                   QStringLiteral("This account is already open in another Tovren window. Close it there or choose a "
                                  "different account here."));
  session.wait_for_text(QStringLiteral("In use in another window"));
  QQuickItem* button = session.item_within(row, QStringLiteral("reconnect-account"));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->property("text").toString(), QStringLiteral("In use"));
  EXPECT_FALSE(button->property("enabled").toBool());
  session.screenshot(QStringLiteral("account-in-use-at-start"));

  // The other window closes: the start goes on into the account without a click.
  other_window.reset();
  wait_for_workspace(session, alice.user_id);
  session.wait_for(QStringLiteral("room-") + q(room), "visible", true);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(AccountInUseWindow, AnAccountWhoseStoreAnotherWindowHoldsReadsInUse) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("switch-account"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  const SavedAccount account = session.root()->state().saved_accounts.accounts.at(0);
  const QString row = QStringLiteral("saved-account-") + q(account.id);
  session.wait_for_text(QStringLiteral("Saved session"));

  // Another window signing in to the account takes its store's lock before its account lock.
  auto data = app_data_dir();
  ASSERT_TRUE(data);
  auto url = matrix::parse_url(account.homeserver);
  ASSERT_TRUE(url);
  std::optional<AccountLock> signing_in;
  auto lock = lock_account_data(*data, store_lock_kind, matrix::store_dir_name(*url, account.store_identity));
  ASSERT_TRUE(lock);
  signing_in = std::move(*lock);
  session.wait_for_text(QStringLiteral("In use in another window"));
  QQuickItem* button = session.item_within(row, QStringLiteral("reconnect-account"));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->property("text").toString(), QStringLiteral("In use"));
  EXPECT_FALSE(button->property("enabled").toBool());
  session.screenshot(QStringLiteral("account-store-in-use"));

  // Let go: the row is a saved session again, and reconnects.
  signing_in.reset();
  session.wait_for_text(QStringLiteral("Saved session"));
  session.wait_for(QStringLiteral("saved-account-") + q(account.id), "visible", true);
  reconnect_saved_account(session, alice.user_id);
  wait_for_workspace(session, alice.user_id);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace account_in_use_window_test
}  // namespace tovren::testing
