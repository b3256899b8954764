// The messages that mention the signed-in user, one page at a time: the homeserver's notification
// history (highlights only) and, for the newest page, the mentions the session already holds in
// its rooms' event caches.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

inline constexpr const char* mentions_timed_out_notice = "Notification history timed out. Showing locally available mentions.";

struct MentionEntry {
  ChatMessage message;
  std::string room_id;
  std::int64_t timestamp_ms = 0;  // the server time; newer is larger
  bool operator==(const MentionEntry&) const = default;
};

struct MentionsPage {
  std::vector<MentionEntry> mentions;     // newest first
  std::optional<std::string> next_token;  // the next older page; none when the history is exhausted
  std::optional<std::string> notice;      // the history could not be read; the page holds what the session had
  bool operator==(const MentionsPage&) const = default;
};

// `from`: the token of an earlier page's `next_token`; none asks for the newest page.
QCoro::Task<Outcome<Result<MentionsPage>>> load_mentions(SessionHandle session, std::optional<std::string> from);

}  // namespace tovren::ui::port
