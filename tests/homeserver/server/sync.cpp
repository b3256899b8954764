// /sync: rooms (join, invite, knock, leave), presence, account data, to-device, device lists,
// one-time key counts; long-polling until something arrives; filters.
#include <chrono>

#include "homeserver.h"

namespace ths {

namespace {

// What one request asks for. An empty since means a first sync: the client has nothing yet, so
// every position counts as new.
struct SyncParams {
  std::string user;
  std::string device;
  std::optional<int64_t> since;
  bool full_state = false;
  json filter = json::object();
};

// Walks down nested objects and gives an empty object when a step is missing or the end is not an
// object, so callers can use contains() and value() on the result without checks. For
// {"room":{"timeline":5}} the path room, timeline gives {}.
json sub(const json& f, std::initializer_list<const char*> path) {
  const json* cur = &f;
  for (const char* p : path) {
    if (!cur->is_object() || !cur->contains(p)) return json::object();
    cur = &(*cur)[p];
  }
  return cur->is_object() ? *cur : json::object();
}

// Member events already sent to a device, so lazy loading does not send them again.
std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> g_lazy_sent;

// Builds one answer for the positions after the client's token up to now_. The end is fixed at
// construction and becomes next_batch, so the sections share one range, and what arrives later
// belongs to the next sync. The params are kept by reference and must outlive the builder.
class SyncBuilder {
 public:
  SyncBuilder(Homeserver& hs, const SyncParams& p) : hs_(hs), p_(p), now_(hs.current_pos()) {
    viewer_ = Session{p.user, p.device};
    room_filter_ = sub(p.filter, {"room"});
    timeline_filter_ = sub(p.filter, {"room", "timeline"});
    state_filter_ = sub(p.filter, {"room", "state"});
    // A negative limit becomes 0, and one that is missing or not an integer falls back to the
    // configured default. With 0, a room with a visible new event still gives a limited, empty
    // timeline.
    limit_ = timeline_filter_.contains("limit") && timeline_filter_["limit"].is_number_integer()
                 ? std::max<int64_t>(0, timeline_filter_["limit"].get<int64_t>())
                 : std::max<int64_t>(0, hs.config.value("sync_timeline_default_limit", int64_t{10}));
    // A test setting: the homeserver gives at most this many timeline events per room, whatever
    // the filter asks (a burst then comes as a limited timeline with a gap before it).
    if (auto cap = hs.config.find("sync_timeline_limit"); cap != hs.config.end() && cap->is_number_integer())
      limit_ = std::min(limit_, std::max<int64_t>(0, cap->get<int64_t>()));
    lazy_ = state_filter_.value("lazy_load_members", false) || timeline_filter_.value("lazy_load_members", false);
    redundant_ = state_filter_.value("include_redundant_members", false);
    lazy_key_ = p.user + "|" + p.device;
    // Without a token the client starts from nothing, so what an earlier sync sent to this device
    // no longer counts.
    if (!p.since) g_lazy_sent.erase(lazy_key_);
  }

  // Sets empty when no section has news, which lets the handler go on waiting. The key counts and
  // fallback types are filled in each time but do not count as news.
  json build(bool& empty) {
    json rooms = {{"join", json::object()}, {"invite", json::object()}, {"leave", json::object()}, {"knock", json::object()}};
    build_rooms(rooms);
    bool no_rooms = rooms["join"].empty() && rooms["invite"].empty() && rooms["leave"].empty() && rooms["knock"].empty();
    json out = {{"next_batch", make_token(now_)}, {"rooms", std::move(rooms)}};  // not a second copy of every room
    json presence = build_presence();
    json account_data = build_account_data("");
    json to_device = build_to_device();
    json device_lists = build_device_lists();
    out["presence"] = {{"events", presence}};
    out["account_data"] = {{"events", account_data}};
    out["to_device"] = {{"events", to_device}};
    out["device_lists"] = device_lists;
    json counts = json::object();
    bool have_signed = false;
    for (const auto& row : hs_.db.all("SELECT algorithm, COUNT(*) FROM one_time_keys WHERE user_id=? AND device_id=? AND "
                                      "fallback=0 AND used=0 GROUP BY algorithm",
                                      p_.user, p_.device)) {
      counts[row.text(0)] = row.integer(1);
      if (row.text(0) == "signed_curve25519") have_signed = true;
    }
    // GROUP BY gives no row for an algorithm whose keys are used up, so the zero has to be put in
    // by hand for the client to see that it has none left.
    if (!have_signed) counts["signed_curve25519"] = 0;
    out["device_one_time_keys_count"] = counts;
    json fallback = json::array();
    for (const auto& row : hs_.db.all("SELECT DISTINCT algorithm FROM one_time_keys WHERE user_id=? AND device_id=? AND "
                                      "fallback=1 AND used=0",
                                      p_.user, p_.device))
      fallback.push_back(row.text(0));
    out["device_unused_fallback_key_types"] = fallback;
    empty = no_rooms && presence.empty() && account_data.empty() && to_device.empty() && device_lists["changed"].empty() &&
            device_lists["left"].empty();
    return out;
  }

