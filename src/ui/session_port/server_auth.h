// What a server check finds: the homeserver, its server name and, where it lets new accounts
// register, what the registration asks for.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovren::ui::port {

struct ServerPolicy {
  std::string name;
  std::string url;
  bool operator==(const ServerPolicy&) const = default;
};

// What the server asks of a new account; `terms` is the server's terms stage as received (opaque
// here, handed back to the registration).
struct RegistrationRequirements {
  std::vector<ServerPolicy> policies;
  std::string terms;  // JSON text; empty without a terms stage
  bool token_required = false;
  bool operator==(const RegistrationRequirements&) const = default;
};

struct ServerAuthInfo {
  std::string homeserver;  // URL
  std::optional<std::string> server_name;
  std::optional<RegistrationRequirements> registration;
  bool operator==(const ServerAuthInfo&) const = default;
};

}  // namespace tovren::ui::port
