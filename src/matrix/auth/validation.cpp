/*
 * Checks typed server names, homeserver addresses, Matrix IDs and dates, returning either a
 * normalised value or an error with text to show. The public parsers trim their input first, then
 * lean on two shared checks: is_server_name for a bare server name and the file-local
 * parse_matrix_user_id for a full ID. No state is kept between calls. Success speaks only of the
 * text's form, not of whether the server or user exists.
 */
#include "matrix/auth/validation.h"

#include <QString>
#include <QUrl>

#include <chrono>

#include "matrix/session/content.h"
#include "matrix/session/store.h"

namespace tovren::matrix {

namespace {

// Works on decoded characters rather than bytes, so spaces outside ASCII, such as U+00A0, are
// found too.
bool has_white_space(const std::string& text) {
  for (QChar c : QString::fromStdString(text)) {
    if (c.isSpace()) return true;
  }
  return false;
}

// A decimal port that fits in 16 bits.
bool is_port(std::string_view p) {
  // Five digits at most keep the sum below 100000, so it cannot overflow; "65536" gets through the
  // loop and is refused by the last comparison.
  if (p.empty() || p.size() > 5) return false;
  unsigned value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

// Tests length and character set, not the structure of labels. An IPv4 address passes here as
// well, being digits and dots.
bool is_dns_name(std::string_view h) {
  if (h.empty() || h.size() > 255) return false;
  for (char c : h) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

bool is_ipv6_literal(std::string_view h) {
  if (h.size() < 3 || h.front() != '[' || h.back() != ']') return false;
  for (char c : h.substr(1, h.size() - 2)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.')) return false;
  }
  return true;
}

// The Matrix user ID grammar's outline: "@", a non-empty localpart, ":", a server name.
Result<std::string> parse_matrix_user_id(std::string_view text) {
  if (text.empty() || text.front() != '@') return fail("user ID must begin with @");
  // The first colon is the separator, because the server name may hold another one:
  // "@ann:example.org:8448" has the server name "example.org:8448".
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return fail("user ID has no server name");
  if (colon == 1) return fail("user ID has an empty localpart");
  if (!is_server_name(text.substr(colon + 1))) return fail("user ID has an invalid server name");
  for (char c : text) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // be refused as control characters.
    if (static_cast<unsigned char>(c) <= 0x20) return fail("user ID contains white space or control characters");
  }
  return std::string(text);
}

}  // namespace

bool is_server_name(std::string_view text) {
  std::string_view host = text;
  // Brackets come first because an IPv6 address has colons of its own. "[::1]:8448" splits into
  // "[::1]" and ":8448"; "[::1]8448" fails because the rest has no colon.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(0, close + 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) return false;
    return is_ipv6_literal(host);
  }
  // A colon here must introduce a port, so "example.org:" fails on its empty port. An IPv6 address
  // without brackets fails too: "::1" leaves ":" as the host.
  const auto colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    if (!is_port(text.substr(colon + 1))) return false;
    host = text.substr(0, colon);
  }
  return is_dns_name(host);
}

Result<HomeserverInput> parse_homeserver_input(std::string_view typed) {
  const std::string text = trim_white_space(typed);
  // "://" alone selects the URL branch, so "example.org:8448" is read as a server name with a port
  // and not as a scheme.
  if (text.find("://") != std::string::npos) {
    auto url = parse_url(text);
    if (!url) return std::unexpected(url.error().context("Enter a server name or a complete HTTPS URL."));
    const QString scheme = url->scheme();
    if ((scheme != "http" && scheme != "https") || url->host().isEmpty() || !url->userName().isEmpty() ||
        !url->password().isEmpty() || url->hasQuery() || url->hasFragment()) {
      return fail("Enter a server name or an HTTP(S) URL without credentials, a query, or a fragment.");
    }
    return HomeserverInput{url_text(*url), std::nullopt};
  }
  if (!is_server_name(text)) {
    return std::unexpected(
        Error(std::string("Enter a server name such as ") + example_server_name + ".", {"invalid server name"}));
  }
  return HomeserverInput{text, text};
}

Result<std::optional<std::string>> parse_user_id_input(std::string_view typed) {
  const std::string text = trim_white_space(typed);
  // Text without a leading "@" is a success with no value, even when empty; only a malformed full
  // ID is an error.
  if (text.empty() || text.front() != '@') return std::optional<std::string>();
  auto id = parse_matrix_user_id(text);
  if (!id) {
    return std::unexpected(id.error().context(std::string("Use a Matrix ID such as @username:") + example_server_name + "."));
  }
  return std::optional<std::string>(text.substr(text.find(':') + 1));
}

Result<std::string> complete_user_id_input(std::string_view typed, std::string_view reference_user_id) {
  const std::string text = trim_white_space(typed);
  if (text.empty() || has_white_space(text)) return fail(std::string("Enter a Matrix ID, such as @user:") + example_server_name);
  std::string rest = text.front() == '@' ? text.substr(1) : text;
  std::string candidate;
  // Only a name without a colon needs the reference: "ann" with "@bob:example.org" becomes
  // "@ann:example.org". A bad reference therefore does no harm when a full ID was typed.
  if (rest.find(':') != std::string::npos) {
    candidate = "@" + rest;
  } else {
    auto reference = parse_matrix_user_id(reference_user_id);
    if (!reference) return std::unexpected(reference.error());
    candidate = "@" + rest + ":" + reference->substr(reference->find(':') + 1);
  }
  const std::string like = std::string("Use a Matrix ID like @user:") + example_server_name;
  auto id = parse_matrix_user_id(candidate);
  if (!id) return std::unexpected(id.error().context(like));
  const std::string localpart = candidate.substr(1, candidate.find(':') - 1);
  // The parser above accepts a second "@", so "@@ann:example.org" gets this far and is refused for
  // its localpart "@ann".
  if (localpart.empty() || localpart.find('@') != std::string::npos) return fail(like);
  return candidate;
}

Result<std::optional<std::int64_t>> parse_date_input(std::string_view typed) {
  const std::string text = trim_white_space(typed);
  if (text.empty()) return std::optional<std::int64_t>();
  const std::string pattern_text = "Use YYYY-MM-DD for dates, for example 2026-09-01";
  int y = 0;
  unsigned m = 0, d = 0;
  char dash1 = 0, dash2 = 0;
  int consumed = 0;
  // %n is not counted among the five conversions; comparing it with the size refuses trailing text
  // such as "2026-09-01x". The first-digit test refuses a sign, which %d would take. Unpadded
  // "2026-9-1" is accepted.
  if (std::sscanf(text.c_str(), "%d%c%u%c%u%n", &y, &dash1, &m, &dash2, &d, &consumed) != 5 || dash1 != '-' ||
      dash2 != '-' || consumed != static_cast<int>(text.size()) || !(text[0] >= '0' && text[0] <= '9')) {
    return std::unexpected(Error(pattern_text, {"input does not match the format"}));
  }
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  // Has to precede the conversion to days, which would turn 2026-02-30 into 2026-03-02 instead of
  // failing.
  if (!date.ok()) return std::unexpected(Error(pattern_text, {"input is out of range"}));
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  if (days < 0) return fail("Dates must be on or after 1970-01-01");
  // Widened before multiplying, since 25 days in milliseconds already exceed 32 signed bits.
  // 1970-01-02 is day 1 and gives 86400000.
  return std::optional<std::int64_t>(static_cast<std::int64_t>(days) * 86400000);
}

}  // namespace tovren::matrix
