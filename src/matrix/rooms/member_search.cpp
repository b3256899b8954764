/*
 * Lists and searches the members of a room from the client's store. Both paths first make sure the
 * stored member list is complete, fetching it when it is not, and only then read the
 * "m.room.member" events back. The search keeps joined members and ranks them against the query,
 * while the plain list goes through load_member_summaries with the power levels. The entries
 * taking a session wrap the matching task in run_matrix_task on the session's runtime.
 */
#include "matrix/rooms/member_search.h"

#include <algorithm>

#include "matrix/rooms/known_room.h"
#include "matrix/rooms/room_summary.h"
#include "matrix/rooms/summary_rules.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

using json = nlohmann::json;

// A member is kept when the query occurs in the lower-cased name or user id. For "al", "Alice"
// ranks before "Sal", and someone matched only through the user id ranks with "Sal". An empty
// query matches everyone as a prefix, which gives the first names in order.
std::vector<MemberSummary> rank_member_matches(const std::vector<JoinedMember>& members, const std::string& query) {
  struct Match {
    bool not_prefix;
    std::string key;
    MemberSummary member;
  };
  const std::string q = lower_case(query);
  std::vector<Match> matches;
  for (const auto& m : members) {
    // A member without a display name is searched, sorted and shown under the name derived from
    // the user id.
    std::string name = m.display_name.empty() ? name_from_user_id(m.user_id) : m.display_name;
    std::string lower_name = lower_case(name);
    if (lower_name.find(q) == std::string::npos && lower_case(m.user_id).find(q) == std::string::npos) continue;
    MemberSummary s;
    s.membership = MemberMembership::Joined;
    s.user_id = m.user_id;
    s.name = std::move(name);
    s.presence = MemberPresence::Unknown;
    // The order of the fields matters: a braced list is evaluated from left to right, so the
    // prefix test reads `lower_name` before it is moved into `key`.
    matches.push_back({!lower_name.starts_with(q), std::move(lower_name), std::move(s)});
  }
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    // False sorts first, so prefix matches lead. The user id as the last key keeps members with
    // the same name in a fixed order.
    if (a.not_prefix != b.not_prefix) return !a.not_prefix;
    if (a.key != b.key) return bytes_less(a.key, b.key);
    return bytes_less(a.member.user_id, b.member.user_id);
  });
  std::vector<MemberSummary> out;
  for (auto& m : matches) {
    // The limit is applied after sorting; stopping earlier, while collecting, could drop better
    // matches that come later in `members`.
    if (out.size() == member_search_limit) break;
    out.push_back(std::move(m.member));
  }
  return out;
}

namespace {
// Reads the user from the event's state key, which names the member the event is about. Events
// without a content object or a state key are skipped, as is any membership other than "join".
std::vector<JoinedMember> joined_of(const std::vector<json>& member_events) {
  std::vector<JoinedMember> out;
  for (const auto& e : member_events) {
    const json* c = mx::json_object(e, "content");
    auto user = mx::json_string(e, "state_key");
    if (!c || user.empty() || mx::json_string(*c, "membership") != "join") continue;
    out.push_back({user, mx::json_string(*c, "displayname")});
  }
  return out;
}
}  // namespace

// Returns at once when the store already holds the whole list, so repeated searches need no
// further fetch while it stays complete.
QCoro::Task<Status> complete_member_list(mx::Client& client, std::string room_id) {
  auto complete = co_await client.member_list_complete(room_id);
  if (!complete) co_return std::unexpected(to_error(complete.error()));
  if (*complete) co_return Status{};
  auto fetched = co_await client.fetch_members(room_id);
  if (!fetched) co_return std::unexpected(to_error(fetched.error()));
  co_return Status{};
}

QCoro::Task<Result<std::vector<JoinedMember>>> joined_members(mx::Client& client, std::string room_id) {
  auto room = co_await find_known_room(client, room_id, "room is not joined");
  if (!room) co_return std::unexpected(room.error());
  // Must come before the read below, since reading an incomplete store would silently leave
  // members out.
  if (auto completed = co_await complete_member_list(client, room_id); !completed) co_return std::unexpected(completed.error());
  // Read back from the store: it holds the fetched list with any newer event a sync stored.
  auto stored = room->state_events("m.room.member");
  if (!stored) co_return std::unexpected(to_error(stored.error()));
  co_return joined_of(*stored);
}

QCoro::Task<Result<std::vector<MemberSummary>>> room_member_list_task(mx::Client& client, std::string room_id,
                                                                      std::chrono::milliseconds timeout) {
  auto room = co_await find_known_room(client, room_id, "room is not joined");
  if (!room) co_return std::unexpected(room.error());
  mx::Client* c = &client;
  // The callable keeps its own copy of the room id and passes it by value, so the task it starts
  // does not depend on this function's parameter.
  auto complete_list = [c, room_id]() { return complete_member_list(*c, room_id); };
  auto complete = co_await within(timeout, std::move(complete_list));
  // An empty outer value means the time ran out; the Result inside is looked at only after that.
  // The timeout covers completing the list, not the room lookup above or the store reads below.
  if (!complete) co_return fail("Reading the members timed out");
  if (!*complete) co_return std::unexpected(complete->error());
  StoredRoom stored;
  auto events = room->state_events("m.room.member");
  if (!events) co_return std::unexpected(to_error(events.error()));
  stored.member_events = std::move(*events);
  std::optional<mx::PowerLevels> levels;
  if (auto read = room->power_levels()) levels = std::move(*read);  // unreadable levels: 0 for everyone
  co_return load_member_summaries(stored, levels, {});
}

// `session` is taken by value, so the coroutine frame holds it until the read has finished.
QCoro::Task<Result<std::vector<MemberSummary>>> room_member_list(SessionPtr session, std::string room_id) {
  ClientPtr client = session->client.get();
  auto read = [client, room_id = std::move(room_id)]() { return room_member_list_task(*client, room_id); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::member_search, std::move(read));
}

QCoro::Task<Result<std::vector<MemberSummary>>> search_members_task(mx::Client& client, std::string room_id, std::string query,
                                                                    std::chrono::milliseconds timeout) {
  auto room = co_await find_known_room(client, room_id, "room is not joined");
  if (!room) co_return std::unexpected(room.error());
  mx::Client* c = &client;
  // The timeout spans the whole of joined_members, including the fetch and the read from the
  // store, while the ranking runs afterwards, outside it.
  auto read_joined_members = [c, room_id]() { return joined_members(*c, room_id); };
  auto members = co_await within(timeout, std::move(read_joined_members));
  if (!members) co_return fail("Member search timed out");
  if (!*members) co_return std::unexpected(members->error());
  co_return rank_member_matches(**members, query);
}

QCoro::Task<Result<std::vector<MemberSummary>>> search_members(SessionPtr session, std::string room_id, std::string query) {
  ClientPtr client = session->client.get();
  auto search_members = [client, room_id = std::move(room_id), query = std::move(query)]() {
                                       return search_members_task(*client, room_id, query);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::member_search,
                                     std::move(search_members));
}

}  // namespace tovren::matrix
