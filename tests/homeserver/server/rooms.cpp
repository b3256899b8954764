// Room creation, membership, sending events and state, redaction, typing, receipts, upgrades.
#include "homeserver.h"

namespace ths {

namespace {

// Versions are matched as whole strings, so "01" or an empty string is refused. Callers check here
// before the version reaches `std::atoi`, which reports no error for text that is not a number.
bool supported_version(const std::string& v) {
  static const std::set<std::string> versions = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  return versions.count(v) > 0;
}

// The profile is that of `user_id`, the person the membership is about, not of whoever sends the
// event. It is added only for join, invite and knock; leave and ban carry just the membership and
// an optional reason. Null profile columns are left out rather than written as null.
json member_content(Homeserver& hs, const std::string& user_id, const std::string& membership, const json& body) {
  json c = {{"membership", membership}};
  if (membership == "join" || membership == "invite" || membership == "knock") {
    if (auto row = hs.db.one("SELECT displayname, avatar_url FROM users WHERE user_id=?", user_id)) {
      if (!row->is_null(0)) c["displayname"] = row->text(0);
      if (!row->is_null(1)) c["avatar_url"] = row->text(1);
    }
  }
  if (body.is_object() && body.contains("reason") && body["reason"].is_string()) c["reason"] = body["reason"];
  return c;
}

// Treats null like a missing key. An optional field then comes back as an empty string, so callers
// cannot tell an absent value from one sent as "".
std::string body_string(const json& body, const char* key, bool required) {
  if (!body.contains(key) || body[key].is_null()) {
    if (required) missing_param(std::string("Missing ") + key);
    return {};
  }
  if (!body[key].is_string()) bad_json(std::string(key) + " must be a string");
  return body[key].get<std::string>();
}

// Returns a reference, which is why the fallback is a static object: it must outlive the call. An
// empty request body skips parsing altogether, so routes with an optional body accept a request
// without one.
const json& optional_body(Request& req) {
  static const json empty = json::object();
  return req.http.body.empty() ? empty : req.body();
}

// Accepts an alias starting with '#' or a room ID starting with '!', and returns the room ID.
// Anything else, including an empty string, is an invalid parameter; a well-formed but unknown
// name is not found.
std::string resolve_room(Homeserver& hs, const std::string& id_or_alias) {
  if (!id_or_alias.empty() && id_or_alias[0] == '#') {
    auto row = hs.db.one("SELECT room_id FROM aliases WHERE alias=?", id_or_alias);
    if (!row) not_found("Room alias " + id_or_alias + " not found");
    return row->text(0);
  }
  if (id_or_alias.empty() || id_or_alias[0] != '!') invalid_param("Invalid room id or alias");
  if (!hs.room_exists(id_or_alias)) not_found("No known servers for this room");
  return id_or_alias;
}

// Types absent from `events` fall back to `state_default` or `events_default`, so an unlisted
// state event needs 50 and an ordinary message 0. The creator is the only user listed; everyone
// else starts at 0.
json default_power_levels(const std::string& creator) {
  return {{"users", {{creator, 100}}},
          {"users_default", 0},
          {"events",
           {{"m.room.name", 50},
            {"m.room.power_levels", 100},
            {"m.room.history_visibility", 100},
            {"m.room.canonical_alias", 50},
            {"m.room.avatar", 50},
            {"m.room.tombstone", 100},
            {"m.room.server_acl", 100},
            {"m.room.encryption", 100}}},
          {"events_default", 0},
          {"state_default", 50},
          {"ban", 50},
          {"kick", 50},
          {"redact", 50},
          {"invite", 0},
          {"historical", 100},
          {"notifications", {{"room", 50}}}};
}

void check_alias(Homeserver& hs, const std::string& alias) {
  if (alias.size() < 3 || alias[0] != '#' || alias.find(':') == std::string::npos) invalid_param("Invalid alias");
  // The server part begins after the first colon, so a server name with a port still compares
  // whole. A colon in the local part fails instead: "#a:b:host" yields "b:host", which differs
  // from "host".
  if (alias.substr(alias.find(':') + 1) != hs.server_name) invalid_param("Alias must be on this server");
  for (char c : alias)
    if (c == ' ' || c == '\t' || c == '\n') invalid_param("Invalid alias");
}

// The target becomes the state key, so each user has one current member event in a room. Sender
// and target are the same for join, knock and leave, and differ for invite, kick and ban. Keys in
// `extra_content` are applied last and replace those built by member_content.
std::string do_membership(Homeserver& hs, const std::string& room_id, const std::string& sender,
                          const std::string& target, const std::string& membership, const json& body,
                          json extra_content = json::object()) {
  json content = member_content(hs, target, membership, body);
  for (auto& [k, v] : extra_content.items()) content[k] = v;
  return hs.send_event(room_id, sender, "m.room.member", content, target).event_id;
}

struct CreateSpec {
  std::string creator;
  std::string version = "10";
  json creation_content = json::object();
  std::vector<json> state;  // {type, state_key, content} after the creator's join
};

// Writes the room row first, then the create event, the creator's join and the listed state in
// order. That order matters: Matrix rooms begin with the create event, and the creator must be
// joined before sending other state. `room_version` is set after copying `creation_content`, so a
// value supplied by the client is overwritten.
std::string create_room_events(Homeserver& hs, const CreateSpec& spec, bool published) {
  std::string room_id = hs.new_room_id();
  hs.db.run("INSERT INTO rooms (room_id, version, creator, published, created_ts) VALUES (?,?,?,?,?)", room_id,
            spec.version, spec.creator, published, Homeserver::now_ms());
  json create = spec.creation_content;
  create["room_version"] = spec.version;
  // From room version 11 the create event has no `creator` field and its sender counts as the
  // creator, so a client-supplied one is removed. The versions are compared as numbers because as
  // strings "9" would sort after "11".
  if (std::atoi(spec.version.c_str()) < 11) create["creator"] = spec.creator;
  else create.erase("creator");
  hs.send_event(room_id, spec.creator, "m.room.create", create, "");
  do_membership(hs, room_id, spec.creator, spec.creator, "join", json::object());
  for (const auto& s : spec.state)
    hs.send_event(room_id, spec.creator, s["type"], s["content"], s.value("state_key", ""));
  return room_id;
}

}  // namespace

void register_rooms(Homeserver& hs, Router& r) {
  // The request is checked in full before create_room_events writes anything, so a bad field or an
  // unknown invitee leaves no half-made room behind. New checks belong above that call.
  r.add("POST", v3 + "/createRoom", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    CreateSpec spec;
    spec.creator = req.user();
    if (body.contains("room_version")) {
      // An explicit null comes back as an empty string, which is not a supported version, so it is
      // refused rather than replaced by the default of 10.
      spec.version = body_string(body, "room_version", false);
      if (!supported_version(spec.version)) fail(400, "M_UNSUPPORTED_ROOM_VERSION", "Unsupported room version");
    }
    if (body.contains("creation_content")) {
      if (!body["creation_content"].is_object()) bad_json("creation_content must be an object");
      spec.creation_content = body["creation_content"];
    }
    // Further creators exist from room version 12; each must be a user ID.
    if (spec.creation_content.contains("additional_creators") && std::atoi(spec.version.c_str()) >= 12) {
      // In rooms below version 12 the key is not checked and passes through as ordinary creation
      // content.
      const json& extra = spec.creation_content["additional_creators"];
      if (!extra.is_array()) bad_json("additional_creators must be an array");
      for (const auto& c : extra)
        if (!c.is_string() || !valid_user_id(c.get<std::string>())) bad_json("additional_creators must hold user IDs");
    }
    std::string visibility = body_string(body, "visibility", false);
    if (visibility.empty()) visibility = "private";
    if (visibility != "public" && visibility != "private") invalid_param("Invalid visibility");
    std::string preset = body_string(body, "preset", false);
    // Visibility decides whether the room is published, the preset who may join; visibility only
    // supplies the default preset. A public room with an explicit "private_chat" is therefore
    // published but still invite-only.
    if (preset.empty()) preset = visibility == "public" ? "public_chat" : "private_chat";
    if (preset != "public_chat" && preset != "private_chat" && preset != "trusted_private_chat")
      invalid_param("Invalid preset");
    std::vector<std::string> invites;
    if (body.contains("invite")) {
      if (!body["invite"].is_array()) bad_json("invite must be an array");
      for (const auto& i : body["invite"]) {
        if (!i.is_string() || !valid_user_id(i.get<std::string>())) invalid_param("Invalid user id in invite");
        invites.push_back(i.get<std::string>());
      }
    }
    bool is_direct = body.contains("is_direct") && body["is_direct"].is_boolean() && body["is_direct"].get<bool>();
    std::string alias;
    if (body.contains("room_alias_name")) {
      alias = "#" + body_string(body, "room_alias_name", false) + ":" + hs.server_name;
      check_alias(hs, alias);
      if (hs.db.one("SELECT 1 FROM aliases WHERE alias=?", alias)) fail(400, "M_ROOM_IN_USE", "Room alias already taken");
    }
    json pl = default_power_levels(req.user());
    // In a trusted private chat each invitee gets the creator's level of 100, before the override
    // below is applied.
    if (preset == "trusted_private_chat")
      for (const auto& i : invites) pl["users"][i] = 100;
    if (body.contains("power_level_content_override")) {
      if (!body["power_level_content_override"].is_object()) bad_json("power_level_content_override must be an object");
      // The override replaces whole top-level keys and does not merge inside them. Sending
      // {"events": {"m.room.name": 0}} drops the other default entries, so changing the power
      // levels then needs `state_default`, 50, instead of 100. Likewise an override of `users`
      // must list the creator again to keep their level.
      for (auto& [k, v] : body["power_level_content_override"].items()) pl[k] = v;
    }
    // The order of this list decides which value wins, since a later event replaces an earlier one
    // with the same type and state key. `initial_state` comes after the preset's events and can
    // override them; name and topic come last and override `initial_state`.
    spec.state.push_back({{"type", "m.room.power_levels"}, {"content", pl}});
    if (!alias.empty()) spec.state.push_back({{"type", "m.room.canonical_alias"}, {"content", {{"alias", alias}}}});
    spec.state.push_back(
        {{"type", "m.room.join_rules"}, {"content", {{"join_rule", preset == "public_chat" ? "public" : "invite"}}}});
    spec.state.push_back({{"type", "m.room.history_visibility"}, {"content", {{"history_visibility", "shared"}}}});
    spec.state.push_back(
        {{"type", "m.room.guest_access"}, {"content", {{"guest_access", preset == "public_chat" ? "forbidden" : "can_join"}}}});
    if (body.contains("initial_state")) {
      if (!body["initial_state"].is_array()) bad_json("initial_state must be an array");
      for (const auto& s : body["initial_state"]) {
        if (!s.is_object() || !s.contains("type") || !s["type"].is_string() || !s.contains("content") ||
            !s["content"].is_object())
          bad_json("initial_state entries need type and content");
        if (s.contains("state_key") && !s["state_key"].is_string()) bad_json("state_key must be a string");
        spec.state.push_back({{"type", s["type"]}, {"state_key", s.value("state_key", "")}, {"content", s["content"]}});
      }
    }
    if (body.contains("name"))
      spec.state.push_back({{"type", "m.room.name"}, {"content", {{"name", body_string(body, "name", false)}}}});
    if (body.contains("topic"))
      spec.state.push_back({{"type", "m.room.topic"}, {"content", {{"topic", body_string(body, "topic", false)}}}});
    for (const auto& i : invites)
      if (!hs.user_exists(i)) not_found("Unknown user " + i);
    std::string room_id = create_room_events(hs, spec, visibility == "public");
    // The alias row needs the new room ID, so it can only be added now, after the canonical alias
    // event was sent. That works because this event goes straight to `send_event` and not through
    // `put_state`, which looks aliases up in the table.
    if (!alias.empty()) hs.db.run("INSERT INTO aliases (alias, room_id, creator) VALUES (?,?,?)", alias, room_id, req.user());
    for (const auto& i : invites) {
      // Clients recognise a direct chat from this flag on the invitee's own member event, so it
      // goes on each invite and not on the room.
      json extra = is_direct ? json{{"is_direct", true}} : json::object();
      do_membership(hs, room_id, req.user(), i, "invite", json::object(), extra);
    }
    return json{{"room_id", room_id}};
  });

