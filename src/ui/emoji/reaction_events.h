// A message's reactions as the user's own reactions change them: the user's own reaction event of a
// key, and a reaction event added or taken away.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace tovren::ui {

// The user's own reaction event with `key`: in the first entry with that key, the event paired with
// the user's first place among its senders.
std::optional<std::string> own_reaction_event(const ChatMessage& message, std::string_view key,
                                              std::string_view own_user);

// The echo of a reaction the user sent or took back, applied to the message at once.
void add_reaction_event(ChatMessage& message, const std::string& key, const std::string& event_id,
                        const std::string& sender);
void remove_reaction_event(ChatMessage& message, std::string_view event_id);

}  // namespace tovren::ui
