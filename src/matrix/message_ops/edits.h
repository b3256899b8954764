// Editing a message: a replacement event ("m.replace") carrying the new text, or the new caption of
// a media message, after checking at call time that the user may still send messages. The frame
// here (room lookup, permissions from the room's current power levels, a 30-second bound) is shared
// with deletion and pinning.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/send/mentions.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr std::chrono::milliseconds message_operation_timeout{30000};

// The room among the client's rooms ("room is not joined") and the user's permissions in it now.
struct RoomAndPermissions {
  mx::Room room;
  MessagePermissions permissions;
};
QCoro::Task<Result<RoomAndPermissions>> room_and_permissions(mx::Client& client, std::string room_id);

// Whether a content is a media message (image, video, audio, file).
bool is_media_message(const nlohmann::json& content);

// The content of the replacement event for `target` (the event JSON): checks of the edit builder
// (state events, other senders, other event types) and the fallback, relation and mentions rules;
// a media message gets its caption replaced, any other message its text.
Result<nlohmann::json> edit_event_content(const nlohmann::json& target, const std::string& own_user_id, const std::string& body,
                                          const Mentions& mentions);

QCoro::Task<Status> edit_message_request(mx::Client& client, std::string room_id, std::string event_id, std::string body,
                                         std::string transaction_id);
QCoro::Task<Status> edit_message_task(mx::Client& client, std::string room_id, std::string event_id, std::string body,
                                      std::string transaction_id, std::chrono::milliseconds timeout = message_operation_timeout);
// The UI-side entry: ids parsed first, then the body on the session runtime ("Matrix edit task failed").
QCoro::Task<Status> edit_message(SessionPtr session, std::string room_id, std::string event_id, std::string body,
                                 std::string transaction_id);

}  // namespace tovren::matrix
