// Pinning and unpinning a message (the room's "m.room.pinned_events" list, read from the homeserver
// and written back, one change per room at a time within this client), and loading pinned messages
// as cards for the pinned-messages panel, up to 8 per call.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/message_ops/edits.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr std::size_t pinned_batch_limit = 8;
inline constexpr std::chrono::milliseconds pinned_event_load_timeout{20000};
inline constexpr std::chrono::milliseconds pinned_edit_lookup_timeout{3000};
inline constexpr const char* pinned_unavailable_text =
    "This message is deleted, encrypted, or unavailable. Refresh after connecting or restoring room keys.";

// The list after pinning (appended when absent) or unpinning (every equal entry removed); nothing
// when the list does not change.
std::optional<std::vector<std::string>> changed_pins(const std::vector<std::string>& pins, const std::string& event_id, bool pin);

QCoro::Task<Result<std::vector<std::string>>> set_pinned_request(mx::Client& client, std::string room_id, std::string event_id, bool pin);
QCoro::Task<Result<std::vector<std::string>>> set_pinned_task(mx::Client& client, std::string room_id, std::string event_id, bool pin,
                                                              std::chrono::milliseconds timeout = message_operation_timeout);
// The UI-side entry ("Matrix pin task failed"): the room's pinned event ids after the change.
QCoro::Task<Result<std::vector<std::string>>> set_pinned(SessionPtr session, std::string room_id, std::string event_id, bool pin);

struct PinnedMessage {
  std::optional<ChatMessage> message;
  std::string event_id;
  std::string sender;
  std::string body;
  bool unavailable = false;
  bool operator==(const PinnedMessage&) const = default;
};

// One pinned event as a card; never fails.
QCoro::Task<PinnedMessage> fetch_pinned_events(mx::Client& client, std::string room_id, std::string event_id,
                                               std::chrono::milliseconds load_timeout = pinned_event_load_timeout);
// The first 8 ids as cards, in their order ("room is not joined"; the first invalid id's parser text).
QCoro::Task<Result<std::vector<PinnedMessage>>> fetch_pinned_events_task(mx::Client& client, std::string room_id,
                                                                         std::vector<std::string> event_ids,
                                                                         std::chrono::milliseconds load_timeout = pinned_event_load_timeout);
// The UI-side entry ("Matrix pinned messages task failed").
QCoro::Task<Result<std::vector<PinnedMessage>>> load_pinned_messages(SessionPtr session, std::string room_id,
                                                                     std::vector<std::string> event_ids);

}  // namespace tovren::matrix
