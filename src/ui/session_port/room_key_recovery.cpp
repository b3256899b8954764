/*
 * Recovers room keys and returns the open conversation as a RecoveredPage, converted from the
 * matrix page type. The page is the one that came with the recovery or, for a thread, the replies
 * loaded afterwards. An error from either step ends the task, whereas a backup error travels
 * beside a usable page.
 */
#include "ui/session_port/room_key_recovery.h"

#include "matrix/session/session_handle.h"
#include "matrix/threads/threads.h"
#include "matrix/timeline/room_key_recovery.h"

namespace tovren::ui {

QCoro::Task<Outcome<Result<RecoveredPage>>> recover_room_keys(SessionHandle session, std::string room_id,
                                                              std::optional<std::string> thread_root) {
  if (!session) co_return Outcome<Result<RecoveredPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  // The last argument is true only without a thread root; with one, this call's page is replaced
  // by the replies below.
  auto recovered = co_await matrix::recover_room_keys(session, room_id, !thread_root);
  if (!recovered) co_return Outcome<Result<RecoveredPage>>{std::move(session), 0, std::unexpected(recovered.error())};
  if (thread_root) {
    auto replies = co_await matrix::load_thread(session, room_id, *thread_root, std::nullopt);
    if (!replies) co_return Outcome<Result<RecoveredPage>>{std::move(session), 0, std::unexpected(replies.error())};
    recovered->page = std::move(*replies);
  }
  RecoveredPage out;
  matrix::TimelinePage& page = recovered->page;
  out.page.messages = std::move(page.messages);
  for (auto& r : page.unmatched_reactions)
    out.page.unattached_reactions.push_back(
        {std::move(r.event_id), std::move(r.target_event_id), std::move(r.sender), std::move(r.key)});
  out.page.older_token = std::move(page.older_history);
  out.page.event_count = page.undecryptable_count;
  out.backup_error = std::move(recovered->backup_error);
  co_return Outcome<Result<RecoveredPage>>{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui
