/*
 * Finds rooms in the client's store and works out what a link to a room has to carry.
 * room_link_target drives the link part: it settles for an address when the room has one, and only
 * otherwise reads members, power levels and the server ACL, which room_link_via_servers turns into
 * a short server list. The ACL check reduces a server name to its host and then tries the deny and
 * allow patterns. Apart from the store reads in the two coroutines, the helpers work only on the
 * values passed in and share no state.
 */
#include "matrix/rooms/known_room.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "mx/base/ids.h"
#include "mx/base/json_read.h"

namespace tovren::matrix {

// The result has two layers: the outer one fails when the store could not be read, and the inner
// one is empty when the store has no such room. The outer layer must be tested first, since
// `*room` is valid only on success.
QCoro::Task<Result<mx::Room>> find_known_room(mx::Client& client, std::string room_id, std::string missing_text) {
  auto room = co_await client.room(std::move(room_id));
  if (!room) co_return fail(room.error().text());
  if (!*room) co_return fail(std::move(missing_text));
  co_return std::move(**room);
}

std::string own_server_name(const mx::Client& client) { return mx::server_name_of(client.user_id()); }

namespace {

using json = nlohmann::json;

// The host of a server name: a bracketed IPv6 address with its brackets, else what comes before the port.
std::string_view server_host(std::string_view server_name) {
  // Brackets are handled before the port because an IPv6 address contains colons itself:
  // "[::1]:8448" gives "[::1]", while cutting at the first colon would leave "[". A name with no
  // closing bracket comes back whole.
  if (server_name.starts_with('[')) {
    const std::size_t close = server_name.find(']');
    return close == std::string_view::npos ? server_name : server_name.substr(0, close + 1);
  }
  return server_name.substr(0, server_name.find(':'));
}

bool is_ipv4_address(std::string_view host) {
  int groups = 0;
  std::size_t digits = 0;
  for (const char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++groups;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 3) return false;
    } else {
      return false;
    }
  }
  return groups == 3 && digits > 0;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold for non-ASCII bytes.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// "*" matches any run of characters (none too), "?" exactly one; the rest one for one, letter case ignored.
bool matches_server_pattern(std::string_view pattern, std::string_view host) {
  // `star` is the last "*" seen and `resume` the host position where the text after it is tried.
  // For "*.org" against "x.org", "." fails on "x", so the star takes one character, `resume`
  // becomes 1 and ".org" matches the rest.
  std::size_t p = 0, h = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (h < host.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && folded(pattern[p]) == folded(host[h])))) {
      ++p;
      ++h;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = h;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      h = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A missing key, a value that is not an array and entries that are not strings all count as no
// match, so malformed content does not throw here.
bool any_pattern_matches(const json& acl_content, std::string_view key, std::string_view host) {
  const json* list = acl_content.is_object() && acl_content.contains(key) ? &acl_content.at(key) : nullptr;
  if (!list || !list->is_array()) return false;
  return std::ranges::any_of(*list, [&](const json& p) { return p.is_string() && matches_server_pattern(p.get_ref<const std::string&>(), host); });
}

}  // namespace

bool is_ip_literal_server(std::string_view server_name) {
  const std::string_view host = server_host(server_name);
  if (host.starts_with('[')) return host.ends_with(']');
  return is_ipv4_address(host);
}

bool server_acl_denies(const json& acl_content, std::string_view server_name) {
  bool ip_literals_allowed = true;
  if (acl_content.is_object()) {
    const auto flag = acl_content.find("allow_ip_literals");
    if (flag != acl_content.end() && flag->is_boolean()) ip_literals_allowed = flag->get<bool>();
  }
  // Tested before the patterns, so an allow entry of "*" does not let an IP literal in once the
  // flag is false.
  if (!ip_literals_allowed && is_ip_literal_server(server_name)) return true;
  const std::string_view host = server_host(server_name);
  if (any_pattern_matches(acl_content, "deny", host)) return true;
  // Denial is the default: content without a usable `allow` list keeps every server out.
  return !any_pattern_matches(acl_content, "allow", host);
}

std::vector<std::string> room_link_via_servers(const std::vector<mx::Member>& members, const mx::PowerLevels& levels,
                                               const json* server_acl) {
  struct Eligible {
    std::string server;
    std::int64_t level;
  };
  std::vector<Eligible> eligible;
  for (const mx::Member& m : members) {
    if (m.membership != "join") continue;
    std::string server = mx::server_name_of(m.user_id);
    if (server.empty() || is_ip_literal_server(server)) continue;
    if (server_acl && server_acl_denies(*server_acl, server)) continue;
    eligible.push_back({std::move(server), levels.user_level(m.user_id)});
  }
  std::vector<std::string> via;
  // Among members with equal levels max_element returns the first, so the order of `members`
  // decides. With nobody eligible it returns end(), which the next line tests before reading the
  // level.
  const auto strongest = std::ranges::max_element(eligible, {}, &Eligible::level);
  if (strongest != eligible.end() && strongest->level >= 50) via.push_back(strongest->server);
  std::map<std::string, std::size_t> counts;
  // The server already chosen is not counted, so it cannot appear twice. If b.org holds the
  // strongest member at level 100, and a.org has three members, c.org two and d.org one, the
  // result is b.org, a.org, c.org.
  for (const Eligible& e : eligible)
    if (via.empty() || e.server != via.front()) ++counts[e.server];
  std::vector<std::pair<std::string, std::size_t>> by_count(counts.begin(), counts.end());
  // Stable over the map's name order: equal counts keep their servers by name.
  std::ranges::stable_sort(by_count, [](const auto& a, const auto& b) { return a.second > b.second; });
  for (auto& [server, count] : by_count) {
    if (via.size() >= room_link_via_limit) break;
    via.push_back(std::move(server));
  }
  return via;
}

std::optional<std::string> room_link_address(const json& content) {
  if (auto main = mx::json_string_view(content, "alias"); main && !main->empty()) return std::string(*main);
  const json* alternatives = mx::json_member(content, "alt_aliases");
  if (!alternatives || !alternatives->is_array()) return std::nullopt;
  for (auto it = alternatives->rbegin(); it != alternatives->rend(); ++it)
    if (it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
  return std::nullopt;
}

QCoro::Task<Result<RoomLinkTarget>> room_link_target(mx::Client& client, std::string room_id) {
  auto room = co_await find_known_room(client, room_id, "Room is not available");
  if (!room) co_return std::unexpected(room.error());
  auto addresses = room->state_content("m.room.canonical_alias");
  if (!addresses) co_return fail(addresses.error().text());
  if (auto address = room_link_address(*addresses)) co_return RoomLinkTarget{std::move(*address), {}};
  auto members = room->members();
  if (!members) co_return fail(members.error().text());
  auto levels = room->power_levels();
  if (!levels) co_return fail(levels.error().text());
  auto acl = room->state_event("m.room.server_acl");
  if (!acl) co_return fail(acl.error().text());
  std::optional<json> acl_content;
  if (*acl) {
    const json* content = mx::json_object(**acl, "content");
    // An ACL event without a content object becomes an empty object, not a null pointer: null
    // means no ACL and admits all servers, while an empty object has no `allow` list and leaves
    // the via list empty.
    acl_content = content ? *content : json::object();
  }
  co_return RoomLinkTarget{std::move(room_id),
                           room_link_via_servers(*members, *levels, acl_content ? &*acl_content : nullptr)};
}

}  // namespace tovren::matrix
