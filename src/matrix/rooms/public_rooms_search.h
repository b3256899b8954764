// A search of a homeserver's public room directory as the directory view asks for it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tovren::matrix {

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

}  // namespace tovren::matrix
