/*
 * Names a timeline row after its message, finds the message again by that name, and parses message
 * times. message_row_key and message_has_row_key must keep one format, or lookups miss. Once a
 * message gains an event id, its earlier "local:" key no longer matches it.
 */
#include "ui/app/timeline_rows.h"

#include "ui/app/root_state.h"

#include <limits>

namespace tovren::ui {

std::string message_row_key(const ChatMessage& message) {
  if (!message.event_id.empty()) return message.event_id;
  return "local:" + message.transaction_id.value_or(std::string());
}

bool message_has_row_key(const ChatMessage& message, const std::string& row_key) {
  if (!message.event_id.empty()) return message.event_id == row_key;
  return message.transaction_id && row_key == "local:" + *message.transaction_id;
}

// The pointer leads into the state's own lists, so it holds only until they change. Loaded
// messages win over rows still sending, and those over thread replies.
const ChatMessage* find_timeline_message(const RootState& state, const std::string& row_key) {
  if (row_key.empty() || !state.selected_room()) return nullptr;
  if (state.timeline.messages)
    for (const ChatMessage& message : *state.timeline.messages)
      if (message_has_row_key(message, row_key)) return &message;
  auto pending = state.timeline.pending_rows.find(*state.selected_room_id);
  if (pending != state.timeline.pending_rows.end())
    for (const ChatMessage& message : pending->second)
      if (message_has_row_key(message, row_key)) return &message;
  // The replies of the thread open beside the conversation.
  const ThreadPaneState& pane = state.timeline.thread_pane;
  if (pane.thread_root && pane.thread_room_id == state.selected_room_id)
    for (const ChatMessage& message : pane.messages)
      if (message_has_row_key(message, row_key)) return &message;
  return nullptr;
}

std::optional<std::int64_t> read_message_time(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = std::uint64_t(c - '0');
    // Tests before multiplying, so value never wraps. After 922337203685477580, a digit 8 is
    // refused for a positive number but accepted for a negative one, whose limit is one higher.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (!negative) return std::int64_t(value);
  // The minimum's magnitude does not fit a positive int64, so it is returned directly instead of
  // negated.
  return value == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(value);
}

}  // namespace tovren::ui
