// Events and room state: storing, reading, the client event format, redaction, visibility.
#include "homeserver.h"

namespace ths {

// The order is a contract with event_from_row, which reads these columns by index from 0 to 14. A
// new column goes at the end of both; queries may append extras such as MAX(pos) after the list,
// where the reader ignores them.
const char* const kEventColumns =
    "pos, event_id, room_id, type, state_key, sender, content, origin_server_ts, redacts, rel_type, "
    "relates_to, prev_state_id, txn_id, txn_device, redacted_by";

// Expects a row selected with kEventColumns. Nullable columns become empty optionals, so a state
// event with the key "" stays distinct from a message event, which has no state key at all.
Event Homeserver::event_from_row(const Row& r) {
  Event e;
  e.pos = r.integer(0);
  e.event_id = r.text(1);
  e.room_id = r.text(2);
  e.type = r.text(3);
  e.state_key = r.opt_text(4);
  e.sender = r.text(5);
  e.content = json::parse(r.text(6));
  e.origin_server_ts = r.integer(7);
  e.redacts = r.opt_text(8);
  e.rel_type = r.opt_text(9);
  e.relates_to = r.opt_text(10);
  e.prev_state_id = r.opt_text(11);
  e.txn_id = r.opt_text(12);
  e.txn_device = r.opt_text(13);
  e.redacted_by = r.opt_text(14);
  return e;
}

std::optional<Event> Homeserver::find_event(const std::string& event_id) {
  auto row = db.one(std::string("SELECT ") + kEventColumns + " FROM events WHERE event_id=?", event_id);
  if (!row) return std::nullopt;
  return event_from_row(*row);
}

// Returns the newest event for each type and state key up to and including pos; a negative pos
// means the current state. With topics set at positions 5 and 9, asking for 7 gives the first and
// asking for -1 the second.
StateMap Homeserver::state_at(const std::string& room_id, int64_t pos) {
  if (pos < 0) pos = INT64_MAX;
  StateMap out;
  // The plain columns come from the row that holds MAX(pos), a rule of SQLite for queries with a
  // single MAX. Other engines may take them from any row of the group or refuse the query.
  auto rows = db.all(std::string("SELECT ") + kEventColumns +
                         ", MAX(pos) FROM events WHERE room_id=? AND state_key IS NOT NULL AND pos<=? "
                         "GROUP BY type, state_key",
                     room_id, pos);
  for (const auto& r : rows) {
    Event e = event_from_row(r);
    // Dereferencing state_key is fine because the query excludes NULL. The key copies its strings
    // before emplace moves the event into the map.
    out.emplace(StateKey{e.type, *e.state_key}, std::move(e));
  }
  return out;
}

// Looks up one state entry with the same meaning of pos as state_at, but without loading and
// parsing the whole room state.
static std::optional<Event> state_event_at(Homeserver& hs, const std::string& room_id, const std::string& type,
                                           const std::string& key, int64_t pos) {
  if (pos < 0) pos = INT64_MAX;
  auto row = hs.db.one(std::string("SELECT ") + kEventColumns +
                           " FROM events WHERE room_id=? AND type=? AND state_key=? AND pos<=? ORDER BY pos DESC "
                           "LIMIT 1",
                       room_id, type, key, pos);
  if (!row) return std::nullopt;
  return hs.event_from_row(*row);
}

std::optional<Event> Homeserver::state_event(const std::string& room_id, const std::string& type,
                                             const std::string& key) {
  return state_event_at(*this, room_id, type, key, -1);
}

// A user with no membership event is reported as "leave", just like one who left. Callers that
// need to tell the two apart must query the events, as require_can_read_room does.
std::string Homeserver::membership(const std::string& room_id, const std::string& user_id, int64_t pos) {
  auto e = state_event_at(*this, room_id, "m.room.member", user_id, pos);
  if (!e) return "leave";
  return e->content.value("membership", "leave");
}

std::vector<std::string> Homeserver::joined_members(const std::string& room_id) {
  std::vector<std::string> out;
  for (auto& [k, e] : state_at(room_id))
    if (k.first == "m.room.member" && e.content.value("membership", "") == "join") out.push_back(k.second);
  return out;
}

// Finds the latest membership per room first and compares it afterwards. Putting the wanted value
// into the WHERE clause would match older events, so a user who joined and then left would still
// count as joined.
std::vector<std::string> Homeserver::rooms_of(const std::string& user_id, const std::string& want) {
  std::vector<std::string> out;
  auto rows = db.all(
      "SELECT room_id, content, MAX(pos) FROM events WHERE type='m.room.member' AND state_key=? GROUP BY room_id",
      user_id);
  for (const auto& r : rows) {
    json c = json::parse(r.text(1));
    if (c.value("membership", "") == want) out.push_back(r.text(0));
  }
  return out;
}

std::optional<std::string> Homeserver::room_version(const std::string& room_id) {
  auto row = db.one("SELECT version FROM rooms WHERE room_id=?", room_id);
  if (!row) return std::nullopt;
  return row->text(0);
}

// Returns the part of the content that survives redaction under the room version's rules. Types
// not named here keep nothing, so a message becomes {}. A version that does not start with a
// number reads as 0 and follows the oldest rules.
json redact_content(const std::string& version, const std::string& type, const json& content) {
  int v = std::atoi(version.c_str());
  std::vector<std::string> keep;
  if (type == "m.room.member") {
    keep = {"membership"};
    if (v >= 9) keep.push_back("join_authorised_via_users_server");
  } else if (type == "m.room.create") {
    // From version 11 on, a create event keeps its whole content; before that only "creator"
    // survives.
    if (v >= 11) return content;
    keep = {"creator"};
  } else if (type == "m.room.join_rules") {
    keep = {"join_rule"};
    if (v >= 8) keep.push_back("allow");
  } else if (type == "m.room.power_levels") {
    keep = {"ban", "events", "events_default", "kick", "redact", "state_default", "users", "users_default"};
    if (v >= 11) keep.push_back("invite");
  } else if (type == "m.room.history_visibility") {
    keep = {"history_visibility"};
  } else if (type == "m.room.redaction" && v >= 11) {
    keep = {"redacts"};
  } else if (type == "m.room.aliases" && v <= 5) {
    keep = {"aliases"};
  }
  json out = json::object();
  for (const auto& k : keep)
    if (content.contains(k)) out[k] = content[k];
  // Handled apart from the keep list because only the nested "signed" part survives, not the whole
  // third_party_invite object.
  if (type == "m.room.member" && v >= 11 && content.contains("third_party_invite") &&
      content["third_party_invite"].is_object() && content["third_party_invite"].contains("signed"))
    out["third_party_invite"] = {{"signed", content["third_party_invite"]["signed"]}};
  return out;
}

// The path by which an event enters a room: check it against the current state, derive the indexed
// fields from its content, store it, apply a redaction, then record notifications. Returns the
// event as stored, with its new ID and position.
Event Homeserver::send_event(const std::string& room_id, const std::string& sender, const std::string& type,
                             json content, std::optional<std::string> state_key,
                             const std::optional<Session>& txn_session, const std::optional<std::string>& txn_id) {
  if (!content.is_object()) bad_json("Content must be a JSON object");
  auto version = room_version(room_id);
  StateMap state = state_at(room_id);
  // A create event may come before the room has a version on record; every other type needs a
  // known room.
  if (type != "m.room.create") {
    if (!version) forbidden("Unknown room");
  }
  // Must see the state from before this event and run before anything is written, so that an event
  // cannot supply the rights it needs itself.
  check_event_auth(*this, version.value_or("10"), state, sender, type, state_key, content);

  Event e;
  e.event_id = new_event_id();
  e.room_id = room_id;
  e.type = type;
  e.state_key = state_key;
  e.sender = sender;
  e.content = std::move(content);
  e.origin_server_ts = now_ms();
  // The target is taken from the content, whatever the room version, so a caller sending a
  // redaction has to put "redacts" there.
  if (type == "m.room.redaction") {
    if (e.content.contains("redacts") && e.content["redacts"].is_string())
      e.redacts = e.content["redacts"].get<std::string>();
  }
  // Copied into columns so that client_event can find relations by query. Both values must be
  // strings; a plain reply, which has no rel_type, leaves the columns empty.
  if (e.content.contains("m.relates_to") && e.content["m.relates_to"].is_object()) {
    const json& rel = e.content["m.relates_to"];
    if (rel.contains("rel_type") && rel["rel_type"].is_string() && rel.contains("event_id") &&
        rel["event_id"].is_string()) {
      e.rel_type = rel["rel_type"].get<std::string>();
      e.relates_to = rel["event_id"].get<std::string>();
    }
  }
  if (state_key) {
    // The state map was read before the insert, so this finds the event being replaced and not the
    // new one.
    if (auto it = state.find({type, *state_key}); it != state.end()) e.prev_state_id = it->second.event_id;
  }
  // The device is stored with the transaction ID because client_event returns the ID only to the
  // device that sent the event.
  if (txn_session && txn_id) {
    e.txn_id = *txn_id;
    e.txn_device = txn_session->device_id;
  }
  e.pos = next_pos();
  db.run("INSERT INTO events (pos, event_id, room_id, type, state_key, sender, content, origin_server_ts, redacts, "
         "rel_type, relates_to, prev_state_id, txn_id, txn_device) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
         e.pos, e.event_id, e.room_id, e.type, e.state_key, e.sender, e.content.dump(), e.origin_server_ts, e.redacts,
         e.rel_type, e.relates_to, e.prev_state_id, e.txn_id, e.txn_device);
  if (e.redacts) {
    // A target that is unknown, in another room or already redacted is left alone, though the
    // redaction event itself stays stored. Otherwise the stripped content overwrites the original
    // for good, and redacted_by keeps pointing to the first redaction.
    if (auto target = find_event(*e.redacts); target && target->room_id == room_id && !target->redacted_by) {
      json stripped = redact_content(version.value_or("10"), target->type, target->content);
      db.run("UPDATE events SET content=?, redacted_by=? WHERE event_id=?", stripped.dump(), e.event_id,
             target->event_id);
    }
  }
  record_notifications(e);
  return e;
}

// Formats a stored event for one viewer. Without a viewer there is no transaction ID, and thread
// participation is reported as false.
json Homeserver::client_event(const Event& e, const std::optional<Session>& viewer, bool with_room_id) {
  json out = {{"content", e.content},
              {"event_id", e.event_id},
              {"origin_server_ts", e.origin_server_ts},
              {"sender", e.sender},
              {"type", e.type}};
  if (with_room_id) out["room_id"] = e.room_id;
  if (e.state_key) out["state_key"] = *e.state_key;
  if (e.redacts) out["redacts"] = *e.redacts;
  // Clamped so that a clock set back after the event was stored does not produce a negative age.
  json u = {{"age", std::max<int64_t>(0, now_ms() - e.origin_server_ts)}};
  if (viewer && e.txn_id && e.txn_device && viewer->user_id == e.sender && viewer->device_id == *e.txn_device)
    u["transaction_id"] = *e.txn_id;
  if (e.prev_state_id) {
    if (auto prev = find_event(*e.prev_state_id)) {
      u["prev_content"] = prev->content;
      u["replaces_state"] = prev->event_id;
      u["prev_sender"] = prev->sender;
    }
  }
  // A redacted event carries the event that redacted it instead of bundled relations. The
  // recursion ends because redacted_by always points to an event stored later.
  if (e.redacted_by) {
    if (auto r = find_event(*e.redacted_by)) {
      json because = client_event(*r, viewer, with_room_id);
      u["redacted_because"] = because;
    }
  } else {
    json rel = json::object();
    // Sorted by position so that the last row is the latest reply, while the row count serves as
    // the thread's size. Redacted replies count for neither.
    auto thread = db.all(std::string("SELECT ") + kEventColumns +
                             " FROM events WHERE relates_to=? AND rel_type='m.thread' AND redacted_by IS NULL "
                             "ORDER BY pos",
                         e.event_id);
    if (!thread.empty()) {
      // Writing the thread's root counts as taking part, even without a reply; otherwise one reply
      // by the viewer is enough.
      bool participated = viewer && e.sender == viewer->user_id;
      for (const auto& r : thread)
        if (viewer && r.text(5) == viewer->user_id) participated = true;
      Event latest = event_from_row(thread.back());
      rel["m.thread"] = {{"latest_event", client_event(latest, viewer, with_room_id)},
                         {"count", thread.size()},
                         {"current_user_participated", participated}};
    }
    if (!e.state_key) {
      // Only an edit by the original sender and of the same type counts, and the newest wins. It
      // is bundled beside the event, whose own content stays unchanged.
      auto edit = db.one(std::string("SELECT ") + kEventColumns +
                             " FROM events WHERE relates_to=? AND rel_type='m.replace' AND sender=? AND type=? AND "
                             "redacted_by IS NULL AND state_key IS NULL ORDER BY pos DESC LIMIT 1",
                         e.event_id, e.sender, e.type);
      if (edit) rel["m.replace"] = client_event(event_from_row(*edit), viewer, with_room_id);
    }
    auto refs = db.all(
        "SELECT event_id FROM events WHERE relates_to=? AND rel_type='m.reference' AND redacted_by IS NULL ORDER BY "
        "pos",
        e.event_id);
    if (!refs.empty()) {
      json chunk = json::array();
      for (const auto& r : refs) chunk.push_back({{"event_id", r.text(0)}});
      rel["m.reference"] = {{"chunk", chunk}};
    }
    if (!rel.empty()) u["m.relations"] = rel;
  }
  out["unsigned"] = u;
  return out;
}

// Gives a user who is not in the room enough state to recognise it: a fixed set of types, skipping
// those unset, then the user's own membership and that of whoever sent it.
json Homeserver::stripped_state(const std::string& room_id, const std::string& for_user) {
  json out = json::array();
  StateMap state = state_at(room_id);
  for (const char* t : {"m.room.create", "m.room.join_rules", "m.room.name", "m.room.avatar", "m.room.canonical_alias",
                        "m.room.encryption", "m.room.topic"}) {
    if (auto it = state.find({t, ""}); it != state.end())
      out.push_back({{"type", t}, {"state_key", ""}, {"content", it->second.content}, {"sender", it->second.sender}});
  }
  if (auto it = state.find({"m.room.member", for_user}); it != state.end()) {
    const Event& me = it->second;
    out.push_back({{"type", me.type}, {"state_key", for_user}, {"content", me.content}, {"sender", me.sender}});
    // For a membership the user sent, such as a knock, the sender's entry would be the same event
    // again.
    if (me.sender != for_user) {
      if (auto inv = state.find({"m.room.member", me.sender}); inv != state.end())
        out.push_back({{"type", "m.room.member"},
                       {"state_key", me.sender},
                       {"content", inv->second.content},
                       {"sender", inv->second.sender}});
    }
  }
  return out;
}

// Decides by the history visibility and membership in force at the event's position, not today's.
// The position is inclusive, so an event that changes either is judged by its own new value.
bool Homeserver::can_see(const std::string& user_id, const Event& e) {
  // Users always see changes of their own membership (an invite, a kick, a ban).
  if (e.type == "m.room.member" && e.state_key == user_id) return true;
  auto hv = state_event_at(*this, e.room_id, "m.room.history_visibility", "", e.pos);
  std::string visibility = hv ? hv->content.value("history_visibility", "shared") : "shared";
  if (visibility == "world_readable") return true;
  std::string at = membership(e.room_id, user_id, e.pos);
  if (at == "join") return true;
  if (visibility == "invited" && at == "invite") return true;
  // Shared history opens to anyone who is joined now or joined after the event, even if they left
  // again. For a join at 20 and a leave at 30, an event at 10 is visible and one at 40 is not.
  if (visibility == "shared") {
    if (membership(e.room_id, user_id) == "join") return true;
    auto later = db.one(
        "SELECT 1 FROM events WHERE room_id=? AND type='m.room.member' AND state_key=? AND pos>? AND "
        "json_extract(content, '$.membership')='join' LIMIT 1",
        e.room_id, user_id, e.pos);
    return later.has_value();
  }
  return false;
}

// Guards the room as a whole and ends the request if the user may not read it. Which single events
// a former member may see is the question can_see answers.
void Homeserver::require_can_read_room(const std::string& room_id, const std::string& user_id) {
  if (!room_exists(room_id)) forbidden("You are not allowed to view this room.");
  std::string m = membership(room_id, user_id);
  if (m == "join") return;
  // Members who left or were removed may still read what they saw; world-readable rooms are open.
  auto hv = state_event(room_id, "m.room.history_visibility", "");
  if (hv && hv->content.value("history_visibility", "") == "world_readable") return;
  // Needed because membership says "leave" for strangers too; only a stored membership event shows
  // that the user once had to do with the room.
  auto ever = db.one("SELECT 1 FROM events WHERE room_id=? AND type='m.room.member' AND state_key=? LIMIT 1", room_id,
                     user_id);
  // Invited and knocking users are refused although they have a membership event. The next line
  // also refuses unknown membership values, leaving "leave" and "ban" as the states that pass.
  if (!ever || m == "invite" || m == "knock") forbidden("You are not allowed to view this room.");
  if (m != "leave" && m != "ban") forbidden("You are not allowed to view this room.");
}

}  // namespace ths
