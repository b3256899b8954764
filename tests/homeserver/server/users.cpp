// Profiles, the user directory, account data and OpenID tokens.
#include <algorithm>

#include "homeserver.h"

namespace ths {

namespace {


// NULL columns are left out of the object, so callers test contains() for an unset field, and a
// user with neither column set yields {}. not_found has to leave by throwing, since row is
// dereferenced right after it.
json profile_of(Homeserver& hs, const std::string& user_id) {
  auto row = hs.db.one("SELECT displayname, avatar_url FROM users WHERE user_id=?", user_id);
  if (!row) not_found("Profile not found");
  json out = json::object();
  if (!row->is_null(0)) out["displayname"] = row->text(0);
  if (!row->is_null(1)) out["avatar_url"] = row->text(1);
  return out;
}

// A profile change is announced in every room the user is joined to.
void propagate_profile(Homeserver& hs, const std::string& user_id) {
  // Read back from the database, so the caller must store the new value before calling
  // propagate_profile.
  json profile = profile_of(hs, user_id);
  for (const auto& room : hs.rooms_of(user_id, "join")) {
    auto current = hs.state_event(room, "m.room.member", user_id);
    json content = current ? current->content : json{{"membership", "join"}};
    // Both fields are dropped before the merge because profile omits unset ones; a cleared
    // displayname would otherwise survive from the old content. Other keys of the member event are
    // kept, except the reason, which belonged to the earlier event.
    content.erase("displayname");
    content.erase("avatar_url");
    content.erase("reason");
    for (auto& [k, v] : profile.items()) content[k] = v;
    // Setting the same name again leaves the content equal, and no new member event goes to that
    // room.
    if (current && current->content == content) continue;
    try {
      hs.send_event(room, user_id, "m.room.member", content, user_id);
    } catch (const MatrixError&) {
      // A room that refuses the change keeps the old profile.
    }
  }
}

// Both account data PUT handlers call this before storing. The comparison is exact, and reads are
// not restricted by it.
void check_account_data_type(const std::string& type) {
  if (type == "m.fully_read" || type == "m.push_rules")
    fail(405, "M_BAD_JSON", "This type of account data is controlled by the server");
}

}  // namespace

// Global account data is stored under an empty room_id. An overwrite also takes a fresh pos, so a
// changed value ranks after whatever was numbered before it.
void Homeserver::set_account_data(const std::string& user_id, const std::string& room_id, const std::string& type,
                                  const json& content) {
  db.run("INSERT OR REPLACE INTO account_data (user_id, room_id, type, content, pos) VALUES (?,?,?,?,?)", user_id,
         room_id, type, content.dump(), next_pos());
}

// nullopt means there is no such row, which the handlers report as not found; a stored {} comes
// back as an empty object.
std::optional<json> Homeserver::account_data(const std::string& user_id, const std::string& room_id,
                                             const std::string& type) {
  auto row = db.one("SELECT content FROM account_data WHERE user_id=? AND room_id=? AND type=?", user_id, room_id, type);
  if (!row) return std::nullopt;
  return json::parse(row->text(0));
}

// The handlers keep a reference to hs, so it must outlive the router. Path parameters arrive by
// position: the first {} of a pattern is params[0].
void register_users(Homeserver& hs, Router& r) {
  r.add("GET", v3 + "/profile/{}", Auth::optional,
        [&hs](Request& req) -> Response { return profile_of(hs, req.params[0]); });

  for (std::string field : {"displayname", "avatar_url"}) {
    // field is captured by value because the loop variable is gone by the time a request comes in.
    r.add("GET", v3 + "/profile/{}/" + field, Auth::optional, [&hs, field](Request& req) -> Response {
      json p = profile_of(hs, req.params[0]);
      if (!p.contains(field)) not_found("Profile field not set");
      return json{{field, p[field]}};
    });
    r.add("PUT", v3 + "/profile/{}/" + field, Auth::required, [&hs, field](Request& req) -> Response {
      if (req.params[0] != req.user()) forbidden("Cannot change another user's profile");
      const json& body = req.body();
      if (!body.contains(field)) missing_param("Missing " + field);
      if (!body[field].is_string() && !body[field].is_null()) bad_json(field + " must be a string");
      // A JSON null passes the type check and leaves value empty, while an absent key has been
      // refused already.
      std::optional<std::string> value;
      if (body[field].is_string()) value = body[field].get<std::string>();
      // size() counts bytes, not characters: 128 two-byte UTF-8 letters make 256 and pass, 129
      // make 258 and are refused.
      if (field == "displayname" && value && value->size() > 256) bad_json("displayname is too long");
      // SQL cannot bind a column name as a parameter, so it is picked from two literals; the value
      // and the user id are bound.
      hs.db.run("UPDATE users SET " + std::string(field == "displayname" ? "displayname" : "avatar_url") +
                    "=? WHERE user_id=?",
                value, req.user());
      propagate_profile(hs, req.user());
      return json::object();
    });
  }

  r.add("POST", v3 + "/user_directory/search", Auth::required, [&hs](Request& req) -> Response {
    const json& body = req.body();
    if (!body.contains("search_term") || !body["search_term"].is_string()) missing_param("Missing search_term");
    // An empty term is found in any string, so it matches every visible user that has a row in
    // users.
    std::string term = to_lower(body["search_term"]);
    int64_t limit = body.contains("limit") && body["limit"].is_number_integer() ? body["limit"].get<int64_t>() : 10;
    // Users who share a room with the searcher, or are in a public room.
    std::set<std::string> visible;
    for (const auto& room : hs.rooms_of(req.user(), "join"))
      for (const auto& u : hs.joined_members(room)) visible.insert(u);
    for (const auto& row : hs.db.all("SELECT room_id FROM rooms")) {
      auto jr = hs.state_event(row.text(0), "m.room.join_rules", "");
      if (jr && jr->content.value("join_rule", "") == "public")
        for (const auto& u : hs.joined_members(row.text(0))) visible.insert(u);
    }
    json results = json::array();
    bool limited = false;
    // The set holds a user met in several rooms once, and its order makes the results sorted by
    // user id.
    for (const auto& u : visible) {
      auto row = hs.db.one("SELECT displayname, avatar_url FROM users WHERE user_id=?", u);
      if (!row) continue;
      std::string name = row->is_null(0) ? "" : row->text(0);
      // The term may sit anywhere in the full id, server part included: "local" finds
      // @bob:localhost.
      if (to_lower(u).find(term) == std::string::npos && to_lower(name).find(term) == std::string::npos) continue;
      // Tested after the match, so limited means that a further match exists. With limit 2, a
      // third match sets it and ends the loop, while exactly two matches leave it false.
      if (static_cast<int64_t>(results.size()) >= limit) {
        limited = true;
        break;
      }
      json entry = {{"user_id", u}};
      if (!name.empty()) entry["display_name"] = name;
      if (!row->is_null(1)) entry["avatar_url"] = row->text(1);
      results.push_back(entry);
    }
    return json{{"results", results}, {"limited", limited}};
  });

  r.add("PUT", v3 + "/user/{}/account_data/{}", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot add account data for other users");
    check_account_data_type(req.params[1]);
    hs.set_account_data(req.user(), "", req.params[1], req.body());
    return json::object();
  });
  r.add("GET", v3 + "/user/{}/account_data/{}", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot read account data of other users");
    auto c = hs.account_data(req.user(), "", req.params[1]);
    if (!c) not_found("Account data not found");
    return *c;
  });
  r.add("PUT", v3 + "/user/{}/rooms/{}/account_data/{}", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot add account data for other users");
    // An empty path segment also matches {}, and storing it would write global account data, which
    // uses the empty room_id.
    if (req.params[1].empty() || req.params[1][0] != '!') invalid_param("Invalid room id");
    check_account_data_type(req.params[2]);
    hs.set_account_data(req.user(), req.params[1], req.params[2], req.body());
    return json::object();
  });
  r.add("GET", v3 + "/user/{}/rooms/{}/account_data/{}", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot read account data of other users");
    auto c = hs.account_data(req.user(), req.params[1], req.params[2]);
    if (!c) not_found("Account data not found");
    return *c;
  });

  r.add("POST", v3 + "/user/{}/openid/request_token", Auth::required, [&hs](Request& req) -> Response {
    if (req.params[0] != req.user()) forbidden("Cannot request tokens for other users");
    std::string token = hs.random_id(32);
    // The table gets the digest, so the token itself appears only in this answer. The expiry is
    // kept in milliseconds (3600 * 1000) and must agree with expires_in, which is in seconds.
    hs.db.run("INSERT INTO openid_tokens (token, user_id, expires_at) VALUES (?,?,?)", Homeserver::sha256_hex(token),
              req.user(), Homeserver::now_ms() + 3600 * 1000);
    return json{{"access_token", token},
                {"token_type", "Bearer"},
                {"matrix_server_name", hs.server_name},
                {"expires_in", 3600}};
  });

  // What a relying party asks to check an OpenID token.
  r.add("GET", "/_matrix/federation/v1/openid/userinfo", Auth::none, [&hs](Request& req) -> Response {
    auto token = req.query("access_token");
    if (!token) fail(401, "M_UNKNOWN_TOKEN", "Missing token");
    auto row = hs.db.one("SELECT user_id, expires_at FROM openid_tokens WHERE token=?", Homeserver::sha256_hex(*token));
    // Unknown and expired tokens give the same error, and a token is already expired at the exact
    // millisecond of expires_at. The row stays, so a token can be looked up repeatedly until then.
    if (!row || row->integer(1) <= Homeserver::now_ms()) fail(401, "M_UNKNOWN_TOKEN", "Invalid token");
    return json{{"sub", row->text(0)}};
  });
}

}  // namespace ths
