/*
 * Sorts a typed address by how it starts and turns it into a join target with the servers to go
 * through. Plain ids and aliases pass whole, while the two link forms are cut at the question mark
 * and split at slashes first. Percent decoding comes after that, so an escaped slash stays inside
 * its part. Whatever fits no form ends in the same refusal text.
 */
#include "ui/join/join_address.h"

#include <QString>
#include <QUrl>

#include "ui/session_port/matrix_link.h"

namespace tovren::ui::join {

namespace {

std::expected<JoinAddress, std::string> refused() { return std::unexpected(std::string(invalid_address_text)); }

// "matrix:r/alias:server", "matrix:roomid/opaque:server[/e/event]"; the user form is refused.
std::expected<JoinAddress, std::string> from_matrix_uri(std::string_view rest) {
  const std::size_t q = rest.find('?');
  // Without a question mark q is npos, and substr then takes the whole rest as the path.
  const std::string_view path = rest.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
  const std::vector<std::string_view> parts = links::split_parts(path, '/');
  // Two parts name a room, four add "e" and an event id. The event id is not kept:
  // "roomid/abc:example.org/e/xyz" gives the target "!abc:example.org".
  if (parts.size() != 2 && parts.size() != 4) return refused();
  if (parts.size() == 4 && parts[2] != "e") return refused();
  std::string id = links::percent_decoded(parts[1]);
  if (id.empty()) return refused();
  if (parts[0] == "r") return JoinAddress{"#" + id, links::via_servers(query)};
  if (parts[0] == "roomid") return JoinAddress{"!" + id, links::via_servers(query)};
  return refused();
}

// "https://matrix.to/#/<room id or alias>[/<event id>][?via=...]".
std::expected<JoinAddress, std::string> from_permalink(std::string_view text) {
  for (std::string_view prefix : {"https://matrix.to/#/", "http://matrix.to/#/"}) {
    if (!text.starts_with(prefix)) continue;
    const std::string_view rest = text.substr(prefix.size());
    const std::size_t q = rest.find('?');
    const std::string_view path = rest.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
    const std::vector<std::string_view> parts = links::split_parts(path, '/');
    if (parts.size() > 2) return refused();
    std::string id = links::percent_decoded(parts[0]);
    // The size test comes first, so front() is not called on an empty id; it also refuses a lone
    // "!" or "#".
    if (id.size() < 2 || (id.front() != '!' && id.front() != '#')) return refused();
    if (parts.size() == 2 && !links::percent_decoded(parts[1]).starts_with('$')) return refused();
    return JoinAddress{std::move(id), links::via_servers(query)};
  }
  return refused();
}

}  // namespace

std::expected<JoinAddress, std::string> parse_join_address(std::string_view text) {
  const std::string trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
  // A query typed after a plain id is not split off; it stays in the target.
  if (trimmed.starts_with('!') || trimmed.starts_with('#')) return JoinAddress{trimmed, {}};
  // The 7 is the length of "matrix:". The view points into trimmed, which outlives the call.
  if (trimmed.starts_with("matrix:")) return from_matrix_uri(std::string_view(trimmed).substr(7));
  return from_permalink(trimmed);
}

}  // namespace tovren::ui::join