 private:
  // not_rooms wins over rooms when both name a room. A rooms array that is present but empty lets
  // no room through, while a missing one lets all through.
  bool room_allowed(const std::string& room_id) const {
    if (room_filter_.contains("not_rooms"))
      for (const auto& r : room_filter_["not_rooms"])
        if (r == room_id) return false;
    if (room_filter_.contains("rooms") && room_filter_["rooms"].is_array()) {
      for (const auto& r : room_filter_["rooms"])
        if (r == room_id) return true;
      return false;
    }
    return true;
  }

  // The rooms where anything a joined room's section shows moved since the token: events, receipts,
  // the user's room account data, typing. Read once, so that an incremental answer passes over the
  // other rooms without reading each of them.
  std::set<std::string> rooms_moved_since(int64_t since) {
    std::set<std::string> out;
    for (const auto& row : hs_.db.all("SELECT DISTINCT room_id FROM events WHERE pos>? AND pos<=?", since, now_))
      out.insert(row.text(0));
    for (const auto& row : hs_.db.all("SELECT DISTINCT room_id FROM receipts WHERE pos>? AND pos<=?", since, now_))
      out.insert(row.text(0));
    for (const auto& row : hs_.db.all("SELECT DISTINCT room_id FROM account_data WHERE user_id=? AND pos>? AND pos<=?",
                                      p_.user, since, now_))
      out.insert(row.text(0));
    // Typing lives in memory, not in a table. Its position also moves when a notice runs out, so a
    // room where somebody just stopped typing counts as moved.
    for (const auto& [room_id, pos] : hs_.typing_pos)
      if (pos > since && pos <= now_) out.insert(room_id);
    return out;
  }

  // Whether an unchanged joined room's section would be empty: nothing moved in it, and lazy
  // loading sends the user's own member event again only when it was not sent yet (or always, with
  // redundant members).
  bool section_stays_empty(const std::set<std::string>& moved, const std::string& room_id, const std::string& own_member_event) {
    // The own member event matters because joined_room counts the viewer among the senders: if it
    // was not sent yet, or has been replaced by a newer one, add_lazy_members may put it into the
    // state and the section is no longer empty.
    if (moved.count(room_id)) return false;
    if (!lazy_) return true;
    if (redundant_) return false;
    auto user = g_lazy_sent.find(lazy_key_);
    if (user == g_lazy_sent.end()) return false;
    auto room = user->second.find(room_id);
    if (room == user->second.end()) return false;
    auto sent = room->second.find(p_.user);
    return sent != room->second.end() && sent->second == own_member_event;
  }

  // The user's latest member event in each room at `now_`. The member events after the position
  // read last are read by position and folded in, so an answer costs the membership changes since
  // then, not a pass over every member event of the account.
  const std::map<std::string, Homeserver::OwnMembership>& own_memberships() {
    Homeserver::MembershipsOf& of = hs_.memberships[p_.user];
    // The cache lives in the homeserver and outlasts this answer. One that was read past now_
    // cannot be wound back, so it is dropped and folded again from the start.
    if (of.upto > now_) of = {};
    if (of.upto < now_) {
      // The order by position makes the later event win, as each row overwrites its room's entry:
      // a join at 5 and a leave at 9 leave the room as "leave" with position 9.
      for (const auto& row : hs_.db.all("SELECT room_id, content, pos, event_id FROM events WHERE type='m.room.member' AND "
                                        "state_key=? AND pos>? AND pos<=? ORDER BY pos",
                                        p_.user, of.upto, now_))
        of.rooms[row.text(0)] = {json::parse(row.text(1)).value("membership", "leave"), row.integer(2), row.text(3)};
      of.upto = now_;
    }
    return of.rooms;
  }

