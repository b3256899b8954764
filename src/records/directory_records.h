// The public room directory as the discover page and the directory requests share it: one entry,
// one page, the kind filter, and the product's featured space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovren {

// The product's own public space, shown on the Featured page; its server is the via server of a
// join made from that page.
inline constexpr const char* featured_space_alias = "#tovren:matrix.org";
inline constexpr const char* featured_space_server = "matrix.org";
// The Featured page's error when the homeserver knows no room by the featured space's alias: said
// as it is, not as the homeserver's "M_NOT_FOUND" text.
inline constexpr const char* featured_space_not_found = "The Tovren space could not be found on this homeserver";

// Which rooms a directory request asks for; the value is what the request builder takes.
enum class DirectoryFilter : std::uint8_t { All = 0, Spaces = 1, Rooms = 2 };

struct DirectoryRoom {
  std::string room_id;  // for the featured placeholder: the featured space's alias
  std::string name;
  std::string topic;  // empty when the entry has none
  std::optional<std::string> canonical_alias;
  std::optional<std::string> avatar_url;
  std::uint64_t joined_members = 0;
  bool is_space = false;
  bool operator==(const DirectoryRoom&) const = default;
};

struct DirectoryPage {
  std::vector<DirectoryRoom> rooms;  // in the server's order
  std::optional<std::string> next_batch;
  std::optional<std::string> prev_batch;
  bool operator==(const DirectoryPage&) const = default;
};

}  // namespace tovren