  auto join = [&hs](Request& req, const std::string& room_id) -> Response {
    const json& body = optional_body(req);
    do_membership(hs, room_id, req.user(), req.user(), "join", body);
    // Joining again undoes an earlier forget. It runs after the join event, so a refused join
    // leaves the room forgotten.
    hs.db.run("DELETE FROM forgotten_rooms WHERE user_id=? AND room_id=?", req.user(), room_id);
    return json{{"room_id", room_id}};
  };
  r.add("POST", v3 + "/join/{}", Auth::required,
        [&hs, join](Request& req) -> Response { return join(req, resolve_room(hs, req.params[0])); });
  r.add("POST", v3 + "/rooms/{}/join", Auth::required,
        [&hs, join](Request& req) -> Response { return join(req, resolve_room(hs, req.params[0])); });

  r.add("POST", v3 + "/knock/{}", Auth::required, [&hs](Request& req) -> Response {
    std::string room_id = resolve_room(hs, req.params[0]);
    do_membership(hs, room_id, req.user(), req.user(), "knock", optional_body(req));
    return json{{"room_id", room_id}};
  });

  r.add("POST", v3 + "/rooms/{}/leave", Auth::required, [&hs](Request& req) -> Response {
    const std::string& room_id = req.params[0];
    if (!hs.room_exists(room_id)) not_found("Unknown room");
    do_membership(hs, room_id, req.user(), req.user(), "leave", optional_body(req));
    return json::object();
  });

