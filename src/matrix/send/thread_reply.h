// The content of a reply in a thread, built from the composer's text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tovren::matrix {

// The content of a reply in a thread: the text's message content with its (possibly empty) mention
// set and an "m.thread" relation; "m.in_reply_to" names `in_thread_reply` when given, else
// `fallback_event_id` with "is_falling_back" true. Invalid ids give the parser's message, the
// thread root checked first.
Result<nlohmann::json> thread_reply_content(std::string_view text, const std::string& thread_root_id,
                                            const std::string& fallback_event_id,
                                            const std::optional<std::string>& in_thread_reply);

}  // namespace tovren::matrix
