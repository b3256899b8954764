// The session side of a message's actions: its permalink, and the correction or deletion the
// message editor submits.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// The matrix.to permalink of an event: the room id and the event id, each percent-encoded so no
// id can end or extend the link. None when either is not a valid id.
std::optional<std::string> message_permalink(const std::string& room_id, const std::string& event_id);
// Whether the text is a valid event id ("$" and its local part).
bool is_event_id(const std::string& text);

// A finished correction or deletion, with what it changed.
struct MessageChange {
  std::string room_id;
  std::string event_id;
  bool deleted = false;
  std::string text;  // the correction's text (empty for a deletion)
  Status result;
};

// Redacts the event with this transaction id, after the permission check at call time.
QCoro::Task<Outcome<MessageChange>> delete_message(SessionHandle session, std::string room_id, std::string event_id,
                                                   std::string transaction_id, std::uint64_t generation);
// Sends the correction of the user's own message with this transaction id.
QCoro::Task<Outcome<MessageChange>> edit_message(SessionHandle session, std::string room_id, std::string event_id,
                                                 std::string text, std::string transaction_id, std::uint64_t generation);

}  // namespace tovren::ui::port
