/*
 * Loads the history around one event and pages on from it, forwarding to the matrix layer and
 * reshaping its answers into the port's page types. open_message_context gives the first stretch
 * with a token for each direction; a caller hands one of those tokens to page_server_history and
 * goes on with the token that page returns. Failures travel inside the Outcome, which also hands
 * the session back.
 */
#include "ui/session_port/message_context.h"

#include "matrix/search/message_context.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

namespace {

RoomPage room_page(matrix::TimelinePage&& page) {
  RoomPage out;
  out.messages = std::move(page.messages);
  for (auto& r : page.unmatched_reactions)
    out.unattached_reactions.push_back({std::move(r.event_id), std::move(r.target_event_id), std::move(r.sender), std::move(r.key)});
  out.event_count = page.undecryptable_count;
  return out;
}

// Folds the cursor kinds into one optional: Start becomes an empty string, Token its text and
// Exhausted no value. The empty string and no value must stay distinct: the first still asks for a
// page, the second ends the paging.
ContextToken context_token(const matrix::HistoryCursor& cursor) {
  switch (cursor.kind) {
    case matrix::HistoryCursor::Kind::Start: return std::string();
    case matrix::HistoryCursor::Kind::Token: return cursor.token;
    case matrix::HistoryCursor::Kind::Exhausted: break;
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<Outcome<Result<ContextPage>>> open_message_context(SessionHandle session, std::string room_id, std::string event_id) {
  if (!session) co_return Outcome<Result<ContextPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  auto task = matrix::open_message_context(session, std::move(room_id), std::move(event_id));
  auto loaded = co_await std::move(task);
  if (!loaded) co_return Outcome<Result<ContextPage>>{std::move(session), 0, std::unexpected(loaded.error())};
  ContextPage out{room_page(std::move(loaded->page)), context_token(loaded->older), context_token(loaded->newer)};
  co_return Outcome<Result<ContextPage>>{std::move(session), 0, std::move(out)};
}

QCoro::Task<Outcome<Result<ContextHistoryPage>>> page_server_history(SessionHandle session, std::string room_id,
                                                                      std::string anchor, std::string token, bool newer) {
  if (!session) co_return Outcome<Result<ContextHistoryPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  // Undoes context_token: an empty token becomes the start cursor again, the case in which the
  // anchor is read.
  const matrix::HistoryCursor cursor = token.empty() ? matrix::HistoryCursor::start() : matrix::HistoryCursor::at(std::move(token));
  auto task = matrix::page_server_history(session, std::move(room_id), std::move(anchor), cursor, newer);
  auto paged = co_await std::move(task);
  if (!paged) co_return Outcome<Result<ContextHistoryPage>>{std::move(session), 0, std::unexpected(paged.error())};
  ContextHistoryPage out{room_page(std::move(paged->page)), std::move(paged->next_token)};
  co_return Outcome<Result<ContextHistoryPage>>{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui::port
