// Test-only switches on the same port: faults (delays, failures, dropped connections, hanging
// syncs), settings (login and registration flows, tokens, limits), token expiry and the log of
// typing notices.
#include "homeserver.h"

namespace ths {

namespace {

json faults_json(const Faults& f) {
  return {{"delay_ms", f.delay_ms},       {"fail_count", f.fail_count},         {"fail_status", f.fail_status},
          {"fail_errcode", f.fail_errcode}, {"retry_after_ms", f.retry_after_ms}, {"drop_count", f.drop_count},
          {"hang_sync", f.hang_sync},     {"fail_path", f.fail_path},
          {"fail_room", f.fail_room},     {"pass_count", f.pass_count},         {"slow_path", f.slow_path},
          {"slow_ms", f.slow_ms},         {"log_requests", f.log_requests}};
}

}  // namespace

void register_admin(Homeserver& hs, Router& r) {
  r.add("GET", "/_tovren_test/faults", Auth::none, [&hs](Request&) -> Response {
    std::lock_guard g(hs.faults_mutex);
    json out = faults_json(hs.faults);
    out["held_syncs"] = hs.held_syncs;
    out["syncs_answered"] = hs.syncs_answered;
    out["password_logins"] = hs.password_logins;
    return out;
  });

  r.add("POST", "/_tovren_test/faults", Auth::none, [&hs](Request& req) -> Response {
    const json& b = req.body();
    std::lock_guard g(hs.faults_mutex);
    Faults& f = hs.faults;
    f.delay_ms = b.value("delay_ms", f.delay_ms);
    f.fail_count = b.value("fail_count", f.fail_count);
    f.fail_status = b.value("fail_status", f.fail_status);
    f.fail_errcode = b.value("fail_errcode", f.fail_errcode);
    f.retry_after_ms = b.value("retry_after_ms", f.retry_after_ms);
    f.drop_count = b.value("drop_count", f.drop_count);
    f.hang_sync = b.value("hang_sync", f.hang_sync);
    f.fail_path = b.value("fail_path", f.fail_path);
    f.fail_room = b.value("fail_room", f.fail_room);
    f.pass_count = b.value("pass_count", f.pass_count);
    f.slow_path = b.value("slow_path", f.slow_path);
    f.slow_ms = b.value("slow_ms", f.slow_ms);
    if (b.value("log_requests", false) && !f.log_requests) hs.request_log.clear();
    f.log_requests = b.value("log_requests", f.log_requests);
    hs.changed.notify_all();
    return faults_json(f);
  });

  r.add("DELETE", "/_tovren_test/faults", Auth::none, [&hs](Request&) -> Response {
    std::lock_guard g(hs.faults_mutex);
    hs.faults = Faults{};
    hs.changed.notify_all();
    return faults_json(hs.faults);
  });

  r.add("GET", "/_tovren_test/config", Auth::none, [&hs](Request&) -> Response { return hs.config; });

  r.add("POST", "/_tovren_test/config", Auth::none, [&hs](Request& req) -> Response {
    for (auto& [k, v] : req.body().items()) hs.config[k] = v;
    hs.db.run("INSERT OR REPLACE INTO meta (key, value) VALUES ('config', ?)", hs.config.dump());
    return hs.config;
  });

  // Makes `count` new users ("<localpart_prefix><n>", named "<displayname_prefix><n>", no password)
  // and joins each to a room they may join, in one request: rooms with thousands of members.
  r.add("POST", "/_tovren_test/bulk_join", Auth::none, [&hs](Request& req) -> Response {
    const json& b = req.body();
    if (!b.contains("room_id") || !b["room_id"].is_string()) missing_param("Missing room_id");
    if (!b.contains("count") || !b["count"].is_number_integer()) missing_param("Missing count");
    const std::string room_id = b["room_id"].get<std::string>();
    const int64_t count = b["count"].get<int64_t>();
    if (count < 0 || count > 100000) bad_json("count must be between 0 and 100000");
    const std::string prefix = b.value("localpart_prefix", std::string("member"));
    const std::string name_prefix = b.value("displayname_prefix", prefix);
    if (!hs.room_exists(room_id)) fail(404, "M_NOT_FOUND", "Unknown room");
    auto rule = hs.state_event(room_id, "m.room.join_rules", "");
    if (!rule || rule->content.value("join_rule", "") != "public") forbidden("The room is not public");
    // Stored as the joins of new users are, without the per-event authorisation and push work that
    // would make thousands of joins take minutes.
    json ids = json::array();
    for (int64_t n = 0; n < count; ++n) {
      const std::string user_id = "@" + prefix + std::to_string(n) + ":" + hs.server_name;
      const std::string name = name_prefix + std::to_string(n);
      if (hs.user_exists(user_id)) bad_json("User " + user_id + " exists already");
      hs.db.run("INSERT INTO users (user_id, password_hash, displayname, created_ts) VALUES (?,?,?,?)", user_id,
                std::optional<std::string>(), name, Homeserver::now_ms());
      json content = {{"membership", "join"}, {"displayname", name}};
      hs.db.run("INSERT INTO events (pos, event_id, room_id, type, state_key, sender, content, origin_server_ts) "
                "VALUES (?,?,?,?,?,?,?,?)",
                hs.next_pos(), hs.new_event_id(), room_id, std::string("m.room.member"), user_id, user_id, content.dump(),
                Homeserver::now_ms());
      ids.push_back(user_id);
    }
    return json{{"user_ids", ids}};
  });

  r.add("GET", "/_tovren_test/typing_notices", Auth::none,
        [&hs](Request&) -> Response { return json{{"notices", hs.typing_notices}}; });

  r.add("GET", "/_tovren_test/receipt_requests", Auth::none,
        [&hs](Request&) -> Response { return json{{"requests", hs.receipt_requests}}; });
  r.add("GET", "/_tovren_test/requests", Auth::none, [&hs](Request&) -> Response {
    std::lock_guard g(hs.faults_mutex);
    return json{{"requests", hs.request_log}};
  });

  r.add("GET", "/_tovren_test/send_arrivals", Auth::none, [&hs](Request&) -> Response {
    std::lock_guard g(hs.faults_mutex);
    return json{{"arrivals", hs.send_arrivals}};
  });

  // Ends every access token of a user, as if it had run out (the next request gets soft_logout).
  // With "refresh_tokens": true the user's refresh tokens are forgotten too, so a refresh is
  // refused while the devices stay.
  r.add("POST", "/_tovren_test/expire_tokens", Auth::none, [&hs](Request& req) -> Response {
    const json& b = req.body();
    if (!b.contains("user_id") || !b["user_id"].is_string()) missing_param("Missing user_id");
    const std::string user_id = b["user_id"].get<std::string>();
    hs.db.run("UPDATE access_tokens SET expires_at=0 WHERE user_id=?", user_id);
    json out = {{"expired", hs.db.changes()}};
    if (b.value("refresh_tokens", false)) {
      hs.db.run("DELETE FROM refresh_tokens WHERE user_id=?", user_id);
      out["refresh_tokens_forgotten"] = hs.db.changes();
    }
    return out;
  });
}

}  // namespace ths
