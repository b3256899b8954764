// Matrix server names: the part after the colon of an id, and the servers a join goes through.
#pragma once

#include <string>
#include <string_view>

#include "mx/base/error.h"

namespace mx {

// A DNS name, an IPv4 address or a bracketed IPv6 address, with an optional port of 1 to 5
// digits.
bool is_server_name(std::string_view text);
Result<std::string> parse_server_name(std::string_view text);
// A room id or a room alias, the two forms a join accepts.
Result<std::string> parse_room_id_or_alias(std::string_view text);

}  // namespace mx
