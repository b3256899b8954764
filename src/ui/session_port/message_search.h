// Message search on the homeserver: one page of hits for a query within some rooms.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct MessageSearchHit {
  std::string room_id;
  ChatMessage message;
  std::int64_t timestamp_ms = 0;
  bool operator==(const MessageSearchHit&) const = default;
};

struct MessageSearchOutcome {
  std::vector<MessageSearchHit> hits;  // newest first
  std::uint64_t total = 0;
  bool operator==(const MessageSearchOutcome&) const = default;
};

// The start of a "YYYY-MM-DD" day (UTC) in milliseconds since 1970; none for a blank text.
Result<std::optional<std::uint64_t>> parse_search_date(std::string_view text);

// `rooms` empty: every joined room.
QCoro::Task<Outcome<Result<MessageSearchOutcome>>> search_messages(SessionHandle session, std::string text,
                                                                  std::vector<std::string> rooms, int limit);

}  // namespace tovren::ui::port
