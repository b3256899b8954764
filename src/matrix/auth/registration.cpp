#include "matrix/auth/registration.h"

#include <QUrl>

#include <map>

#include "matrix/session/store.h"
#include "short_texts.h"

namespace tovren::matrix {

using nlohmann::json;

namespace {

constexpr std::string_view dummy = "m.login.dummy";
constexpr std::string_view terms = "m.login.terms";
constexpr std::string_view token_stage = "m.login.registration_token";

bool has_token_stage(const std::vector<std::string>& flow) {
  for (const auto& s : flow) {
    if (s == token_stage) return true;
  }
  return false;
}

// The acceptable flow with the smallest (has token stage, stage count); the first listed on ties.
const std::vector<std::string>* choose_flow(const std::vector<std::vector<std::string>>& flows, bool token_allowed) {
  const std::vector<std::string>* best = nullptr;
  for (const auto& flow : flows) {
    bool ok = true;
    for (const auto& s : flow) {
      if (!(s == dummy || s == terms || (token_allowed && s == token_stage))) ok = false;
    }
    if (!ok) continue;
    if (!best || std::pair(has_token_stage(flow), flow.size()) < std::pair(has_token_stage(*best), best->size())) best = &flow;
  }
  return best;
}

std::string flows_text(const std::vector<std::vector<std::string>>& flows) {
  std::string out;
  for (std::size_t i = 0; i < flows.size(); ++i) {
    if (i) out += " or ";
    for (std::size_t j = 0; j < flows[i].size(); ++j) {
      if (j) out += " + ";
      out += flows[i][j];
    }
  }
  return out;
}

json auth_of(std::string_view type, const std::string& session) {
  json auth = json::object();
  auth["type"] = std::string(type);
  auth["session"] = session;
  return auth;
}

}  // namespace

std::optional<UiaAnswer> parse_uia_answer(const json& body) {
  if (!body.is_object() || !body.contains("flows") || !body["flows"].is_array()) return std::nullopt;
  UiaAnswer a;
  for (const auto& f : body["flows"]) {
    std::vector<std::string> stages;
    if (f.is_object() && f.contains("stages") && f["stages"].is_array()) {
      for (const auto& s : f["stages"]) {
        if (s.is_string()) stages.push_back(s.get<std::string>());
      }
    }
    a.flows.push_back(std::move(stages));
  }
  if (body.contains("completed") && body["completed"].is_array()) {
    for (const auto& s : body["completed"]) {
      if (s.is_string()) a.completed.push_back(s.get<std::string>());
    }
  }
  if (body.contains("params")) a.params = body["params"].dump();
  if (body.contains("session") && body["session"].is_string()) a.session = body["session"].get<std::string>();
  if (body.contains("errcode") && body["errcode"].is_string()) a.error_code = body["errcode"].get<std::string>();
  if (body.contains("error") && body["error"].is_string()) a.error_message = body["error"].get<std::string>();
  return a;
}

Result<std::optional<json>> terms_params_of(const std::optional<std::string>& params) {
  json value = json::object();
  if (params) {
    value = json::parse(*params, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return fail("the stage parameters are not a JSON object");
  }
  if (!value.contains(terms)) return std::optional<json>();
  return std::optional<json>(value[std::string(terms)]);
}

Result<json> next_registration_auth(const UiaAnswer& answer, const std::optional<std::string>& token,
                                    const std::optional<json>& accepted_terms) {
  if (answer.error_code || answer.error_message) {
    return fail("The server rejected this registration step: " + answer.error_message.value_or(*answer.error_code) +
                ". Check your registration token or go back to server selection.");
  }
  const auto* flow = choose_flow(answer.flows, token.has_value());
  if (!flow) flow = choose_flow(answer.flows, true);
  if (!flow) {
    return std::unexpected(unsupported_registration_flow_error(flows_text(answer.flows)));
  }
  std::optional<std::string> next;
  for (const auto& s : *flow) {
    if (std::find(answer.completed.begin(), answer.completed.end(), s) == answer.completed.end()) {
      next = s;
      break;
    }
  }
  if (!next) return fail("homeserver requested registration authentication without a remaining stage");
  if (!answer.session) return fail("homeserver did not provide a registration session");
  if (*next == dummy) return auth_of(dummy, *answer.session);
  if (*next == token_stage) {
    if (!token) return fail("enter the registration token from the homeserver administrator");
    json auth = auth_of(token_stage, *answer.session);
    auth["token"] = *token;
    return auth;
  }
  auto current = terms_params_of(answer.params);
  if (!current) return std::unexpected(current.error());
  if (*current && accepted_terms && **current == *accepted_terms) return auth_of(terms, *answer.session);
  return fail(
      "The server terms need your approval or have changed. Go back to server selection, review the terms, and try again.");
}

Result<RegistrationRequirements> collect_server_policies(const UiaAnswer& answer) {
  const auto* flow = choose_flow(answer.flows, true);
  if (!flow) {
    return fail("This server requires a registration method Tovren cannot complete. Create your account with another "
                "client, then sign in here.");
  }
  RegistrationRequirements req;
  req.token_stage = has_token_stage(*flow);
  if (std::find(flow->begin(), flow->end(), terms) == flow->end()) return req;
  auto value = terms_params_of(answer.params);
  if (!value) return std::unexpected(value.error());
  if (!*value) return fail("This server did not provide its terms. Try another server or register with another client.");
  req.terms = **value;
  const json& t = **value;
  if (!t.is_object() || !t.contains("policies") || !t["policies"].is_object()) {
    return fail("the terms parameters have no policies object");
  }
  std::map<std::string, json> policies;
  for (const auto& [id, policy] : t["policies"].items()) policies.emplace(id, policy);
  if (policies.empty()) return fail("This server did not provide any policy documents.");
  for (const auto& [id, policy] : policies) {
    if (!policy.is_object()) return fail("policy " + id + " is not an object");
    std::map<std::string, json> languages;
    for (auto it = policy.begin(); it != policy.end(); ++it) {
      if (it.key() != "version" && it.value().is_object()) languages.emplace(it.key(), it.value());
    }
    const json* entry = nullptr;
    for (const char* preferred : {"en", "en-US"}) {
      if (!entry && languages.contains(preferred)) entry = &languages[preferred];
    }
    if (!entry && !languages.empty()) entry = &languages.begin()->second;
    if (!entry) return fail("A server policy has no readable document.");
    if (!entry->contains("name") || !(*entry)["name"].is_string() || !entry->contains("url") || !(*entry)["url"].is_string()) {
      return fail("policy " + id + " has no name or url");
    }
    auto url = parse_url((*entry)["url"].get<std::string>());
    if (!url) return std::unexpected(url.error());
    if ((url->scheme() != "http" && url->scheme() != "https") || url->host().isEmpty()) {
      return fail("A server policy has an unsupported link.");
    }
    req.policies.push_back(ServerPolicy{(*entry)["name"].get<std::string>(), url_text(*url)});
  }
  return req;
}

}  // namespace tovren::matrix
