#include "matrix/api/auth.h"

#include <QUrl>

#include "matrix/events.h"

namespace mx::api {

Result<std::string> parse_well_known(const json& answer) {
  auto hs = json_object(answer, "m.homeserver");
  auto base = hs ? json_string(*hs, "base_url") : std::string();
  if (base.empty()) return fail(ErrorKind::parse, "the server's discovery information names no homeserver");
  QUrl url(QString::fromStdString(base));
  if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) {
    return fail(ErrorKind::parse, "the server's discovery information names an invalid homeserver URL");
  }
  return base;
}

std::vector<std::string> parse_versions(const json& answer) {
  std::vector<std::string> out;
  if (auto it = answer.is_object() ? answer.find("versions") : answer.end(); it != answer.end() && it->is_array()) {
    for (const auto& s : *it) {
      if (s.is_string()) out.push_back(s.get<std::string>());
    }
  }
  return out;
}

std::vector<LoginFlow> parse_login_flows(const json& answer) {
  std::vector<LoginFlow> out;
  if (auto it = answer.is_object() ? answer.find("flows") : answer.end(); it != answer.end() && it->is_array()) {
    for (const auto& f : *it) {
      auto type = json_string(f, "type");
      if (!type.empty()) out.push_back(LoginFlow{type});
    }
  }
  return out;
}

Result<LoginResponse> parse_login_response(const json& answer) {
  LoginResponse r{json_string(answer, "user_id"), json_string(answer, "device_id"), json_string(answer, "access_token"),
                  optional_string(answer, "refresh_token")};
  if (r.user_id.empty() || r.access_token.empty()) return fail(ErrorKind::parse, "the login answer has no user ID or access token");
  return r;
}

Result<RefreshResponse> parse_refresh_response(const json& answer) {
  RefreshResponse r{json_string(answer, "access_token"), optional_string(answer, "refresh_token")};
  if (r.access_token.empty()) return fail(ErrorKind::parse, "the refresh answer has no access token");
  return r;
}

Result<OpenIdToken> parse_openid_token(const json& answer) {
  OpenIdToken t{json_string(answer, "access_token"), json_string(answer, "token_type"), json_string(answer, "matrix_server_name"), 0};
  if (auto e = answer.find("expires_in"); answer.is_object() && e != answer.end() && e->is_number_integer()) t.expires_in = e->get<std::int64_t>();
  if (t.access_token.empty()) return fail(ErrorKind::parse, "the OpenID answer has no access token");
  return t;
}

std::optional<UiaChallenge> parse_uia_challenge(const std::string& body) {
  auto j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("flows") || !j["flows"].is_array()) return std::nullopt;
  UiaChallenge c;
  if (j.contains("session") && j["session"].is_string()) c.session = j["session"].get<std::string>();
  for (const auto& f : j["flows"]) {
    std::vector<std::string> stages;
    if (f.is_object() && f.contains("stages") && f["stages"].is_array()) {
      for (const auto& s : f["stages"]) {
        if (s.is_string()) stages.push_back(s.get<std::string>());
      }
    }
    c.flows.push_back(std::move(stages));
  }
  if (j.contains("completed") && j["completed"].is_array()) {
    for (const auto& s : j["completed"]) {
      if (s.is_string()) c.completed.push_back(s.get<std::string>());
    }
  }
  if (j.contains("params") && j["params"].is_object()) c.params = j["params"];
  return c;
}

}  // namespace mx::api