  r.add("POST", v3 + "/rooms/{}/forget", Auth::required, [&hs](Request& req) -> Response {
    const std::string& room_id = req.params[0];
    std::string m = hs.membership(room_id, req.user());
    // Only these three memberships block forgetting; a user who left, was banned or has no
    // membership may forget the room. Repeating the request changes nothing, as the insert ignores
    // an existing row.
    if (m == "join" || m == "invite" || m == "knock") fail(400, "M_UNKNOWN", "The user is still in the room");
    hs.db.run("INSERT OR IGNORE INTO forgotten_rooms (user_id, room_id) VALUES (?,?)", req.user(), room_id);
    return json::object();
  });

  struct MemberAction {
    const char* path;
    const char* membership;
  };
  // Kick and unban both write a "leave" membership, so the action name is kept next to the
  // membership to tell them apart in the checks below.
  for (MemberAction a : {MemberAction{"invite", "invite"}, MemberAction{"kick", "leave"}, MemberAction{"ban", "ban"},
                         MemberAction{"unban", "leave"}}) {
    // The handler runs long after this loop has ended, so it captures its own copies of the two
    // strings.
    std::string action = a.path;
    std::string membership = a.membership;
    r.add("POST", v3 + "/rooms/{}/" + action, Auth::required, [&hs, action, membership](Request& req) -> Response {
      const json& body = req.body();
      const std::string& room_id = req.params[0];
      std::string target = body_string(body, "user_id", true);
      if (!valid_user_id(target)) invalid_param("Invalid user id");
      if (!hs.room_exists(room_id)) forbidden("Unknown room");
      std::string current = hs.membership(room_id, target);
      if (action == "invite" && !hs.user_exists(target)) not_found("Unknown user " + target);
      // This check and the next keep the two "leave" actions apart. Without them, kicking a banned
      // user would lift the ban, and unbanning a joined user would remove them from the room.
      if (action == "kick" && current != "join" && current != "invite" && current != "knock")
        forbidden("The target user is not in the room");
      if (action == "unban" && current != "ban") forbidden("The target user is not banned");
      // The request body is passed on so that member_content can copy its `reason` into the event.
      do_membership(hs, room_id, req.user(), target, membership, body);
      return json::object();
    });
  }

