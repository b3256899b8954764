// What the process starts before the window is made (the saved accounts, the cached lists of the
// account that restores by itself), and the start-up's frame reports for bench/startup.
#include "ui/root/session_startup.h"

#include <QCoreApplication>
#include <QFuture>
#include <QLibrary>
#include <QPromise>
#include <QQuickWindow>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "accounts/account_list.h"
#include "accounts/identity.h"
#include "accounts/saved_sessions.h"
#include "ui/root/tovren.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/room_caches.h"

namespace tovren::ui {

// Frames come from the render thread, hence the flag.
void report_next_frame(QQuickWindow* window, const char* line) {
  if (!qEnvironmentVariableIsSet("TOVREN_PROFILE_STARTUP")) return;
  auto reported = std::make_shared<std::atomic<bool>>(false);
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [reported, line] {
    if (reported->exchange(true)) return;
    std::fputs(line, stderr);
    std::fflush(stderr);
  }, Qt::DirectConnection);
}

namespace {

// The credential store's client library is loaded by the first secret lookup, on the window's
// thread and in the middle of the restore (some 7 ms); loading it beforehand on a pool thread
// takes that off the way to the first workspace frame. It stays loaded, as the lookup leaves it.
void preload_credential_store_library() {
  QThreadPool::globalInstance()->start([] {
    static QLibrary library(QStringLiteral("secret-1"), 0);
    (void)library.load();  // a failure is the lookup's to report
  });
}

}  // namespace

void start_reading_saved_account_caches() {
  // The account the saved accounts' answer will unlock without asking (apply_saved_accounts_result).
  start_early_cached_room_list_read([]() -> std::optional<std::string> {
    auto directory = accounts_data_dir();
    if (!directory) return std::nullopt;
    auto list = load_account_list(*directory);
    const SavedAccount* account = list ? single_restorable_account(*list) : nullptr;
    if (!account) return std::nullopt;
    preload_credential_store_library();
    return account->id;
  });
}

namespace {

// The saved accounts read at process start, and their answer once it came.
struct EarlySavedAccounts {
  QPromise<void> arrived;
  std::optional<Result<AccountList>> list;
};

std::shared_ptr<EarlySavedAccounts>& early_saved_accounts() {
  static std::shared_ptr<EarlySavedAccounts> early;
  return early;
}

}  // namespace

void start_loading_saved_accounts_early() {
  auto directory = accounts_data_dir();
  if (!directory) return;  // the root's own read reports it
  auto early = std::make_shared<EarlySavedAccounts>();
  early->arrived.start();
  early_saved_accounts() = early;
  QCoro::connect(migrate_plaintext_session(*directory), qApp, [early](Result<AccountList>&& list) {
    // The restore starts before the list is handed on, so the start's own restore finds it.
    if (list)
      if (const SavedAccount* account = single_restorable_account(*list)) port::start_early_restore(account->id);
    early->list = std::move(list);
    early->arrived.finish();
  });
}

QCoro::Task<Result<AccountList>> load_saved_account_list(std::filesystem::path directory) {
  std::shared_ptr<EarlySavedAccounts> early = std::move(early_saved_accounts());
  if (!early) {
    auto migrating = migrate_plaintext_session(std::move(directory));
    co_return co_await migrating;
  }
  QFuture<void> arrived = early->arrived.future();
  co_await arrived;
  co_return std::move(*early->list);
}

}  // namespace tovren::ui
