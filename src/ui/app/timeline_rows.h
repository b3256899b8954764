// The open conversation's rows as the families name them: a row's key is its message's event id,
// or "local:" and the transaction id while it has none; a handler finds the row's message by it.
#pragma once

#include <string>

#include "records/records.h"

namespace tovren::ui {

struct RootState;

// The stable row key of a message.
std::string message_row_key(const ChatMessage& message);
// True when the row key names this message (a row without event id or transaction id has none).
bool message_has_row_key(const ChatMessage& message, const std::string& row_key);
// The message of the selected room's timeline with this row key, its rows still sending included.
const ChatMessage* find_timeline_message(const RootState& state, const std::string& row_key);

}  // namespace tovren::ui
