/*
 * Creates rooms, spaces and direct chats, and handles the version list, space links and invites
 * around them. The three creation paths await the Matrix layer and then meet in finish, which
 * waits a limited time for the new room to show in the room list. The other coroutines make a
 * single call and return its result with the session. Where a generation is taken, it is handed
 * back unchanged.
 */
#include "ui/session_port/room_creation.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "matrix/invites/invites.h"
#include "matrix/joins/room_join.h"
#include "matrix/rooms/creation.h"
#include "matrix/rooms/room_list.h"
#include "matrix/rooms/room_versions.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

namespace {
bool holds(const std::vector<RoomSummary>& rooms, const std::string& room_id) {
  return std::ranges::any_of(rooms, [&](const RoomSummary& r) { return r.id == room_id; });
}

// A new room reaches the room list with the sync that brings it; the list is read again each
// second until it holds the room or the wait is over (then the last list read is handed on).
QCoro::Task<void> wait_until_listed(SessionHandle session, const std::string& room_id,
                                    std::optional<std::vector<RoomSummary>>& rooms) {
  // A steady clock keeps the wait's length right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + matrix::room_sync_wait;
  // A list that already holds the room ends the wait with no pause or read. The deadline is tested
  // only between rounds, so the last round can run past it by its pause and its read.
  while (!(rooms && holds(*rooms, room_id)) && std::chrono::steady_clock::now() < deadline) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    // A failed read keeps the list from the round before.
    if (auto list = co_await matrix::load_room_list(session)) rooms = std::move(*list);
  }
}

QCoro::Task<Outcome<CreationOutcome>> finish(SessionHandle session, matrix::CreationOutcome created) {
  CreationOutcome out{std::move(created.room_id), std::move(created.rooms)};
  // A failed creation has no room to wait for. The callee takes room_id and rooms by reference,
  // which holds because out lives in this frame until the await ends; that task must not be left
  // to run unawaited.
  if (out.room_id) co_await wait_until_listed(session, *out.room_id, out.rooms);
  co_return Outcome<CreationOutcome>{std::move(session), 0, std::move(out)};
}
}  // namespace

QCoro::Task<Outcome<Result<RoomVersionChoices>>> load_room_versions(SessionHandle session, std::uint64_t generation) {
  using Loaded = Outcome<Result<RoomVersionChoices>>;
  if (!session) co_return Loaded{{}, generation, std::unexpected(Error("no session"))};
  Result<matrix::RoomVersions> loaded = co_await matrix::load_room_versions(session);
  if (!loaded) co_return Loaded{std::move(session), generation, std::unexpected(std::move(loaded.error()))};
  co_return Loaded{std::move(session), generation,
                   RoomVersionChoices{std::move(loaded->default_version), std::move(loaded->available)}};
}

QCoro::Task<Outcome<CreationOutcome>> create_space(SessionHandle session, NewSpace space) {
  if (!session) co_return Outcome<CreationOutcome>{};
  matrix::SpaceCreation input;
  input.name = std::move(space.name);
  input.founders = std::move(space.founders);
  input.topic = std::move(space.topic);
  input.address_name = std::move(space.address_name);
  input.room_version = std::move(space.room_version);
  input.is_public = space.is_public;
  input.federate = space.federate;
  input.listed = space.listed;
  // One await per statement: the compiler mishandles temporaries of an await inside a call's arguments.
  matrix::CreationOutcome created = co_await matrix::create_space(session, std::move(input));
  co_return co_await finish(session, std::move(created));
}

QCoro::Task<Outcome<CreationOutcome>> create_room(SessionHandle session, NewRoom room) {
  if (!session) co_return Outcome<CreationOutcome>{};
  matrix::RoomCreation input;
  input.name = std::move(room.name);
  input.topic = std::move(room.topic);
  input.address_name = std::move(room.address_name);
  input.parent_space = std::move(room.parent_space);
  input.is_public = room.is_public;
  input.voice = room.voice;
  input.federate = room.federate;
  input.restricted = room.restricted;
  // The await keeps its own statement for the reason given in create_space.
  matrix::CreationOutcome created = co_await matrix::create_room(session, std::move(input));
  co_return co_await finish(session, std::move(created));
}

QCoro::Task<Outcome<CreationOutcome>> create_direct_chat(SessionHandle session, std::string user_id, bool encrypted) {
  if (!session) co_return Outcome<CreationOutcome>{};
  Result<std::string> room_id = co_await matrix::create_direct_chat(session, std::move(user_id), encrypted);
  // This creation gives only the room's id, so the list starts out absent and is read here.
  matrix::CreationOutcome created{std::move(room_id), std::nullopt};
  // A failed read of the list after the chat was made is not the chat's failure: it is opened
  // once a later list holds it.
  if (created.room_id) {
    // Reading at once spares finish its first pause when the list already holds the chat; after a
    // failed read rooms stays empty and finish reads again until its deadline.
    if (auto list = co_await matrix::load_room_list(session)) created.rooms = std::move(*list);
  }
  co_return co_await finish(session, std::move(created));
}

QCoro::Task<Outcome<Status>> add_room_to_space(SessionHandle session, std::string space_id, std::string room_id) {
  if (!session) co_return Outcome<Status>{{}, 0, std::unexpected(Error("no session"))};
  Status added = co_await matrix::add_room_to_space(session, std::move(space_id), std::move(room_id));
  co_return Outcome<Status>{std::move(session), 0, std::move(added)};
}

QCoro::Task<Outcome<Status>> invite_to_space(SessionHandle session, std::string space_id, std::string user_id,
                                             std::uint64_t generation) {
  if (!session) co_return Outcome<Status>{{}, generation, std::unexpected(Error("no session"))};
  // A Matrix space is itself a room, so the ordinary room invite serves, with the space's id in
  // the room's place.
  Status invited = co_await matrix::invite_user(session, std::move(space_id), std::move(user_id));
  co_return Outcome<Status>{std::move(session), generation, std::move(invited)};
}

}  // namespace tovren::ui::port