  // Sorts each room by the user's latest membership into one of the four sections. Joined rooms
  // can change at any time, while invites, knocks and leaves are told only when the membership
  // itself is newer than the token.
  void build_rooms(json& rooms) {
    std::optional<std::set<std::string>> moved;
    // Stays unset for a first sync or full_state, which turns off both shortcuts below, as those
    // answers must show unmoved rooms too.
    if (p_.since && !p_.full_state) moved = rooms_moved_since(*p_.since);
    for (const auto& [room_id, own] : own_memberships()) {
      // Unmoved rooms whose membership is older than the token, without lazy loading, give nothing.
      if (moved && !lazy_ && own.pos <= *p_.since && !moved->count(room_id)) continue;
      if (!room_allowed(room_id)) continue;
      const std::string& m = own.membership;
      int64_t mpos = own.pos;
      bool changed_since = !p_.since || mpos > *p_.since;
      if (m == "join") {
        // A newer member event is not yet a new join: with token 10 and a changed display name at
        // 12, the membership at 10 was already "join" and the room stays incremental. Only a real
        // change to "join" gets a full section without a lower bound, since the client does not
        // have the room's earlier state.
        bool newly = p_.since && mpos > *p_.since && hs_.membership(room_id, p_.user, *p_.since) != "join";
        if (moved && !newly && section_stays_empty(*moved, room_id, own.event_id)) continue;
        json room = joined_room(room_id, newly ? std::nullopt : p_.since, newly || p_.full_state || !p_.since, now_);
        if (!room.is_null()) rooms["join"][room_id] = room;
      } else if (m == "invite" && changed_since) {
        rooms["invite"][room_id] = {{"invite_state", {{"events", hs_.stripped_state(room_id, p_.user)}}}};
      } else if (m == "knock" && changed_since) {
        rooms["knock"][room_id] = {{"knock_state", {{"events", hs_.stripped_state(room_id, p_.user)}}}};
      } else if (m == "leave" || m == "ban") {
        if (p_.since && mpos <= *p_.since) continue;  // left before the token: nothing to tell
        if (hs_.db.one("SELECT 1 FROM forgotten_rooms WHERE user_id=? AND room_id=?", p_.user, room_id)) continue;
        bool include = false;
        if (p_.since) {
          // A room the client already knows as left is not told again: after a leave at 5 and a
          // token at 7, a ban at 9 finds "leave" at the token and gives nothing.
          std::string before = hs_.membership(room_id, p_.user, *p_.since);
          include = mpos > *p_.since && before != "leave" && before != "ban";
        } else {
          // On a first sync there is no earlier membership to compare with, so rooms left show up
          // only if the filter asks for them.
          include = room_filter_.value("include_leave", false);
        }
        if (!include) continue;
        // Ends at the leave event's position, so that nothing sent after it shows. force is needed
        // here: without it the section could come back as null, and erasing a key from a null json
        // throws.
        json room = joined_room(room_id, p_.since, !p_.since || p_.full_state, mpos, true);
        // These three are read up to now_, not up to the leave, so they would tell about the room
        // after the user left it.
        room.erase("ephemeral");
        room.erase("unread_notifications");
        room.erase("summary");
        rooms["leave"][room_id] = room;
      }
    }
  }

