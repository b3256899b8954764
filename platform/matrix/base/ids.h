// Matrix identifiers: syntax checks for user, room, event ids and room aliases, the parts of a
// user id, and "mxc://" content URIs.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "mx/base/error.h"

namespace mx {

// "!opaque:server" (the server part is optional in newer room versions, so only the sigil and a
// non-empty rest are required), without whitespace or control characters.
bool is_room_id(std::string_view text);
// "@localpart:server" with a non-empty localpart and server.
bool is_user_id(std::string_view text);
// "$opaque" (optionally ":server").
bool is_event_id(std::string_view text);
// "#alias:server".
bool is_room_alias(std::string_view text);

Result<std::string> parse_room_id(std::string_view text);
Result<std::string> parse_user_id(std::string_view text);
Result<std::string> parse_event_id(std::string_view text);

// Server name of a user id ("@a:example.org" -> "example.org"); empty when there is none.
std::string server_name_of(std::string_view user_id);

struct ContentUri {
  std::string server_name;
  std::string media_id;
  bool operator==(const ContentUri&) const = default;
};
// Accepts only "mxc://server/media-id" with a non-empty server name and a media id of
// [A-Za-z0-9_-]+, so neither part can change a request path.
std::optional<ContentUri> parse_content_uri(std::string_view uri);

namespace url {
// Percent-encodes one path segment or query value (everything but unreserved characters).
std::string encode(std::string_view text);
// Joins percent-encoded path segments: path({"_matrix","client","v3","rooms", room_id}), so that ids
// from the network cannot change a request path's shape.
std::string path(std::initializer_list<std::string_view> segments);
}  // namespace url

}  // namespace mx
