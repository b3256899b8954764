/*
 * Builds the join request with an empty JSON object as its body and the servers in the query.
 */
#include "mx/api/join_via.h"

namespace mx::api {

http::Request join_via_request(const std::string& room_id_or_alias, const std::vector<std::string>& via) {
  http::Request r = make("POST", client_path({"join", room_id_or_alias}), json::object());
  // Servers a and b give via=a, via=b, server_name=a, server_name=b.
  for (const std::string& server : via) r.query.emplace_back("via", server);
  for (const std::string& server : via) r.query.emplace_back("server_name", server);
  return r;
}

}  // namespace mx::api
