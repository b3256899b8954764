// Server discovery, supported versions and capabilities.
#include <httplib.h>

#include "homeserver.h"

namespace ths {

void register_discovery(Homeserver& hs, Router& r) {
  // The setting "well_known" replaces the document: an object is answered as it is, false answers
  // 404 (a server name with no discovery document).
  r.add("GET", "/.well-known/matrix/client", Auth::none, [&hs](Request& req) -> Response {
    // Without the setting, or when it is neither an object nor false, control falls through to the
    // generated document below.
    if (auto set = hs.config.find("well_known"); set != hs.config.end()) {
      if (set->is_object()) return *set;
      if (*set == false) not_found("No discovery document");
    }
    // Echoing the Host header gives the client back the address it reached the server by,
    // including its port. The socket's local address serves only when the header is empty.
    std::string host = req.header("Host");
    if (host.empty()) host = req.http.local_addr + ":" + std::to_string(req.http.local_port);
    return json{{"m.homeserver", {{"base_url", "http://" + host}}}};
  });

  r.add("GET", "/_matrix/client/versions", Auth::optional, [](Request&) -> Response {
    return json{{"versions", {"r0.6.1", "v1.1", "v1.2", "v1.3", "v1.4", "v1.5", "v1.6", "v1.7", "v1.8", "v1.9", "v1.10",
                              "v1.11"}},
                {"unstable_features", json{{"org.matrix.msc4306", true}}}};
  });

  r.add("GET", "/_matrix/client/v3/capabilities", Auth::required, [](Request&) -> Response {
    json versions = json::object();
    // Room versions are strings in the protocol, so the keys run from "1" to "12". The default of
    // "10" below agrees with the fallback version that send_event uses when a room has none
    // recorded.
    for (int v = 1; v <= 12; ++v) versions[std::to_string(v)] = "stable";
    return json{{"capabilities",
                 {{"m.change_password", {{"enabled", true}}},
                  {"m.room_versions", {{"default", "10"}, {"available", versions}}},
                  {"m.set_displayname", {{"enabled", true}}},
                  {"m.set_avatar_url", {{"enabled", true}}},
                  {"m.3pid_changes", {{"enabled", false}}},
                  {"m.get_login_token", {{"enabled", false}}}}}};
  });
}

}  // namespace ths
