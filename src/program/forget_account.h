// Removing an account's saved data: signing out (keep the account, drop its saved session) or
// forgetting it (also its search key and search index files, and its list entries).
#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <optional>
#include <string>

#include "accounts/account_list.h"

namespace tovren {

// `forget` false: sign out and keep the account; true: forget it. Returns the saved list. Each failure
// ends the operation; the list on disk changes only in its last step. A sign-out that keeps the
// account keeps `sign_in_again_device` with it (none: a plain sign-out, which drops an earlier one).
QCoro::Task<Result<AccountList>> forget_account_data(std::filesystem::path data_dir, std::string account_id,
                                                     bool forget,
                                                     std::optional<std::string> sign_in_again_device = std::nullopt);

}  // namespace tovren
