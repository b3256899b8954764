// Discovery, versions, login, registration, token refresh, logout, whoami and OpenID tokens.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mx/api/request.h"
#include "mx/base/error.h"
#include "mx/http/request.h"

namespace mx::api {

inline http::Request well_known_request() {
  http::Request r;
  r.path = "/.well-known/matrix/client";
  r.authenticated = false;
  r.timeout = std::chrono::seconds(30);
  r.max_body_bytes = 64 * 1024;
  return r;
}
inline http::Request versions_request() {
  http::Request r;
  r.path = "/_matrix/client/versions";
  r.authenticated = false;
  r.timeout = std::chrono::seconds(30);
  return r;
}
inline http::Request login_flows_request() {
  http::Request r;
  r.path = "/_matrix/client/v3/login";
  r.authenticated = false;
  return r;
}

struct PasswordLogin {
  std::string user;  // a localpart or a full user id
  std::string password;
  std::optional<std::string> device_id;
  std::string initial_device_display_name;
};
inline http::Request password_login_request(const PasswordLogin& l) {
  http::Request r;
  r.method = "POST";
  r.path = "/_matrix/client/v3/login";
  r.authenticated = false;
  json body{{"type", "m.login.password"},
            {"identifier", {{"type", "m.id.user"}, {"user", l.user}}},
            {"password", l.password},
            {"refresh_token", true}};
  if (l.device_id) body["device_id"] = *l.device_id;
  if (!l.initial_device_display_name.empty()) body["initial_device_display_name"] = l.initial_device_display_name;
  r.json = std::move(body);
  r.rate_limit_retries = 0;  // a login is not retried behind the user's back
  return r;
}

struct Registration {
  std::string username;
  std::string password;
  std::optional<std::string> device_id;
  std::string initial_device_display_name;
  std::optional<json> auth;  // the interactive-auth stage being completed
};
inline http::Request register_request(const Registration& g) {
  http::Request r;
  r.method = "POST";
  r.path = "/_matrix/client/v3/register";
  r.authenticated = false;
  json body{{"username", g.username}, {"password", g.password}, {"refresh_token", true}};
  if (g.device_id) body["device_id"] = *g.device_id;
  if (!g.initial_device_display_name.empty()) body["initial_device_display_name"] = g.initial_device_display_name;
  if (g.auth) body["auth"] = *g.auth;
  r.json = std::move(body);
  r.rate_limit_retries = 0;
  return r;
}

inline http::Request refresh_request(const std::string& refresh_token) {
  http::Request r;
  r.method = "POST";
  r.path = "/_matrix/client/v3/refresh";
  r.authenticated = false;
  r.json = json{{"refresh_token", refresh_token}};
  return r;
}
inline http::Request logout_request() {
  http::Request r;
  r.method = "POST";
  r.path = "/_matrix/client/v3/logout";
  r.json = json::object();
  return r;
}
inline http::Request whoami_request() {
  http::Request r;
  r.path = "/_matrix/client/v3/account/whoami";
  return r;
}
inline http::Request openid_request(const std::string& user_id) {
  http::Request r;
  r.method = "POST";
  r.path = http::path({"_matrix", "client", "v3", "user", user_id, "openid", "request_token"});
  r.json = json::object();
  return r;
}

// The homeserver's base URL from a ".well-known/matrix/client" answer; fails with kind parse when
// it names none or an invalid one (not http or https).
Result<std::string> parse_well_known(const json& answer);
// The spec versions a versions answer lists.
std::vector<std::string> parse_versions(const json& answer);

// A login or registration answer.
struct LoginResponse {
  std::string user_id;
  std::string device_id;
  std::string access_token;
  std::optional<std::string> refresh_token;
};
// Fails with kind parse when the user id or the access token is missing.
Result<LoginResponse> parse_login_response(const json& answer);

struct RefreshResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;  // missing: keep using the old one
};
Result<RefreshResponse> parse_refresh_response(const json& answer);

struct OpenIdToken {
  std::string access_token;
  std::string token_type;
  std::string matrix_server_name;
  std::int64_t expires_in = 0;
};
// Fails with kind parse when the access token is missing.
Result<OpenIdToken> parse_openid_token(const json& answer);

// One interactive-authentication challenge: the flows, the completed stages, the session id.
struct UiaChallenge {
  std::string session;
  std::vector<std::vector<std::string>> flows;
  std::vector<std::string> completed;
  json params = json::object();
};
// Reads a challenge from the JSON body of a 401 answer; nothing when it is not one.
std::optional<UiaChallenge> parse_uia_challenge(const std::string& body);

}  // namespace mx::api
