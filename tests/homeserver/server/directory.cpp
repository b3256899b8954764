// Room aliases, the public room list and space hierarchies.
#include "homeserver.h"

namespace ths {

namespace {

// The summary of a room as the public room list and space hierarchy give it.
json room_summary(Homeserver& hs, const std::string& room_id) {
  // Reads the current state once and derives every field below from that one snapshot, so count,
  // name and join rule belong to the same moment. state_at is called without a position here.
  StateMap state = hs.state_at(room_id);
  // A missing state event becomes an empty object rather than null, so the value() calls below can
  // fall back to their defaults: a room without m.room.join_rules is reported as "invite".
  auto content = [&](const char* type) -> json {
    auto it = state.find({type, ""});
    return it == state.end() ? json::object() : it->second.content;
  };
  int64_t joined = 0;
  for (auto& [k, e] : state)
    if (k.first == "m.room.member" && e.content.value("membership", "") == "join") ++joined;
  json out = {{"room_id", room_id},
              {"num_joined_members", joined},
              {"world_readable", content("m.room.history_visibility").value("history_visibility", "") == "world_readable"},
              {"guest_can_join", content("m.room.guest_access").value("guest_access", "") == "can_join"},
              {"join_rule", content("m.room.join_rules").value("join_rule", "invite")}};
  // These fields are copied only when they hold a string. An unset name therefore leaves the key
  // out instead of sending null, and public_rooms relies on that when it tests for "room_type".
  json name = content("m.room.name"), topic = content("m.room.topic"), alias = content("m.room.canonical_alias"),
       avatar = content("m.room.avatar"), create = content("m.room.create");
  if (name.contains("name") && name["name"].is_string()) out["name"] = name["name"];
  if (topic.contains("topic") && topic["topic"].is_string()) out["topic"] = topic["topic"];
  if (alias.contains("alias") && alias["alias"].is_string()) out["canonical_alias"] = alias["alias"];
  if (avatar.contains("url") && avatar["url"].is_string()) out["avatar_url"] = avatar["url"];
  if (create.contains("type") && create["type"].is_string()) out["room_type"] = create["type"];
  return out;
}

// Turns a "next_batch" or "prev_batch" token back into a list offset: "p50" gives 50, while an
// absent or empty token starts at 0. Wrong prefixes, trailing characters and negative numbers are
// refused as invalid parameters.
int64_t offset_token(const std::optional<std::string>& t) {
  if (!t || t->empty()) return 0;
  if ((*t)[0] != 'p') invalid_param("Unknown pagination token");
  char* end = nullptr;
  long long n = std::strtoll(t->c_str() + 1, &end, 10);
  if (*end != 0 || n < 0) invalid_param("Unknown pagination token");
  return n;
}

// Builds one page of the published rooms. The whole list is summarised, filtered and sorted on
// each call, and the token is just an offset into it, so no paging state is kept between requests.
json public_rooms(Homeserver& hs, int64_t limit, int64_t offset, const json& filter) {
  std::string term;
  if (filter.contains("generic_search_term") && filter["generic_search_term"].is_string()) term = filter["generic_search_term"];
  term = to_lower(term);
  std::vector<json> rooms;
  for (const auto& row : hs.db.all("SELECT room_id FROM rooms WHERE published=1")) {
    json s = room_summary(hs, row.text(0));
    if (filter.contains("room_types") && filter["room_types"].is_array()) {
      // A room without a type is compared as null, so a filter of ["m.space", null] keeps spaces
      // and ordinary rooms alike. An empty room_types array matches nothing and drops every room.
      json type = s.contains("room_type") ? s["room_type"] : json(nullptr);
      bool ok = false;
      for (const auto& t : filter["room_types"]) ok = ok || t == type;
      if (!ok) continue;
    }
    if (!term.empty()) {
      // The blanks between the fields stop the end of the name from running into the start of the
      // topic and forming a false match. Both sides are lowercased, which makes the search ignore
      // case.
      std::string hay = s.value("name", "") + " " + s.value("topic", "") + " " + s.value("canonical_alias", "");
      hay = to_lower(hay);
      if (hay.find(term) == std::string::npos) continue;
    }
    rooms.push_back(s);
  }
  // Largest rooms come first. The room ID breaks ties so that the order is total; without it,
  // rooms of equal size could change places between two requests and be repeated or skipped across
  // pages.
  std::sort(rooms.begin(), rooms.end(), [](const json& a, const json& b) {
    if (a["num_joined_members"] != b["num_joined_members"]) return a["num_joined_members"] > b["num_joined_members"];
    return a["room_id"] < b["room_id"];
  });
  json chunk = json::array();
  for (int64_t i = offset; i < static_cast<int64_t>(rooms.size()) && i < offset + limit; ++i) chunk.push_back(rooms[i]);
  // The total counts the rooms left after filtering but before paging, so it stays the same from
  // page to page.
  json out = {{"chunk", chunk}, {"total_room_count_estimate", rooms.size()}};
  // With 120 rooms and a limit of 50, offset 50 gives "p100" as next and "p0" as previous; offset
  // 100 returns the last 20 rooms and no next_batch, which tells the client to stop.
  if (offset + limit < static_cast<int64_t>(rooms.size())) out["next_batch"] = "p" + std::to_string(offset + limit);
  // Clamped at 0 for an offset smaller than the limit: offset 30 with limit 50 gives "p0", since
  // offset_token would refuse a negative number.
  if (offset > 0) out["prev_batch"] = "p" + std::to_string(std::max<int64_t>(0, offset - limit));
  return out;
}

// Decides whether a user may see a room's summary in the hierarchy. Joined and invited users pass
// first, which spares them the cost of building a summary.
bool can_peek_summary(Homeserver& hs, const std::string& room_id, const std::string& user) {
  std::string m = hs.membership(room_id, user);
  if (m == "join" || m == "invite") return true;
  json s = room_summary(hs, room_id);
  std::string rule = s["join_rule"];
  if (rule == "public" || rule == "knock" || rule == "knock_restricted" || s["world_readable"] == true) return true;
  if (rule == "restricted") {
    // The summary holds only the rule's name, so the event itself is read again for its "allow"
    // list. Being joined to one of the listed rooms is enough; malformed entries are skipped.
    auto jr = hs.state_event(room_id, "m.room.join_rules", "");
    if (jr && jr->content.contains("allow") && jr->content["allow"].is_array())
      for (const auto& a : jr->content["allow"])
        if (a.is_object() && a.contains("room_id") && a["room_id"].is_string() &&
            hs.membership(a["room_id"].get<std::string>(), user) == "join")
          return true;
  }
  return false;
}

}  // namespace

void register_directory(Homeserver& hs, Router& r) {
  r.add("GET", v3 + "/directory/room/{}", Auth::optional, [&hs](Request& req) -> Response {
    auto row = hs.db.one("SELECT room_id FROM aliases WHERE alias=?", req.params[0]);
    if (!row) not_found("Room alias " + req.params[0] + " not found");
    return json{{"room_id", row->text(0)}, {"servers", {hs.server_name}}};
  });

  r.add("PUT", v3 + "/directory/room/{}", Auth::required, [&hs](Request& req) -> Response {
    const std::string& alias = req.params[0];
    // Splitting at the first colon keeps a port inside the server part: "#room:localhost:8448"
    // yields "localhost:8448", which must equal this server's name in full.
    if (alias.size() < 3 || alias[0] != '#' || alias.find(':') == std::string::npos ||
        alias.substr(alias.find(':') + 1) != hs.server_name)
      invalid_param("Invalid alias");
    const json& body = req.body();
    if (!body.contains("room_id") || !body["room_id"].is_string()) missing_param("Missing room_id");
    std::string room_id = body["room_id"];
    // The checks run from general to specific: an unknown room gives 404, a user outside it 403,
    // and an alias already taken 409, even when it points to the same room.
    if (!hs.room_exists(room_id)) not_found("Unknown room");
    if (hs.membership(room_id, req.user()) != "join") forbidden("You are not in the room");
    if (hs.db.one("SELECT 1 FROM aliases WHERE alias=?", alias)) fail(409, "M_UNKNOWN", "Room alias already exists");
    hs.db.run("INSERT INTO aliases (alias, room_id, creator) VALUES (?,?,?)", alias, room_id, req.user());
    return json::object();
  });

  r.add("DELETE", v3 + "/directory/room/{}", Auth::required, [&hs](Request& req) -> Response {
    auto row = hs.db.one("SELECT room_id, creator FROM aliases WHERE alias=?", req.params[0]);
    if (!row) not_found("Room alias not found");
    StateMap state = hs.state_at(row->text(0));
    // Whoever created the alias may delete it even after leaving the room. Anyone else must be
    // joined and have the power level needed to send m.room.canonical_alias.
    bool admin = hs.membership(row->text(0), req.user()) == "join" &&
                 power_level(state, req.user()) >= required_level(state, "m.room.canonical_alias", true);
    if (row->text(1) != req.user() && !admin) forbidden("You may not delete this alias");
    hs.db.run("DELETE FROM aliases WHERE alias=?", req.params[0]);
    return json::object();
  });

  r.add("GET", v3 + "/rooms/{}/aliases", Auth::required, [&hs](Request& req) -> Response {
    const std::string& room_id = req.params[0];
    // An unknown room gets the same error and text as one the user is not in, so the answer does
    // not reveal whether the room exists.
    if (!hs.room_exists(room_id)) forbidden("You are not in the room");
    auto hv = hs.state_event(room_id, "m.room.history_visibility", "");
    bool world = hv && hv->content.value("history_visibility", "") == "world_readable";
    if (!world && hs.membership(room_id, req.user()) != "join") forbidden("You are not in the room");
    json aliases = json::array();
    for (const auto& row : hs.db.all("SELECT alias FROM aliases WHERE room_id=? ORDER BY alias", room_id))
      aliases.push_back(row.text(0));
    return json{{"aliases", aliases}};
  });

  r.add("GET", v3 + "/directory/list/room/{}", Auth::none, [&hs](Request& req) -> Response {
    auto row = hs.db.one("SELECT published FROM rooms WHERE room_id=?", req.params[0]);
    if (!row) not_found("Unknown room");
    return json{{"visibility", row->integer(0) ? "public" : "private"}};
  });

  r.add("PUT", v3 + "/directory/list/room/{}", Auth::required, [&hs](Request& req) -> Response {
    const std::string& room_id = req.params[0];
    if (!hs.room_exists(room_id)) not_found("Unknown room");
    const json& body = req.body();
    // A missing or non-string visibility counts as "public"; a string other than the two known
    // values is refused.
    std::string v = body.contains("visibility") && body["visibility"].is_string() ? body["visibility"].get<std::string>() : "public";
    if (v != "public" && v != "private") invalid_param("Invalid visibility");
    StateMap state = hs.state_at(room_id);
    if (hs.membership(room_id, req.user()) != "join" ||
        power_level(state, req.user()) < required_level(state, "m.room.canonical_alias", true))
      forbidden("You may not change the room's visibility");
    // The comparison stores the flag that public_rooms selects on with published=1.
    hs.db.run("UPDATE rooms SET published=? WHERE room_id=?", v == "public", room_id);
    return json::object();
  });

  // Reads a query number. An absent value takes the fallback, but a present empty one is an error
  // and needs its own test, because strtoll would read it as 0 and stop at the terminator. "10"
  // passes; "10x" and "-1" do not.
  auto parse_limit = [](const std::optional<std::string>& v, int64_t fallback) -> int64_t {
    if (!v) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    if (v->empty() || *end != 0 || n < 0) invalid_param("limit must be a non-negative integer");
    return n;
  };

  // Without federation only the own directory can be answered: "server" naming this homeserver
  // reads it; any other name fails as an unreachable server would.
  auto check_directory_server = [&hs](Request& req) {
    auto server = req.query("server");
    if (server && !server->empty() && *server != hs.server_name) fail(502, "M_UNKNOWN", "Could not reach the directory of " + *server);
  };

  // Both helpers are captured by value because they are locals of register_directory and the
  // handler runs after it has returned. The Homeserver is captured by reference and must outlive
  // the router.
  r.add("GET", v3 + "/publicRooms", Auth::optional, [&hs, parse_limit, check_directory_server](Request& req) -> Response {
    check_directory_server(req);
    return public_rooms(hs, parse_limit(req.query("limit"), 100), offset_token(req.query("since")), json::object());
  });

  r.add("POST", v3 + "/publicRooms", Auth::required, [&hs, check_directory_server](Request& req) -> Response {
    check_directory_server(req);
    const json& body = req.body();
    int64_t limit = 100;
    if (body.contains("limit")) {
      // In the body the limit must be a JSON integer, so the string "10" fails here although the
      // GET form reads its limit from text.
      if (!body["limit"].is_number_integer() || body["limit"].get<int64_t>() < 0) bad_json("limit must be an integer");
      limit = body["limit"];
    }
    std::optional<std::string> since;
    if (body.contains("since") && body["since"].is_string()) since = body["since"].get<std::string>();
    json filter = body.contains("filter") && body["filter"].is_object() ? body["filter"] : json::object();
    return public_rooms(hs, limit, offset_token(since), filter);
  });

  r.add("GET", "/_matrix/client/v1/rooms/{}/hierarchy", Auth::required, [&hs, parse_limit](Request& req) -> Response {
    const std::string& root = req.params[0];
    // As with the alias list, a room that does not exist and one the user may not view give the
    // same answer.
    if (!hs.room_exists(root) || !can_peek_summary(hs, root, req.user())) forbidden("You may not view this room");
    bool suggested_only = req.query("suggested_only").value_or("false") == "true";
    // At least one room per page, so that next_batch always moves past the current offset; a limit
    // of 0 would hand back the same token forever.
    int64_t limit = std::max<int64_t>(1, parse_limit(req.query("limit"), 50));
    int64_t max_depth = parse_limit(req.query("max_depth"), 100);
    int64_t offset = offset_token(req.query("from"));
    std::vector<json> rooms;
    // Each room is queued at most once, which ends the walk when two spaces list each other as
    // children.
    std::set<std::string> seen = {root};
    std::vector<std::pair<std::string, int64_t>> queue = {{root, 0}};
    // A breadth-first walk over a vector that grows while it is read. It goes by index, and the
    // entry is copied out, because push_back may reallocate and would invalidate iterators and
    // references.
    for (size_t i = 0; i < queue.size(); ++i) {
      auto [room_id, depth] = queue[i];
      json s = room_summary(hs, room_id);
      json children = json::array();
      for (auto& [k, e] : hs.state_at(room_id)) {
        if (k.first != "m.space.child") continue;
        // A child link without a non-empty "via" array counts as no link: it is neither listed nor
        // followed.
        if (!e.content.contains("via") || !e.content["via"].is_array() || e.content["via"].empty()) continue;
        if (suggested_only && !e.content.value("suggested", false)) continue;
        children.push_back({{"type", e.type}, {"state_key", k.second}, {"content", e.content},
                            {"sender", e.sender}, {"origin_server_ts", e.origin_server_ts}});
        // These conditions govern only whether the child is visited; its link is already in
        // children_state. With max_depth 1 and root > A > B, the result holds root and A, and B
        // appears only as a link under A.
        if (depth < max_depth && !seen.count(k.second) && hs.room_exists(k.second) &&
            can_peek_summary(hs, k.second, req.user())) {
          seen.insert(k.second);
          queue.push_back({k.second, depth + 1});
        }
      }
      s["children_state"] = children;
      rooms.push_back(s);
    }
    json out_rooms = json::array();
    // Paging cuts the finished walk, which is repeated for every page. An offset therefore fits
    // only a request with the same suggested_only and max_depth as the one that produced it.
    for (int64_t i = offset; i < static_cast<int64_t>(rooms.size()) && i < offset + limit; ++i) out_rooms.push_back(rooms[i]);
    json out = {{"rooms", out_rooms}};
    if (offset + limit < static_cast<int64_t>(rooms.size())) out["next_batch"] = "p" + std::to_string(offset + limit);
    return out;
  });
}

}  // namespace ths
