// The open conversation's rows as the families name them: a row's key is its message's event id,
// or "local:" and the transaction id while it has none; a handler finds the row's message by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace tovren::ui {

struct RootState;

// The stable row key of a message.
std::string message_row_key(const ChatMessage& message);
// True when the row key names this message (a row without event id or transaction id has none).
bool message_has_row_key(const ChatMessage& message, const std::string& row_key);
// The message of the selected room's timeline with this row key, its rows still sending and the
// replies of the thread open beside it included.
const ChatMessage* find_timeline_message(const RootState& state, const std::string& row_key);
// A message's time as its record holds it, a signed decimal millisecond time: an optional sign and
// digits only, within 64 bits.
std::optional<std::int64_t> read_message_time(std::string_view text);

}  // namespace tovren::ui
