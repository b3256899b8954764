// Reading a room's history: messages, context, single events, relations, threads; and the
// user's thread subscriptions (MSC4306).
#include "homeserver.h"

namespace ths {

namespace {

const std::string v1 = "/_matrix/client/v1";
const std::string msc4306 = "/_matrix/client/unstable/io.element.msc4306";

// Returns `fallback` unchanged when the parameter is absent. Otherwise the whole string must be a
// number: "12x" is refused because parsing stops before its end. The empty string needs its own
// test, since strtoll consumes nothing there and `*end` is already 0. Values above `max` are
// clamped, not refused, so "5000" becomes 1000; zero is accepted.
int64_t parse_limit(Request& req, int64_t fallback, int64_t max = 1000) {
  auto v = req.query("limit");
  if (!v) return fallback;
  char* end = nullptr;
  long long n = std::strtoll(v->c_str(), &end, 10);
  if (v->empty() || *end != 0 || n < 0) invalid_param("limit must be a non-negative integer");
  return std::min<int64_t>(n, max);
}

// Walks the room's events from a position in one direction, keeping those the user may see and
// the filter lets through. Returns the kept events and the last position looked at, or -1 when the
// walk reached the end of the room.
struct Walk {
  std::vector<Event> events;
  // walk_room sets this to its final cursor even at the end of the room, so callers must test
  // `exhausted`, not this value, to learn whether more follows.
  int64_t last_pos = -1;
  bool exhausted = false;
};

// A position marks the gap just after the event with that number, hence pos<=? going backwards and
// pos>? going forwards. A resumed walk then neither repeats nor skips an event: after looking at
// position 7 the cursor is 6 backwards and 7 forwards. Rows come in batches of 200 until `limit`
// events are kept, the rows run out or `to` is reached.
Walk walk_room(Homeserver& hs, const std::string& room_id, const std::string& user_id, int64_t from, bool backwards,
               std::optional<int64_t> to, size_t limit, const json& filter,
               const std::function<bool(const Event&)>& extra = nullptr) {
  Walk w;
  int64_t cursor = from;
  std::string sql = std::string("SELECT ") + kEventColumns +
                    (backwards ? " FROM events WHERE room_id=? AND pos<=? ORDER BY pos DESC LIMIT 200"
                               : " FROM events WHERE room_id=? AND pos>? ORDER BY pos ASC LIMIT 200");
  while (w.events.size() < limit) {
    auto rows = hs.db.all(sql, room_id, cursor);
    if (rows.empty()) {
      w.exhausted = true;
      break;
    }
    for (const auto& row : rows) {
      Event e = hs.event_from_row(row);
      // The bound follows the same gap rule: with `to` at 5, a backward walk leaves out the event
      // at 5, while a forward walk includes it and stops at the next one.
      if (to && (backwards ? e.pos <= *to : e.pos > *to)) {
        w.exhausted = true;
        break;
      }
      // The cursor has to move before the tests below, for dropped events too. If only kept events
      // moved it, a batch of 200 hidden ones would be fetched again without end.
      cursor = backwards ? e.pos - 1 : e.pos;
      w.last_pos = cursor;
      if (!hs.can_see(user_id, e)) continue;
      if (!filter_matches(filter, e)) continue;
      if (extra && !extra(e)) continue;
      w.events.push_back(std::move(e));
      if (w.events.size() >= limit) break;
    }
    if (w.exhausted) break;
  }
  if (!w.exhausted && w.events.size() >= limit) {
    // More may follow: peek once so the answer can say there is nothing left.
    auto rows = hs.db.all(sql, room_id, cursor);
    // The peek applies neither visibility, filter nor `to`, so leftover rows only mean that the
    // walk can go on; the next page may still be empty. With a limit of 0 the loop above does not
    // run and this peek alone decides.
    if (rows.empty()) w.exhausted = true;
  }
  w.last_pos = cursor;
  return w;
}

json lazy_members(Homeserver& hs, const std::string& room_id, const std::vector<Event>& events,
                  const std::optional<Session>& viewer) {
  // The set gives one member event per sender, however many events they sent, in user ID order.
  // Senders without a member event are left out.
  std::set<std::string> senders;
  for (const auto& e : events) senders.insert(e.sender);
  json state = json::array();
  for (const auto& s : senders)
    if (auto m = hs.state_event(room_id, "m.room.member", s)) state.push_back(hs.client_event(*m, viewer));
  return state;
}

json event_filter(Homeserver& hs, Request& req) {
  auto f = req.query("filter");
  // The fallback is an empty object, not null, because handlers call `filter.value(...)`, which
  // throws on a non-object.
  return f ? parse_filter_param(hs, req.user(), *f) : json::object();
}

}  // namespace

void register_room_reads(Homeserver& hs, Router& r) {
  r.add("GET", v3 + "/rooms/{}/messages", Auth::required, [&hs](Request& req) -> Response {
    const std::string& room_id = req.params[0];
    hs.require_can_read_room(room_id, req.user());
    std::string dir = req.query("dir").value_or("");
    if (dir.empty()) missing_param("Missing dir");
    if (dir != "b" && dir != "f") invalid_param("dir must be b or f");
    bool backwards = dir == "b";
    int64_t from = req.query("from") ? parse_token(*req.query("from")) : (backwards ? hs.current_pos() : 0);
    std::optional<int64_t> to;
    if (auto t = req.query("to")) to = parse_token(*t);
    json filter = event_filter(hs, req);
    int64_t limit = parse_limit(req, 10);
    // The filter can lower the limit but not raise it: with the default of 10, a filter limit of 5
    // gives 5 and one of 50 still gives 10.
    if (filter.contains("limit") && filter["limit"].is_number_integer()) limit = std::min(limit, filter["limit"].get<int64_t>());
    Walk w = walk_room(hs, room_id, req.user(), from, backwards, to, static_cast<size_t>(limit), filter);
    json chunk = json::array();
    for (const auto& e : w.events) chunk.push_back(hs.client_event(e, req.session));
    json out = {{"start", make_token(from)}, {"chunk", chunk}};
    // A missing `end` tells the client to stop paging, so it is left out once the walk is
    // exhausted.
    if (!w.exhausted) out["end"] = make_token(w.last_pos);
    if (filter.value("lazy_load_members", false)) out["state"] = lazy_members(hs, room_id, w.events, req.session);
    return out;
  });

  r.add("GET", v3 + "/rooms/{}/context/{}", Auth::required, [&hs](Request& req) -> Response {
    const std::string room_id = req.params[0], event_id = req.params[1];
    hs.require_can_read_room(room_id, req.user());
    auto e = hs.find_event(event_id);
    // An unknown event, one from another room and one hidden from the user all get the same
    // answer, so the reply does not reveal which it was.
    if (!e || e->room_id != room_id || !hs.can_see(req.user(), *e)) not_found("Event not found");
    int64_t limit = parse_limit(req, 10, 100);
    json filter = event_filter(hs, req);
    // An odd limit gives the extra event to the later side: 5 becomes 2 before and 3 after, and 1
    // becomes 0 before and 1 after.
    size_t before_n = static_cast<size_t>(limit / 2), after_n = static_cast<size_t>(limit - limit / 2);
    // The backward query includes its starting position and the forward one does not, so starting
    // at `e->pos - 1` and `e->pos` keeps the event itself out of both lists.
    Walk before = walk_room(hs, room_id, req.user(), e->pos - 1, true, std::nullopt, before_n, filter);
    Walk after = walk_room(hs, room_id, req.user(), e->pos, false, std::nullopt, after_n, filter);
    json eb = json::array(), ea = json::array();
    for (const auto& x : before.events) eb.push_back(hs.client_event(x, req.session));
    for (const auto& x : after.events) ea.push_back(hs.client_event(x, req.session));
    // State is taken as of the last event returned, or as of the requested event when nothing
    // follows it.
    int64_t state_pos = after.events.empty() ? e->pos : after.events.back().pos;
    json state = json::array();
    if (filter.value("lazy_load_members", false)) {
      std::vector<Event> all = before.events;
      all.push_back(*e);
      all.insert(all.end(), after.events.begin(), after.events.end());
      state = lazy_members(hs, room_id, all, req.session);
    } else {
      for (auto& [k, s] : hs.state_at(room_id, state_pos)) state.push_back(hs.client_event(s, req.session));
    }
    return json{{"event", hs.client_event(*e, req.session)},
                {"events_before", eb},
                {"events_after", ea},
                {"start", make_token(before.last_pos)},
                {"end", make_token(after.last_pos)},
                {"state", state}};
  });

  r.add("GET", v3 + "/rooms/{}/event/{}", Auth::required, [&hs](Request& req) -> Response {
    const std::string room_id = req.params[0], event_id = req.params[1];
    auto e = hs.find_event(event_id);
    if (!e || e->room_id != room_id || !hs.can_see(req.user(), *e)) not_found("Event not found");
    return hs.client_event(*e, req.session);
  });

  auto relations = [&hs](Request& req) -> Response {
    const std::string room_id = req.params[0], event_id = req.params[1];
    // The three relations routes share this handler; the number of path parameters tells whether a
    // relation type and an event type were given.
    std::optional<std::string> rel_type = req.params.size() > 2 ? std::optional(req.params[2]) : std::nullopt;
    std::optional<std::string> event_type = req.params.size() > 3 ? std::optional(req.params[3]) : std::nullopt;
    auto parent = hs.find_event(event_id);
    if (!parent || parent->room_id != room_id || !hs.can_see(req.user(), *parent)) not_found("Event not found");
    std::string dir = req.query("dir").value_or("b");
    if (dir != "b" && dir != "f") invalid_param("dir must be b or f");
    bool backwards = dir == "b";
    bool recurse = req.query("recurse").value_or("false") == "true";
    int64_t from = req.query("from") ? parse_token(*req.query("from")) : (backwards ? hs.current_pos() : 0);
    std::optional<int64_t> to;
    if (auto t = req.query("to")) to = parse_token(*t);
    int64_t limit = parse_limit(req, 50);
    // With recurse, relations of relations count too (to a depth of three).
    std::set<std::string> parents = {event_id};
    if (recurse) {
      std::set<std::string> frontier = parents;
      // Two rounds are enough for a depth of three, because `match` adds the last level. In a
      // chain A, B, C, D where each relates to the one before, asking for A collects A, B and C as
      // parents, and D then matches through C. The query has no room or visibility test; walk_room
      // applies both to what is returned.
      for (int depth = 1; depth < 3 && !frontier.empty(); ++depth) {
        std::set<std::string> next;
        for (const auto& p : frontier)
          for (const auto& row : hs.db.all("SELECT event_id FROM events WHERE relates_to=?", p)) next.insert(row.text(0));
        parents.insert(next.begin(), next.end());
        frontier = std::move(next);
      }
    }
    auto match = [&](const Event& e) {
      if (!e.relates_to || !parents.count(*e.relates_to)) return false;
      // The type tests apply to the returned event only. The intermediate parents gathered above
      // may have other relation or event types.
      if (rel_type && e.rel_type != *rel_type) return false;
      if (event_type && e.type != *event_type) return false;
      return true;
    };
    Walk w = walk_room(hs, room_id, req.user(), from, backwards, to, static_cast<size_t>(limit), json::object(), match);
    json chunk = json::array();
    for (const auto& e : w.events) chunk.push_back(hs.client_event(e, req.session));
    json out = {{"chunk", chunk}};
    if (!w.exhausted) out["next_batch"] = make_token(w.last_pos);
    if (req.query("from")) out["prev_batch"] = *req.query("from");
    if (recurse) out["recursion_depth"] = 3;
    return out;
  };
  r.add("GET", v1 + "/rooms/{}/relations/{}", Auth::required, relations);
  r.add("GET", v1 + "/rooms/{}/relations/{}/{}", Auth::required, relations);
  r.add("GET", v1 + "/rooms/{}/relations/{}/{}/{}", Auth::required, relations);

  r.add("GET", v1 + "/rooms/{}/threads", Auth::required, [&hs](Request& req) -> Response {
    const std::string& room_id = req.params[0];
    hs.require_can_read_room(room_id, req.user());
    std::string include = req.query("include").value_or("all");
    if (include != "all" && include != "participated") invalid_param("include must be all or participated");
    int64_t limit = parse_limit(req, 50);
    // The largest position lets every thread pass `latest<=?` on the first page.
    int64_t from = req.query("from") ? parse_token(*req.query("from")) : INT64_MAX;
    // Yields one row per thread root, ordered by its newest reply that is not redacted. A thread
    // whose replies are all redacted drops out.
    auto rows = hs.db.all(
        "SELECT relates_to, MAX(pos) AS latest FROM events WHERE room_id=? AND rel_type='m.thread' AND redacted_by IS "
        "NULL GROUP BY relates_to HAVING latest<=? ORDER BY latest DESC",
        room_id, from);
    json chunk = json::array();
    std::optional<int64_t> next;
    for (const auto& row : rows) {
      auto root = hs.find_event(row.text(0));
      if (!root || root->room_id != room_id || !hs.can_see(req.user(), *root)) continue;
      if (include == "participated") {
        bool mine = root->sender == req.user() ||
                    hs.db.one("SELECT 1 FROM events WHERE relates_to=? AND rel_type='m.thread' AND sender=?",
                              root->event_id, req.user());
        if (!mine) continue;
      }
      // Tested after the visibility and participation checks, so a token is given only when
      // another thread would be shown. The token is that thread's own position and the query uses
      // `<=`, so it opens the next page: with latest replies at 90, 70 and 40 and a limit of 2,
      // the token is 40.
      if (static_cast<int64_t>(chunk.size()) >= limit) {
        next = row.integer(1);
        break;
      }
      chunk.push_back(hs.client_event(*root, req.session));
    }
    json out = {{"chunk", chunk}};
    if (next) out["next_batch"] = make_token(*next);
    return out;
  });

  // Thread subscriptions: the root must be an event of the room the user can see.
  auto thread_root = [&hs](Request& req) {
    // Each subscription handler calls this first; it returns nothing and reports a bad room or
    // root by raising the error response.
    const std::string &room_id = req.params[0], &root = req.params[1];
    hs.require_can_read_room(room_id, req.user());
    auto e = hs.find_event(root);
    if (!e || e->room_id != room_id || !hs.can_see(req.user(), *e)) not_found("Thread root not found");
  };
  const std::string subscription = msc4306 + "/rooms/{}/thread/{}/subscription";
  r.add("GET", subscription, Auth::required, [&hs, thread_root](Request& req) -> Response {
    thread_root(req);
    auto row = hs.db.one("SELECT automatic FROM thread_subscriptions WHERE user_id=? AND room_id=? AND root=?", req.user(),
                         req.params[0], req.params[1]);
    if (!row) not_found("Not subscribed to this thread");
    return json{{"automatic", row->integer(0) != 0}};
  });
  r.add("PUT", subscription, Auth::required, [&hs, thread_root](Request& req) -> Response {
    thread_root(req);
    const json body = req.body();
    // The client sends an event ID here, but only whether one was given is kept, as 1 or 0. Absent
    // and null both mean a manual subscription, and GET answers with a boolean.
    const bool automatic = body.is_object() && body.contains("automatic") && !body["automatic"].is_null();
    if (automatic && !body["automatic"].is_string()) invalid_param("automatic must be an event id");
    hs.db.run("INSERT OR REPLACE INTO thread_subscriptions (user_id, room_id, root, automatic) VALUES (?,?,?,?)",
              req.user(), req.params[0], req.params[1], automatic ? 1 : 0);
    return json::object();
  });
  r.add("DELETE", subscription, Auth::required, [&hs, thread_root](Request& req) -> Response {
    thread_root(req);
    // Deleting a subscription that does not exist still succeeds, unlike GET, which answers not
    // found.
    hs.db.run("DELETE FROM thread_subscriptions WHERE user_id=? AND room_id=? AND root=?", req.user(), req.params[0],
              req.params[1]);
    return json::object();
  });
}

}  // namespace ths
