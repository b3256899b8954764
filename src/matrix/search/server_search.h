// Message search on the homeserver: the rooms' events whose text holds every word of the query,
// newest first, as far as the homeserver can read them (it cannot read encrypted messages).
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr const char* server_search_timed_out = "The homeserver did not answer the search in time";

struct ServerSearchRequest {
  std::string text;
  std::vector<std::string> rooms;  // empty: every joined room
  int limit = 50;
};

struct ServerSearchHit {
  std::string room_id;
  ChatMessage message;
  std::int64_t timestamp_ms = 0;
};

struct ServerSearchOutcome {
  std::vector<ServerSearchHit> hits;  // newest first
  std::uint64_t total = 0;            // all matches the homeserver counted
};

QCoro::Task<Result<ServerSearchOutcome>> search_server_messages(SessionPtr session, ServerSearchRequest request);
QCoro::Task<Result<ServerSearchOutcome>> search_server_messages_body(ClientPtr client, ServerSearchRequest request);

}  // namespace tovren::matrix
