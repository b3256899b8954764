/*
 * Turns the text of a link into a room or user target, or into nothing when it is not a
 * well-formed Matrix link. `parse_matrix_link` picks the form by prefix; each form splits its
 * path, decodes the parts and passes the ids to `room_target` or `user_target`, which check their
 * syntax. Splitting comes before decoding, so an encoded separator inside an id does not cut it in
 * two.
 */
#include "ui/session_port/matrix_link.h"

#include <QByteArray>
#include <QUrl>

#include "ui/session_port/formatting.h"
#include "ui/session_port/invitations.h"

namespace tovren::ui::links {
namespace {

// A room target from its id or alias, checking both the room and the event syntax.
std::optional<MatrixLinkTarget> room_target(std::string id, std::optional<std::string> event, std::string_view query) {
  // The checks run on decoded ids. A bad event id rejects the whole link rather than falling back
  // to the room alone.
  if (!port::is_room_id(id) && !port::is_room_alias(id)) return std::nullopt;
  if (event && !port::is_event_id(*event)) return std::nullopt;
  return MatrixLinkTarget{MatrixLinkTarget::Kind::Room, std::move(id), via_servers(query), std::move(event)};
}

std::optional<MatrixLinkTarget> user_target(std::string id) {
  if (!port::is_user_id(id)) return std::nullopt;
  return MatrixLinkTarget{MatrixLinkTarget::Kind::User, std::move(id), {}, std::nullopt};
}

// "u/user:server", "r/alias:server", "roomid/opaque:server", each room form with "/e/event".
std::optional<MatrixLinkTarget> from_matrix_uri(std::string_view rest) {
  // Example: "roomid/abc:example.org/e/ev1?via=example.org" splits into four parts and gives room
  // "!abc:example.org", event "$ev1" and the server "example.org".
  const std::size_t q = rest.find('?');
  const std::string_view path = rest.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
  const std::vector<std::string_view> parts = split_parts(path, '/');
  // Two parts are a bare target, four add an event; three would be an "e" without its id.
  if (parts.size() != 2 && parts.size() != 4) return std::nullopt;
  if (parts[1].empty()) return std::nullopt;
  std::optional<std::string> event;
  if (parts.size() == 4) {
    if (parts[2] != "e" || parts[3].empty()) return std::nullopt;
    // This form leaves out the leading sign of an id, so "$" here and "@", "#" or "!" below are
    // put back.
    event = "$" + percent_decoded(parts[3]);
  }
  const std::string id = percent_decoded(parts[1]);
  if (parts[0] == "u") return event ? std::nullopt : user_target("@" + id);
  if (parts[0] == "r") return room_target("#" + id, std::move(event), query);
  if (parts[0] == "roomid") return room_target("!" + id, std::move(event), query);
  return std::nullopt;
}

// "<id>[/<event id>][?via=...]" after the permalink base; one trailing "/" is ignored, as links
// copied from a browser's address bar often carry one.
std::optional<MatrixLinkTarget> from_permalink(std::string_view rest) {
  if (rest.ends_with('/')) rest.remove_suffix(1);
  const std::size_t q = rest.find('?');
  const std::string_view path = rest.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
  const std::vector<std::string_view> parts = split_parts(path, '/');
  if (parts.size() > 2) return std::nullopt;
  // `split_parts` returns at least one part, so the first exists even for empty text. Ids in this
  // form carry their own leading sign.
  std::string id = percent_decoded(parts[0]);
  // A user has no events, so a second part makes the link invalid.
  if (id.starts_with('@')) return parts.size() == 1 ? user_target(std::move(id)) : std::nullopt;
  std::optional<std::string> event;
  if (parts.size() == 2) event = percent_decoded(parts[1]);
  return room_target(std::move(id), std::move(event), query);
}

}  // namespace

std::string percent_decoded(std::string_view part) {
  // The size is passed along because a string_view need not end in a null character.
  return QUrl::fromPercentEncoding(QByteArray(part.data(), static_cast<qsizetype>(part.size()))).toStdString();
}

// Empty parts are kept: "a//b" split by '/' gives "a", "" and "b", which lets callers count parts.
// The results are views into `text` and must not outlive it.
std::vector<std::string_view> split_parts(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(by, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The decoded "via" values of a query, in order.
std::vector<std::string> via_servers(std::string_view query) {
  std::vector<std::string> via;
  if (query.empty()) return via;
  for (std::string_view pair : split_parts(query, '&')) {
    const std::size_t eq = pair.find('=');
    // Other parameters are skipped: "via=a.org&x=1&via=b.org%3A8448" gives "a.org" and
    // "b.org:8448".
    if (eq == std::string_view::npos || pair.substr(0, eq) != "via") continue;
    std::string server = percent_decoded(pair.substr(eq + 1));
    if (!server.empty()) via.push_back(std::move(server));
  }
  return via;
}


std::optional<MatrixLinkTarget> parse_matrix_link(std::string_view text) {
  // 7 is the length of "matrix:".
  if (text.starts_with("matrix:")) return from_matrix_uri(text.substr(7));
  if (text.starts_with(permalink_base)) return from_permalink(text.substr(permalink_base.size()));
  return std::nullopt;
}

}  // namespace tovren::ui::links