  // A room's section. since: the last position the client has (none: a full section); upto: the
  // last position to include (the leave event for rooms left).
  json joined_room(const std::string& room_id, std::optional<int64_t> since, bool full, int64_t upto,
                   bool force = false) {
    std::vector<Event> timeline;
    bool limited = false;
    std::string sql = std::string("SELECT ") + kEventColumns +
                      " FROM events WHERE room_id=? AND pos<=? AND pos>? ORDER BY pos DESC LIMIT 200";
    int64_t cursor = upto;
    // With no token the floor is -1, so position 0 is included as well.
    int64_t floor = since.value_or(-1);
    // Collects one event more than the limit, newest first; the extra one only proves that older
    // events exist. With a limit of 10, the 11th visible event ends the loop, is dropped again
    // below and makes the timeline limited. A limit on the rows alone would not do, as filtered or
    // hidden events must not use it up.
    while (static_cast<int64_t>(timeline.size()) <= limit_) {
      auto rows = hs_.db.all(sql, room_id, cursor, floor);
      if (rows.empty()) break;
      for (const auto& row : rows) {
        Event e = hs_.event_from_row(row);
        // Moves on before the filter check, so that a page made up entirely of skipped events
        // still takes the next query further back. If it moved only for kept events, the same page
        // would be read forever.
        cursor = e.pos - 1;
        if (!filter_matches(timeline_filter_, e) || !hs_.can_see(p_.user, e)) continue;
        timeline.push_back(std::move(e));
        if (static_cast<int64_t>(timeline.size()) > limit_) break;
      }
    }
    if (static_cast<int64_t>(timeline.size()) > limit_) {
      limited = true;
      // The list still runs from newest to oldest here, so the last element is the oldest event.
      // This has to happen before the reverse.
      timeline.pop_back();
    }
    std::reverse(timeline.begin(), timeline.end());
    // The position just before the timeline: if its first event is at 42, this is 41. The state
    // section is read there, so it does not already contain the timeline's own state changes, and
    // prev_batch points there too. With an empty timeline, it is the end of the range.
    int64_t start = timeline.empty() ? upto : timeline.front().pos - 1;

    std::vector<Event> state_events;
    std::set<std::string> timeline_ids;
    std::set<std::string> senders;
    for (const auto& e : timeline) {
      timeline_ids.insert(e.event_id);
      senders.insert(e.sender);
    }
    // The viewer counts as a sender, so that lazy loading includes their own member event even
    // when they wrote nothing.
    senders.insert(p_.user);
    // In a limited timeline, state events may lie in the gap the client does not see, so the state
    // before the timeline is read as for a full section.
    if (full || limited) {
      for (auto& [k, e] : hs_.state_at(room_id, start)) {
        // An incremental answer with a gap needs only the state set after the token; the client
        // has the older state.
        if (!full && since && e.pos <= *since) continue;
        if (!filter_matches(state_filter_, e)) continue;
        // k holds the event type and the state key, which for a member event is the user it is
        // about.
        if (lazy_ && k.first == "m.room.member" && !senders.count(k.second)) continue;
        state_events.push_back(e);
      }
    }
    if (lazy_) add_lazy_members(room_id, senders, timeline_ids, state_events, full);

    json state_json = json::array();
    for (const auto& e : state_events) state_json.push_back(hs_.client_event(e, viewer_, false));
    json timeline_json = json::array();
    for (const auto& e : timeline) timeline_json.push_back(hs_.client_event(e, viewer_, false));

    json ephemeral = build_ephemeral(room_id, since);
    json account_data = build_account_data(room_id, since);
    // null tells build_rooms to leave the room out. A full or forced section is returned even when
    // it has no events.
    if (!full && !force && timeline.empty() && state_events.empty() && ephemeral.empty() && account_data.empty())
      return nullptr;

    json room = {{"timeline", {{"events", timeline_json}, {"limited", limited}, {"prev_batch", make_token(start)}}},
                 {"state", {{"events", state_json}}},
                 {"ephemeral", {{"events", ephemeral}}},
                 {"account_data", {{"events", account_data}}},
                 {"unread_notifications", unread_counts(room_id)},
                 {"summary", summary(room_id)}};
    return room;
  }

  // Completes the state with the member events of the timeline's senders and records what this
  // device was given. Without it an incremental answer could show messages from users whose member
  // event the client never got, since the state is not read there when nothing is missing from the
  // timeline.
  void add_lazy_members(const std::string& room_id, const std::set<std::string>& senders,
                        const std::set<std::string>& timeline_ids, std::vector<Event>& state, bool full) {
    auto& sent = g_lazy_sent[lazy_key_][room_id];
    // A full section starts the room over on the client, so the record of earlier answers no
    // longer holds.
    if (full) sent.clear();
    std::set<std::string> present;
    for (const auto& e : state)
      if (e.type == "m.room.member") present.insert(*e.state_key);
    for (const auto& s : senders) {
      // Already in the state section, so it is only recorded, not added a second time.
      if (present.count(s)) {
        if (auto it = std::find_if(state.begin(), state.end(),
                                   [&](const Event& e) { return e.type == "m.room.member" && e.state_key == s; });
            it != state.end())
          sent[s] = it->event_id;
        continue;
      }
      auto m = hs_.state_event(room_id, "m.room.member", s);
      // A member event that is in the timeline reaches the client there and is not repeated in the
      // state.
      if (!m || timeline_ids.count(m->event_id)) continue;
      // Compares event ids, not just users, so a sender whose name or membership changed since the
      // last time is sent again.
      if (!redundant_ && sent.count(s) && sent[s] == m->event_id) continue;
      sent[s] = m->event_id;
      state.push_back(*m);
    }
  }