  auto check_redaction = [&hs](const std::string& room_id, const std::string& sender, const std::string& target_id) {
    auto target = hs.find_event(target_id);
    StateMap state = hs.state_at(room_id);
    // Membership is checked before the target, so someone outside the room gets the same refusal
    // whether or not the event exists.
    if (hs.membership(room_id, sender) != "join") forbidden("You are not in the room");
    if (!target || target->room_id != room_id) not_found("Event not found");
    // Users may redact their own events at any level. For another user's event they need the
    // room's redact level, 50 by default, so a user at 0 is refused.
    if (target->sender != sender && power_level(state, sender) < action_level(state, "redact"))
      forbidden("You don't have permission to redact this event");
  };

  // Runs a send once per device and transaction id; a repeat answers the first result.
  auto once = [&hs](Request& req, const std::string& scope, const std::string& txn,
                    const std::function<json()>& body) -> Response {
    // The scope holds the route, room and event type or redaction target, so one transaction ID
    // used for two different types counts as two sends.
    auto row = hs.db.one("SELECT result FROM txns WHERE user_id=? AND device_id=? AND scope=? AND txn_id=?", req.user(),
                         req.device(), scope, txn);
    if (row) return json::parse(row->text(0));
    // The result is stored only after `body` returns. If it raises an error nothing is recorded,
    // and a retry with the same transaction ID runs again.
    json out = body();
    hs.db.run("INSERT INTO txns (user_id, device_id, scope, txn_id, result) VALUES (?,?,?,?,?)", req.user(), req.device(),
              scope, txn, out.dump());
    return out;
  };

