// The session side of the sidebar's room menus: a room's permalink, leaving a room and taking a
// room out of a space.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// The Matrix permalink of a room: the address when one is given, else its id with the servers
// that route to it. Both are percent-encoded, so no room address can end or extend the link.
std::string room_permalink_text(const std::string& room_id, const std::optional<std::string>& canonical_alias,
                                const std::vector<std::string>& via_servers);

// The permalink of a room known by its id alone, routed through the given servers ("?via=" the
// first, "&via=" each further one; empty ones left out), everything percent-encoded.
std::string room_id_permalink(const std::string& room_id, const std::vector<std::string>& via_servers);

// The room's permalink: its main address, else its last alternative address, else its id with up
// to three via servers ("Room is not available" when the client does not know the room).
QCoro::Task<Outcome<Result<std::string>>> room_permalink(SessionHandle session, std::string room_id);

struct LeaveOutcome {
  std::string room_id;
  Status left;
  std::optional<std::vector<RoomSummary>> rooms;  // the room list read after the leave, either way
};
// Leaves the room on the homeserver, then reads the room list again whatever the leave gave.
QCoro::Task<Outcome<LeaveOutcome>> leave_room(SessionHandle session, std::string room_id);

struct RemovalOutcome {
  std::string space_id;
  std::string room_id;
  Status removed;
};
// Removes the space's link to the room.
QCoro::Task<Outcome<RemovalOutcome>> remove_room_from_space(SessionHandle session, std::string space_id,
                                                            std::string room_id);

}  // namespace tovren::ui::port
