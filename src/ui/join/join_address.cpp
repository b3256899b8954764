#include "ui/join/join_address.h"

#include <QString>
#include <QUrl>

namespace tovren::ui::join {

namespace {

std::string decoded(std::string_view part) {
  return QUrl::fromPercentEncoding(QByteArray(part.data(), static_cast<qsizetype>(part.size()))).toStdString();
}

std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(by, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The "via" values of a query ("a=b&via=x"), percent-decoded, in order.
std::vector<std::string> via_of(std::string_view query) {
  std::vector<std::string> via;
  if (query.empty()) return via;
  for (std::string_view pair : split(query, '&')) {
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || pair.substr(0, eq) != "via") continue;
    std::string server = decoded(pair.substr(eq + 1));
    if (!server.empty()) via.push_back(std::move(server));
  }
  return via;
}

std::expected<JoinAddress, std::string> refused() { return std::unexpected(std::string(invalid_address_text)); }

// "matrix:r/alias:server", "matrix:roomid/opaque:server[/e/event]"; the user form is refused.
std::expected<JoinAddress, std::string> from_matrix_uri(std::string_view rest) {
  const std::size_t q = rest.find('?');
  const std::string_view path = rest.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
  const std::vector<std::string_view> parts = split(path, '/');
  if (parts.size() != 2 && parts.size() != 4) return refused();
  if (parts.size() == 4 && parts[2] != "e") return refused();
  std::string id = decoded(parts[1]);
  if (id.empty()) return refused();
  if (parts[0] == "r") return JoinAddress{"#" + id, via_of(query)};
  if (parts[0] == "roomid") return JoinAddress{"!" + id, via_of(query)};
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
    const std::vector<std::string_view> parts = split(path, '/');
    if (parts.size() > 2) return refused();
    std::string id = decoded(parts[0]);
    if (id.size() < 2 || (id.front() != '!' && id.front() != '#')) return refused();
    if (parts.size() == 2 && !decoded(parts[1]).starts_with('$')) return refused();
    return JoinAddress{std::move(id), via_of(query)};
  }
  return refused();
}

}  // namespace

std::expected<JoinAddress, std::string> parse_join_address(std::string_view text) {
  const std::string trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
  if (trimmed.starts_with('!') || trimmed.starts_with('#')) return JoinAddress{trimmed, {}};
  if (trimmed.starts_with("matrix:")) return from_matrix_uri(std::string_view(trimmed).substr(7));
  return from_permalink(trimmed);
}

}  // namespace tovren::ui::join