  r.add("PUT", v3 + "/rooms/{}/send/{}/{}", Auth::required, [&hs, once, check_redaction](Request& req) -> Response {
    const std::string room_id = req.params[0], type = req.params[1], txn = req.params[2];
    return once(req, "send/" + room_id + "/" + type, txn, [&]() -> json {
      json content = req.body();
      // A redaction can also arrive through the ordinary send route, so it must pass the same
      // check as on the redact route below.
      if (type == "m.room.redaction") {
        if (!content.contains("redacts") || !content["redacts"].is_string()) missing_param("Missing redacts");
        check_redaction(room_id, req.user(), content["redacts"]);
      }
      // The missing state key makes this an ordinary event. An empty string would not do the same:
      // it is a valid state key, and the one used for most room state.
      return json{{"event_id", hs.send_event(room_id, req.user(), type, content, std::nullopt, req.session, txn).event_id}};
    });
  });

  r.add("PUT", v3 + "/rooms/{}/redact/{}/{}", Auth::required, [&hs, once, check_redaction](Request& req) -> Response {
    const std::string room_id = req.params[0], target = req.params[1], txn = req.params[2];
    return once(req, "redact/" + room_id + "/" + target, txn, [&]() -> json {
      json content = optional_body(req);
      check_redaction(room_id, req.user(), target);
      // The target in the path replaces any `redacts` in the body, so the event that was checked
      // is the one redacted.
      content["redacts"] = target;
      return json{{"event_id",
                   hs.send_event(room_id, req.user(), "m.room.redaction", content, std::nullopt, req.session, txn).event_id}};
    });
  });

  auto put_state = [&hs](Request& req, const std::string& key) -> Response {
    const std::string room_id = req.params[0], type = req.params[1];
    json content = req.body();
    if (type == "m.room.canonical_alias") {
      std::vector<std::string> aliases;
      if (content.contains("alias") && !content["alias"].is_null()) {
        if (!content["alias"].is_string()) bad_json("alias must be a string");
        aliases.push_back(content["alias"]);
      }
      if (content.contains("alt_aliases")) {
        if (!content["alt_aliases"].is_array()) bad_json("alt_aliases must be an array");
        for (const auto& a : content["alt_aliases"]) {
          if (!a.is_string()) bad_json("alt_aliases must be strings");
          aliases.push_back(a);
        }
      }
      // Only the aliases the event newly lists are checked; those it keeps or drops are not.
      std::set<std::string> listed;
      // Suppose the current event lists #a and the new one lists #a and #b: only #b is looked up.
      // A room can thus keep an alias that no longer resolves, while each alias it adds must point
      // to this room.
      if (auto before = hs.state_event(room_id, "m.room.canonical_alias", ""); before) {
        const json& c = before->content;
        if (c.contains("alias") && c["alias"].is_string()) listed.insert(c["alias"].get<std::string>());
        if (c.contains("alt_aliases") && c["alt_aliases"].is_array())
          for (const auto& a : c["alt_aliases"])
            if (a.is_string()) listed.insert(a.get<std::string>());
      }
      for (const auto& a : aliases) {
        if (listed.contains(a)) continue;
        if (a.size() < 3 || a[0] != '#' || a.find(':') == std::string::npos) invalid_param("Invalid alias " + a);
        auto row = hs.db.one("SELECT room_id FROM aliases WHERE alias=?", a);
        if (!row || row->text(0) != room_id) fail(400, "M_BAD_ALIAS", "Alias " + a + " does not point to this room");
      }
    }
    if (type == "m.room.member") {
      // Other handlers read this field with `content.value("membership", "")`, which throws when
      // the value is present but not a string, so a wrong type must be stopped here.
      if (!content.contains("membership") || !content["membership"].is_string()) bad_json("membership must be a string");
    }
    return json{{"event_id", hs.send_event(room_id, req.user(), type, content, key).event_id}};
  };
  r.add("PUT", v3 + "/rooms/{}/state/{}", Auth::required,
        [put_state](Request& req) -> Response { return put_state(req, ""); });
  r.add("PUT", v3 + "/rooms/{}/state/{}/{}", Auth::required,
        [put_state](Request& req) -> Response { return put_state(req, req.params[2]); });

