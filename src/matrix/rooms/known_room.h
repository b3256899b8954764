// The room operations' first step: the room among the rooms the client's store knows, whatever
// the user's membership, without asking the homeserver; and what a room's link names: the room's
// address, or its id with the servers through which a homeserver outside the room can reach it,
// all read from the room's state as the client holds it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "mx/events/power_levels.h"
#include "mx/room/room.h"

namespace tovren::matrix {

// The room, or `missing_text` when the store has none; a store failure gives the library's text.
QCoro::Task<Result<mx::Room>> find_known_room(mx::Client& client, std::string room_id, std::string missing_text);

// The server name of the signed-in user (empty without one): the "via" of the space links written here.
std::string own_server_name(const mx::Client& client);


inline constexpr std::size_t room_link_via_limit = 3;

// A server name whose host is an IPv4 address or a bracketed IPv6 address, with or without a port.
bool is_ip_literal_server(std::string_view server_name);

// Whether the content of a room's "m.room.server_acl" keeps the server out: an IP literal when
// `allow_ip_literals` is false, a host matching a `deny` pattern, or one matching no `allow` pattern
// ("*" any run of characters, "?" one; letter case ignored; the port is not matched).
bool server_acl_denies(const nlohmann::json& acl_content, std::string_view server_name);

// The via servers of a room known by its id, from its members: joined members on IP-literal or
// denied servers are left out (`server_acl` null when the room has none); the server of the member
// with the highest power level comes first when that level is at least 50; then the other servers
// by how many of the members they hold, most first (by name among equals); at most three in all.
std::vector<std::string> room_link_via_servers(const std::vector<mx::Member>& members, const mx::PowerLevels& levels,
                                               const nlohmann::json* server_acl);

// The address a room's link names, from the content of its "m.room.canonical_alias": the main
// address, else the last alternative address; none when it has neither.
std::optional<std::string> room_link_address(const nlohmann::json& canonical_alias_content);

struct RoomLinkTarget {
  std::string identifier;        // an address, or the room id
  std::vector<std::string> via;  // only with the room id
  bool operator==(const RoomLinkTarget&) const = default;
};

// The room's link target ("Room is not available" when the client does not know the room; a store
// failure gives the library's text). Reads the store: run it on the session runtime.
QCoro::Task<Result<RoomLinkTarget>> room_link_target(mx::Client& client, std::string room_id);

}  // namespace tovren::matrix
