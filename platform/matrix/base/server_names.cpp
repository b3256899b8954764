/*
 * Splits an optional port off a server name and checks the characters of host and port apart from
 * each other; the parse functions wrap such checks and return either the text unchanged or an
 * invalid error that quotes it.
 */
#include "mx/base/server_names.h"

#include <cctype>

#include "mx/base/ids.h"

namespace mx {

bool is_server_name(std::string_view text) {
  std::string_view host = text;
  std::string_view port;
  bool has_port = false;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    // The closing bracket must stand at index 3 or later, so "[::]" passes while "[]" and "[:]"
    // are refused.
    if (close == std::string_view::npos || close < 3) return false;
    for (char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      has_port = true;
    }
  } else {
    // The last colon splits off the port: "a:b:80" leaves the host "a:b", which the character
    // check below refuses.
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
      has_port = true;
    }
    if (host.empty() || host.size() > 255) return false;
    for (char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  // has_port tells "host:" from "host": port is empty in both, but only the first is an error.
  if (has_port && (port.empty() || port.size() > 5)) return false;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

Result<std::string> parse_server_name(std::string_view text) {
  if (!is_server_name(text)) return fail(ErrorKind::invalid, "invalid server name: " + std::string(text));
  return std::string(text);
}

Result<std::string> parse_room_id_or_alias(std::string_view text) {
  if (!is_room_id(text) && !is_room_alias(text)) return fail(ErrorKind::invalid, "invalid room ID or alias: " + std::string(text));
  return std::string(text);
}

}  // namespace mx
