/*
 * Checks how a filter text becomes a log level per target, and that the process-wide logger can be
 * installed a single time.
 */
#include "base/logging.h"

#include <gtest/gtest.h>

namespace tovren {
namespace {

using spdlog::level::level_enum;

// With no usable directive the level is warn, but once one exists, unmatched targets are off. The
// most specific directive wins, and it matches whole path segments: tovren::ui covers
// tovren::ui::avatar, not tovren::uix. A target without a level means trace.
TEST(LogFilter, DefaultsToWarnAndHonoursTargetDirectives) {
  struct Case {
    std::optional<std::string_view> filter;
    const char* target;
    level_enum expected;
  } cases[] = {
      {std::nullopt, "tovren::ui", level_enum::warn},
      {"", "tovren::ui", level_enum::warn},
      {" , ", "tovren", level_enum::warn},
      {"tovren::ui=debug", "tovren::ui", level_enum::debug},
      {"tovren::ui=debug", "tovren::ui::avatar", level_enum::debug},
      {"tovren::ui=debug", "tovren::uix", level_enum::off},
      {"tovren::ui=debug", "tovren::call", level_enum::off},
      {"info,tovren::ui=error", "tovren::call", level_enum::info},
      {"info,tovren::ui=error", "tovren::ui", level_enum::err},
      {"tovren=trace,tovren::ui=warn", "tovren::ui::avatar", level_enum::warn},
      {"tovren::link_preview", "tovren::link_preview", level_enum::trace},
      {"=debug,bogus level,warn", "tovren", level_enum::warn},
  };
  for (const auto& c : cases) {
    auto filter = parse_log_filter(c.filter);
    EXPECT_EQ(filter.level_for(c.target), c.expected) << (c.filter ? *c.filter : "<absent>") << " " << c.target;
  }
  // "=debug" and "bogus level" are skipped and counted, while "warn" still takes effect.
  EXPECT_EQ(parse_log_filter("=debug,bogus level,warn").skipped.size(), 2u);
}

TEST(Logging, InstallsOnlyOnce) {
  // Must be the first install in the process, because a later one is refused.
  ASSERT_TRUE(install_logging());
  auto second = install_logging();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text, "Unable to install global subscriber");
}

}  // namespace
}  // namespace tovren