  // The state a user may read: current while joined, as it was when they left otherwise.
  auto readable_state_pos = [&hs](const std::string& room_id, const std::string& user) -> int64_t {
    if (!hs.room_exists(room_id)) forbidden("You are not in the room");
    auto me = hs.state_event(room_id, "m.room.member", user);
    std::string m = me ? me->content.value("membership", "") : "";
    // -1 asks `state_at` for the current state. A world-readable room gives the same to anyone,
    // even a user who has no membership.
    if (m == "join") return -1;
    auto hv = hs.state_event(room_id, "m.room.history_visibility", "");
    if (hv && hv->content.value("history_visibility", "") == "world_readable") return -1;
    // After a leave or ban the position of that member event is the cut-off, so later changes stay
    // hidden. Invited and knocking users have no such position and are refused below.
    if (me && (m == "leave" || m == "ban")) return me->pos;
    forbidden("You are not in the room");
  };

  auto get_state = [&hs, readable_state_pos](Request& req, const std::string& key) -> Response {
    const std::string room_id = req.params[0], type = req.params[1];
    int64_t pos = readable_state_pos(room_id, req.user());
    StateMap state = hs.state_at(room_id, pos);
    // State is keyed by the pair of event type and state key; the route without a key looks up the
    // empty one.
    auto it = state.find({type, key});
    if (it == state.end()) not_found("Event not found.");
    if (req.query("format").value_or("content") == "event") return hs.client_event(it->second, req.session);
    return it->second.content;
  };
  r.add("GET", v3 + "/rooms/{}/state/{}", Auth::required,
        [get_state](Request& req) -> Response { return get_state(req, ""); });
  r.add("GET", v3 + "/rooms/{}/state/{}/{}", Auth::required,
        [get_state](Request& req) -> Response { return get_state(req, req.params[2]); });

  r.add("GET", v3 + "/rooms/{}/state", Auth::required, [&hs, readable_state_pos](Request& req) -> Response {
    int64_t pos = readable_state_pos(req.params[0], req.user());
    json out = json::array();
    for (auto& [k, e] : hs.state_at(req.params[0], pos)) out.push_back(hs.client_event(e, req.session));
    return out;
  });

  r.add("GET", v3 + "/rooms/{}/members", Auth::required, [&hs, readable_state_pos](Request& req) -> Response {
    int64_t pos = readable_state_pos(req.params[0], req.user());
    if (auto at = req.query("at")) {
      int64_t p = parse_token(*at);
      // `at` can move the view back but not past the cut-off. For a user who left at 40, `at` 55
      // gives 40 and `at` 30 gives 30; for a joined user `pos` is negative and `at` is used as it
      // is.
      pos = pos < 0 ? p : std::min(pos, p);
    }
    auto want = req.query("membership");
    auto not_want = req.query("not_membership");
    json chunk = json::array();
    for (auto& [k, e] : hs.state_at(req.params[0], pos)) {
      if (k.first != "m.room.member") continue;
      std::string m = e.content.value("membership", "");
      if (want && m != *want) continue;
      if (not_want && m == *not_want) continue;
      chunk.push_back(hs.client_event(e, req.session));
    }
    return json{{"chunk", chunk}};
  });

  r.add("GET", v3 + "/rooms/{}/joined_members", Auth::required, [&hs](Request& req) -> Response {
    const std::string& room_id = req.params[0];
    if (hs.membership(room_id, req.user()) != "join") forbidden("You are not in the room");
    json joined = json::object();
    for (auto& [k, e] : hs.state_at(room_id)) {
      if (k.first != "m.room.member" || e.content.value("membership", "") != "join") continue;
      json info = json::object();
      // The reply uses `display_name` where the member event has `displayname`. Values that are
      // not strings, such as null, are left out.
      if (e.content.contains("displayname") && e.content["displayname"].is_string()) info["display_name"] = e.content["displayname"];
      if (e.content.contains("avatar_url") && e.content["avatar_url"].is_string()) info["avatar_url"] = e.content["avatar_url"];
      joined[k.second] = info;
    }
    return json{{"joined", joined}};
  });

  r.add("GET", v3 + "/joined_rooms", Auth::required, [&hs](Request& req) -> Response {
    return json{{"joined_rooms", hs.rooms_of(req.user(), "join")}};
  });