  json build_ephemeral(const std::string& room_id, std::optional<int64_t> since) {
    json out = json::array();
    json eph_filter = sub(p_.filter, {"room", "ephemeral"});
    auto tp = hs_.typing_pos.find(room_id);
    // An incremental answer carries typing only if it changed after the token and not after now_;
    // a full one looks at the current typists whatever their position.
    if (!since || (tp != hs_.typing_pos.end() && tp->second > *since && tp->second <= now_)) {
      json ids = json::array();
      int64_t now = Homeserver::now_ms();
      for (auto& [u, until] : hs_.typing[room_id])
        if (until > now) ids.push_back(u);
      // An empty list is news to a client with a token, as it says that the last user stopped
      // typing. Without a token there is nothing to take back, so it is left out.
      if (since || !ids.empty()) out.push_back({{"type", "m.typing"}, {"content", {{"user_ids", ids}}}});
    }
    json content = json::object();
    for (const auto& row : hs_.db.all("SELECT event_id, receipt_type, user_id, ts, thread_id FROM receipts WHERE room_id=? "
                                      "AND pos>? AND pos<=?",
                                      room_id, since.value_or(-1), now_)) {
      std::string type = row.text(1);
      // Private receipts go only to the user who made them, so their other devices learn of them
      // while the room does not.
      if (type == "m.read.private" && row.text(2) != p_.user) continue;
      json r = {{"ts", row.integer(3)}};
      if (!row.text(4).empty()) r["thread_id"] = row.text(4);
      // Nested by event, then receipt type, then user, so receipts of several users on one event
      // share an entry.
      content[row.text(0)][type][row.text(2)] = r;
    }
    if (!content.empty()) out.push_back({{"type", "m.receipt"}, {"content", content}});
    json filtered = json::array();
    for (auto& e : out) {
      Event probe;
      probe.type = e["type"];
      probe.room_id = room_id;
      if (filter_matches(eph_filter, probe)) filtered.push_back(e);
    }
    return filtered;
  }

  json build_account_data(const std::string& room_id, std::optional<int64_t> since = std::nullopt) {
    // An empty room id asks for the global account data, which goes by the request's token
    // whatever the caller passed. For a room the caller's value counts: a newly joined room passes
    // none and gets all its account data, not just what is newer than the token.
    if (room_id.empty()) since = p_.since;
    json f = room_id.empty() ? sub(p_.filter, {"account_data"}) : sub(p_.filter, {"room", "account_data"});
    json out = json::array();
    for (const auto& row : hs_.db.all("SELECT type, content FROM account_data WHERE user_id=? AND room_id=? AND pos>? AND "
                                      "pos<=? ORDER BY pos",
                                      p_.user, room_id, since.value_or(-1), now_)) {
      Event probe;
      probe.type = row.text(0);
      probe.room_id = room_id;
      if (!filter_matches(f, probe)) continue;
      out.push_back({{"type", row.text(0)}, {"content", json::parse(row.text(1))}});
    }
    return out;
  }

  // Counts the notifications after the furthest read point: with the membership at 20, a receipt
  // for the event at 35 and notifications at 30 and 40, only the one at 40 is unread. The join on
  // events is needed because a receipt's own position says when it was made, not how far it reads.
  json unread_counts(const std::string& room_id) {
    // Nothing before the user's own latest membership change counts as unread.
    auto me = hs_.state_event(room_id, "m.room.member", p_.user);
    int64_t read_pos = me ? me->pos : -1;
    for (const auto& row : hs_.db.all(
             "SELECT e.pos FROM receipts r JOIN events e ON e.event_id=r.event_id WHERE r.room_id=? AND r.user_id=? AND "
             "r.receipt_type IN ('m.read','m.read.private')",
             room_id, p_.user))
      read_pos = std::max(read_pos, row.integer(0));
    // An aggregate without GROUP BY gives one row even when nothing matches, so row can be read
    // without a check. SUM over no rows is NULL, which COALESCE turns into 0.
    auto row = hs_.db.one(
        "SELECT COUNT(*), COALESCE(SUM(highlight),0) FROM notifications WHERE user_id=? AND room_id=? AND pos>? AND "
        "pos<=?",
        p_.user, room_id, read_pos, now_);
    return {{"notification_count", row->integer(0)}, {"highlight_count", row->integer(1)}};
  }

