/*
 * Loads pages of history away from the live end and converts them from the Matrix layer's form
 * into the window's. Both loaders check the session, wait for their page and finish through one
 * shared conversion, so success and failure look the same to a caller whichever page was asked
 * for.
 */
#include "ui/session_port/history_window.h"

#include "matrix/session/session_handle.h"
#include "matrix/timeline/history_window.h"

namespace tovren::ui {

namespace {
// Takes both arguments by value and moves the page's contents out. A failed page still returns the
// session next to its error.
Outcome<Result<WindowPage>> window_outcome(SessionHandle session, Result<matrix::TimelinePage> page) {
  if (!page) return Outcome<Result<WindowPage>>{std::move(session), 0, std::unexpected(page.error())};
  WindowPage out;
  out.page.messages = std::move(page->messages);
  for (auto& r : page->unmatched_reactions)
    out.page.unattached_reactions.push_back({std::move(r.event_id), std::move(r.target_event_id), std::move(r.sender), std::move(r.key)});
  out.page.older_token = std::move(page->older_history);
  out.page.event_count = page->undecryptable_count;
  // Only the second part of the pair, the token, is kept. Without a pair `newer_token` stays
  // empty, which tells the window that the page reaches the live end.
  if (page->newer_history) out.newer_token = std::move(page->newer_history->second);
  return Outcome<Result<WindowPage>>{std::move(session), 0, std::move(out)};
}
}  // namespace

QCoro::Task<Outcome<Result<WindowPage>>> load_event_window(SessionHandle session, std::string room_id, std::string event_id) {
  if (!session) co_return Outcome<Result<WindowPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  auto page = co_await matrix::load_event_window(session, room_id, event_id);
  co_return window_outcome(std::move(session), std::move(page));
}

QCoro::Task<Outcome<Result<WindowPage>>> load_window_page(SessionHandle session, std::string room_id, std::string token,
                                                          bool newer) {
  if (!session) co_return Outcome<Result<WindowPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  auto page = co_await matrix::load_window_page(session, room_id, token, newer);
  co_return window_outcome(std::move(session), std::move(page));
}

}  // namespace tovren::ui
