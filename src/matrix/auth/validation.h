// The sign-in form's parsers: what a user typed, trimmed and checked, as values the Matrix
// operations accept, each failure with its own text for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tovren::matrix {

inline constexpr const char* example_server_name = "example.org";

struct HomeserverInput {
  std::string text;                        // the URL's normal form, or the server name
  std::optional<std::string> server_name;  // none when a URL was typed
  bool operator==(const HomeserverInput&) const = default;
};

// Whether `text` is a Matrix server name: a DNS name, IPv4 address or [IPv6] address, with an optional port.
bool is_server_name(std::string_view text);

Result<HomeserverInput> parse_homeserver_input(std::string_view text);
// None for a plain user name; the server-name part of a full Matrix ID.
Result<std::optional<std::string>> parse_user_id_input(std::string_view text);
// A full Matrix ID from a typed name, completed with the reference ID's server name.
Result<std::string> complete_user_id_input(std::string_view text, std::string_view reference_user_id);
// Midnight UTC of a "YYYY-MM-DD" date in milliseconds since the Unix epoch; none for an empty text.
Result<std::optional<std::int64_t>> parse_date_input(std::string_view text);

}  // namespace tovren::matrix
