// Small pure readers and builders of Matrix content shared by the room, timeline and call code. They do no I/O and keep no state.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tovren::matrix {

// Removes Unicode white space at both ends.
std::string trim_white_space(std::string_view text);

// The name shown for a user without a display name: the localpart of "@local:server", else the text.
std::string user_id_localpart(std::string_view text);
// A media message's file name ("filename" when it is a string, else "body" when it is a string) is
// read by attachment_file_name in matrix/timeline/event_rows.h.

// This device's call membership content in its key order; {} when not joined.
nlohmann::ordered_json own_call_membership_content(const std::string& device_id, bool joined, const std::string& room_id,
                                                   const std::optional<std::string>& livekit_service_url);

// The "allow" entries of a restricted join rule, "type" before "room_id".
nlohmann::ordered_json join_rule_allow_entries(const std::vector<std::string>& room_ids);

}  // namespace tovren::matrix
