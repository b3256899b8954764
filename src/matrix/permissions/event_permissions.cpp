/*
 * Sets or removes the power level a room requires for one event type. set_event_permission enters
 * the session runtime, set_event_permission_task checks the input and the room, and
 * change_power_levels fetches the current "m.room.power_levels" content, edits it and sends it
 * back. The whole content is fetched and returned with one entry changed, so the other settings in
 * it survive. The result holds the event levels before and after the change.
 */
#include "matrix/permissions/event_permissions.h"

#include <QString>

#include "mx/api/rooms.h"
#include "mx/base/ids.h"
#include "matrix/permissions/state_changes.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

using json = nlohmann::json;

namespace {
bool has_white_space(const std::string& text) {
  // The loop goes over UTF-16 units. That is enough, because every White_Space character fits in
  // one unit and surrogate halves are not spaces.
  const QString s = QString::fromStdString(text);
  for (QChar c : s) {
    // QChar::isSpace covers the Unicode White_Space property (U+0085 and U+00A0 included).
    if (c.isSpace()) return true;
  }
  return false;
}
}  // namespace

// Reads leniently: levels that are not JSON integers are left out. From "m.room.topic": 50 and
// "m.room.name": "50" the map holds only the topic.
std::map<std::string, std::int64_t> event_levels_of(const json& content) {
  std::map<std::string, std::int64_t> levels;
  if (!content.is_object()) return levels;
  auto events = content.find("events");
  if (events == content.end() || !events->is_object()) return levels;
  for (const auto& [type, level] : events->items()) {
    if (level.is_number_integer()) levels.emplace(type, level.get<std::int64_t>());
  }
  return levels;
}

Status check_event_permission_input(const std::string& event_type, std::optional<std::int64_t> level) {
  if (event_type.empty() || has_white_space(event_type)) return fail("Enter an event type without spaces, such as m.room.topic.");
  // Both ends of the range are allowed, and negative levels are valid. No level means the entry is
  // to be removed, so there is no number to check.
  if (level && (*level > max_matrix_integer || *level < -max_matrix_integer)) {
    return fail("Power level must be a Matrix-compatible whole number");
  }
  return {};
}

Status set_event_power_level(json& content, const std::string& event_type, std::optional<std::int64_t> level) {
  if (auto s = check_event_permission_input(event_type, level); !s) return s;
  if (!content.is_object()) return fail("Room permissions are not an object");
  // Nothing to remove. Without this return the next line would add an empty "events" object to the
  // content.
  if (!level && !content.contains("events")) return {};
  if (!content.contains("events")) content["events"] = json::object();
  json& events = content["events"];
  if (!events.is_object()) return fail("Event permissions are not an object");
  if (level) {
    events[event_type] = *level;
  } else {
    // Erasing a type that has no entry changes nothing and still counts as success.
    events.erase(event_type);
  }
  return {};
}

QCoro::Task<Result<EventLevelChange>> change_power_levels(mx::Client& client, std::string room_id, std::string event_type,
                                                         std::optional<std::int64_t> level) {
  // Checked again so that a direct caller also gets the input error before waiting for a turn or
  // sending a request.
  if (auto s = check_event_permission_input(event_type, level); !s) co_return std::unexpected(s.error());
  // One change of this room's power levels at a time, each starting from the state the previous left.
  auto turn = co_await enter_state_change(room_id, "m.room.power_levels");
  // The turn above is held until this coroutine returns, which keeps the fetch, the edit and the
  // write together.
  auto fetching = client.send(mx::api::get_state_request(room_id, "m.room.power_levels", ""));
  auto fetched = co_await std::move(fetching);
  if (!fetched) co_return std::unexpected(to_error("Could not load current room permissions", fetched.error()));
  json content;
  // json::parse throws on malformed text; the catch turns that into an ordinary error result.
  // Valid JSON that is not an object passes here and is refused by set_event_power_level, before
  // anything is sent.
  try {
    content = json::parse(fetched->body.toStdString());
  } catch (const json::exception& e) {
    co_return fail(e.what());
  }
  EventLevelChange change;
  change.before = event_levels_of(content);
  if (auto s = set_event_power_level(content, event_type, level); !s) co_return std::unexpected(s.error());
  // Taken before the content is moved into the request below.
  change.after = event_levels_of(content);
  // Sent even when the level was already the requested one; before and after are then equal.
  auto sent = co_await client.send_state(room_id, "m.room.power_levels", "", std::move(content));
  if (!sent) co_return std::unexpected(to_error("The server rejected the permission change", sent.error()));
  co_return change;
}

QCoro::Task<Result<EventLevelChange>> set_event_permission_task(mx::Client& client, std::string room_id, std::string event_type,
                                                               std::optional<std::int64_t> level) {
  if (auto s = check_event_permission_input(event_type, level); !s) co_return std::unexpected(s.error());
  auto parsed = mx::parse_room_id(room_id);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  auto room = co_await client.room(*parsed);
  // A failed lookup and an unknown room give the same message.
  if (!room || !*room) co_return fail("room is not joined");
  co_return co_await change_power_levels(client, *parsed, std::move(event_type), level);
}

QCoro::Task<Result<EventLevelChange>> set_event_permission(SessionPtr session, std::string room_id, std::string event_type,
                                                          std::optional<std::int64_t> level) {
  ClientPtr client = session->client.get();
  // The arguments go in unchecked; a malformed room id or event type is reported by the task once
  // it runs.
  auto set_permission = [client, room_id = std::move(room_id), event_type = std::move(event_type), level]() {
                                       return set_event_permission_task(*client, room_id, event_type, level);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::event_permission,
                                     std::move(set_permission));
}

}  // namespace tovren::matrix