  // Counts the members at now_ and names up to five joined or invited others as heroes, in the
  // order state_at lists them. The viewer is counted but never a hero.
  json summary(const std::string& room_id) {
    int64_t joined = 0, invited = 0;
    std::vector<std::string> heroes;
    for (auto& [k, e] : hs_.state_at(room_id, now_)) {
      if (k.first != "m.room.member") continue;
      std::string m = e.content.value("membership", "");
      if (m == "join") ++joined;
      if (m == "invite") ++invited;
      if ((m == "join" || m == "invite") && k.second != p_.user && heroes.size() < 5) heroes.push_back(k.second);
    }
    return {{"m.heroes", heroes}, {"m.joined_member_count", joined}, {"m.invited_member_count", invited}};
  }

  // The users sharing a room with the viewer at `now_`: read once per answer (every joined room's
  // state), and only when presence or device lists need it.
  const std::set<std::string>& shared_users() {
    if (!shared_users_) shared_users_ = read_shared_users();
    return *shared_users_;
  }

  std::set<std::string> read_shared_users() {
    std::set<std::string> out;
    for (const auto& room : hs_.rooms_of(p_.user, "join"))
      for (auto& [k, e] : hs_.state_at(room, now_))
        if (k.first == "m.room.member") {
          std::string m = e.content.value("membership", "");
          if (m == "join" || m == "invite") out.insert(k.second);
        }
    // Added last and without a condition, so the user's own presence and device changes come
    // through even when they are in no room.
    out.insert(p_.user);
    return out;
  }

  // Reads the presence rows changed since the token and keeps those of users who share a room with
  // the viewer. The shared users are looked up inside the loop, so an answer without presence
  // changes does not pay for reading every room's state here.
  json build_presence() {
    json out = json::array();
    json f = sub(p_.filter, {"presence"});
    for (const auto& row : hs_.db.all("SELECT user_id, presence, status_msg, last_active_ts FROM presence WHERE pos>? AND "
                                      "pos<=?",
                                      p_.since.value_or(-1), now_)) {
      if (!shared_users().count(row.text(0))) continue;
      Event probe;
      probe.type = "m.presence";
      probe.sender = row.text(0);
      if (!filter_matches(f, probe)) continue;
      json content = {{"presence", row.text(1)},
                      {"last_active_ago", std::max<int64_t>(0, Homeserver::now_ms() - row.integer(3))},
                      {"currently_active", row.text(1) == "online"}};
      if (!row.is_null(2)) content["status_msg"] = row.text(2);
      out.push_back({{"type", "m.presence"}, {"sender", row.text(0)}, {"content", content}});
    }
    return out;
  }

  // A token proves that the client received everything up to it, so those messages are deleted
  // first; the rest stay stored and are sent again until a later token covers them. With messages
  // at 8 and 12 and a token of 10, 8 goes and 12 is sent. The delete must come before the query,
  // which has no lower bound and would repeat the old ones.
  json build_to_device() {
    if (p_.since)
      hs_.db.run("DELETE FROM to_device WHERE user_id=? AND device_id=? AND pos<=?", p_.user, p_.device, *p_.since);
    json out = json::array();
    for (const auto& row : hs_.db.all(
             "SELECT sender, type, content FROM to_device WHERE user_id=? AND device_id=? AND pos<=? ORDER BY id",
             p_.user, p_.device, now_))
      out.push_back({{"sender", row.text(0)}, {"type", row.text(1)}, {"content", json::parse(row.text(2))}});
    return out;
  }

