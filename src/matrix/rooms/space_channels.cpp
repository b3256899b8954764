/*
 * Walks a space's hierarchy page by page and turns the raw rooms into the flat channel list the UI
 * shows. Each page's rooms join one growing collection, from which the whole list is rebuilt and
 * sent through the progress channel before the next page is requested. The run succeeds with the
 * last list when a page brings no further token; any other ending is a failure, though lists
 * already sent stay with the receiver.
 */
#include "matrix/rooms/space_channels.h"

#include <map>
#include <set>

#include "mx/events/events.h"
#include "records/display_names.h"
#include "mx/base/ids.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

using json = nlohmann::json;

namespace {

struct ParentLink {
  std::string parent;
  std::vector<std::string> via;
};

// A missing or unrecognised room type falls through to Text, so such a room still appears in the
// list.
RoomKind hierarchy_kind(const json& room) {
  auto type = mx::json_string(room, "room_type");
  if (type == "m.space") return RoomKind::Space;
  if (type == "org.matrix.msc3417.call") return RoomKind::Voice;
  return RoomKind::Text;
}

}  // namespace

// Works in two passes, because a room may be listed before the one that names it as a child: the
// first maps child IDs to parents, the second builds the summaries in the order given.
std::vector<SpaceRoomSummary> space_rooms_from_hierarchy(const std::string& space_id, const std::vector<json>& rooms) {
  std::map<std::string, ParentLink> parents;
  for (const auto& room : rooms) {
    auto room_id = mx::json_string(room, "room_id");
    auto children = room.is_object() ? room.find("children_state") : room.end();
    if (room_id.empty() || children == room.end() || !children->is_array()) continue;
    for (const auto& child : *children) {
      // Only well-formed "m.space.child" state events name a child.
      if (mx::json_string(child, "type") != "m.space.child") continue;
      auto key = child.find("state_key");
      const json* content = mx::json_object(child, "content");
      if (key == child.end() || !key->is_string() || !content) continue;
      auto child_id = key->get<std::string>();
      // If A and B both name X and A was collected first, X keeps A and A's `via`. Pages are only
      // appended, so a later page can't move X to another parent.
      if (parents.contains(child_id)) continue;
      ParentLink link{room_id, {}};
      // A missing or malformed `via` leaves the server list empty but keeps the parent link.
      if (auto via = content->find("via"); via != content->end() && via->is_array()) {
        for (const auto& v : *via) {
          if (v.is_string()) link.via.push_back(v.get<std::string>());
        }
      }
      parents.emplace(child_id, std::move(link));
    }
  }
  std::vector<SpaceRoomSummary> out;
  std::set<std::string> added;
  for (const auto& room : rooms) {
    auto room_id = mx::json_string(room, "room_id");
    // The insert comes last, so it records only rooms that reach the output; for a repeated room
    // the first entry wins.
    if (room_id.empty() || room_id == space_id || !added.insert(room_id).second) continue;
    SpaceRoomSummary s;
    s.room_id = room_id;
    // Direct children get the space's own ID as parent, since the space's entry is skipped only in
    // this pass. A room no child event names keeps the default parent and `via`.
    if (auto p = parents.find(room_id); p != parents.end()) {
      s.parent_id = p->second.parent;
      s.via = p->second.via;
    }
    s.name = mx::json_string(room, "name");
    if (s.name.empty()) s.name = mx::json_string(room, "canonical_alias");
    if (s.name.empty()) s.name = room_id;
    s.name = shown_room_name(s.name);  // the window prefers it to the room's own name
    s.topic = mx::json_string(room, "topic");
    if (auto avatar = mx::json_string(room, "avatar_url"); !avatar.empty()) s.avatar_url = avatar;
    s.kind = hierarchy_kind(room);
    // A negative, fractional or non-numeric count is ignored and leaves the field at its default.
    if (auto n = room.find("num_joined_members"); n != room.end() && n->is_number_unsigned()) s.joined_members = n->get<std::uint64_t>();
    s.join_rule = mx::json_string(room, "join_rule");
    out.push_back(std::move(s));
  }
  return out;
}

QCoro::Task<Result<std::vector<SpaceRoomSummary>>> load_space_channels_task(mx::Client& client, std::string space_id,
                                                                            Sender<std::vector<SpaceRoomSummary>> progress,
                                                                            HierarchyLimits limits) {
  std::optional<std::string> token;
  std::set<std::string> seen_tokens;
  std::vector<json> collected;
  std::vector<SpaceRoomSummary> current;
  mx::Client* c = &client;
  for (int pages = 0;; ++pages) {
    // Checked before the request: with a limit of 50, pages 0 to 49 are fetched, and the failure
    // comes only if the fiftieth still carried a token.
    if (pages >= limits.max_pages) {
      co_return fail("this space has more channels than could be loaded in one pass; loaded channels are still available");
    }
    auto fetch_hierarchy_page = [c, space_id, token, size = limits.page_size]() { return c->space_hierarchy(space_id, token, size); };
    auto page = co_await within(limits.page_timeout, std::move(fetch_hierarchy_page));
    if (!page) co_return fail("channel loading timed out; loaded channels are still available");
    if (!*page) co_return std::unexpected(to_error(page->error()));
    for (auto& room : (*page)->rooms) collected.push_back(std::move(room));
    token = (*page)->next_batch;
    // Rebuilt from everything collected, not just the new page, because a room from page 1 may
    // find its parent only on page 2.
    current = space_rooms_from_hierarchy(space_id, collected);
    // A refused send ends the run here, before another page is requested.
    if (!progress.send(current)) co_return fail("channel loading canceled");
    if (!token) co_return current;
    // Tokens running A, B, A would otherwise fetch the same pages again until the page limit. The
    // check follows the send, so this page's rooms have already been delivered.
    if (!seen_tokens.insert(*token).second) {
      co_return fail("the server repeated a channel page; loaded channels are still available");
    }
  }
}

QCoro::Task<Result<std::vector<SpaceRoomSummary>>> load_space_channels(SessionPtr session, std::string space_id,
                                                                       Sender<std::vector<SpaceRoomSummary>> progress) {
  // Rejects a malformed ID before the session is touched.
  if (!mx::is_room_id(space_id)) co_return fail("invalid space room ID");
  ClientPtr client = session->client.get();
  auto load_channels = [client, space_id = std::move(space_id), progress = std::move(progress)]() {
                                       return load_space_channels_task(*client, space_id, progress);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::space_hierarchy,
                                     std::move(load_channels));
}

}  // namespace tovren::matrix
