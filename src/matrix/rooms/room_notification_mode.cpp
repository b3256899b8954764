/*
 * Brings the account's push rules in line with the notification mode chosen for one room. The
 * entry point for a session wraps a task with a time limit, which wraps the request itself: read
 * the server's rules, stop if they already say what is wanted, put the wanted rule, then delete
 * the room's other own rules. The comparison and the clean-up both rely on room_specific_rules and
 * rule_for_mode, so they agree on which rules belong to the room and which one stays.
 */
#include "matrix/rooms/room_notification_mode.h"

#include <algorithm>
#include <chrono>

#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "mx/api/push_rules.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"

namespace tovren::matrix {

using json = nlohmann::json;

namespace {

using namespace std::chrono_literals;
// One limit for the whole exchange, that is the read, the put and every delete together.
constexpr auto notification_setting_limit = 30s;

// One matching condition is enough, whatever else the rule asks for. The pattern is compared as
// plain text, so a wildcard that would cover the room does not count.
bool matches_room_events(const json& rule, const std::string& room_id) {
  const json* conditions = mx::json_array(rule, "conditions");
  if (!conditions) return false;
  return std::any_of(conditions->begin(), conditions->end(), [&](const json& c) {
    return c.is_object() && mx::json_string(c, "kind") == "event_match" && mx::json_string(c, "key") == "room_id" &&
           mx::json_string(c, "pattern") == room_id;
  });
}

const json* global_rules(const json& push_rules, const char* kind) {
  const json* global = mx::json_object(push_rules, "global");
  return global ? mx::json_array(*global, kind) : nullptr;
}

}  // namespace

std::vector<PushRuleRef> room_specific_rules(const json& push_rules, const std::string& room_id) {
  std::vector<PushRuleRef> found;
  for (const char* kind : {"override", "room", "underride"}) {
    const json* rules = global_rules(push_rules, kind);
    if (!rules) continue;
    for (const json& rule : *rules) {
      if (!rule.is_object()) continue;
      const std::string id = mx::json_string(rule, "rule_id");
      if (id.empty() || id.front() == '.') continue;  // predefined by the server
      const bool named = id == room_id;
      // A room rule is tied to its room by its id alone, so conditions are looked at only for the
      // other two kinds.
      const bool matching = std::string_view(kind) != "room" && matches_room_events(rule, room_id);
      if (named || matching) found.push_back({kind, id});
    }
  }
  return found;
}

// Off has to be an override rule because those are evaluated before room rules. Mentions is a room
// rule with no actions, which leaves the earlier override and content rules free to notify.
std::optional<std::pair<PushRuleRef, json>> rule_for_mode(const std::string& room_id, std::optional<NotificationLevel> mode) {
  if (!mode) return std::nullopt;
  switch (*mode) {
    case NotificationLevel::All: return std::pair{PushRuleRef{"room", room_id}, json{{"actions", json::array({"notify"})}}};
    case NotificationLevel::Mentions: return std::pair{PushRuleRef{"room", room_id}, json{{"actions", json::array()}}};
    case NotificationLevel::Off:
      return std::pair{PushRuleRef{"override", room_id},
                       json{{"actions", json::array()},
                            {"conditions", json::array({json{{"kind", "event_match"}, {"key", "room_id"}, {"pattern", room_id}}})}}};
  }
  return std::nullopt;
}

namespace {

// Whether the rule set already holds exactly the rule the mode writes (with its notify action as
// asked) and no other rule of the room.
bool already_set(const json& push_rules, const std::string& room_id, std::optional<NotificationLevel> mode) {
  std::vector<PushRuleRef> own = room_specific_rules(push_rules, room_id);
  auto wanted = rule_for_mode(room_id, mode);
  if (!wanted) return own.empty();
  if (own.size() != 1 || own.front() != wanted->first) return false;
  const json* rules = global_rules(push_rules, wanted->first.kind.c_str());
  // `rules` cannot be null here: the one own rule was found in this same list.
  for (const json& rule : *rules) {
    if (!rule.is_object() || mx::json_string(rule, "rule_id") != room_id) continue;
    auto enabled = rule.find("enabled");
    // A missing `enabled` counts as on; only an explicit false means the mode is not set.
    if (enabled != rule.end() && enabled->is_boolean() && !enabled->get<bool>()) return false;
    const json* actions = mx::json_array(rule, "actions");
    const bool notifies = actions && std::find(actions->begin(), actions->end(), json("notify")) != actions->end();
    return notifies == (*mode == NotificationLevel::All) &&
           (wanted->first.kind != "override" || matches_room_events(rule, room_id));
  }
  return false;
}

}  // namespace

QCoro::Task<Status> set_room_notification_mode_request(ClientPtr client, std::string room_id, std::optional<NotificationLevel> mode) {
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto rules = co_await client->push_rules();
  if (!rules) co_return std::unexpected(to_error(rules.error()));
  const json& current = rules->body;
  if (already_set(current, room_id, mode)) co_return Status{};
  auto wanted = rule_for_mode(room_id, mode);
  if (wanted) {
    // The wanted rule goes in before the others are deleted. If a delete then fails, a repeated
    // call still finds the leftovers, since already_set accepts exactly one own rule.
    auto put = co_await client->call(mx::api::put_push_rule_request(wanted->first.kind, wanted->first.rule_id, wanted->second));
    if (!put) co_return std::unexpected(to_error(put.error()));
  }
  for (const PushRuleRef& rule : room_specific_rules(current, room_id)) {
    // The list comes from the rules as read before the put, so it may name the very rule just
    // written, which must survive.
    if (wanted && rule == wanted->first) continue;
    auto removed = co_await client->call(mx::api::delete_push_rule_request(rule.kind, rule.rule_id));
    if (!removed) co_return std::unexpected(to_error(removed.error()));
  }
  co_return Status{};
}

QCoro::Task<Status> set_room_notification_mode_task(ClientPtr client, std::string room_id, std::optional<NotificationLevel> mode) {
  auto request = [client, room_id, mode]() { return set_room_notification_mode_request(client, room_id, mode); };
  auto bounded = within(notification_setting_limit, std::move(request));
  auto done = co_await std::move(bounded);
  // An empty `done` is the time limit; otherwise it holds the request's own status, which may
  // itself be an error.
  if (!done) co_return fail("notification setting timed out; try again");
  co_return *done;
}

QCoro::Task<Status> set_room_notification_mode(SessionPtr session, std::string room_id, std::optional<NotificationLevel> mode) {
  auto client = session->client.get();
  auto body = [client, room_id, mode]() { return set_room_notification_mode_task(client, room_id, mode); };
  auto task = run_matrix_task(*session->runtime, task_failed::notification_settings, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
