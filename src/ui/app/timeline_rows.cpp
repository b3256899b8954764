#include "ui/app/timeline_rows.h"

#include "ui/app/root_state.h"

namespace tovren::ui {

std::string message_row_key(const ChatMessage& message) {
  if (!message.event_id.empty()) return message.event_id;
  return "local:" + message.transaction_id.value_or(std::string());
}

bool message_has_row_key(const ChatMessage& message, const std::string& row_key) {
  if (!message.event_id.empty()) return message.event_id == row_key;
  return message.transaction_id && row_key == "local:" + *message.transaction_id;
}

const ChatMessage* find_timeline_message(const RootState& state, const std::string& row_key) {
  if (row_key.empty() || !state.selected_room()) return nullptr;
  if (state.timeline.messages)
    for (const ChatMessage& message : *state.timeline.messages)
      if (message_has_row_key(message, row_key)) return &message;
  auto pending = state.timeline.pending_rows.find(*state.selected_room_id);
  if (pending != state.timeline.pending_rows.end())
    for (const ChatMessage& message : pending->second)
      if (message_has_row_key(message, row_key)) return &message;
  return nullptr;
}

}  // namespace tovren::ui
