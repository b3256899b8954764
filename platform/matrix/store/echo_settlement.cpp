/*
 * Picks the sent echoes a finished sync has made needless: those in a timeline gap are collected
 * first, then each stored one is checked by age and against the event cache. Removal comes last,
 * so a failed lookup removes none.
 */
#include "mx/store/echo_settlement.h"

namespace mx::store {

Result<std::vector<std::string>> settle_sent_echoes(Stores& stores, const EchoSettlement& s) {
  std::set<std::string> in_gap;
  for (const auto& e : s.sent_before_request) {
    if (s.limited_rooms.contains(e.room_id)) in_gap.insert(e.transaction_id);
  }
  auto sent = stores.state->sent_echoes();
  if (!sent) return std::unexpected(sent.error());
  std::vector<std::string> settled;
  for (const auto& e : *sent) {
    // The limit is 600000 ms: an echo exactly that old is not expired, one of 600001 ms is.
    bool expired = s.now_ms - e.created_ms > sent_echo_lifetime.count();
    bool cached = false;
    if (!expired && !in_gap.contains(e.transaction_id) && !e.event_id.empty()) {
      auto found = stores.event_cache->contains(e.room_id, e.event_id);
      if (!found) return std::unexpected(found.error());
      cached = *found;
    }
    if (expired || cached || in_gap.contains(e.transaction_id)) settled.push_back(e.transaction_id);
  }
  if (auto removed = stores.state->remove_echoes(settled); !removed) return std::unexpected(removed.error());
  return settled;
}

}  // namespace mx::store