  // Tells whose devices to look up again (changed) and whom to stop following (left), judged by
  // who shares a room at now_. Without a token both lists are empty, as there is no earlier point
  // to compare with.
  json build_device_lists() {
    json changed = json::array(), left = json::array();
    if (!p_.since) return {{"changed", changed}, {"left", left}};
    int64_t since = *p_.since;
    std::set<std::string> c, l;
    for (const auto& row : hs_.db.all("SELECT user_id FROM device_list_changes WHERE pos>? AND pos<=?", since, now_))
      if (shared_users().count(row.text(0))) c.insert(row.text(0));
    // Membership changes since the token in rooms the user is or was in: the changes of every room
    // read at once (few between two syncs), in each room's order, then kept for the user's rooms.
    const std::map<std::string, Homeserver::OwnMembership>& my_rooms = own_memberships();
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> member_changes;  // room: (target, content)
    for (const auto& row : hs_.db.all("SELECT room_id, state_key, content FROM events WHERE type='m.room.member' AND "
                                      "pos>? AND pos<=? ORDER BY pos",
                                      since, now_))
      if (my_rooms.count(row.text(0))) member_changes[row.text(0)].emplace_back(row.text(1), row.text(2));
    for (const auto& [room, changes] : member_changes) {
      // Sharing is judged over all rooms, not just this one: a user who leaves this room but is
      // still met in another does not go into left.
      const std::set<std::string>& now_shared = shared_users();
      for (const auto& [target, content] : changes) {
        std::string m = json::parse(content).value("membership", "");
        if (target == p_.user) {
          // Joining a room makes all its members interesting; leaving it may end sharing.
          for (auto& [k, e] : hs_.state_at(room, now_)) {
            if (k.first != "m.room.member" || k.second == p_.user) continue;
            if (now_shared.count(k.second)) {
              if (m == "join") c.insert(k.second);
            } else {
              l.insert(k.second);
            }
          }
        } else if (m == "join" && now_shared.count(target)) {
          // Somebody else joined a room of the user: their devices become interesting if the two
          // share a room now, so a join followed by a leave in the same range does not count.
          c.insert(target);
        } else if ((m == "leave" || m == "ban") && !now_shared.count(target)) {
          l.insert(target);
        }
      }
    }
    for (const auto& u : c) changed.push_back(u);
    for (const auto& u : l)
      if (!c.count(u)) left.push_back(u);
    return {{"changed", changed}, {"left", left}};
  }

  Homeserver& hs_;
  const SyncParams& p_;
  int64_t now_;
  std::optional<Session> viewer_;
  json room_filter_, timeline_filter_, state_filter_;
  int64_t limit_ = 10;
  bool lazy_ = false;
  bool redundant_ = false;
  std::string lazy_key_;
  // Unset until first needed, which is different from a set that has been read.
  std::optional<std::set<std::string>> shared_users_;
};

// Stores the presence and takes a new position only when the state or the message differs. An
// unchanged one just refreshes the activity time: if it took a position, each sync would report
// its own presence as news and long-polling would return at once. With keep_status the stored
// message stays and status_msg matters only for a user without a row.
void set_presence(Homeserver& hs, const std::string& user, const std::string& presence,
                  const std::optional<std::string>& status_msg, bool keep_status) {
  auto row = hs.db.one("SELECT presence, status_msg FROM presence WHERE user_id=?", user);
  std::optional<std::string> status = keep_status && row ? row->opt_text(1) : status_msg;
  if (row && row->text(0) == presence && row->opt_text(1) == status) {
    hs.db.run("UPDATE presence SET last_active_ts=? WHERE user_id=?", Homeserver::now_ms(), user);
    return;
  }
  hs.db.run("INSERT OR REPLACE INTO presence (user_id, presence, status_msg, last_active_ts, pos) VALUES (?,?,?,?,?)",
            user, presence, status, Homeserver::now_ms(), hs.next_pos());
}

}  // namespace

void register_sync(Homeserver& hs, Router& r) {
  r.add("GET", v3 + "/sync", Auth::required, [&hs](Request& req) -> Response {
    SyncParams p;
    p.user = req.user();
    p.device = req.device();
    if (auto s = req.query("since")) p.since = parse_token(*s);
    std::string fs = req.query("full_state").value_or("false");
    if (fs != "true" && fs != "false") invalid_param("full_state must be true or false");
    p.full_state = fs == "true";
    if (auto f = req.query("filter")) p.filter = parse_filter_param(hs, req.user(), *f);
    int64_t timeout = 0;
    if (auto t = req.query("timeout")) {
      char* end = nullptr;
      // end must reach the end of the string, which refuses "10s". An empty string passes that
      // test, so it is checked on its own.
      timeout = std::strtoll(t->c_str(), &end, 10);
      if (t->empty() || *end != 0 || timeout < 0) invalid_param("timeout must be a non-negative integer");
    }
    std::string presence = req.query("set_presence").value_or("online");
    if (presence != "online" && presence != "offline" && presence != "unavailable")
      invalid_param("set_presence must be online, offline or unavailable");

    // Fault switch: hold every sync until the switch is cleared (counted, so a test knows the
    // client's next sync is being held).
    for (bool counted = false;;) {
      bool hang;
      {
        std::lock_guard g(hs.faults_mutex);
        hang = hs.faults.hang_sync && !hs.stopping;
        // counted remembers whether this request is in held_syncs, so the counter goes up once
        // when the hold starts and down once when it ends, however many rounds lie between. A sync
        // that is never held leaves it alone.
        if (hang != counted) hs.held_syncs += hang ? 1 : -1;
        counted = hang;
      }
      if (!hang) break;
      // Waiting gives up the request's guard to other requests, so the work is committed first and
      // begun again once the guard is back. The wait is short so that the switch is looked at
      // again even when nothing signals a change.
      hs.commit();
      hs.changed.wait_for(*req.guard, std::chrono::milliseconds(200));
      hs.begin();
    }
    if (hs.stopping) fail(503, "M_UNKNOWN", "Server is stopping");

    set_presence(hs, p.user, presence, std::nullopt, true);
    // Fixed once before the loop, so changes that wake the request but mean nothing to this user
    // do not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      // Typing notices that ran out count as a change.
      int64_t now = Homeserver::now_ms();
      // Must run before the builder is made: the builder fixes now_ when constructed, and a
      // position taken after that would fall outside its range. The new position makes
      // build_ephemeral send the shortened list.
      for (auto& [room, users] : hs.typing) {
        bool expired = false;
        for (auto it = users.begin(); it != users.end();)
          if (it->second <= now) {
            it = users.erase(it);
            expired = true;
          } else {
            ++it;
          }
        if (expired) hs.typing_pos[room] = hs.next_pos();
      }
      bool empty = false;
      // A new builder each round, as now_ and the shared users are read once per builder and would
      // hide what arrived during the wait.
      SyncBuilder builder(hs, p);
      json out = builder.build(empty);
      // A first sync, full_state and a zero timeout are answered at once even with nothing to
      // tell. Otherwise an empty answer goes out only when the time is up or the server stops.
      if (!empty || !p.since || p.full_state || timeout == 0 || std::chrono::steady_clock::now() >= deadline ||
          hs.stopping) {
        std::lock_guard g(hs.faults_mutex);
        ++hs.syncs_answered;
        return out;
      }
      // Read while the guard is still held, so a change made once the wait lets go of it shows as
      // a different position and ends the wait. When the deadline passes, the loop builds once
      // more and answers with that.
      int64_t seen = hs.current_pos();
      hs.commit();
      hs.changed.wait_until(*req.guard, deadline, [&] { return hs.current_pos() != seen || hs.stopping; });
      hs.begin();
    }
  });

