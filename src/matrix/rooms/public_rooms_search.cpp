#include "matrix/rooms/public_rooms_search.h"

#include "matrix/auth/validation.h"
#include "matrix/session/content.h"

namespace tovren::matrix {

using nlohmann::ordered_json;

ordered_json PublicRoomsSearchRequest::body() const {
  ordered_json out = ordered_json::object();
  out["limit"] = limit;
  if (since) out["since"] = *since;
  ordered_json filter = ordered_json::object();
  if (generic_search_term) filter["generic_search_term"] = *generic_search_term;
  ordered_json types = ordered_json::array();
  for (const auto& t : room_types) types.push_back(t ? ordered_json(*t) : ordered_json(nullptr));
  filter["room_types"] = std::move(types);
  out["filter"] = std::move(filter);
  return out;
}

Result<PublicRoomsSearchRequest> public_rooms_search_request(const std::string& server_name, std::string_view search_text,
                                                             std::uint8_t room_type_choice, std::uint32_t page_size,
                                                             const std::optional<std::string>& since) {
  if (!is_server_name(server_name)) return fail("invalid server name: " + server_name);
  PublicRoomsSearchRequest request;
  request.server = server_name;
  request.limit = page_size;
  request.since = since;
  if (std::string term = trim_white_space(search_text); !term.empty()) request.generic_search_term = std::move(term);
  if (room_type_choice == 1) {
    request.room_types = {std::string("m.space")};
  } else if (room_type_choice != 0) {
    request.room_types = {std::nullopt};
  }
  return request;
}

}  // namespace tovren::matrix
