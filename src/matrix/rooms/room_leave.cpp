/*
 * Leaves a room and then the earlier rooms it replaced, walking back through the links in the
 * rooms' state events. Each step needs agreement from both sides: the later room's create event
 * names the older one, and the older one's tombstone names the later. The walk finishes before the
 * first leave is sent, and it ends quietly at the first link that is missing, unconfirmed or
 * already visited.
 */
#include "matrix/rooms/room_leave.h"

#include <set>
#include <vector>

#include "base/logging.h"
#include "mx/base/ids.h"
#include "mx/client/client.h"
#include "matrix/session/matrix_task.h"

namespace tovren::matrix {

using json = nlohmann::json;

namespace {

// State content comes from other users, so each level's type is checked before use; an empty
// room_id counts as no predecessor.
std::optional<std::string> predecessor_id(const json& create_content) {
  if (!create_content.is_object()) return std::nullopt;
  auto p = create_content.find("predecessor");
  if (p == create_content.end() || !p->is_object()) return std::nullopt;
  auto id = p->find("room_id");
  if (id == p->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  return id->get<std::string>();
}

// Missing state reads as an empty object, in which the lookups find nothing, so it ends the walk
// like an absent link.
json content_of(const mx::Room& room, const char* type) {
  auto c = room.state_content(type);
  return c ? *c : json::object();
}

bool still_in(const mx::Room& room) {
  const auto m = room.membership();
  return m == mx::store::Membership::join || m == mx::store::Membership::invite || m == mx::store::Membership::knock;
}

// The rooms to leave after the room itself: its confirmed predecessors, oldest last.
QCoro::Task<std::vector<std::string>> predecessor_chain(mx::Client& client, std::string room_id) {
  std::vector<std::string> chain;
  // Guards against a loop: if A names B and B names A, the walk from A stops when A comes up
  // again.
  std::set<std::string> seen{room_id};
  std::string later = room_id;
  for (;;) {
    auto room = co_await client.room(later);
    if (!room || !*room) break;
    const auto named = predecessor_id(content_of(**room, "m.room.create"));
    if (!named || seen.contains(*named)) break;
    auto older = co_await client.room(*named);
    if (!older || !*older) {
      log_target("tovren::matrix")->warn("Cannot find predecessor room");
      break;
    }
    if (!confirmed_predecessor(content_of(**room, "m.room.create"), later, content_of(**older, "m.room.tombstone"))) break;
    seen.insert(*named);
    // A room the user has already left is not collected but is still walked through. With C
    // replacing B and B replacing A, where only B was left, the result is just A.
    if (still_in(**older)) chain.push_back(*named);
    later = *named;
  }
  co_return chain;
}

}  // namespace

std::optional<std::string> confirmed_predecessor(const json& create_content, const std::string& room_id,
                                                 const json& predecessor_tombstone) {
  auto named = predecessor_id(create_content);
  if (!named || !predecessor_tombstone.is_object()) return std::nullopt;
  auto replacement = predecessor_tombstone.find("replacement_room");
  if (replacement == predecessor_tombstone.end() || !replacement->is_string() || *replacement != room_id)
    return std::nullopt;
  return named;
}

QCoro::Task<Status> leave_room_with_predecessors(mx::Client& client, std::string room_id) {
  auto parsed = mx::parse_room_id(room_id);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  auto room = co_await client.room(*parsed);
  if (!room || !*room) co_return fail("room is not known");
  // Collected while the user is still in the room, so the walk does not depend on what the client
  // keeps after a leave.
  const std::vector<std::string> older = co_await predecessor_chain(client, *parsed);
  auto left = co_await client.leave_room(*parsed);
  // Returning here means no predecessor is left when the room itself could not be.
  if (!left) co_return std::unexpected(to_error(left.error()));
  for (const std::string& id : older) {
    auto gone = co_await client.leave_room(id);
    if (!gone)
      log_target("tovren::matrix")->warn("Failure while attempting to leave predecessor room: {}", gone.error().text());
  }
  co_return Status{};
}

}  // namespace tovren::matrix