  r.add("PUT", v3 + "/rooms/{}/typing/{}", Auth::required, [&hs](Request& req) -> Response {
    const std::string room_id = req.params[0], user = req.params[1];
    if (user != req.user()) forbidden("Cannot set typing for another user");
    const json& body = req.body();
    if (!body.contains("typing") || !body["typing"].is_boolean()) bad_json("typing must be a boolean");
    if (hs.membership(room_id, user) != "join") forbidden("You are not in the room");
    auto& room = hs.typing[room_id];
    // Read before the change, because the typing position advances only when the user starts or
    // stops. Renewing a running notice just extends its expiry, and stopping when not typing
    // changes nothing.
    bool was = room.count(user) > 0;
    json notice = {{"room_id", room_id}, {"user_id", user}, {"typing", body["typing"]}};
    if (body.contains("timeout")) notice["timeout"] = body["timeout"];
    // Every accepted request is recorded, including renewals and stops that leave the typing state
    // as it was.
    hs.typing_notices.push_back(std::move(notice));
    if (body["typing"].get<bool>()) {
      int64_t timeout = body.contains("timeout") && body["timeout"].is_number() ? body["timeout"].get<int64_t>() : 30000;
      // Stores the expiry time in milliseconds. A missing or non-numeric timeout counts as 30000,
      // and longer requests are capped, so 300000 becomes 120000.
      room[user] = Homeserver::now_ms() + std::min<int64_t>(timeout, 120000);
      if (!was) hs.typing_pos[room_id] = hs.next_pos();
    } else if (was) {
      room.erase(user);
      hs.typing_pos[room_id] = hs.next_pos();
    }
    return json::object();
  });

  auto set_receipt = [&hs](const std::string& room_id, const std::string& user, const std::string& type,
                           const std::string& event_id, const std::string& thread) {
    // The fully-read marker is account data, not a receipt. It returns before the event lookup and
    // the position comparison, so it may move backwards.
    if (type == "m.fully_read") {
      hs.set_account_data(user, room_id, "m.fully_read", {{"event_id", event_id}});
      return;
    }
    if (type != "m.read" && type != "m.read.private") invalid_param("Unknown receipt type");
    auto e = hs.find_event(event_id);
    if (!e || e->room_id != room_id) not_found("Event not found");
    // A receipt never moves back in the unthreaded timeline.
    auto existing = hs.db.one(
        "SELECT e.pos FROM receipts r JOIN events e ON e.event_id=r.event_id WHERE r.room_id=? AND r.user_id=? AND "
        "r.receipt_type=? AND r.thread_id=?",
        room_id, user, type, thread);
    // With a receipt on the event at position 50, one for position 40 or for 50 again is silently
    // ignored. The comparison is made per receipt type and thread, so a threaded receipt does not
    // hold back the unthreaded one.
    if (existing && existing->integer(0) >= e->pos) return;
    // The stored `pos` is a fresh position for the receipt itself, not that of the event it points
    // to.
    hs.db.run("INSERT OR REPLACE INTO receipts (room_id, user_id, receipt_type, thread_id, event_id, ts, pos) VALUES "
              "(?,?,?,?,?,?,?)",
              room_id, user, type, thread, event_id, Homeserver::now_ms(), hs.next_pos());
  };

  r.add("POST", v3 + "/rooms/{}/receipt/{}/{}", Auth::required, [&hs, set_receipt](Request& req) -> Response {
    const std::string room_id = req.params[0], type = req.params[1], event_id = req.params[2];
    const json& body = optional_body(req);
    if (hs.membership(room_id, req.user()) != "join") forbidden("You are not in the room");
    std::string thread = body_string(body, "thread_id", false);
    if (!thread.empty() && type == "m.fully_read") bad_json("m.fully_read receipts cannot be threaded");
    // Recorded before set_receipt runs, so the list also holds requests that it then refuses or
    // ignores.
    hs.receipt_requests.push_back(
        {{"room_id", room_id}, {"user_id", req.user()}, {"receipt_type", type}, {"event_id", event_id}, {"thread_id", thread}});
    set_receipt(room_id, req.user(), type, event_id, thread);
    return json::object();
  });

