/*
 * Finds the users a composer text mentions by rendering it as Markdown and reading the links in
 * the resulting HTML. compose_message_content cuts out each link target that starts with the
 * permalink prefix, user_id_from_permalink decodes and checks it, and add_user gathers the ids
 * without repeats. mentions_json then gives the form that goes into an event.
 */
#include "matrix/send/mentions.h"

#include <algorithm>

#include "mx/base/ids.h"
#include "matrix/markdown/markdown.h"

namespace tovren::matrix {
namespace {

constexpr std::string_view permalink_prefix = "https://matrix.to/#/";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; a malformed escape makes the whole text unreadable.
bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" fails here, while "%40" passes and gives '@' (4 *
    // 16 + 0 = 64).
    if (i + 2 >= in.size()) return false;
    int hi = hex_value(in[i + 1]);
    int lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

void Mentions::add_user(const std::string& user_id) {
  if (std::find(user_ids.begin(), user_ids.end(), user_id) == user_ids.end()) user_ids.push_back(user_id);
}

nlohmann::json mentions_json(const Mentions& mentions) {
  nlohmann::json out = nlohmann::json::object();
  if (!mentions.user_ids.empty()) out["user_ids"] = mentions.user_ids;
  if (mentions.room) out["room"] = true;
  return out;
}

std::string user_id_from_permalink(std::string_view url) {
  if (!url.starts_with(permalink_prefix)) return {};
  // A missing delimiter gives npos, the largest size, so min picks whichever delimiter comes
  // first, or keeps the whole rest when there is neither.
  std::string_view rest = url.substr(permalink_prefix.size());
  // The identifier ends at the query ("?via=") or at a following event id segment.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('/')));
  std::string id;
  if (!percent_decode(rest, id)) return {};
  // Checked after decoding, because the '@' may arrive escaped: "%40ann:example.org" becomes
  // "@ann:example.org".
  return mx::is_user_id(id) ? id : std::string();
}

Mentions compose_message_content(std::string_view text) {
  Mentions mentions;
  auto html = markdown_html(text);
  if (!html) return mentions;
  const std::string marker = std::string("href=\"") + std::string(permalink_prefix);
  std::size_t pos = html->find(marker);
  while (pos != std::string::npos) {
    std::size_t start = pos + marker.size();
    std::size_t next = html->find(marker, start);
    // The piece runs to the next marker or the end of the HTML; the following line cuts it at the
    // quote that closes the attribute.
    std::string_view piece = std::string_view(*html).substr(start, (next == std::string::npos ? html->size() : next) - start);
    piece = piece.substr(0, piece.find('"'));
    std::string user = user_id_from_permalink(std::string(permalink_prefix) + std::string(piece));
    if (!user.empty()) mentions.add_user(user);
    pos = next;
  }
  return mentions;
}

}  // namespace tovren::matrix
