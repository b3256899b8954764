// Server-side search over room events the user may see.
#include "homeserver.h"

namespace ths {

namespace {


// Splits text into lower-cased words at each character that is neither alphanumeric nor part of a
// non-ASCII sequence. Search terms and event fields both go through here, so they compare equal
// whatever their case or punctuation: "Red-car, 2" gives "red", "car", "2".
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : to_lower(s)) {
    // Bytes with the high bit set count as letters, which keeps multi-byte UTF-8 characters whole
    // instead of cutting words in the middle of them.
    if (std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80)) cur += c;
    else if (!cur.empty()) out.push_back(std::exchange(cur, {}));
  }
  // The last word has no separator after it, so it is added here.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

void register_search(Homeserver& hs, Router& r) {
  r.add("POST", "/_matrix/client/v3/search", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    // The contains checks must come before the lookups, since indexing a const json object with an
    // absent key is undefined behaviour.
    if (!body.contains("search_categories") || !body["search_categories"].is_object()) missing_param("Missing search_categories");
    const json& cats = body["search_categories"];
    if (!cats.contains("room_events")) return json{{"search_categories", json::object()}};
    const json& q = cats["room_events"];
    if (!q.is_object() || !q.contains("search_term") || !q["search_term"].is_string()) missing_param("Missing search_term");
    std::vector<std::string> terms = words(q["search_term"]);
    json keys = q.value("keys", json::array({"content.body", "content.name", "content.topic"}));
    json filter = q.value("filter", json::object());
    std::string order = q.value("order_by", "rank");
    if (order != "rank" && order != "recent") invalid_param("order_by must be rank or recent");
    int64_t limit = filter.contains("limit") && filter["limit"].is_number_integer() ? filter["limit"].get<int64_t>() : 10;
    int64_t offset = 0;
    // The page token is "p" followed by the number of hits to skip, so "p20" resumes at the hit
    // with index 20.
    if (auto nb = req.query("next_batch")) {
      if (nb->empty() || (*nb)[0] != 'p') invalid_param("Unknown next_batch");
      offset = std::atoll(nb->c_str() + 1);
    }

    struct Hit {
      Event e;
      double rank;
    };
    std::vector<Hit> hits;
    // A set gives each room once and in a fixed order, and is read again below for include_state.
    std::set<std::string> rooms;
    for (const auto& room : hs.rooms_of(req.user(), "join")) rooms.insert(room);
    for (const auto& room : rooms) {
      for (const auto& row : hs.db.all(std::string("SELECT ") + kEventColumns +
                                           " FROM events WHERE room_id=? AND redacted_by IS NULL ORDER BY pos",
                                       room)) {
        Event e = hs.event_from_row(row);
        if (!filter_matches(filter, e)) continue;
        std::vector<std::string> found;
        for (const auto& k : keys) {
          std::string key = k.get<std::string>();
          // "content.body" becomes "body". A key without a dot stays whole, because npos + 1 wraps
          // to 0, and then fails the prefix test below.
          std::string field = key.substr(key.find('.') + 1);
          if (key.rfind("content.", 0) != 0 || !e.content.contains(field) || !e.content[field].is_string()) continue;
          for (auto& w : words(e.content[field])) found.push_back(w);
        }
        // Skipping empty lists avoids a division by zero in the rank, and stops a search term
        // without any words from matching every event.
        if (found.empty() || terms.empty()) continue;
        double rank = 0;
        bool all = true;
        // Every term must occur. The rank is the share of the event's words that are hits: "red
        // car" against "red red car park" scores (2 + 1) / 4 = 0.75.
        for (const auto& t : terms) {
          int n = static_cast<int>(std::count(found.begin(), found.end(), t));
          if (n == 0) all = false;
          rank += n;
        }
        // Visibility is checked last, so it is asked only for events whose text already matches.
        if (!all || !hs.can_see(req.user(), e)) continue;
        hits.push_back({std::move(e), rank / static_cast<double>(found.size())});
      }
    }
    // Events of equal rank, and all events under "recent", are ordered by descending pos. As pos
    // is the primary key of events, no two hits tie and pages cut from the same hits line up.
    std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
      if (order == "rank" && a.rank != b.rank) return a.rank > b.rank;
      return a.e.pos > b.e.pos;
    });
    json ctx_spec = q.value("event_context", json());
    json results = json::array();
    for (int64_t i = offset; i < static_cast<int64_t>(hits.size()) && i < offset + limit; ++i) {
      const Event& e = hits[i].e;
      json result = {{"rank", hits[i].rank}, {"result", hs.client_event(e, req.session)}};
      if (ctx_spec.is_object()) {
        int64_t before = ctx_spec.value("before_limit", 5), after = ctx_spec.value("after_limit", 5);
        json eb = json::array(), ea = json::array();
        // Descending order makes LIMIT keep the events nearest to the hit, so events_before runs
        // from the nearest back to the oldest.
        for (const auto& row : hs.db.all(std::string("SELECT ") + kEventColumns +
                                             " FROM events WHERE room_id=? AND pos<? ORDER BY pos DESC LIMIT ?",
                                         e.room_id, e.pos, before))
          eb.push_back(hs.client_event(hs.event_from_row(row), req.session));
        for (const auto& row : hs.db.all(std::string("SELECT ") + kEventColumns +
                                             " FROM events WHERE room_id=? AND pos>? ORDER BY pos ASC LIMIT ?",
                                         e.room_id, e.pos, after))
          ea.push_back(hs.client_event(hs.event_from_row(row), req.session));
        json context = {{"events_before", eb}, {"events_after", ea}, {"start", make_token(e.pos - 1)}, {"end", make_token(e.pos)}};
        if (ctx_spec.value("include_profile", false)) {
          json profiles = json::object();
          // A sender without a member event gets no entry, and one seen several times just
          // overwrites the same key.
          auto add = [&](const std::string& u) {
            if (auto m = hs.state_event(e.room_id, "m.room.member", u)) {
              json p = json::object();
              if (m->content.contains("displayname")) p["displayname"] = m->content["displayname"];
              if (m->content.contains("avatar_url")) p["avatar_url"] = m->content["avatar_url"];
              profiles[u] = p;
            }
          };
          add(e.sender);
          for (const auto& x : eb) add(x["sender"]);
          for (const auto& x : ea) add(x["sender"]);
          context["profile_info"] = profiles;
        }
        result["context"] = context;
      }
      results.push_back(result);
    }
    // The count covers all hits, not only those on this page.
    json out = {{"count", hits.size()}, {"highlights", terms}, {"results", results}};
    // With 25 hits, offset 10 and limit 10, this page holds indexes 10 to 19 and the token is
    // "p20". The last page gets no token.
    if (offset + limit < static_cast<int64_t>(hits.size())) out["next_batch"] = "p" + std::to_string(offset + limit);
    if (q.value("include_state", false)) {
      json state = json::object();
      // State is returned for every joined room, including those without a hit.
      for (const auto& room : rooms) {
        json list = json::array();
        for (auto& [k, s] : hs.state_at(room)) list.push_back(hs.client_event(s, req.session));
        state[room] = list;
      }
      out["state"] = state;
    }
    return json{{"search_categories", {{"room_events", out}}}};
  });
}

}  // namespace ths
