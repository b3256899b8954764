/*
 * Checks Matrix identifiers by their form alone, splits content URIs and builds percent-encoded
 * URL paths. The is_ functions differ only in the sigil and in whether a server part is required,
 * and the parse_ functions wrap them to return a copy or an invalid error quoting the input.
 */
#include "mx/base/ids.h"

#include <QString>
#include <QUrl>
#include <algorithm>

namespace mx {
namespace {

// Taking bytes as unsigned keeps UTF-8 bytes from 0x80 up from comparing as negative and being
// rejected as control characters.
bool clean(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

bool sigil_id(std::string_view text, char sigil, bool server_required) {
  if (text.size() < 2 || text.front() != sigil || text.size() > 255 || !clean(text)) return false;
  // The first colon splits the ID, and both sides must be non-empty: "@a:b" has it at index 2 and
  // passes, "@:b" at index 1 fails.
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return !server_required;
  return colon > 1 && colon + 1 < text.size();
}

}  // namespace

bool is_room_id(std::string_view text) { return sigil_id(text, '!', false); }
bool is_user_id(std::string_view text) { return sigil_id(text, '@', true); }
bool is_event_id(std::string_view text) { return sigil_id(text, '$', false); }
bool is_room_alias(std::string_view text) { return sigil_id(text, '#', true); }

Result<std::string> parse_room_id(std::string_view text) {
  if (!is_room_id(text)) return fail(ErrorKind::invalid, "invalid room ID: " + std::string(text));
  return std::string(text);
}
Result<std::string> parse_user_id(std::string_view text) {
  if (!is_user_id(text)) return fail(ErrorKind::invalid, "invalid user ID: " + std::string(text));
  return std::string(text);
}
Result<std::string> parse_event_id(std::string_view text) {
  if (!is_event_id(text)) return fail(ErrorKind::invalid, "invalid event ID: " + std::string(text));
  return std::string(text);
}

std::string server_name_of(std::string_view user_id) {
  auto colon = user_id.find(':');
  // Cutting at the first colon keeps a port: "@a:host:8448" gives "host:8448".
  return colon == std::string_view::npos ? std::string() : std::string(user_id.substr(colon + 1));
}

std::optional<ContentUri> parse_content_uri(std::string_view uri) {
  constexpr std::string_view scheme = "mxc://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  auto rest = uri.substr(scheme.size());
  auto slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  auto server = rest.substr(0, slash);
  auto media = rest.substr(slash + 1);
  if (media.empty() || !clean(server) || server.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
  // This set has no slash or question mark, so a further path segment or a query after the media
  // ID makes the whole URI fail.
  bool ok = std::all_of(media.begin(), media.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (!ok) return std::nullopt;
  return ContentUri{std::string(server), std::string(media)};
}

std::string url::encode(std::string_view text) {
  return QUrl::toPercentEncoding(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

std::string url::path(std::initializer_list<std::string_view> segments) {
  std::string out;
  for (auto s : segments) {
    out += '/';
    // A slash inside a segment becomes %2F, so it cannot split the path.
    out += encode(s);
  }
  return out;
}

}  // namespace mx
