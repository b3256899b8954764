// The session side of the discover page: one page of a server's public room directory (or, on
// the Featured page, the featured space), and a join made from a directory card followed by a
// fresh read of the room list.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "records/directory_records.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// Copied out of the discover state when a request starts.
struct DirectoryRequest {
  std::string query;                  // trimmed, possibly empty
  std::optional<std::string> server;  // none: the featured space is previewed instead
  std::optional<std::string> since;
  std::uint32_t limit = 24;
  DirectoryFilter filter = DirectoryFilter::All;
  bool operator==(const DirectoryRequest&) const = default;
};

// The Matrix server-name grammar: a host (DNS name, IPv4, or bracketed IPv6) with an optional
// 16-bit port; no scheme, no white space.
bool is_directory_server_name(const std::string& text);

// An invalid server name fails with the name check's text and sends nothing.
QCoro::Task<Outcome<Result<DirectoryPage>>> search_directory(SessionHandle session, std::uint64_t generation,
                                                             DirectoryRequest request);

struct DirectoryJoinOutcome {
  Result<std::string> joined = std::unexpected(Error("no session"));  // the joined room's id
  // The room list read after the join, whether the join succeeded or not; none when that read failed.
  std::optional<std::vector<RoomSummary>> rooms;
};
QCoro::Task<Outcome<DirectoryJoinOutcome>> join_directory_room(SessionHandle session, std::uint64_t generation,
                                                               std::string target, std::vector<std::string> via);

}  // namespace tovren::ui::port
