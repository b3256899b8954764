/*
 * Turns the JSON answers of discovery, login, refresh, OpenID and interactive authentication into
 * typed values. Answers lacking a field the caller can't do without fail with kind parse, while
 * optional fields fall back to empty or default values. Only parse_uia_challenge starts from raw
 * text.
 */
#include "mx/api/auth.h"

#include <QUrl>

#include "mx/events/events.h"

namespace mx::api {

Result<std::string> parse_well_known(const json& answer) {
  auto hs = json_object(answer, "m.homeserver");
  auto base = hs ? json_string(*hs, "base_url") : std::string();
  if (base.empty()) return fail(ErrorKind::parse, "the server's discovery information names no homeserver");
  QUrl url(QString::fromStdString(base));
  // QUrl accepts relative references, so "example.org" is valid but has an empty scheme; the
  // scheme check is what refuses it.
  if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) {
    return fail(ErrorKind::parse, "the server's discovery information names an invalid homeserver URL");
  }
  return base;
}

std::vector<std::string> parse_versions(const json& answer) {
  std::vector<std::string> out;
  if (auto versions = json_array(answer, "versions")) {
    for (const auto& s : *versions) {
      // Entries that are not strings are skipped, and the rest keep their order.
      if (auto v = json_as_string(s)) out.emplace_back(*v);
    }
  }
  return out;
}

Result<LoginResponse> parse_login_response(const json& answer) {
  LoginResponse r{json_string(answer, "user_id"), json_string(answer, "device_id"), json_string(answer, "access_token"),
                  optional_string(answer, "refresh_token")};
  // A missing device ID does not fail the login, so callers may get an empty one.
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
  // A missing lifetime reads as 0 seconds and does not fail the parse.
  t.expires_in = json_int_or(answer, "expires_in", 0);
  if (t.access_token.empty()) return fail(ErrorKind::parse, "the OpenID answer has no access token");
  return t;
}

std::optional<UiaChallenge> parse_uia_challenge(const std::string& body) {
  auto j = json_parse_bounded(body);
  // The "flows" array alone decides whether a body counts as a challenge; session, completed and
  // params may be absent.
  auto flows = json_array(j, "flows");
  if (!flows) return std::nullopt;
  auto strings = [](const json* list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const auto& s : *list) {
      if (auto v = json_as_string(s)) out.emplace_back(*v);
    }
    return out;
  };
  UiaChallenge c;
  c.session = json_string(j, "session");
  // A flow without a "stages" array is kept as an empty list, so positions match the answer.
  for (const auto& f : *flows) c.flows.push_back(strings(json_array(f, "stages")));
  c.completed = strings(json_array(j, "completed"));
  if (auto params = json_object(j, "params")) c.params = *params;
  return c;
}

}  // namespace mx::api
