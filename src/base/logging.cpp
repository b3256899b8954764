/*
 * Turns the filter variable into a list of directives and gives each named target a logger whose
 * level follows from them. Installation reads the environment, builds one shared sink and only
 * then routes Qt's messages here. Loggers are made on demand and kept in spdlog's registry, so a
 * target's level is worked out once, when its logger is created. The filter, the sink and the
 * installed flag are shared state under one mutex.
 */
#include "base/logging.h"

#include <QString>
#include <QtGlobal>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace tovren {

namespace {

// Ignores case. A word outside this list is no level, and standing alone it may then be read as a
// target name.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "info") return spdlog::level::info;
  if (lower == "warn" || lower == "warning") return spdlog::level::warn;
  if (lower == "error") return spdlog::level::err;
  if (lower == "off") return spdlog::level::off;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-')) return false;
  return true;
}

// Held while the three variables below are written and while a new logger is built from them.
std::mutex install_mutex;
bool installed = false;
LogFilter active_filter;
spdlog::sink_ptr active_sink;

// Qt's own messages (the other widespread logging interface here) go into the same facility.
void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  spdlog::level::level_enum level = spdlog::level::debug;
  switch (type) {
    case QtDebugMsg: level = spdlog::level::debug; break;
    case QtInfoMsg: level = spdlog::level::info; break;
    case QtWarningMsg: level = spdlog::level::warn; break;
    case QtCriticalMsg: level = spdlog::level::err; break;
    case QtFatalMsg: level = spdlog::level::critical; break;
  }
  // Messages without a category of their own go to "qt"; a category "qt.network" becomes the
  // target "qt::qt.network".
  std::string target = context.category && std::string_view(context.category) != "default"
                           ? std::string("qt::") + context.category
                           : std::string("qt");
  // The text is passed as an argument, so braces in a message are not taken for format fields.
  log_target(target)->log(level, "{}", message.toStdString());
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  // A target directive applies to its target and the targets below it ("tovren::ui" covers
  // "tovren::ui::avatar"); the longest one wins. Otherwise the last plain level applies, and
  // with none, the target is off.
  std::optional<spdlog::level::level_enum> by_target, by_default;
  std::size_t best = 0;
  for (const auto& d : directives) {
    if (!d.target) {
      by_default = d.level;
      continue;
    }
    const std::string& t = *d.target;
    // The "::" check keeps whole name parts together: "tovren::ui" covers "tovren::ui::avatar" but
    // not "tovren::uix". The size check ensures that two characters follow the prefix.
    bool covers = target == t || (target.size() > t.size() + 1 && target.starts_with(t) &&
                                  target.substr(t.size(), 2) == "::");
    // With "tovren=info,tovren::ui=debug", the target "tovren::ui::avatar" matches both, and
    // length 10 beats 6, giving debug. On equal length the later directive wins.
    if (covers && t.size() >= best) {
      best = t.size();
      by_target = d.level;
    }
  }
  if (by_target) return *by_target;
  return by_default.value_or(spdlog::level::off);
}

// Bad items are set aside in `skipped` and do not stop the parse: "warn, tovren::ui=debug,=x"
// gives two directives and skips "=x".
LogFilter parse_log_filter(std::optional<std::string_view> text) {
  LogFilter filter;
  if (text) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string_view item = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.empty()) continue;
      auto eq = item.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(item)) {
          filter.directives.push_back({std::nullopt, *level});
        } else if (valid_target(item)) {
          // A target named without a level lets everything through, down to trace.
          filter.directives.push_back({std::string(item), spdlog::level::trace});
        } else {
          filter.skipped.emplace_back(item);
        }
        continue;
      }
      std::string_view target = trim(item.substr(0, eq));
      auto level = parse_level(trim(item.substr(eq + 1)));
      if (!level || !valid_target(target)) {
        filter.skipped.emplace_back(item);
        continue;
      }
      filter.directives.push_back({std::string(target), *level});
    }
  }
  // Applies when the text is absent, empty or wholly skipped. A filter with only target directives
  // gets no default, so the targets it does not cover are off.
  if (filter.directives.empty()) filter.directives.push_back({std::nullopt, spdlog::level::warn});
  return filter;
}

Status install_logging() {
  std::lock_guard lock(install_mutex);
  if (installed) return fail("Unable to install global subscriber");
  const char* value = std::getenv(log_filter_variable);
  active_filter = parse_log_filter(value ? std::optional<std::string_view>(value) : std::nullopt);
  // Written to standard error directly, since no sink has been set up yet.
  for (const auto& s : active_filter.skipped) std::cerr << "tovren: ignoring log directive '" << s << "'\n";

  const char* no_color = std::getenv("NO_COLOR");
  if (no_color && *no_color) {
    active_sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  } else {
    active_sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
  }
  // UTC timestamp, level, target, message.
  active_sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      "%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %n: %v", spdlog::pattern_time_type::utc));
  // Becomes the registered logger for "tovren", so log_target("tovren") returns this one and does
  // not build another.
  auto default_logger = std::make_shared<spdlog::logger>("tovren", active_sink);
  default_logger->set_level(active_filter.level_for("tovren"));
  spdlog::set_default_logger(default_logger);
  installed = true;
  // Comes last, so that Qt messages reaching log_target find the filter and sink in place.
  qInstallMessageHandler(qt_message_handler);
  return {};
}

std::shared_ptr<spdlog::logger> log_target(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  std::lock_guard lock(install_mutex);
  // Looked up again under the lock: another thread may have registered the target since the first
  // look, and spdlog throws when a name is registered twice.
  if (auto existing = spdlog::get(target)) return existing;
  // Before installation a logger gets a plain sink of its own and the level warn; it stays
  // registered with these, and later calls return it.
  spdlog::sink_ptr sink = active_sink ? active_sink : std::make_shared<spdlog::sinks::stdout_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>(target, sink);
  logger->set_level(installed ? active_filter.level_for(target) : spdlog::level::warn);
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace tovren
