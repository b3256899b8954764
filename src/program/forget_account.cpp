/*
 * Deletes an account's stored credentials and, when forgetting it, its search index files, one
 * awaited step after another. The account list is opened for change first, edited in memory and
 * saved last, so an early error returns before any edit reaches the disk.
 */
#include "program/forget_account.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "accounts/saved_sessions.h"
#include "search/index_file.h"
#include "search/index_store.h"

namespace tovren {
namespace fs = std::filesystem;

QCoro::Task<Result<AccountList>> forget_account_data(fs::path data_dir, std::string account_id, bool forget,
                                                     std::optional<std::string> sign_in_again_device) {
  auto beginning = begin_account_list_change(data_dir);
  auto change = co_await beginning;
  if (!change) co_return std::unexpected(change.error());
  // Points into `change`, which must therefore stay alive across the awaits below.
  AccountList* list = &change->list;

  if (forget) {
    // The id becomes part of a credential name and a folder name, so it is checked before either
    // is built.
    if (!search::is_account_identifier(account_id)) co_return fail("Invalid account identifier");
    auto deleting = delete_credential(std::string(search_key_short_name_prefix) + account_id);
    if (auto removed = co_await deleting; !removed)
      co_return std::unexpected(removed.error().context("could not remove the protected search key"));
    if (auto removed = search::remove_search_index_files(data_dir / "search" / account_id); !removed)
      co_return std::unexpected(removed.error().context("could not remove the saved search index"));
  }

  auto& accounts = list->accounts;
  auto first = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == account_id; });
  // An id missing from the list skips this block, yet the list is still saved and returned.
  if (first != accounts.end()) {
    auto deleting = delete_credential(account_id);
    if (auto removed = co_await deleting; !removed)
      co_return std::unexpected(removed.error().context("could not remove the saved session from the credential store"));
    if (forget)
      std::erase_if(accounts, [&](const auto& a) { return a.id == account_id; });
    else {
      first->has_session = false;
      first->sign_in_again_device = std::move(sign_in_again_device);
    }
  }
  // Applies to signing out as well, so the active account is not left pointing at one without a
  // session.
  if (list->active == account_id) list->active.reset();

  auto saving = save_accounts(data_dir, *list);
  if (auto saved = co_await saving; !saved) co_return std::unexpected(saved.error());
  co_return std::move(*list);
}

}  // namespace tovren
