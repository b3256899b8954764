/*
 * Adapts the matrix layer's date parser and homeserver search to the port's types. The two
 * functions are independent: parse_search_date only converts text, and search_messages sends one
 * request and moves its hits into the outcome in the order received.
 */
#include "ui/session_port/message_search.h"

#include "matrix/auth/validation.h"
#include "matrix/search/server_search.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

Result<std::optional<std::uint64_t>> parse_search_date(std::string_view text) {
  auto parsed = matrix::parse_date_input(text);
  if (!parsed) return std::unexpected(parsed.error());
  // Blank text is a success holding no date, distinct from the error above, so callers must check
  // both layers.
  if (!*parsed) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(**parsed));
}

QCoro::Task<Outcome<Result<MessageSearchOutcome>>> search_messages(SessionHandle session, std::string text,
                                                                  std::vector<std::string> rooms, int limit) {
  using Out = Outcome<Result<MessageSearchOutcome>>;
  if (!session) co_return Out{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  matrix::ServerSearchRequest request{std::move(text), std::move(rooms), limit};
  auto task = matrix::search_server_messages(session, std::move(request));
  auto found = co_await std::move(task);
  if (!found) co_return Out{std::move(session), 0, std::unexpected(found.error())};
  MessageSearchOutcome out;
  // Taken from the answer rather than counted from the hits, so it can differ from hits.size().
  out.total = found->total;
  for (auto& hit : found->hits) out.hits.push_back({std::move(hit.room_id), std::move(hit.message), hit.timestamp_ms});
  co_return Out{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui::port
