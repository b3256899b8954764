// The session side of the space dialog: creating a space, a room (inside a space or not) and a
// direct chat, linking an existing room into a space, and inviting someone into a space. A creation hands back the room list read
// once the new room has synced, so the window can open it.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct NewSpace {
  std::string name;
  std::vector<std::string> founders;  // further founders, as typed; only with a version that has them
  std::optional<std::string> topic;
  std::optional<std::string> address_name;  // the local part of the space's address
  std::optional<std::string> room_version;  // none: the homeserver's default
  bool is_public = false;
  bool federate = true;
  bool listed = false;
};

struct NewRoom {
  std::string name;
  std::optional<std::string> topic;
  std::optional<std::string> address_name;  // public rooms only
  std::optional<std::string> parent_space;
  bool is_public = false;
  bool voice = false;
  bool federate = true;
  bool restricted = false;
};

struct CreationOutcome {
  Result<std::string> room_id = std::unexpected(Error("no session"));
  // The room list read after a success; none when that read failed.
  std::optional<std::vector<RoomSummary>> rooms;
};

// The room versions the homeserver offers a new space: its default (none when it names none) and
// every available version, in ascending byte order.
struct RoomVersionChoices {
  std::optional<std::string> default_version;
  std::vector<std::string> available;
};

// Tagged with `generation`, the dialog opening that asked.
QCoro::Task<Outcome<Result<RoomVersionChoices>>> load_room_versions(SessionHandle session, std::uint64_t generation);
QCoro::Task<Outcome<CreationOutcome>> create_space(SessionHandle session, NewSpace space);
QCoro::Task<Outcome<CreationOutcome>> create_room(SessionHandle session, NewRoom room);
QCoro::Task<Outcome<CreationOutcome>> create_direct_chat(SessionHandle session, std::string user_id, bool encrypted);
// Adds the room to the space (an "m.space.child" link written from the space's side).
QCoro::Task<Outcome<Status>> add_room_to_space(SessionHandle session, std::string space_id, std::string room_id);
// Invites the user (a full Matrix ID) into the space once the homeserver knows the account; tagged
// with `generation`, the dialog opening that asked.
QCoro::Task<Outcome<Status>> invite_to_space(SessionHandle session, std::string space_id, std::string user_id,
                                             std::uint64_t generation);

}  // namespace tovren::ui::port
