// A search of a server's public room directory as the discover page asks for it, and the preview
// of the product's featured space shown on its Featured page.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "matrix/session/session_handle.h"
#include "records/directory_records.h"

namespace mx {
class Client;
}

namespace tovren::matrix {

// One request of the filtered public room directory of `server`.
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

// One entry of the answer's "chunk". A "name" that is present is kept even when empty; without one
// the canonical alias names the room, else "Unnamed room". Members of a wrong type count as absent.
DirectoryRoom directory_room_from_chunk(const nlohmann::json& entry);

// Sends the request through the client (no time-out of its own) and converts the answer's entries
// in the server's order.
QCoro::Task<Result<DirectoryPage>> search_directory_task(mx::Client& client, PublicRoomsSearchRequest request);
// The featured space (featured_space_alias) as a one-room page without tokens: the alias resolved,
// then the space's own summary read from its hierarchy. An alias the homeserver does not know
// fails with featured_space_not_found.
QCoro::Task<Result<DirectoryPage>> load_featured_space_task(mx::Client& client);

// The featured preview's runtime job did not complete (the search's text is task_failed::directory_search).
inline constexpr std::string_view featured_space_task_failed = "Could not load the Tovren space";

// The UI-side entries on the session runtime ("Matrix directory search task failed", "Could not
// load the Tovren space").
QCoro::Task<Result<DirectoryPage>> search_directory(SessionPtr session, PublicRoomsSearchRequest request);
QCoro::Task<Result<DirectoryPage>> load_featured_space(SessionPtr session);

}  // namespace tovren::matrix
