// Login, logout, registration with interactive authentication, refresh tokens, passwords, devices.
#include <algorithm>
#include <cctype>

#include "homeserver.h"

namespace ths {

// Keeps accounts, devices and their tokens in the database and puts the HTTP routes for them on
// the router. Password login, registration and refresh end in issue_login, which writes the
// device, refresh token and access token rows; session_for_token later turns a presented access
// token back into a user and device through its hash. Password changes, device deletion and
// registration first pass require_uia, which returns only once a whole flow is done and otherwise
// leaves through fail. The code relies throughout on fail and its shorthands not returning.
std::optional<Session> Homeserver::session_for_token(const std::string& token, bool& expired) {
  expired = false;
  auto row = db.one("SELECT user_id, device_id, expires_at, refresh_hash FROM access_tokens WHERE token_hash=?", sha256_hex(token));
  if (!row) return std::nullopt;
  // A NULL expiry means the token never runs out. An expires_at equal to the current millisecond
  // already counts as expired, and 0 does so at once. Only this case sets `expired`; a token
  // without a row leaves it false, so the caller can tell the two apart.
  if (!row->is_null(2) && row->integer(2) <= now_ms()) {
    expired = true;
    return std::nullopt;
  }
  // The first use of the tokens a refresh gave revokes the refresh token they replaced.
  if (!row->is_null(3)) revoke_replaced_refresh_token(row->text(3));
  return Session{row->text(0), row->text(1)};
}

// Drops the refresh token that the given one replaced. If refreshing with A gave B, B's row holds
// A's hash: the first call for B deletes A, and later calls for B stop at the first query. A token
// from a plain login replaces nothing, so the call does nothing for it.
void Homeserver::revoke_replaced_refresh_token(const std::string& refresh_hash) {
  auto row = db.one("SELECT replaces_hash FROM refresh_tokens WHERE token_hash=? AND replaces_hash IS NOT NULL", refresh_hash);
  if (!row) return;
  db.run("DELETE FROM refresh_tokens WHERE token_hash=?", row->text(0));
  // Clearing the link is what makes the revocation happen once; session_for_token calls this for
  // each request whose token has a refresh hash.
  db.run("UPDATE refresh_tokens SET replaces_hash=NULL WHERE token_hash=?", refresh_hash);
}

bool Homeserver::user_exists(const std::string& user_id) {
  return db.one("SELECT 1 FROM users WHERE user_id=?", user_id).has_value();
}

namespace {

// Upper-case letters are refused here, so callers lower-case the name first. An empty name needs
// its own test because all_of is true for an empty range.
bool valid_localpart(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '=' || c == '-' ||
           c == '/' || c == '+';
  });
}


// The full user id for a login identifier or registration name (localpart or full id).
std::string qualify(Homeserver& hs, const std::string& name) {
  // A name starting with '@' is taken as a full id and keeps its own server part. Otherwise
  // "Alice" on server "hs.test" becomes "@alice:hs.test".
  if (!name.empty() && name[0] == '@') return to_lower(name);
  return "@" + to_lower(name) + ":" + hs.server_name;
}

// Returns normally only if the name can be registered; the characters are tested before the
// length, and the database is asked last.
void check_username(Homeserver& hs, const std::string& localpart) {
  if (!valid_localpart(localpart)) fail(400, "M_INVALID_USERNAME", "User ID can only contain characters a-z, 0-9, or '=_-./+'");
  std::string user_id = "@" + localpart + ":" + hs.server_name;
  // The limit covers the whole id, with '@', ':' and the server name. With a server name of 10
  // characters, 243 are left for the localpart.
  if (user_id.size() > 255) fail(400, "M_INVALID_USERNAME", "User ID is too long");
  if (hs.user_exists(user_id)) fail(400, "M_USER_IN_USE", "User ID already taken.");
}

// A missing key and an explicit null both give "", so callers treat an empty string as not given.
// A value of another type is an error and is not converted.
std::string optional_string(const json& body, const char* key) {
  if (!body.contains(key) || body[key].is_null()) return {};
  if (!body[key].is_string()) bad_json(std::string(key) + " must be a string");
  return body[key].get<std::string>();
}

// Only a JSON true or false is accepted: 1 or "true" is refused, while a missing key or null gives
// the fallback.
bool optional_bool(const json& body, const char* key, bool fallback) {
  if (!body.contains(key) || body[key].is_null()) return fallback;
  if (!body[key].is_boolean()) bad_json(std::string(key) + " must be a boolean");
  return body[key].get<bool>();
}

