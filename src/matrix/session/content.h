// Small pure readers and builders of Matrix content and requests shared by the room, timeline, call
// and directory code. They do no I/O and keep no state.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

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

// The content of a reply in a thread: the text's message content with its (possibly empty) mention
// set and an "m.thread" relation; "m.in_reply_to" names `in_thread_reply` when given, else
// `fallback_event_id` with "is_falling_back" true. Invalid ids give the parser's message, the
// thread root checked first.
Result<nlohmann::json> thread_reply_content(std::string_view text, const std::string& thread_root_id,
                                            const std::string& fallback_event_id,
                                            const std::optional<std::string>& in_thread_reply);

// One request of the filtered public room directory, for the homeserver's own rooms.
struct PublicRoomsSearchRequest {
  std::string server;
  std::uint32_t limit = 0;
  std::optional<std::string> since;
  std::optional<std::string> generic_search_term;
  // Empty: no filter; {"m.space"}: spaces only; {nullopt}: rooms of the default type.
  std::vector<std::optional<std::string>> room_types;
  bool operator==(const PublicRoomsSearchRequest&) const = default;
  // The request body ("limit", "since", "filter").
  [[nodiscard]] nlohmann::ordered_json body() const;
};

// The server name is checked as a Matrix server name (is_server_name, auth/validation.h).
// Room-type choice 0: all rooms, 1: spaces only, any other value: ordinary rooms.
Result<PublicRoomsSearchRequest> public_rooms_search_request(const std::string& server_name, std::string_view search_text,
                                                             std::uint8_t room_type_choice, std::uint32_t page_size,
                                                             const std::optional<std::string>& since);

// The state keys of space-link events whose content still holds a key.
std::vector<std::string> space_link_room_ids(const std::vector<std::string>& raw_events);
// The "allow" entries of a restricted join rule, "type" before "room_id".
nlohmann::ordered_json join_rule_allow_entries(const std::vector<std::string>& room_ids);

}  // namespace tovren::matrix
