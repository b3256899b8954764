// Push rules (the default set, reading and changing them), their evaluation for each new event,
// and the notifications list that follows from it.
#include "homeserver.h"

namespace ths {

namespace {

// The order matters: record_notifications walks the kinds from first to last and stops at the
// first rule that matches. check_kind uses the same list to decide which kinds a request may name.
const char* const kKinds[] = {"override", "content", "room", "sender", "underride"};

// A highlight tweak without a value means true, and record_notifications reads it that way. An
// unhighlighted sound therefore has to say false outright.
json notify_sound(bool highlight, const char* sound = "default") {
  json a = json::array({"notify", {{"set_tweak", "sound"}, {"value", sound}}});
  if (highlight) a.push_back({{"set_tweak", "highlight"}});
  else a.push_back({{"set_tweak", "highlight"}, {"value", false}});
  return a;
}

// Builds a server default rule. The "default" flag is what the DELETE handler looks at to refuse
// removal.
json rule(const std::string& id, json conditions, json actions, bool enabled = true) {
  return {{"rule_id", id}, {"default", true}, {"enabled", enabled}, {"conditions", std::move(conditions)}, {"actions", std::move(actions)}};
}

json match(const std::string& key, const std::string& pattern) {
  return {{"kind", "event_match"}, {"key", key}, {"pattern", pattern}};
}

// Splits a dotted key; "\." is a literal dot.
std::vector<std::string> split_key(const std::string& key) {
  // Starts with one empty part, so out.back() is valid from the first character. The key
  // content.m\.mentions.room gives "content", "m.mentions" and "room".
  std::vector<std::string> out(1);
  for (size_t i = 0; i < key.size(); ++i) {
    // Only a dot or another backslash can be escaped. A backslash before anything else is kept as
    // an ordinary character.
    if (key[i] == '\\' && i + 1 < key.size() && (key[i + 1] == '.' || key[i + 1] == '\\')) out.back() += key[++i];
    else if (key[i] == '.') out.emplace_back();
    else out.back() += key[i];
  }
  return out;
}

// Returns null when a part is missing or when the path runs through something that isn't an
// object. The result points into the event, so it must not outlive it.
const json* lookup(const json& event, const std::string& key) {
  const json* cur = &event;
  for (const auto& part : split_key(key)) {
    if (!cur->is_object() || !cur->contains(part)) return nullptr;
    cur = &(*cur)[part];
  }
  return cur;
}


// Looks for the word, ignoring case, with no letter or digit touching it on either side. For "bob"
// in "bobby bob", the hit at 0 fails because "b" follows; the search goes on from 1, and the hit
// at 6 passes because it ends the text.
bool word_match(const std::string& body, const std::string& word) {
  std::string b = to_lower(body), w = to_lower(word);
  // An empty word would be found at every position, so it's turned away here. A content rule
  // without a pattern thus matches nothing.
  if (w.empty()) return false;
  for (size_t at = b.find(w); at != std::string::npos; at = b.find(w, at + 1)) {
    bool left = at == 0 || !std::isalnum(static_cast<unsigned char>(b[at - 1]));
    bool right = at + w.size() >= b.size() || !std::isalnum(static_cast<unsigned char>(b[at + w.size()]));
    if (left && right) return true;
  }
  return false;
}

// Returns a reference into the caller's rule set, so a change made through it is saved when the
// caller stores the whole set. The set must stay alive, and its list unchanged, while the
// reference is in use.
json& find_rule(json& rules, const std::string& kind, const std::string& id) {
  if (!rules["global"].contains(kind)) not_found("Unknown push rule kind");
  for (auto& r : rules["global"][kind])
    if (r["rule_id"] == id) return r;
  not_found("Unknown push rule");
}

// Handlers call this before indexing the set by kind, because operator[] on a JSON object would
// quietly add an entry for an unknown kind.
void check_kind(const std::string& scope, const std::string& kind) {
  if (scope != "global") invalid_param("Unknown scope");
  for (const char* k : kKinds)
    if (kind == k) return;
  invalid_param("Unknown push rule kind");
}

}  // namespace

// Built per user, since some rules contain the user's own id or local part. Order within a list is
// priority: a notice that mentions the user stops at .m.rule.suppress_notices, whose empty actions
// mean no notification, before the mention rule is reached.
json Homeserver::default_push_rules(const std::string& user_id) {
  // The master rule has no conditions, so once enabled it matches every event. Being first and
  // having no actions, it then silences everything, which is why it starts disabled.
  json override_rules = json::array({
      rule(".m.rule.master", json::array(), json::array(), false),
      rule(".m.rule.suppress_notices", {match("content.msgtype", "m.notice")}, json::array()),
      rule(".m.rule.invite_for_me",
           {match("type", "m.room.member"), match("content.membership", "invite"), match("state_key", user_id)},
           json::array({"notify", {{"set_tweak", "sound"}, {"value", "default"}}, {{"set_tweak", "highlight"}, {"value", false}}})),
      rule(".m.rule.member_event", {match("type", "m.room.member")}, json::array()),
      rule(".m.rule.is_user_mention",
           {{{"kind", "event_property_contains"}, {"key", "content.m\\.mentions.user_ids"}, {"value", user_id}}},
           notify_sound(true)),
      rule(".m.rule.contains_display_name", {{{"kind", "contains_display_name"}}}, notify_sound(true)),
      rule(".m.rule.is_room_mention",
           {{{"kind", "event_property_is"}, {"key", "content.m\\.mentions.room"}, {"value", true}},
            {{"kind", "sender_notification_permission"}, {"key", "room"}}},
           json::array({"notify", {{"set_tweak", "highlight"}}})),
      rule(".m.rule.roomnotif",
           {match("content.body", "@room"), {{"kind", "sender_notification_permission"}, {"key", "room"}}},
           json::array({"notify", {{"set_tweak", "highlight"}}})),
      rule(".m.rule.tombstone", {match("type", "m.room.tombstone"), match("state_key", "")},
           json::array({"notify", {{"set_tweak", "highlight"}}})),
      rule(".m.rule.reaction", {match("type", "m.reaction")}, json::array()),
      rule(".m.rule.room.server_acl", {match("type", "m.room.server_acl"), match("state_key", "")}, json::array()),
      rule(".m.rule.suppress_edits",
           {{{"kind", "event_property_is"}, {"key", "content.m\\.relates_to.rel_type"}, {"value", "m.replace"}}},
           json::array()),
  });
  // A content rule has a pattern instead of conditions; it's matched as a whole word against the
  // message body.
  json content_rules = json::array({{{"rule_id", ".m.rule.contains_user_name"},
                                     {"default", true},
                                     {"enabled", true},
                                     {"pattern", user_localpart(user_id)},
                                     {"actions", notify_sound(true)}}});
  // A bare number means "equal to", and only joined members are counted, so this holds in a room
  // with exactly two of them.
  json two = {{"kind", "room_member_count"}, {"is", "2"}};
  // The one-to-one rules come before the general ones for the same event types. In a room of two,
  // a message takes the rule with a sound; in a larger room it falls through to the one without.
  json underride = json::array({
      rule(".m.rule.call", {match("type", "m.call.invite")},
           json::array({"notify", {{"set_tweak", "sound"}, {"value", "ring"}}, {{"set_tweak", "highlight"}, {"value", false}}})),
      rule(".m.rule.encrypted_room_one_to_one", {two, match("type", "m.room.encrypted")},
           json::array({"notify", {{"set_tweak", "sound"}, {"value", "default"}}, {{"set_tweak", "highlight"}, {"value", false}}})),
      rule(".m.rule.room_one_to_one", {two, match("type", "m.room.message")},
           json::array({"notify", {{"set_tweak", "sound"}, {"value", "default"}}, {{"set_tweak", "highlight"}, {"value", false}}})),
      rule(".m.rule.message", {match("type", "m.room.message")},
           json::array({"notify", {{"set_tweak", "highlight"}, {"value", false}}})),
      rule(".m.rule.encrypted", {match("type", "m.room.encrypted")},
           json::array({"notify", {{"set_tweak", "highlight"}, {"value", false}}})),
  });
  return {{"global",
           {{"override", override_rules}, {"content", content_rules}, {"room", json::array()}, {"sender", json::array()},
            {"underride", underride}}}};
}

// A stored set replaces the defaults entirely; the two aren't merged. The handlers that change a
// rule save the full set, so after the first change the user's defaults come from account data
// too.
json Homeserver::push_rules(const std::string& user_id) {
  auto rules = account_data(user_id, "", "m.push_rules");
  return rules ? *rules : default_push_rules(user_id);
}

// Picks the members to consider, finds each one's first matching rule and stores a row if that
// rule's actions include "notify". Recipients, the member count and power levels all come from one
// state read for the event's position.
void Homeserver::record_notifications(const Event& e) {
  StateMap state = state_at(e.room_id, e.pos);
  json event = client_event(e, std::nullopt);
  int64_t member_count = 0;
  std::vector<std::string> targets;
  for (auto& [k, s] : state) {
    if (k.first != "m.room.member") continue;
    std::string m = s.content.value("membership", "");
    if (m == "join") ++member_count;
    // The sender isn't notified of their own event. An invited user is considered only for the
    // membership event that concerns them, not for other events in the room.
    if (k.second != e.sender && (m == "join" || (m == "invite" && e.type == "m.room.member" && e.state_key == k.second)))
      targets.push_back(k.second);
  }
  for (const auto& user : targets) {
    json rules = push_rules(user);
    std::string display;
    if (auto it = state.find({"m.room.member", user}); it != state.end() && it->second.content.contains("displayname") &&
                                                          it->second.content["displayname"].is_string())
      display = it->second.content["displayname"];
    // Decides one condition for the current user. A missing field, a value of the wrong type or an
    // unknown kind makes it false, so a rule with a condition the server can't judge doesn't
    // match.
    auto condition_holds = [&](const json& c) -> bool {
      std::string kind = c.value("kind", "");
      if (kind == "event_match") {
        const json* v = lookup(event, c.value("key", ""));
        if (!v || !v->is_string()) return false;
        // Both sides are lowercased, so the glob match ignores case.
        return glob_match(to_lower(c.value("pattern", "")), to_lower(v->get<std::string>()));
      }
      if (kind == "event_property_is") {
        const json* v = lookup(event, c.value("key", ""));
        // Compares JSON values including their type, so true doesn't equal the string "true".
        return v && c.contains("value") && *v == c["value"];
      }
      if (kind == "event_property_contains") {
        const json* v = lookup(event, c.value("key", ""));
        if (!v || !v->is_array() || !c.contains("value")) return false;
        for (const auto& x : *v)
          if (x == c["value"]) return true;
        return false;
      }
      if (kind == "contains_display_name") {
        const json* body = lookup(event, "content.body");
        return body && body->is_string() && !display.empty() && word_match(body->get<std::string>(), display);
      }
      if (kind == "room_member_count") {
        std::string is = c.value("is", "");
        // Splits the text at its first digit: ">=3" gives the operator ">=" and the number 3,
        // while "2" gives an empty operator, which counts as "==". Text without a digit never
        // holds.
        size_t digits = is.find_first_of("0123456789");
        if (digits == std::string::npos) return false;
        std::string op = is.substr(0, digits);
        int64_t n = std::atoll(is.c_str() + digits);
        if (op.empty() || op == "==") return member_count == n;
        if (op == "<") return member_count < n;
        if (op == ">") return member_count > n;
        if (op == "<=") return member_count <= n;
        if (op == ">=") return member_count >= n;
        return false;
      }
      if (kind == "sender_notification_permission") {
        const json* pl = nullptr;
        if (auto it = state.find({"m.room.power_levels", ""}); it != state.end()) pl = &it->second.content;
        // The level needed is 50 unless the room's power levels give a number for this key under
        // "notifications".
        int64_t needed = 50;
        if (pl && pl->contains("notifications") && (*pl)["notifications"].is_object() &&
            (*pl)["notifications"].contains(c.value("key", "")) && (*pl)["notifications"][c.value("key", "")].is_number())
          needed = (*pl)["notifications"][c.value("key", "")];
        return power_level(state, e.sender) >= needed;
      }
      return false;
    };
    // Empty optional means no rule matched, while an empty array means a rule matched and asks for
    // nothing. The second must still end the search, or a lower rule could notify for an event
    // meant to be silent.
    std::optional<json> actions;
    for (const char* kind : kKinds) {
      for (const auto& r : rules["global"].value(kind, json::array())) {
        if (!r.value("enabled", true)) continue;
        // Starts true, so an override or underride rule with no conditions matches every event.
        bool hit = true;
        std::string k = kind;
        if (k == "content") {
          const json* body = lookup(event, "content.body");
          hit = body && body->is_string() && word_match(body->get<std::string>(), r.value("pattern", ""));
        } else if (k == "room") {
          // Room and sender rules have no conditions; the rule id itself is the room or user they
          // apply to.
          hit = r["rule_id"] == e.room_id;
        } else if (k == "sender") {
          hit = r["rule_id"] == e.sender;
        } else {
          for (const auto& c : r.value("conditions", json::array())) hit = hit && condition_holds(c);
        }
        if (hit) {
          actions = r.value("actions", json::array());
          break;
        }
      }
      // The inner break leaves only the current kind, so this one is needed to keep later kinds
      // from replacing the match.
      if (actions) break;
    }
    if (!actions) continue;
    bool notify = false, highlight = false;
    for (const auto& a : *actions) {
      if (a == "notify") notify = true;
      // If the actions hold several highlight tweaks, the last one decides.
      if (a.is_object() && a.value("set_tweak", "") == "highlight") highlight = a.value("value", true);
    }
    if (!notify) continue;
    std::optional<std::string> thread;
    // Only a thread relation fills the thread column; for any other event it stays null.
    if (e.rel_type == "m.thread") thread = e.relates_to;
    db.run("INSERT OR REPLACE INTO notifications (user_id, room_id, event_id, pos, highlight, actions, ts, thread_id) VALUES "
           "(?,?,?,?,?,?,?,?)",
           user, e.room_id, e.event_id, e.pos, highlight, actions->dump(), e.origin_server_ts, thread);
  }
}

// The handlers that change rules validate the request first, then edit a copy of the user's full
// set and store it whole. A failure on the way throws before the store, leaving the saved rules as
// they were.
void register_push(Homeserver& hs, Router& r) {
  r.add("GET", v3 + "/pushrules/", Auth::required, [&hs](Request& req) -> Response { return hs.push_rules(req.user()); });
  r.add("GET", v3 + "/pushrules/global/", Auth::required,
        [&hs](Request& req) -> Response { return hs.push_rules(req.user())["global"]; });

  r.add("GET", v3 + "/pushrules/{}/{}/{}", Auth::required, [&hs](Request& req) -> Response {
    check_kind(req.params[0], req.params[1]);
    json rules = hs.push_rules(req.user());
    return find_rule(rules, req.params[1], req.params[2]);
  });

  r.add("DELETE", v3 + "/pushrules/{}/{}/{}", Auth::required, [&hs](Request& req) -> Response {
    check_kind(req.params[0], req.params[1]);
    json rules = hs.push_rules(req.user());
    json& list = rules["global"][req.params[1]];
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i]["rule_id"] != req.params[2]) continue;
      // A rule without the flag counts as the user's own and may be removed.
      if (list[i].value("default", false)) forbidden("Default rules cannot be deleted");
      // Erasing shifts the later indexes, which does no harm because the handler returns without
      // continuing the loop.
      list.erase(i);
      hs.set_account_data(req.user(), "", "m.push_rules", rules);
      return json::object();
    }
    not_found("Unknown push rule");
  });

  r.add("PUT", v3 + "/pushrules/{}/{}/{}", Auth::required, [&hs](Request& req) -> Response {
    const std::string kind = req.params[1], id = req.params[2];
    check_kind(req.params[0], kind);
    // Default rule ids start with a dot, so this keeps a request from replacing one of them.
    if (!id.empty() && id[0] == '.') fail(400, "M_INVALID_PARAM", "Rule ids starting with '.' are reserved");
    // The path is split before its segments are percent-decoded, so an id sent with "%2F" can
    // arrive here containing a slash.
    if (id.find('/') != std::string::npos || id.find('\\') != std::string::npos || id.empty())
      invalid_param("Invalid rule id");
    const json& body = req.body();
    if (!body.contains("actions") || !body["actions"].is_array()) missing_param("Missing actions");
    // The rule is built afresh, so replacing an existing one also enables it again.
    json rule = {{"rule_id", id}, {"default", false}, {"enabled", true}, {"actions", body["actions"]}};
    if (kind == "content") {
      if (!body.contains("pattern") || !body["pattern"].is_string()) missing_param("Missing pattern");
      rule["pattern"] = body["pattern"];
    } else if (kind == "override" || kind == "underride") {
      // Conditions may be left out; the rule then matches every event.
      json conds = body.value("conditions", json::array());
      if (!conds.is_array()) bad_json("conditions must be an array");
      rule["conditions"] = conds;
    }
    json rules = hs.push_rules(req.user());
    json& list = rules["global"][kind];
    // Taking out the old rule with this id first means a repeated PUT replaces it rather than
    // adding a duplicate. Positions are then worked out in the list without it, so a rule can't be
    // its own anchor.
    json kept = json::array();
    for (auto& x : list)
      if (x["rule_id"] != id) kept.push_back(x);
    auto before = req.query("before"), after = req.query("after");
    // Without an anchor a new rule takes the highest priority of its kind.
    size_t at = 0;
    // If both anchors are given, "before" wins.
    if (before || after) {
      std::string anchor = before ? *before : *after;
      bool found = false;
      for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i]["rule_id"] == anchor) {
          // With kept as A, B, C and anchor B, "before" gives 1 and so A, new, B, C; "after" gives
          // 2 and so A, B, new, C.
          at = before ? i : i + 1;
          found = true;
        }
      if (!found) not_found("Unknown anchor rule");
    }
    kept.insert(kept.begin() + static_cast<long>(at), rule);
    list = kept;
    hs.set_account_data(req.user(), "", "m.push_rules", rules);
    return json::object();
  });

  // One pair of routes per attribute. The lambdas copy attr because they outlive the loop
  // variable.
  for (std::string attr : {"enabled", "actions"}) {
    r.add("GET", v3 + "/pushrules/{}/{}/{}/" + attr, Auth::required, [&hs, attr](Request& req) -> Response {
      check_kind(req.params[0], req.params[1]);
      json rules = hs.push_rules(req.user());
      json& rule = find_rule(rules, req.params[1], req.params[2]);
      return json{{attr, rule.value(attr, attr == "enabled" ? json(true) : json::array())}};
    });
    r.add("PUT", v3 + "/pushrules/{}/{}/{}/" + attr, Auth::required, [&hs, attr](Request& req) -> Response {
      check_kind(req.params[0], req.params[1]);
      const json& body = req.body();
      if (!body.contains(attr)) missing_param("Missing " + attr);
      if (attr == "enabled" ? !body[attr].is_boolean() : !body[attr].is_array()) bad_json(attr + " has the wrong type");
      json rules = hs.push_rules(req.user());
      json& rule = find_rule(rules, req.params[1], req.params[2]);
      // Default rules can be switched or given other actions here, though they can't be deleted.
      rule[attr] = body[attr];
      hs.set_account_data(req.user(), "", "m.push_rules", rules);
      return json::object();
    });
  }

  r.add("GET", v3 + "/notifications", Auth::required, [&hs](Request& req) -> Response {
    int64_t limit = req.query("limit") ? std::atoll(req.query("limit")->c_str()) : 20;
    // Text that isn't a number reads as 0, so it also ends up with the default of 20.
    if (limit <= 0) limit = 20;
    // The token is an exclusive upper bound on position. Without one, the list starts from the
    // newest notification.
    int64_t from = req.query("from") ? parse_token(*req.query("from")) : INT64_MAX;
    bool only_highlight = req.query("only").value_or("") == "highlight";
    // When the highlight filter is off, the bound flag is 0 and "?=0" lets every row through. One
    // row beyond the limit is fetched, to tell whether there's another page.
    auto rows = hs.db.all(
        "SELECT room_id, event_id, pos, actions, ts FROM notifications WHERE user_id=? AND pos<? AND (highlight=1 OR ?=0) "
        "ORDER BY pos DESC LIMIT ?",
        req.user(), from, only_highlight, limit + 1);
    json out = json::array();
    std::optional<int64_t> next;
    for (const auto& row : rows) {
      if (static_cast<int64_t>(out.size()) >= limit) {
        // With a limit of 2 and rows at 9, 7 and 4, the third row sets next to 7. The following
        // page asks for positions below 7 and starts at 4.
        next = out.back()["_pos"].get<int64_t>();
        break;
      }
      auto e = hs.find_event(row.text(1));
      if (!e) continue;
      // Stays at -1 when the user has no receipt in the room. Otherwise the furthest of the public
      // and private receipts counts, and a notification at or before it is read.
      int64_t read_pos = -1;
      for (const auto& rr : hs.db.all("SELECT e.pos FROM receipts r JOIN events e ON e.event_id=r.event_id WHERE r.room_id=? "
                                      "AND r.user_id=? AND r.receipt_type IN ('m.read','m.read.private')",
                                      row.text(0), req.user()))
        read_pos = std::max(read_pos, rr.integer(0));
      out.push_back({{"room_id", row.text(0)},
                     {"event", hs.client_event(*e, req.session)},
                     {"actions", json::parse(row.text(3))},
                     {"read", row.integer(2) <= read_pos},
                     {"ts", row.integer(4)},
                     {"_pos", row.integer(2)}});
    }
    // The position was carried in each entry only to work out the next token, so it's removed
    // before the answer goes out.
    for (auto& n : out) n.erase("_pos");
    json body = {{"notifications", out}};
    if (next) body["next_token"] = make_token(*next);
    return body;
  });
}

}  // namespace ths
