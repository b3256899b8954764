/*
 * Turns the answer's to-device events into messages, either through the crypto hooks or by
 * wrapping them as they came, and lists the bare events beside them. Both branches move the events
 * out of `r`, so read `r.to_device` before this call.
 */
#include "mx/sync/response_processors/to_device.h"

namespace mx::sync::processors {

Status receive_to_device(api::SyncResponse& r, const ApplyOptions& options, SyncChanges& changes) {
  if (options.crypto) {
    SyncCryptoChanges crypto{std::move(r.to_device), r.device_lists_changed, r.device_lists_left, r.one_time_key_counts,
                             r.unused_fallback_key_types, r.next_batch};
    auto to_device = options.crypto->receive_sync_messages(crypto);
    if (!to_device) return std::unexpected(to_device.error());
    changes.to_device_messages = std::move(*to_device);
  } else {
    for (auto& e : r.to_device) {
      ToDeviceMessage m;
      m.sender = json_string(e, "sender");
      m.event = std::move(e);
      changes.to_device_messages.push_back(std::move(m));
    }
  }
  // Walks the whole message list, so a second call with the same `changes` could list earlier
  // events twice.
  for (const auto& m : changes.to_device_messages) changes.to_device.push_back(m.event);
  return {};
}

}  // namespace mx::sync::processors
