/*
 * Works out what a Matrix registration needs next from the server's user-interactive
 * authentication answer. parse_uia_answer turns the JSON into a UiaAnswer; collect_server_policies
 * reads from it what the user must enter and approve, and next_registration_auth builds the object
 * for the first stage still open. Both pick their path with choose_flow and read the terms with
 * terms_params_of, so an approved value can be compared with the current one. Nothing is kept
 * between calls: progress comes from the completed stages and the session in each answer.
 */
#include "matrix/auth/registration.h"

#include <QUrl>

#include <map>

#include "mx/base/json_read.h"
#include "matrix/session/store.h"
#include "base/short_texts.h"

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
  // The result points into the caller's list and is valid only as long as that list is.
  const std::vector<std::string>* best = nullptr;
  for (const auto& flow : flows) {
    bool ok = true;
    for (const auto& s : flow) {
      // One unknown stage rules out the whole flow. A flow without stages passes.
      if (!(s == dummy || s == terms || (token_allowed && s == token_stage))) ok = false;
    }
    if (!ok) continue;
    // False sorts before true, so avoiding the token outweighs length: terms and dummy, (false,
    // 2), beat a lone token stage, (true, 1). The strict comparison keeps the earlier flow on a
    // tie.
    if (!best || std::pair(has_token_stage(flow), flow.size()) < std::pair(has_token_stage(*best), best->size())) best = &flow;
  }
  return best;
}

// Gives, for example, "m.login.terms + m.login.dummy or m.login.registration_token" for the error
// text.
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
  const json* flows = mx::json_array(body, "flows");
  // The flows array is what marks a body as such an answer; the other members may be missing.
  if (!flows) return std::nullopt;
  UiaAnswer a;
  for (const auto& f : *flows) {
    std::vector<std::string> stages;
    if (const json* listed = mx::json_array(f, "stages")) {
      for (const auto& s : *listed) {
        if (auto stage = mx::json_as_string(s)) stages.emplace_back(*stage);
      }
    }
    // A flow without a stages array is still added, as an empty one.
    a.flows.push_back(std::move(stages));
  }
  if (const json* completed = mx::json_array(body, "completed")) {
    for (const auto& s : *completed) {
      if (auto stage = mx::json_as_string(s)) a.completed.emplace_back(*stage);
    }
  }
  // The parameters are kept as JSON text, which terms_params_of parses again when it needs them.
  if (const json* params = mx::json_member(body, "params")) a.params = params->dump();
  a.session = mx::json_optional_string(body, "session");
  a.error_code = mx::json_optional_string(body, "errcode");
  a.error_message = mx::json_optional_string(body, "error");
  return a;
}

// Has three outcomes: an error for parameters that are not a JSON object, an empty value when they
// hold no terms, and otherwise the terms value. Absent parameters count as an empty object.
Result<std::optional<json>> terms_params_of(const std::optional<std::string>& params) {
  json value = json::object();
  if (params) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and is caught by the next test.
    value = json::parse(*params, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return fail("the stage parameters are not a JSON object");
  }
  const json* stage = mx::json_member(value, terms);
  if (!stage) return std::optional<json>();
  return std::optional<json>(*stage);
}

Result<json> next_registration_auth(const UiaAnswer& answer, const std::optional<std::string>& token,
                                    const std::optional<json>& accepted_terms) {
  // An error reply may list flows too, so it has to be dealt with before a stage is chosen from
  // them.
  if (answer.error_code || answer.error_message) {
    return fail("The server rejected this registration step: " + answer.error_message.value_or(*answer.error_code) +
                ". Check your registration token or go back to server selection.");
  }
  const auto* flow = choose_flow(answer.flows, token.has_value());
  // The second try admits the token stage although no token was given. A server that insists on
  // one then leads to the request to enter it below, not to the error about unsupported flows.
  if (!flow) flow = choose_flow(answer.flows, true);
  if (!flow) {
    return std::unexpected(unsupported_registration_flow_error(flows_text(answer.flows)));
  }
  std::optional<std::string> next;
  // Stages are taken in the order the flow lists them: with terms and dummy listed and terms
  // completed, dummy is next.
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
  // The approval holds only for the very value the user accepted. The comparison is by JSON
  // content, so any change on the server's side since then asks for a new approval.
  if (*current && accepted_terms && **current == *accepted_terms) return auth_of(terms, *answer.session);
  return fail(
      "The server terms need your approval or have changed. Go back to server selection, review the terms, and try again.");
}

Result<RegistrationRequirements> collect_server_policies(const UiaAnswer& answer) {
  // The token stage is admitted because this call is what finds out whether a token is needed; a
  // flow without one still wins.
  const auto* flow = choose_flow(answer.flows, true);
  if (!flow) {
    return fail("This server requires a registration method Tovren cannot complete. Create your account with another "
                "client, then sign in here.");
  }
  RegistrationRequirements req;
  req.token_stage = has_token_stage(*flow);
  // Without a terms stage there is nothing to approve, and the parameters are not looked at.
  if (std::find(flow->begin(), flow->end(), terms) == flow->end()) return req;
  auto value = terms_params_of(answer.params);
  if (!value) return std::unexpected(value.error());
  if (!*value) return fail("This server did not provide its terms. Try another server or register with another client.");
  // The whole value is kept, not just the policies read from it, because next_registration_auth
  // compares it as a whole.
  req.terms = **value;
  const json* listed = mx::json_object(**value, "policies");
  if (!listed) return fail("the terms parameters have no policies object");
  std::map<std::string, json> policies;
  for (const auto& [id, policy] : listed->items()) policies.emplace(id, policy);
  if (policies.empty()) return fail("This server did not provide any policy documents.");
  for (const auto& [id, policy] : policies) {
    if (!policy.is_object()) return fail("policy " + id + " is not an object");
    std::map<std::string, json> languages;
    for (auto it = policy.begin(); it != policy.end(); ++it) {
      // The version is no language, and members that are not objects can't hold a document.
      if (it.key() != "version" && it.value().is_object()) languages.emplace(it.key(), it.value());
    }
    const json* entry = nullptr;
    // English comes first, then US English, then the first language in key order: with "fr" and
    // "de" on offer, "de" is taken. The entry points into the map of this round and must not
    // outlive it.
    for (const char* preferred : {"en", "en-US"}) {
      if (!entry && languages.contains(preferred)) entry = &languages[preferred];
    }
    if (!entry && !languages.empty()) entry = &languages.begin()->second;
    if (!entry) return fail("A server policy has no readable document.");
    auto name = mx::json_optional_string(*entry, "name");
    auto link = mx::json_optional_string(*entry, "url");
    if (!name || !link) return fail("policy " + id + " has no name or url");
    auto url = parse_url(*link);
    if (!url) return std::unexpected(url.error());
    // Only a web address with a host is accepted, and one bad link fails the whole collection, so
    // no policy is left out of what the user sees.
    if ((url->scheme() != "http" && url->scheme() != "https") || url->host().isEmpty()) {
      return fail("A server policy has an unsupported link.");
    }
    req.policies.push_back(ServerPolicy{*name, url_text(*url)});
  }
  return req;
}

}  // namespace tovren::matrix
