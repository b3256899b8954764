// The process-wide logging facility: spdlog to standard output, one line per event with a UTC
// timestamp, the level, the target and the message. The filter comes from TOVREN_LOG as
// comma-separated directives ("warn", "tovren::ui=debug"); colour is off when NO_COLOR is non-empty.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/error.h"

namespace tovren {

inline constexpr const char* log_filter_variable = "TOVREN_LOG";

struct LogDirective {
  std::optional<std::string> target;  // none: the default level
  spdlog::level::level_enum level = spdlog::level::warn;
  bool operator==(const LogDirective&) const = default;
};

struct LogFilter {
  std::vector<LogDirective> directives;  // "warn" alone when the variable gives none
  std::vector<std::string> skipped;      // directives that did not parse
  // The level for a target: the directive with the longest matching target prefix, else the default.
  [[nodiscard]] spdlog::level::level_enum level_for(std::string_view target) const;
};

LogFilter parse_log_filter(std::optional<std::string_view> text);

// Installs the facility once for the process; a second call fails with
// "Unable to install global subscriber".
Status install_logging();

// The logger of a target such as "tovren::ui", created on first use with the installed filter.
std::shared_ptr<spdlog::logger> log_target(const std::string& target);

}  // namespace tovren
