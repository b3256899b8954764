/*
 * Sorts joined rooms' ephemeral events into typing lists and receipts before the state store's
 * transaction opens; the receipts are then written from the changes inside it, and stay there for
 * the handlers.
 */
#include "mx/sync/response_processors/ephemeral.h"

namespace mx::sync::processors {

void collect_ephemeral(const std::string& room_id, std::vector<nlohmann::json>& ephemeral, SyncChanges& changes) {
  for (auto& e : ephemeral) {
    auto type = json_string(e, "type");
    if (type == "m.typing") {
      std::vector<std::string> users;
      auto c = json_object(e, "content");
      if (auto list = c ? json_array(*c, "user_ids") : nullptr) {
        for (const auto& u : *list) {
          if (auto user = json_as_string(u)) users.emplace_back(*user);
        }
      }
      // Recorded even when empty, so handlers learn that nobody is typing any more.
      changes.typing.emplace_back(room_id, std::move(users));
    } else if (type == "m.receipt") {
      changes.receipts.emplace_back(room_id, std::move(e));
    }
  }
}

Status write_receipts(store::StateWriter& w, const SyncChanges& changes) {
  for (const auto& [room_id, event] : changes.receipts) {
    auto c = json_object(event, "content");
    if (!c) continue;
    for (const auto& [event_id, kinds] : c->items()) {
      if (!kinds.is_object()) continue;
      for (const auto& [kind, users] : kinds.items()) {
        if (!users.is_object()) continue;
        for (const auto& [user, info] : users.items()) {
          // Content {"$e": {"m.read": {"@u": {"ts": 5}}}} gives one receipt: user @u, kind m.read,
          // event $e, ts 5; without a ts it is 0.
          store::Receipt rec{user, kind, event_id, "", 0};
          rec.thread_id = json_string(info, "thread_id");
          rec.ts = json_int_or(info, "ts", 0);
          if (auto s = w.put_receipt(room_id, rec); !s) return s;
        }
      }
    }
  }
  return {};
}

}  // namespace mx::sync::processors
