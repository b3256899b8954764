#include "matrix/api/sync.h"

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

std::vector<json> take_events(json& parent, const char* key) {
  std::vector<json> out;
  if (!parent.is_object()) return out;
  auto it = parent.find(key);
  if (it == parent.end() || !it->is_object()) return out;
  auto ev = it->find("events");
  if (ev == it->end() || !ev->is_array()) return out;
  out.reserve(ev->size());
  for (auto& e : *ev) {
    if (e.is_object()) out.push_back(std::move(e));
  }
  return out;
}

Timeline take_timeline(json& room) {
  Timeline t;
  t.events = take_events(room, "timeline");
  if (auto it = room.find("timeline"); it != room.end() && it->is_object()) {
    t.limited = it->value("limited", false);
    if (auto pb = it->find("prev_batch"); pb != it->end() && pb->is_string()) t.prev_batch = pb->get<std::string>();
  }
  return t;
}

std::vector<std::string> strings(const json& parent, const char* key) {
  std::vector<std::string> out;
  if (!parent.is_object()) return out;
  auto it = parent.find(key);
  if (it == parent.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

template <typename F>
void for_rooms(json& rooms, const char* key, F f) {
  auto it = rooms.find(key);
  if (it == rooms.end() || !it->is_object()) return;
  for (auto& [room_id, room] : it->items()) {
    if (room.is_object()) f(room_id, room);
  }
}

}  // namespace

Result<SyncResponse> parse_sync_response(json&& body) {
  if (!body.is_object() || !body.contains("next_batch") || !body["next_batch"].is_string()) {
    return fail(ErrorKind::parse, "the sync answer has no next_batch");
  }
  SyncResponse r;
  r.next_batch = body["next_batch"].get<std::string>();
  r.presence = take_events(body, "presence");
  r.account_data = take_events(body, "account_data");
  r.to_device = take_events(body, "to_device");
  if (auto dl = body.find("device_lists"); dl != body.end()) {
    r.device_lists_changed = strings(*dl, "changed");
    r.device_lists_left = strings(*dl, "left");
  }
  if (auto otk = body.find("device_one_time_keys_count"); otk != body.end() && otk->is_object()) {
    for (auto& [alg, n] : otk->items()) {
      if (n.is_number_integer()) r.one_time_key_counts[alg] = n.get<std::int64_t>();
    }
  }
  if (auto fb = body.find("device_unused_fallback_key_types"); fb != body.end() && fb->is_array()) {
    r.unused_fallback_key_types = strings(body, "device_unused_fallback_key_types");
  }
  if (auto rooms = body.find("rooms"); rooms != body.end() && rooms->is_object()) {
    for_rooms(*rooms, "join", [&](const std::string& id, json& room) {
      JoinedRoom j;
      j.state = take_events(room, "state");
      j.timeline = take_timeline(room);
      j.ephemeral = take_events(room, "ephemeral");
      j.account_data = take_events(room, "account_data");
      if (auto s = room.find("summary"); s != room.end() && s->is_object()) j.summary = std::move(*s);
      if (auto u = room.find("unread_notifications"); u != room.end() && u->is_object()) {
        if (auto n = u->find("notification_count"); n != u->end() && n->is_number_integer()) j.notification_count = n->get<std::int64_t>();
        if (auto h = u->find("highlight_count"); h != u->end() && h->is_number_integer()) j.highlight_count = h->get<std::int64_t>();
      }
      r.join.emplace(id, std::move(j));
    });
    for_rooms(*rooms, "invite", [&](const std::string& id, json& room) { r.invite[id].invite_state = take_events(room, "invite_state"); });
    for_rooms(*rooms, "knock", [&](const std::string& id, json& room) { r.knock[id].invite_state = take_events(room, "knock_state"); });
    for_rooms(*rooms, "leave", [&](const std::string& id, json& room) {
      LeftRoom l;
      l.state = take_events(room, "state");
      l.timeline = take_timeline(room);
      l.account_data = take_events(room, "account_data");
      r.leave.emplace(id, std::move(l));
    });
  }
  return r;
}

}  // namespace mx::api
