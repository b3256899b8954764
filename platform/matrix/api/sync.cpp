#include "mx/api/sync.h"

#include <spdlog/spdlog.h>

#include "mx/base/ids.h"
#include "mx/base/json_read.h"

namespace mx::api {

using json = nlohmann::json;

http::Request sync_request(const SyncRequest& r) {
  http::Request req;
  req.path = "/_matrix/client/v3/sync";
  if (r.since) req.query.emplace_back("since", *r.since);
  if (!r.filter.empty()) req.query.emplace_back("filter", r.filter);
  req.query.emplace_back("timeout", std::to_string(r.timeout.count()));
  if (r.full_state) req.query.emplace_back("full_state", "true");
  if (!r.set_presence.empty()) req.query.emplace_back("set_presence", r.set_presence);
  // Long-polling waits at the server; leave room for it and for a large initial answer.
  req.timeout = r.timeout + std::chrono::seconds(60);
  req.max_body_bytes = 512LL * 1024 * 1024;
  return req;
}

json lazy_loading_filter() {
  return json{{"room", {{"state", {{"lazy_load_members", true}}}, {"timeline", {{"lazy_load_members", true}}}}}};
}

namespace {

// What each kind of event must carry to be let in: every reader after the door takes these
// fields as given.
enum class EventKind { timeline, state, stripped_state, typed, to_device };

bool has_string(const json& e, std::string_view key) { return json_string_view(e, key).has_value(); }

// Why `e` is refused, or nullptr when it is let in.
const char* refusal(const json& e, EventKind kind) {
  if (!e.is_object()) return "is no object";
  switch (kind) {
    case EventKind::timeline:
      if (!has_string(e, "event_id") || !has_string(e, "type") || !has_string(e, "sender")) return "lacks a string event_id, type or sender";
      if (json_member(e, "state_key") && !has_string(e, "state_key")) return "has a state_key that is no string";
      return nullptr;
    case EventKind::state:
      if (!has_string(e, "event_id") || !has_string(e, "type") || !has_string(e, "sender") || !has_string(e, "state_key")) {
        return "lacks a string event_id, type, sender or state_key";
      }
      return nullptr;
    case EventKind::stripped_state:
      if (!has_string(e, "type") || !has_string(e, "state_key") || !has_string(e, "sender")) return "lacks a string type, state_key or sender";
      return nullptr;
    case EventKind::typed:
      return has_string(e, "type") ? nullptr : "lacks a string type";
    case EventKind::to_device:
      return has_string(e, "type") && has_string(e, "sender") ? nullptr : "lacks a string type or sender";
  }
  return nullptr;
}

// The events of `parent[key].events` that pass the door, moved out of `parent`.
std::vector<json> take_events(json& parent, std::string_view key, EventKind kind, std::string_view room_id = {}) {
  std::vector<json> out;
  auto section = json_object(parent, key);
  auto events = section ? json_array(*section, "events") : nullptr;
  if (!events) return out;
  out.reserve(events->size());
  for (auto& e : *events) {
    if (auto why = refusal(e, kind)) {
      spdlog::debug("sync: skipped an event of {} {}{}: it {}", key, room_id.empty() ? "" : "in ", room_id, why);
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

Timeline take_timeline(json& room, std::string_view room_id) {
  Timeline t;
  t.events = take_events(room, "timeline", EventKind::timeline, room_id);
  if (auto section = json_object(room, "timeline")) {
    t.limited = json_bool_or(*section, "limited", false);
    t.prev_batch = json_optional_string(*section, "prev_batch");
  }
  return t;
}

std::vector<std::string> strings(const json& parent, std::string_view key) {
  std::vector<std::string> out;
  auto list = json_array(parent, key);
  if (!list) return out;
  for (const auto& v : *list) {
    if (auto s = json_as_string(v)) out.emplace_back(*s);
  }
  return out;
}

// The room summary with its known members checked: counts are integers, heroes are user ids.
json take_summary(json& room) {
  auto s = json_object(room, "summary");
  if (!s) return json::object();
  json out = std::move(*s);
  for (auto count : {"m.joined_member_count", "m.invited_member_count"}) {
    if (json_member(out, count) && !json_int(out, count)) out.erase(count);
  }
  if (auto heroes = json_member(out, "m.heroes")) {
    if (heroes->is_array()) {
      json kept = json::array();
      for (auto& h : *heroes) {
        if (h.is_string()) kept.push_back(std::move(h));
      }
      *heroes = std::move(kept);
    } else {
      out.erase("m.heroes");
    }
  }
  return out;
}

template <typename F>
void for_rooms(json& rooms, std::string_view key, F f) {
  auto section = json_object(rooms, key);
  if (!section) return;
  for (auto& [room_id, room] : section->items()) {
    // The id keys the room's rows everywhere, and an empty one would stand for the account.
    if (!is_room_id(room_id)) {
      spdlog::debug("sync: skipped a room of {} whose key is no room id", key);
      continue;
    }
    if (room.is_object()) f(room_id, room);
  }
}

Result<SyncResponse> refuse_deep() {
  return fail(ErrorKind::parse, "the sync answer nests deeper than " + std::to_string(max_json_nesting) + " levels");
}

}  // namespace

Result<SyncResponse> parse_sync_response_text(std::string body) {
  if (json_nesting_depth(body, max_json_nesting) > max_json_nesting) return refuse_deep();
  auto j = json::parse(body, nullptr, false);
  if (j.is_discarded()) return fail(ErrorKind::parse, "the sync answer is not valid JSON");
  return parse_sync_response(std::move(j));
}

Result<SyncResponse> parse_sync_response(json&& body) {
  if (json_value_depth(body, max_json_nesting) > max_json_nesting) return refuse_deep();
  auto next_batch = json_optional_string(body, "next_batch");
  if (!next_batch) return fail(ErrorKind::parse, "the sync answer has no next_batch");
  SyncResponse r;
  r.next_batch = std::move(*next_batch);
  r.presence = take_events(body, "presence", EventKind::typed);
  r.account_data = take_events(body, "account_data", EventKind::typed);
  r.to_device = take_events(body, "to_device", EventKind::to_device);
  if (auto dl = json_object(body, "device_lists")) {
    r.device_lists_changed = strings(*dl, "changed");
    r.device_lists_left = strings(*dl, "left");
  }
  if (auto otk = json_object(body, "device_one_time_keys_count")) {
    for (const auto& [alg, n] : otk->items()) {
      if (auto count = json_int(*otk, alg)) r.one_time_key_counts[alg] = *count;
    }
  }
  if (json_array(body, "device_unused_fallback_key_types")) {
    r.unused_fallback_key_types = strings(body, "device_unused_fallback_key_types");
  }
  if (auto rooms = json_object(body, "rooms")) {
    for_rooms(*rooms, "join", [&](const std::string& id, json& room) {
      JoinedRoom j;
      j.state = take_events(room, "state", EventKind::state, id);
      j.timeline = take_timeline(room, id);
      j.ephemeral = take_events(room, "ephemeral", EventKind::typed, id);
      j.account_data = take_events(room, "account_data", EventKind::typed, id);
      j.summary = take_summary(room);
      if (auto u = json_object(room, "unread_notifications")) {
        j.notification_count = json_int(*u, "notification_count");
        j.highlight_count = json_int(*u, "highlight_count");
      }
      r.join.emplace(id, std::move(j));
    });
    for_rooms(*rooms, "invite", [&](const std::string& id, json& room) {
      r.invite[id].invite_state = take_events(room, "invite_state", EventKind::stripped_state, id);
    });
    for_rooms(*rooms, "knock", [&](const std::string& id, json& room) {
      r.knock[id].invite_state = take_events(room, "knock_state", EventKind::stripped_state, id);
    });
    for_rooms(*rooms, "leave", [&](const std::string& id, json& room) {
      LeftRoom l;
      l.state = take_events(room, "state", EventKind::state, id);
      l.timeline = take_timeline(room, id);
      l.account_data = take_events(room, "account_data", EventKind::typed, id);
      r.leave.emplace(id, std::move(l));
    });
  }
  return r;
}

}  // namespace mx::api
