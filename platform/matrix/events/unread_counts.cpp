/*
 * Walks the held events from newest to oldest and stops at the first one that must already be
 * read. The message count depends on the event's type, the other two on the push rules, so one
 * event can raise some counters and not others.
 */
#include "mx/events/unread_counts.h"

namespace mx {

using json = nlohmann::json;

namespace {

bool redacted(const json& event) {
  const json* u = json_object(event, "unsigned");
  return u && u->contains("redacted_because");
}

bool is_edit(const json& event) {
  const json* content = json_object(event, "content");
  const json* relation = content ? json_object(*content, "m.relates_to") : nullptr;
  return relation && json_string_view(*relation, "rel_type") == "m.replace";
}

bool marks_unread(const json& event) {
  if (event.contains("state_key") || redacted(event)) return false;
  const auto type = json_string_view(event, "type");
  if (type == "m.sticker") return true;
  return type == "m.room.message" && !is_edit(event);
}

}  // namespace

LocalUnreadCounts count_local_unread(std::span<const TimelineEvent> events, std::optional<std::int64_t> sent_after_ms,
                                     const json& push_rules, const PushContext& context) {
  LocalUnreadCounts counts;
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    // Ends the walk, not just this step: for A, own, B, C from oldest to newest, only B and C
    // count.
    if (it->sender() == context.own_user_id) break;
    // An event sent at exactly this time counts as read.
    if (sent_after_ms && it->origin_server_ts() <= *sent_after_ms) break;
    const json& event = it->event();
    // Redaction is checked on the raw event too, before the push rules run, so a redacted event
    // raises no counter.
    if (redacted(it->raw)) continue;
    if (marks_unread(event)) ++counts.messages;
    const PushActions actions = evaluate_push_rules(push_rules, event, context);
    if (actions.notify) ++counts.notifications;
    if (actions.highlight) ++counts.mentions;
  }
  return counts;
}

}  // namespace mx
