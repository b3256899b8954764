// What the "Join with Address" dialog makes of the typed address: a room id or alias with the
// servers to join through.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::ui::join {

inline constexpr std::string_view invalid_address_text = "Invalid Address";

struct JoinAddress {
  std::string target;            // a room id ("!") or alias ("#"), as written
  std::vector<std::string> via;  // the link's servers, in order
  bool operator==(const JoinAddress&) const = default;
};

// Trimmed; a text starting with "!" or "#" is taken whole with no servers (the join checks it).
// Otherwise a "matrix:" URI or a matrix.to permalink naming a room id, an alias or an event in a
// room gives that room with the link's "via" servers; anything else, a link to a user included,
// is refused with "Invalid Address".
std::expected<JoinAddress, std::string> parse_join_address(std::string_view text);

}  // namespace tovren::ui::join