  r.add("POST", v3 + "/rooms/{}/read_markers", Auth::required, [&hs, set_receipt](Request& req) -> Response {
    const std::string room_id = req.params[0];
    const json& body = req.body();
    if (hs.membership(room_id, req.user()) != "join") forbidden("You are not in the room");
    // Each marker is optional and an absent or null one is skipped. The empty thread ID makes
    // these receipts unthreaded.
    for (const char* t : {"m.fully_read", "m.read", "m.read.private"}) {
      std::string id = body_string(body, t, false);
      if (!id.empty()) set_receipt(room_id, req.user(), t, id, "");
    }
    return json::object();
  });

  r.add("POST", v3 + "/rooms/{}/upgrade", Auth::required, [&hs](Request& req) -> Response {
    const std::string old_room = req.params[0];
    const json& body = req.body();
    std::string version = body_string(body, "new_version", true);
    if (!supported_version(version)) fail(400, "M_UNSUPPORTED_ROOM_VERSION", "Unsupported room version");
    if (hs.membership(old_room, req.user()) != "join") forbidden("You are not in the room");
    // This snapshot of the old room is taken before anything is changed; the permission check and
    // all the copied state below read from it.
    StateMap state = hs.state_at(old_room);
    if (power_level(state, req.user()) < required_level(state, "m.room.tombstone", true))
      forbidden("You don't have permission to upgrade the room");
    // Must be read before the tombstone is sent, so that the predecessor names the last event from
    // before the upgrade.
    auto last = hs.db.one("SELECT event_id FROM events WHERE room_id=? ORDER BY pos DESC LIMIT 1", old_room);
    CreateSpec spec;
    spec.creator = req.user();
    spec.version = version;
    // Of the old creation content only the room type is carried over; `predecessor` is added and
    // the other keys are dropped.
    if (auto it = state.find({"m.room.create", ""}); it != state.end() && it->second.content.contains("type"))
      spec.creation_content["type"] = it->second.content["type"];
    spec.creation_content["predecessor"] = {{"room_id", old_room}, {"event_id", last->text(0)}};
    json pl = state.count({"m.room.power_levels", ""}) ? state.at({"m.room.power_levels", ""}).content
                                                      : default_power_levels(req.user());
    // The upgrader needs its power in the new room to copy the rest of the state.
    json raised = pl;
    // Raises a copy and leaves `pl` as it was for the later steps. An upgrader at 50 gets 100 for
    // now, while one at 150 keeps 150.
    raised["users"][req.user()] = std::max<int64_t>(100, power_level(state, req.user()));
    spec.state.push_back({{"type", "m.room.power_levels"}, {"content", raised}});
    // Only these types with an empty state key are copied. Member events are not among them, so
    // neither members nor bans carry over to the new room.
    for (const char* t : {"m.room.join_rules", "m.room.history_visibility", "m.room.guest_access", "m.room.name",
                          "m.room.topic", "m.room.avatar", "m.room.encryption", "m.room.server_acl",
                          "m.room.canonical_alias"})
      if (auto it = state.find({t, ""}); it != state.end())
        spec.state.push_back({{"type", t}, {"content", it->second.content}});
    bool published = false;
    if (auto row = hs.db.one("SELECT published FROM rooms WHERE room_id=?", old_room)) published = row->integer(0) != 0;
    std::string new_room = create_room_events(hs, spec, published);
    // Puts the original levels back once the copying is done, and skips the extra event when
    // nothing had been raised.
    if (raised != pl) hs.send_event(new_room, req.user(), "m.room.power_levels", pl, "");
    // Aliases move to the new room and the old one is unpublished, so people looking for the room
    // arrive at its replacement.
    hs.db.run("UPDATE aliases SET room_id=? WHERE room_id=?", new_room, old_room);
    hs.db.run("UPDATE rooms SET published=0 WHERE room_id=?", old_room);
    hs.send_event(old_room, req.user(), "m.room.tombstone",
                  {{"body", "This room has been replaced"}, {"replacement_room", new_room}}, "");
    // The old room is closed to ordinary messages and invites.
    json restricted = pl;
    int64_t users_default = restricted.value("users_default", int64_t{0});
    // The level must lie above what an unlisted user has: `users_default` 0 gives 50, and 60 gives
    // 61. Users listed at or above it can still write and invite, and types with their own entry
    // in `events` keep that level.
    int64_t closed = std::max<int64_t>(50, users_default + 1);
    restricted["events_default"] = closed;
    restricted["invite"] = closed;
    hs.send_event(old_room, req.user(), "m.room.power_levels", restricted, "");
    return json{{"replacement_room", new_room}};
  });
}

}  // namespace ths
