// Settling sent local echoes after a sync. An echo the homeserver accepted (state sent, with the
// event id it gave) normally leaves when its event comes back in a sync timeline. When it cannot
// come back that way it is settled here:
// - its event is in the event cache (it arrived without the transaction id, or by back-pagination);
// - it was sent before the sync request started and that answer's timeline of its room was
//   limited: its event lies in the gap, which back-pagination fills;
// - it is older than sent_echo_lifetime, whatever the reason.
// Echoes that are still sending or failed stay: the user may retry them.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mx/base/error.h"
#include "mx/store/stores.h"

namespace mx::store {

inline constexpr std::chrono::milliseconds sent_echo_lifetime = std::chrono::minutes(10);

struct EchoSettlement {
  std::vector<QueuedSend> sent_before_request;  // StateStore::sent_echoes() as the sync request started
  std::set<std::string> limited_rooms;          // rooms whose timeline in the answer was limited
  std::int64_t now_ms = 0;
};

// Removes the settled echoes; their transaction ids.
Result<std::vector<std::string>> settle_sent_echoes(Stores& stores, const EchoSettlement& settlement);

}  // namespace mx::store
