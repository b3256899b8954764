// Registration's interactive authentication: reading the homeserver's 401 answer, choosing a flow
// made of the stages this client completes by itself (dummy, terms, registration token), building
// the next stage's authentication data, and reading the server's policies for the sign-in screen.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tovren::matrix {

struct UiaAnswer {
  std::vector<std::vector<std::string>> flows;
  std::vector<std::string> completed;
  std::optional<std::string> params;  // the stage parameters as raw JSON text
  std::optional<std::string> session;
  std::optional<std::string> error_code;
  std::optional<std::string> error_message;
};
// Reads an interactive-authentication answer from a 401 body; nothing when it is not one.
std::optional<UiaAnswer> parse_uia_answer(const nlohmann::json& body);

struct ServerPolicy {
  std::string name;
  std::string url;
  bool operator==(const ServerPolicy&) const = default;
};

struct RegistrationRequirements {
  std::vector<ServerPolicy> policies;
  std::optional<nlohmann::json> terms;  // the terms stage's parameters as received
  bool token_stage = false;
  bool operator==(const RegistrationRequirements&) const = default;
};

Result<std::optional<nlohmann::json>> terms_params_of(const std::optional<std::string>& params);
// The "auth" object of the next registration request.
Result<nlohmann::json> next_registration_auth(const UiaAnswer& answer, const std::optional<std::string>& token,
                                              const std::optional<nlohmann::json>& accepted_terms);
Result<RegistrationRequirements> collect_server_policies(const UiaAnswer& answer);

}  // namespace tovren::matrix
