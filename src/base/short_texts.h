// Small stateless helpers shared across subsystems: transaction ids, the wall clock in milliseconds,
// the picture editor's crop rule, the unsupported-registration error, SAS comparison items and
// trimming a typed text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tovren {

// "tovren-" followed by a random 128-bit number in 32 lower-case hex digits (39 characters).
std::string new_transaction_id();
// The same text for a given 128-bit number (low and high halves); exposed for tests.
std::string format_transaction_id(std::uint64_t low, std::uint64_t high);

// The text without the spaces, tabs and line breaks at either end.
std::string trimmed(const std::string& text);

// Whole milliseconds since the Unix epoch, UTC.
std::int64_t current_time_millis();

struct CropState {
  float width = 0;
  float height = 0;
  float zoom = 1;
  float center_x = 0;
  float center_y = 0;
  bool operator==(const CropState&) const = default;
};
// Keeps the square crop inside the picture. Defined for zoom >= 1; a zero or negative zoom is
// treated as 1 so the ranges stay non-empty.
void clamp_crop_center(CropState& crop);

Error unsupported_registration_flow_error(const std::string& flows_text);

// One emoji of a started short-authentication-string verification, as the comparison list shows it.
struct SasEmoji {
  std::string symbol;
  std::string description;
};

// HTML escaping: "&", "<" and ">" always become entities; the rest as asked.
struct HtmlEscapes {
  bool double_quote = false;  // as "&quot;"
  bool apostrophe = false;    // as "&#39;"
  bool line_breaks = false;   // each line feed as "<br>"
};
void append_html_escaped(std::string& out, std::string_view text, HtmlEscapes escapes = {});
std::string html_escaped(std::string_view text, HtmlEscapes escapes = {});

}  // namespace tovren
