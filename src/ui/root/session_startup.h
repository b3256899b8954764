// What the process starts before the window is made: the saved accounts and the cached lists of
// the account the start restores by itself; and the start-up's frame reports for bench/startup.
#pragma once

#include <filesystem>

class QQuickWindow;

#include <qcoro/qcorotask.h>

#include "accounts/account_list.h"
#include "ui/session_port/loops.h"

namespace tovren::ui {

// At process start, before the window is made: when the saved accounts will restore one account by
// themselves, that account's cached lists start being read at once, for its first cached stage.
void start_reading_saved_account_caches();
// Also before the window: the saved accounts are read (an old plain-text session moved to the
// keyring first), and the account the start restores by itself starts restoring at once, so both run
// while the window's QML loads. `load_saved_account_list` takes that answer, once.
void start_loading_saved_accounts_early();
QCoro::Task<Result<AccountList>> load_saved_account_list(std::filesystem::path directory);

// With TOVREN_PROFILE_STARTUP set, the window's next frame writes that one line to standard error
// (bench/startup times the start-up by these lines); otherwise nothing.
void report_next_frame(QQuickWindow* window, const char* line);

}  // namespace tovren::ui
