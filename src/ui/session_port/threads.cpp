/*
 * Passes thread requests to the matrix layer and reshapes what comes back into the window's
 * records. The session is taken by value, so the coroutine frame holds it across the await, and it
 * moves into the outcome only when the matrix call is over. An empty session ends a request with
 * "not signed in" before any matrix call. Apart from submit_thread_reply, the requests return the
 * caller's generation on failure as well as on success.
 */
#include "ui/session_port/threads.h"

#include <algorithm>
#include <utility>

#include "matrix/session/session_handle.h"
#include "matrix/threads/threads.h"

namespace tovren::ui::port {
namespace {

Error not_signed_in() { return Error("not signed in"); }

}  // namespace

QCoro::Task<Outcome<Result<ThreadRootsPage>>> list_room_threads(SessionHandle session, std::string room_id,
                                                                std::optional<std::string> from, std::uint64_t generation) {
  if (!session) co_return Outcome<Result<ThreadRootsPage>>{{}, generation, std::unexpected(not_signed_in())};
  auto page = co_await matrix::list_room_threads(session, std::move(room_id), std::move(from));
  if (!page) co_return Outcome<Result<ThreadRootsPage>>{std::move(session), generation, std::unexpected(page.error())};
  // The roots are moved out from the back of the page: one holding A, B, C gives C, B, A.
  ThreadRootsPage out;
  // The conversion lists oldest first; the homeserver's order is the reverse.
  out.roots.assign(std::make_move_iterator(page->messages.rbegin()), std::make_move_iterator(page->messages.rend()));
  out.next_token = std::move(page->older_history);
  co_return Outcome<Result<ThreadRootsPage>>{std::move(session), generation, std::move(out)};
}

QCoro::Task<Outcome<Result<RoomPage>>> load_thread(SessionHandle session, std::string room_id, std::string root_event_id,
                                                   std::optional<std::string> older_from, std::uint64_t generation) {
  if (!session) co_return Outcome<Result<RoomPage>>{{}, generation, std::unexpected(not_signed_in())};
  auto page = co_await matrix::load_thread(session, std::move(room_id), std::move(root_event_id), std::move(older_from));
  if (!page) co_return Outcome<Result<RoomPage>>{std::move(session), generation, std::unexpected(page.error())};
  RoomPage out;
  out.messages = std::move(page->messages);
  // The four strings are filled by position, so their order here must follow the order of
  // UnattachedReaction's members.
  for (auto& r : page->unmatched_reactions)
    out.unattached_reactions.push_back({std::move(r.event_id), std::move(r.target_event_id), std::move(r.sender), std::move(r.key)});
  out.older_token = std::move(page->older_history);
  // This is the number of messages that could not be decrypted, not the page's size: 20 messages
  // with 3 undecryptable ones give 3.
  out.event_count = page->undecryptable_count;
  co_return Outcome<Result<RoomPage>>{std::move(session), generation, std::move(out)};
}

// The result is bare, without session or generation, so the caller has to tie it to its own entry.
// The transaction id goes on unchanged; in Matrix, a resend under the same id is taken as the same
// event, not as a second message.
QCoro::Task<Result<std::string>> submit_thread_reply(SessionHandle session, std::string room_id, std::string root_event_id,
                                                     std::string text, std::optional<std::string> answered,
                                                     std::string transaction_id) {
  if (!session) co_return std::unexpected(not_signed_in());
  co_return co_await matrix::submit_thread_reply(session, std::move(room_id), std::move(root_event_id), std::move(text),
                                                 std::move(answered), std::move(transaction_id));
}

QCoro::Task<Outcome<Result<bool>>> check_thread_subscription(SessionHandle session, std::string room_id,
                                                             std::string root_event_id, std::uint64_t generation) {
  if (!session) co_return Outcome<Result<bool>>{{}, generation, std::unexpected(not_signed_in())};
  auto followed = co_await matrix::check_thread_subscription(session, std::move(room_id), std::move(root_event_id));
  // The result moves over whole, so a failed check stays an error and is not mistaken for "not
  // followed".
  co_return Outcome<Result<bool>>{std::move(session), generation, std::move(followed)};
}

// One call serves both directions: true follows the thread, false stops following it. The Status
// tells only success or failure; the new state is not read back here.
QCoro::Task<Outcome<Status>> change_thread_subscription(SessionHandle session, std::string room_id, std::string root_event_id,
                                                        bool subscribe, std::uint64_t generation) {
  if (!session) co_return Outcome<Status>{{}, generation, std::unexpected(not_signed_in())};
  Status changed = co_await matrix::change_thread_subscription(session, std::move(room_id), std::move(root_event_id), subscribe);
  co_return Outcome<Status>{std::move(session), generation, std::move(changed)};
}

}  // namespace tovren::ui::port
