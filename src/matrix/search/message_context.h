// The history around one message away from the live end (a mention, a search hit), read from this
// device's event cache when it holds the message and from the homeserver otherwise, and the pages
// before and after such a stretch. The event cache is never written, so the live timeline stays whole.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/conversion.h"

namespace tovren::matrix {

// Where paging stands in one direction: nothing paged yet (the next page starts at an anchor
// message), a homeserver token, or no further history.
struct HistoryCursor {
  enum class Kind { Start, Token, Exhausted };
  Kind kind = Kind::Start;
  std::string token;  // Token only
  static HistoryCursor start() { return {}; }
  static HistoryCursor at(std::string token) { return {Kind::Token, std::move(token)}; }
  static HistoryCursor exhausted() { return {Kind::Exhausted, {}}; }
  bool operator==(const HistoryCursor&) const = default;
};

inline constexpr int cached_context_span = 10;  // events on each side of a cached message
inline constexpr int server_context_limit = 20;
inline constexpr int server_history_page = 50;

inline constexpr const char* context_room_missing = "This conversation is no longer joined";
inline constexpr const char* context_event_missing = "This message is no longer available";
inline constexpr const char* context_timed_out = "Opening this message timed out. Check your connection and retry.";
inline constexpr const char* history_timed_out = "Loading message history timed out. Try again.";
inline constexpr const char* history_not_advanced = "The server did not advance the history cursor. Try again.";

struct ContextPage {
  TimelinePage page;
  HistoryCursor older;
  HistoryCursor newer;
};

struct HistoryPage {
  TimelinePage page;
  std::optional<std::string> next_token;  // none: nothing further in that direction
};

// The message and its neighbours; a malformed id fails before anything is spawned.
QCoro::Task<Result<ContextPage>> open_message_context(SessionPtr session, std::string room_id, std::string event_id);
// The next page from `cursor` towards older (`newer` false) or newer events; `anchor` (the
// stretch's oldest or newest message) is read only for a Start cursor.
QCoro::Task<Result<HistoryPage>> page_server_history(SessionPtr session, std::string room_id, std::string anchor,
                                                     HistoryCursor cursor, bool newer);

// The bodies, for tests that drive them on a client of their own.
QCoro::Task<Result<ContextPage>> load_message_context(ClientPtr client, std::string room_id, std::string event_id);
QCoro::Task<Result<HistoryPage>> page_server_history_body(ClientPtr client, std::string room_id, std::string anchor,
                                                          HistoryCursor cursor, bool newer);

}  // namespace tovren::matrix
