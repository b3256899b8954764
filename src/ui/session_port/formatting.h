// What the window borrows of the Matrix layer's text rules without a session: the formatted body
// of a locally typed message and the syntax of an event id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovren::ui::port {

// The sanitised HTML of `text` as Markdown, or none when Markdown changes nothing in it.
std::optional<std::string> local_formatted_body(std::string_view text);

// Whether `text` is a well-formed Matrix event id.
bool is_event_id(std::string_view text);

// Message text: the syntax of a room alias a link may name (user and room ids: invitations.h), and
// the allow-list sanitiser that received HTML passes before the window prepares it.
bool is_room_alias(std::string_view text);
std::string sanitized_message_html(std::string_view html);

}  // namespace tovren::ui::port