  r.add("POST", v3 + "/user/{}/filter", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot create filters for other users");
    const json& body = req.body();
    hs.db.run("INSERT INTO filters (user_id, filter) VALUES (?,?)", req.user(), body.dump());
    // The id is the row id of the insert above, so no other insert may come between the two.
    return json{{"filter_id", std::to_string(hs.db.last_insert_id())}};
  });

  r.add("GET", v3 + "/user/{}/filter/{}", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot read filters of other users");
    // An empty id, or one that starts like a JSON object, is replaced by "x", so that text from
    // the path is not handed on as a filter in itself.
    return parse_filter_param(hs, req.user(), req.params[1].empty() || req.params[1][0] == '{' ? "x" : req.params[1]);
  });

  r.add("GET", v3 + "/presence/{}/status", Auth::required, [&hs](Request& req) -> Response {
    auto row = hs.db.one("SELECT presence, status_msg, last_active_ts FROM presence WHERE user_id=?", req.params[0]);
    if (!row) {
      // A user who exists but never had a presence stored is reported as offline; only an unknown
      // user is an error.
      if (!hs.user_exists(req.params[0])) not_found("Unknown user");
      return json{{"presence", "offline"}};
    }
    json out = {{"presence", row->text(0)},
                {"last_active_ago", std::max<int64_t>(0, Homeserver::now_ms() - row->integer(2))},
                {"currently_active", row->text(0) == "online"}};
    if (!row->is_null(1)) out["status_msg"] = row->text(1);
    return out;
  });

  r.add("PUT", v3 + "/presence/{}/status", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot set presence of other users");
    const json& body = req.body();
    if (!body.contains("presence") || !body["presence"].is_string()) missing_param("Missing presence");
    std::string p = body["presence"];
    if (p != "online" && p != "offline" && p != "unavailable") invalid_param("Invalid presence");
    std::optional<std::string> status;
    if (body.contains("status_msg") && body["status_msg"].is_string()) status = body["status_msg"].get<std::string>();
    // Does not keep the old message: a request without a status_msg, or with one that is not a
    // string, clears it.
    set_presence(hs, req.user(), p, status, false);
    return json::object();
  });
}

}  // namespace ths
