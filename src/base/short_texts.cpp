/*
 * Stateless text, id, clock and crop helpers that other code can call in any order. Drawing an id
 * is kept apart from formatting it, so the format can be checked with fixed numbers. The HTML
 * escaping loop appends to the caller's string, and the form that returns a string wraps it.
 */
#include "base/short_texts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <QRandomGenerator>

namespace tovren {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but white space ends here; substr would throw with npos as its start.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string format_transaction_id(std::uint64_t low, std::uint64_t high) {
  // The 7-character prefix, 32 digits and the terminating null fill these 40 bytes exactly.
  char buf[40];
  std::snprintf(buf, sizeof buf, "tovren-%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return buf;
}

std::string new_transaction_id() {
  // All 128 bits from the system's generator: a generator seeded with one 32-bit value could give
  // two runs the same ids, and the homeserver takes a repeated id for a repeated request.
  QRandomGenerator* system = QRandomGenerator::system();
  const std::uint64_t low = system->generate64();
  const std::uint64_t high = system->generate64();
  return format_transaction_id(low, high);
}

std::int64_t current_time_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// At zoom 2 a 400 by 200 picture has a crop 100 wide, so half is 50 and the center stays within
// 50..350 across and 50..150 down.
void clamp_crop_center(CropState& crop) {
  // A NaN zoom fails this comparison too and becomes 1.
  float zoom = crop.zoom >= 1.0f ? crop.zoom : 1.0f;
  float smaller = std::isnan(crop.height) ? crop.width : std::min(crop.width, crop.height);
  float half = smaller / zoom / 2.0f;
  auto clamp = [half](float v, float extent) {
    float hi = std::max(half, extent - half);
    return std::clamp(v, half, hi);
  };
  crop.center_x = clamp(crop.center_x, crop.width);
  crop.center_y = clamp(crop.center_y, crop.height);
}

Error unsupported_registration_flow_error(const std::string& flows_text) {
  return Error("this homeserver requires an unsupported registration flow (" + flows_text +
               "). Tovren supports dummy, registration-token, and terms flows");
}

// Each input character is read once, so the "&" of an entity just added is not escaped again.
void append_html_escaped(std::string& out, std::string_view text, HtmlEscapes escapes) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += escapes.double_quote ? "&quot;" : "\""; break;
      case '\'': out += escapes.apostrophe ? "&#39;" : "'"; break;
      case '\n': out += escapes.line_breaks ? "<br>" : "\n"; break;
      default: out += c;
    }
  }
}

std::string html_escaped(std::string_view text, HtmlEscapes escapes) {
  std::string out;
  out.reserve(text.size());
  append_html_escaped(out, text, escapes);
  return out;
}

}  // namespace tovren