// Creates (or reuses) the device and issues its tokens; a refresh names the refresh token the new
// ones replace (`replaces_hash`).
json issue_login(Homeserver& hs, const std::string& user_id, std::string device_id, const std::string& display_name,
                 bool want_refresh, const std::optional<std::string>& replaces_hash = std::nullopt) {
  // A client that names no device gets a new one with a random id.
  if (device_id.empty()) device_id = hs.random_id(10);
  bool existing = hs.db.one("SELECT 1 FROM devices WHERE user_id=? AND device_id=?", user_id, device_id).has_value();
  // A login on a known device ends its earlier tokens. A refresh must not do so here, because the
  // refresh token it used has to stay valid until the new ones are used; the refresh handler
  // removes the rest itself.
  if (existing && !replaces_hash) {
    hs.db.run("DELETE FROM access_tokens WHERE user_id=? AND device_id=?", user_id, device_id);
    hs.db.run("DELETE FROM refresh_tokens WHERE user_id=? AND device_id=?", user_id, device_id);
  } else if (!existing) {
    // The display name is only used when the device is new; logging in again on a known device
    // keeps the stored name. An empty name is stored as NULL, which device_json then leaves out.
    hs.db.run("INSERT INTO devices (user_id, device_id, display_name, last_seen_ts, last_seen_ip) VALUES (?,?,?,?,?)",
              user_id, device_id, display_name.empty() ? std::optional<std::string>() : display_name, Homeserver::now_ms(),
              "127.0.0.1");
    hs.mark_device_list_changed(user_id);
  }
  // The plain token exists only in the answer. The database gets its SHA-256 hash, so a token
  // cannot be read back later.
  std::string token = "syt_" + hs.random_id(40);
  json out = {{"user_id", user_id}, {"access_token", token}, {"device_id", device_id}, {"home_server", hs.server_name}};
  // Without a refresh token both stay empty and are stored as NULL: the access token then has no
  // expiry, and session_for_token has nothing to revoke.
  std::optional<int64_t> expires;
  std::optional<std::string> refresh_hash;
  if (want_refresh) {
    std::string refresh = "syr_" + hs.random_id(40);
    // The default of 300000 ms is five minutes. With a setting of 0 or less the client still gets
    // a refresh token, but the access token does not expire and expires_in_ms is left out.
    int64_t lifetime = hs.config.value("access_token_lifetime_ms", int64_t{300000});
    if (lifetime > 0) {
      expires = Homeserver::now_ms() + lifetime;
      out["expires_in_ms"] = lifetime;
    }
    // The same hash goes into the access token's row below. That link lets the first use of the
    // access token revoke the older refresh token.
    refresh_hash = Homeserver::sha256_hex(refresh);
    hs.db.run("INSERT INTO refresh_tokens (token_hash, user_id, device_id, replaces_hash) VALUES (?,?,?,?)", *refresh_hash,
              user_id, device_id, replaces_hash);
    out["refresh_token"] = refresh;
  }
  hs.db.run("INSERT INTO access_tokens (token_hash, user_id, device_id, expires_at, refresh_hash) VALUES (?,?,?,?,?)",
            Homeserver::sha256_hex(token), user_id, device_id, expires, refresh_hash);
  return out;
}

// Removes the device with its tokens, keys and waiting to-device messages. With the token rows
// gone, its sessions end as unknown tokens and not as expired ones. An id the user does not have
// deletes nothing, but the device list is still marked as changed.
void delete_device(Homeserver& hs, const std::string& user_id, const std::string& device_id) {
  hs.db.run("DELETE FROM access_tokens WHERE user_id=? AND device_id=?", user_id, device_id);
  hs.db.run("DELETE FROM refresh_tokens WHERE user_id=? AND device_id=?", user_id, device_id);
  hs.db.run("DELETE FROM devices WHERE user_id=? AND device_id=?", user_id, device_id);
  hs.db.run("DELETE FROM device_keys WHERE user_id=? AND device_id=?", user_id, device_id);
  hs.db.run("DELETE FROM one_time_keys WHERE user_id=? AND device_id=?", user_id, device_id);
  hs.db.run("DELETE FROM to_device WHERE user_id=? AND device_id=?", user_id, device_id);
  hs.mark_device_list_changed(user_id);
}

