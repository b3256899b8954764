// The event handlers an application registers on a client. They run after a sync response has
// been stored, on the thread that applied it, with the parsed events; they must not block.
#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mx/events/encryption.h"
#include "mx/events/events.h"

namespace mx {

struct EventHandlers {
  // Every timeline event of a joined or left room (decrypted where it could be), oldest first.
  std::vector<std::function<void(const std::string& room_id, const TimelineEvent&)>> timeline;
  // "m.typing" of a joined room: the user ids now typing.
  std::vector<std::function<void(const std::string& room_id, const std::vector<std::string>& user_ids)>> typing;
  std::vector<std::function<void(const nlohmann::json& presence_event)>> presence;
  // "m.receipt" ephemeral events of a joined room.
  std::vector<std::function<void(const std::string& room_id, const nlohmann::json& receipt_event)>> receipts;
  // Stripped state events of an invited room.
  std::vector<std::function<void(const std::string& room_id, const nlohmann::json& stripped_event)>> invite_state;
  // To-device events as the crypto hooks returned them (decrypted where they were encrypted).
  std::vector<std::function<void(const nlohmann::json& event)>> to_device;
  // The same events with how each arrived: sender, Olm-encrypted or not, the sending device and
  // whether it is verified. Run after the `to_device` handlers of the same event.
  std::vector<std::function<void(const ToDeviceMessage& message)>> to_device_messages;
  // Account data events; room_id is empty for global account data.
  std::vector<std::function<void(const std::string& room_id, const nlohmann::json& event)>> account_data;
  // Cached events of a room that could not be decrypted before and now are, as now cached.
  std::vector<std::function<void(const std::string& room_id, const std::vector<TimelineEvent>& events)>> redecrypted;
  // Events that filling a limited sync's gap stored, oldest first (they go before the events the
  // sync brought); `closed`: the gap is met, so the room's newest chunk now holds its older cached
  // events too. Run on the client's thread after each stored step of the fill.
  std::vector<std::function<void(const std::string& room_id, const std::vector<TimelineEvent>& events, bool closed)>> gap_filled;
  // The room's whole member list was fetched and stored.
  std::vector<std::function<void(const std::string& room_id)>> member_list_stored;
  // Cached events of the room took the thread summaries the homeserver served them with since.
  std::vector<std::function<void(const std::string& room_id)>> thread_summaries_stored;
};

}  // namespace mx
