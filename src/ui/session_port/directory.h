// The session side of the discover page: one page of a server's public room directory, or, on
// the Featured page, the featured space.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/directory_records.h"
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

}  // namespace tovren::ui::port
