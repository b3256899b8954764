// Creating rooms (chat or voice, optionally inside a parent space), spaces and direct chats, and
// linking rooms into spaces: the "createRoom" bodies assembled here, the state changes that follow
// and the "m.space.child" links written from the space's side.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

struct RoomCreation {
  std::string name;
  std::optional<std::string> topic;
  std::optional<std::string> address_name;  // local part of the address; public rooms only
  std::optional<std::string> parent_space;
  bool is_public = false;
  bool voice = false;
  bool federate = true;
  bool restricted = false;  // only members of the parent space may join
};

struct SpaceCreation {
  std::string name;
  std::vector<std::string> founders;  // further founders, as entered
  std::optional<std::string> topic;
  std::optional<std::string> address_name;
  std::optional<std::string> room_version;
  bool is_public = false;
  bool federate = true;
  bool listed = false;  // in the homeserver's public directory
};

// What a creation hands back to the views: the new id or the error, and the reloaded room list
// after a success (absent when the reload failed).
struct CreationOutcome {
  Result<std::string> room_id;
  std::optional<std::vector<RoomSummary>> rooms;
};

inline constexpr const char* founder_example_user_id = "@alice:example.org";

// Request bodies, with their keys in the order they are written.
nlohmann::ordered_json space_child_content(const std::string& via_server);
nlohmann::ordered_json create_room_body(const RoomCreation& input, const std::string& own_server);
// Fails with the founders' texts before anything is sent.
Result<nlohmann::ordered_json> create_space_body(const SpaceCreation& input, const std::string& own_user_id);
nlohmann::ordered_json direct_chat_body(const std::string& user_id, bool encrypted);

// Bodies on the session runtime.
QCoro::Task<Result<std::string>> create_room_task(RoomCreation input, mx::Client& client);
QCoro::Task<Result<std::string>> create_space_task(SpaceCreation input, mx::Client& client);
QCoro::Task<Result<std::string>> create_direct_chat_task(std::string user_id, mx::Client& client, bool encrypted);
QCoro::Task<Status> add_room_to_space_task(std::string space_id, std::string room_id, mx::Client& client);
QCoro::Task<Status> remove_room_from_space_task(std::string space_id, std::string room_id, mx::Client& client);

// UI-side entries.
QCoro::Task<CreationOutcome> create_room(SessionPtr session, RoomCreation input);
QCoro::Task<CreationOutcome> create_space(SessionPtr session, SpaceCreation input);
// The new chat's id; callers reload the room list after a success.
QCoro::Task<Result<std::string>> create_direct_chat(SessionPtr session, std::string user_id, bool encrypted);
QCoro::Task<Status> add_room_to_space(SessionPtr session, std::string space_id, std::string room_id);
QCoro::Task<Status> remove_room_from_space(SessionPtr session, std::string space_id, std::string room_id);

}  // namespace tovren::matrix
