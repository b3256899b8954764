#include "base/profiling.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace tovren {

namespace {
bool is_utf8(std::string_view text) {
  const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return decoded.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

bool parse_profile_timeline_switch(std::optional<std::string_view> value) {
  // A value that is not valid text leaves profiling off, as an unset one does.
  if (!value || !is_utf8(*value)) return false;
  return *value != "0" && *value != "false";
}

std::chrono::milliseconds parse_profile_frame_threshold(std::optional<std::string_view> value) {
  const std::chrono::milliseconds fallback{2};
  if (!value) return fallback;
  std::string_view text = *value;
  // Bytes that are not UTF-8 count as malformed.
  if (!is_utf8(text)) return fallback;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return fallback;
  std::uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return fallback;
    result = result * 10 + digit;
  }
  // std::chrono::milliseconds is signed; values beyond its range are clamped to its maximum.
  constexpr auto max_ms = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(result > max_ms ? max_ms : result));
}

namespace {
std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}
}  // namespace

bool read_profile_timeline_switch() {
  static const bool value = parse_profile_timeline_switch(env("TOVREN_PROFILE_TIMELINE"));
  return value;
}

std::chrono::milliseconds read_profile_frame_threshold() {
  static const std::chrono::milliseconds value = parse_profile_frame_threshold(env("TOVREN_PROFILE_FRAME_MS"));
  return value;
}

}  // namespace tovren