// Reads columns by position, so a query must select device_id, display_name, last_seen_ts and
// last_seen_ip in that order. NULL columns are left out of the answer.
json device_json(const Row& r) {
  json d = {{"device_id", r.text(0)}};
  if (!r.is_null(1)) d["display_name"] = r.text(1);
  if (!r.is_null(2)) d["last_seen_ts"] = r.integer(2);
  if (!r.is_null(3)) d["last_seen_ip"] = r.text(3);
  return d;
}

const json kPasswordFlows = json::array({{{"stages", json::array({"m.login.password"})}}});

}  // namespace

// Runs interactive authentication over several requests. Each request may complete one stage,
// progress is kept in hs.uia_sessions, and a 401 with the session id goes out until the completed
// stages equal one of the flows. Callers therefore run it before they change anything, and the
// client has to repeat its whole request body each time, since only the last one is acted on.
void require_uia(Homeserver& hs, Request& req, const json& flows, const std::string& kind, const std::string& user_id) {
  // A DELETE may come without a body; that counts as an empty object and leads to the first
  // challenge.
  const json body = req.http.body.empty() ? json::object() : req.body();
  json params = json::object();
  for (const auto& f : flows)
    for (const auto& s : f.value("stages", json::array()))
      if (s == "m.login.terms") params["m.login.terms"] = {{"policies", hs.config["terms_policies"]}};

  // Sends the flows, parameters and session id the client needs to go on. The answer uses the
  // local `params` and not the session's copy, so the "_order" entry kept there is not sent.
  auto challenge = [&](const std::string& session, const std::vector<std::string>& completed, const std::string& errcode,
                       const std::string& error) {
    json extra = {{"flows", flows}, {"params", params}, {"session", session}};
    if (!completed.empty()) extra["completed"] = completed;
    fail(401, errcode, error, extra);
  };

  // The first request normally has no auth object. It opens a session and ends here with the 401
  // that names it.
  if (!body.contains("auth") || !body["auth"].is_object()) {
    std::string session = hs.random_id(24);
    hs.uia_sessions[session] = Homeserver::UiaSession{{}, params, kind, user_id};
    challenge(session, {}, "", "");
  }
  const json& auth = body["auth"];
  std::string session = auth.contains("session") && auth["session"].is_string() ? auth["session"].get<std::string>() : "";
  // An auth object without a session id starts a new session and goes straight on, so a flow with
  // a single password stage can be finished in one request.
  if (session.empty()) {
    session = hs.random_id(24);
    hs.uia_sessions[session] = Homeserver::UiaSession{{}, params, kind, user_id};
  }
  auto it = hs.uia_sessions.find(session);
  // A session belongs to the kind of operation it was opened for: one begun for "register" is
  // refused for "delete_device".
  if (it == hs.uia_sessions.end() || it->second.kind != kind) fail(400, "M_UNKNOWN", "Unknown session");
  auto& state = it->second;
  // The stages done so far, in the order they were done.
  std::vector<std::string> completed;
  if (state.params.contains("_order"))
    for (const auto& s : state.params["_order"]) completed.push_back(s.get<std::string>());

  // Auth with a session but no type completes no stage; it skips to the flow check and normally
  // gets the current state back as a challenge.
  if (auth.contains("type")) {
    if (!auth["type"].is_string()) bad_json("auth.type must be a string");
    std::string stage = auth["type"].get<std::string>();
    bool expected_next = false;
    // A stage is accepted only if some flow starts with the completed stages and has this one
    // next. With the flow [terms, dummy] and terms done, dummy is accepted and terms again is not.
    for (const auto& f : flows) {
      const json& stages = f.value("stages", json::array());
      // Skipping flows with no stage left also keeps the index `completed.size()` below in range.
      if (stages.size() <= completed.size()) continue;
      bool prefix = true;
      for (size_t i = 0; i < completed.size(); ++i) prefix = prefix && stages[i] == completed[i];
      if (prefix && stages[completed.size()] == stage) expected_next = true;
    }
    if (!expected_next) challenge(session, completed, "M_UNRECOGNIZED", "Stage " + stage + " is not expected here");
    if (stage == "m.login.dummy" || stage == "m.login.terms") {
      // nothing to check
    } else if (stage == "m.login.registration_token") {
      std::string token = auth.contains("token") && auth["token"].is_string() ? auth["token"].get<std::string>() : "";
      bool valid = false;
      for (const auto& t : hs.config["registration_tokens"])
        if (t == token) valid = true;
      if (!valid) challenge(session, completed, "M_FORBIDDEN", "Invalid registration token");
    } else if (stage == "m.login.password") {
      std::string who;
      if (auth.contains("identifier") && auth["identifier"].is_object())
        who = auth["identifier"].value("user", "");
      else if (auth.contains("user") && auth["user"].is_string())
        who = auth["user"].get<std::string>();
      std::string password = auth.contains("password") && auth["password"].is_string() ? auth["password"].get<std::string>() : "";
      // The password is checked against the account the caller passed in, not the one named in
      // auth. A name in auth is optional, but if given it must resolve to that same account. An
      // account without a password cannot pass this stage.
      auto row = hs.db.one("SELECT password_hash FROM users WHERE user_id=?", user_id);
      bool ok = row && !row->is_null(0) && (who.empty() || qualify(hs, who) == user_id) &&
                Homeserver::verify_password(password, row->text(0));
      // A failed stage is not recorded and the session stays, so the client can try again with the
      // same session id.
      if (!ok) challenge(session, completed, "M_FORBIDDEN", "Invalid username or password");
    } else {
      challenge(session, completed, "M_UNRECOGNIZED", "Unknown authentication type");
    }
    completed.push_back(stage);
    // Saved before the flows are compared, so the next request in this session goes on from here.
    state.params["_order"] = completed;
  }
  for (const auto& f : flows) {
    // The order and number of stages must match exactly. The session is then erased, so a finished
    // one cannot authorise a second operation; `state` refers into it and must not be used after
    // this.
    if (f.value("stages", json::array()) == json(completed)) {
      hs.uia_sessions.erase(it);
      return;
    }
  }
  challenge(session, completed, "", "");
}

