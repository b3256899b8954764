// The session side of answering an invitation: accept (join) or decline (leave), then the room
// list read again when the answer went through.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// The syntax checks an invitation passes before the window uses it: the room id it answers and
// the inviter it names (both come from the homeserver's invite event).
bool is_room_id(std::string_view text);
bool is_user_id(std::string_view text);

struct InvitationAnswer {
  std::string room_id;
  bool accept = false;
  bool is_direct = false;
  bool is_space = false;
  Status answered;
  std::optional<std::vector<RoomSummary>> rooms;  // the room list read after a successful answer
};
// `direct_with`: the inviter of a direct invitation (its room is then recorded as a direct chat).
QCoro::Task<Outcome<InvitationAnswer>> answer_invitation(SessionHandle session, std::string room_id, bool accept,
                                                         bool is_space, std::optional<std::string> direct_with);

}  // namespace tovren::ui::port
