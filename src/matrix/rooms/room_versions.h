// The room versions a homeserver offers, from its "m.room_versions" capability: its default and
// every available version, for choosing the version of a new space.
#pragma once

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/session_handle.h"
#include "mx/client/client.h"

namespace tovren::matrix {

struct RoomVersions {
  std::optional<std::string> default_version;
  std::vector<std::string> available;  // ascending byte order of the version texts: "1", "10", "11", "12", "2"...

  bool operator==(const RoomVersions&) const = default;
};

inline constexpr std::chrono::milliseconds room_versions_timeout{20000};

// The capability out of a capabilities answer; a missing or malformed capability offers nothing.
RoomVersions room_versions_of(const nlohmann::json& capabilities_answer);

// The homeserver's capabilities request (GET /capabilities).
mx::http::Request capabilities_request();

// Body: the capabilities request, bounded by `timeout` ("Loading room versions timed out").
QCoro::Task<Result<RoomVersions>> load_room_versions_task(mx::Client& client,
                                                          std::chrono::milliseconds timeout = room_versions_timeout);
// UI-side entry.
QCoro::Task<Result<RoomVersions>> load_room_versions(SessionPtr session);

}  // namespace tovren::matrix