// The handlers hold `hs` by reference, so it must outlive the router. Routes with Auth::required
// read the user and device from the request's session without testing for one.
void register_auth(Homeserver& hs, Router& r) {
  r.add("GET", v3 + "/login", Auth::none, [&hs](Request&) -> Response {
    return json{{"flows", hs.config["login_flows"]}};
  });

  r.add("POST", v3 + "/login", Auth::none, [&hs](Request& req) -> Response {
    const json& body = req.body();
    std::string type = optional_string(body, "type");
    bool supported = false;
    // The configured flows decide which types are offered, but only the password type is carried
    // out. Another type in the settings is listed by GET and still refused by the next check.
    for (const auto& f : hs.config["login_flows"])
      if (f.value("type", "") == type) supported = true;
    if (!supported) fail(400, "M_UNKNOWN", "Unknown login type " + type);
    if (type != "m.login.password") fail(400, "M_UNKNOWN", "Unknown login type " + type);
    {
      // The counter is shared with the fault routes, which read it under the same mutex. It rises
      // before the credentials are looked at, so failed attempts count too; the block frees the
      // lock before the database work.
      std::lock_guard g(hs.faults_mutex);
      ++hs.password_logins;
    }
    std::string who;
    if (body.contains("identifier")) {
      const json& id = body["identifier"];
      if (!id.is_object()) bad_json("identifier must be an object");
      if (id.value("type", "") != "m.id.user") fail(400, "M_UNKNOWN", "Unknown identifier type");
      who = optional_string(id, "user");
    } else {
      who = optional_string(body, "user");
    }
    if (who.empty()) missing_param("Missing user");
    std::string password = optional_string(body, "password");
    std::string user_id = qualify(hs, who);
    auto row = hs.db.one("SELECT password_hash, deactivated FROM users WHERE user_id=?", user_id);
    // An unknown user, an account without a password, a deactivated one and a wrong password all
    // get the same answer. The order matters: the row and its hash must be known to exist before
    // they are read.
    if (!row || row->is_null(0) || row->integer(1) || !Homeserver::verify_password(password, row->text(0)))
      forbidden("Invalid username or password");
    return issue_login(hs, user_id, optional_string(body, "device_id"),
                       optional_string(body, "initial_device_display_name"), optional_bool(body, "refresh_token", false));
  });

  r.add("POST", v3 + "/logout", Auth::required, [&hs](Request& req) -> Response {
    // Logging out removes the whole device and not just the token that was used.
    delete_device(hs, req.user(), req.device());
    return json::object();
  });

  r.add("POST", v3 + "/logout/all", Auth::required, [&hs](Request& req) -> Response {
    for (const auto& row : hs.db.all("SELECT device_id FROM devices WHERE user_id=?", req.user()))
      delete_device(hs, req.user(), row.text(0));
    return json::object();
  });

  r.add("GET", v3 + "/account/whoami", Auth::required, [](Request& req) -> Response {
    return json{{"user_id", req.user()}, {"device_id", req.device()}, {"is_guest", false}};
  });

  r.add("GET", v3 + "/register/available", Auth::none, [&hs](Request& req) -> Response {
    auto name = req.query("username");
    if (!name) missing_param("Missing username");
    // A name that cannot be used is answered with the error from check_username; the answer never
    // holds "available": false.
    check_username(hs, to_lower(*name));
    return json{{"available", true}};
  });

  r.add("GET", "/_matrix/client/v1/register/m.login.registration_token/validity", Auth::none,
        [&hs](Request& req) -> Response {
          auto token = req.query("token");
          if (!token) missing_param("Missing token");
          bool valid = false;
          for (const auto& t : hs.config["registration_tokens"])
            if (t == *token) valid = true;
          return json{{"valid", valid}};
        });

  r.add("POST", v3 + "/register", Auth::none, [&hs](Request& req) -> Response {
    const json& body = req.body();
    std::string kind = req.query("kind").value_or("user");
    if (kind == "guest") fail(403, "M_GUEST_ACCESS_FORBIDDEN", "Guest access is disabled");
    if (kind != "user") invalid_param("Invalid kind");
    if (!hs.config.value("registration_enabled", true)) forbidden("Registration has been disabled");
    std::string username = to_lower(optional_string(body, "username"));
    // Checked before authentication, so a client learns of a bad or taken name before it goes
    // through the stages.
    if (!username.empty()) check_username(hs, username);
    std::string password = optional_string(body, "password");
    // No user exists yet, hence the empty user id. The account is written only after this returns.
    require_uia(hs, req, hs.config["registration_flows"], "register", "");
    if (username.empty()) {
      // Lower-casing the random id can make two ids equal and valid_localpart needs it, so the
      // loop tests the lower-cased form until it is free.
      do username = to_lower(hs.random_id(12));
      while (hs.user_exists("@" + username + ":" + hs.server_name));
    }
    // Puts a generated name through the same checks as a chosen one.
    check_username(hs, username);
    std::string user_id = "@" + username + ":" + hs.server_name;
    // Without a password the hash is NULL, and password login refuses the account. The localpart
    // serves as the first display name.
    hs.db.run("INSERT INTO users (user_id, password_hash, displayname, created_ts) VALUES (?,?,?,?)", user_id,
              password.empty() ? std::optional<std::string>() : Homeserver::hash_password(password), username,
              Homeserver::now_ms());
    // Stored before the inhibit_login return, so an account made without a login has its push
    // rules too.
    hs.set_account_data(user_id, "", "m.push_rules", hs.default_push_rules(user_id));
    if (optional_bool(body, "inhibit_login", false)) return json{{"user_id", user_id}, {"home_server", hs.server_name}};
    return issue_login(hs, user_id, optional_string(body, "device_id"),
                       optional_string(body, "initial_device_display_name"), optional_bool(body, "refresh_token", false));
  });

  r.add("POST", v3 + "/refresh", Auth::none, [&hs](Request& req) -> Response {
    std::string refresh = optional_string(req.body(), "refresh_token");
    if (refresh.empty()) missing_param("Missing refresh_token");
    const std::string hash = Homeserver::sha256_hex(refresh);
    auto row = hs.db.one("SELECT user_id, device_id FROM refresh_tokens WHERE token_hash=?", hash);
    // A soft_logout of false tells the client that the session is gone for good and not merely in
    // need of a refresh.
    if (!row) fail(401, "M_UNKNOWN_TOKEN", "Unknown refresh token", {{"soft_logout", false}});
    std::string user_id = row->text(0), device_id = row->text(1);
    // As the Matrix specification has it: the refresh token stays valid until the new access or
    // refresh token is used, so a client that never received (or never kept) the answer can
    // refresh again. Using it revokes the one it replaced; refreshing again replaces the tokens an
    // earlier refresh with it gave.
    hs.revoke_replaced_refresh_token(hash);
    // If A was used before and gave B, using A again deletes B here and the new token C takes its
    // place. At most one successor of A is kept.
    hs.db.run("DELETE FROM refresh_tokens WHERE replaces_hash=?", hash);
    hs.db.run("DELETE FROM access_tokens WHERE user_id=? AND device_id=?", user_id, device_id);
    // Passing the hash makes issue_login keep the row of the token just used and link the new one
    // to it.
    json login = issue_login(hs, user_id, device_id, "", true, hash);
    json out = {{"access_token", login["access_token"]}, {"refresh_token", login["refresh_token"]}};
    if (login.contains("expires_in_ms")) out["expires_in_ms"] = login["expires_in_ms"];
    return out;
  });

  // Works with or without an access token; without one, the account comes from the identifier in
  // auth.
  r.add("POST", v3 + "/account/password", Auth::optional, [&hs](Request& req) -> Response {
    const json& body = req.body();
    std::string user_id = req.session ? req.user() : "";
    if (user_id.empty()) {
      // Without a token the password stage names the user.
      const json& auth = body.value("auth", json::object());
      std::string who = auth.is_object() && auth.contains("identifier") && auth["identifier"].is_object()
                            ? auth["identifier"].value("user", "")
                            : "";
      if (who.empty()) fail(401, "M_MISSING_TOKEN", "Missing access token");
      user_id = qualify(hs, who);
    }
    if (!body.contains("new_password") || !body["new_password"].is_string()) missing_param("Missing new_password");
    // The new password is tested for before this point, so a request lacking it fails without
    // opening a session.
    require_uia(hs, req, kPasswordFlows, "password", user_id);
    hs.db.run("UPDATE users SET password_hash=? WHERE user_id=?", Homeserver::hash_password(body["new_password"]), user_id);
    // By default the user's other devices are logged out. The device that made the request stays;
    // without a session there is none to spare, and all go.
    if (optional_bool(body, "logout_devices", true)) {
      for (const auto& row : hs.db.all("SELECT device_id FROM devices WHERE user_id=?", user_id))
        if (!req.session || row.text(0) != req.device()) delete_device(hs, user_id, row.text(0));
    }
    return json::object();
  });

  r.add("GET", v3 + "/devices", Auth::required, [&hs](Request& req) -> Response {
    json devices = json::array();
    for (const auto& row : hs.db.all(
             "SELECT device_id, display_name, last_seen_ts, last_seen_ip FROM devices WHERE user_id=? ORDER BY device_id",
             req.user()))
      devices.push_back(device_json(row));
    return json{{"devices", devices}};
  });

  r.add("GET", v3 + "/devices/{}", Auth::required, [&hs](Request& req) -> Response {
    auto row = hs.db.one("SELECT device_id, display_name, last_seen_ts, last_seen_ip FROM devices WHERE user_id=? AND device_id=?",
                         req.user(), req.params[0]);
    if (!row) not_found("Device not found");
    return device_json(*row);
  });

  r.add("PUT", v3 + "/devices/{}", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    if (!hs.db.one("SELECT 1 FROM devices WHERE user_id=? AND device_id=?", req.user(), req.params[0]))
      not_found("Device not found");
    // A missing display_name changes nothing, while null clears the stored name. Any name sent,
    // even the same one, marks the device list as changed.
    if (body.contains("display_name")) {
      if (!body["display_name"].is_string() && !body["display_name"].is_null()) bad_json("display_name must be a string");
      hs.db.run("UPDATE devices SET display_name=? WHERE user_id=? AND device_id=?",
                body["display_name"].is_string() ? std::optional<std::string>(body["display_name"].get<std::string>())
                                                 : std::nullopt,
                req.user(), req.params[0]);
      hs.mark_device_list_changed(req.user());
    }
    return json::object();
  });

  r.add("DELETE", v3 + "/devices/{}", Auth::required, [&hs](Request& req) -> Response {
    // Looked up before authentication, so an unknown device gives a 404 and not a challenge.
    if (!hs.db.one("SELECT 1 FROM devices WHERE user_id=? AND device_id=?", req.user(), req.params[0]))
      not_found("Device not found");
    require_uia(hs, req, kPasswordFlows, "delete_device", req.user());
    delete_device(hs, req.user(), req.params[0]);
    return json::object();
  });

  r.add("POST", v3 + "/delete_devices", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    if (!body.contains("devices") || !body["devices"].is_array()) missing_param("Missing devices");
    // All ids are checked before anything is deleted, so a malformed list cannot leave the job
    // half done.
    for (const auto& d : body["devices"])
      if (!d.is_string()) bad_json("devices must be strings");
    require_uia(hs, req, kPasswordFlows, "delete_devices", req.user());
    for (const auto& d : body["devices"]) delete_device(hs, req.user(), d.get<std::string>());
    return json::object();
  });
}

}  // namespace ths
