/*
 * Turns key names and modifier states into slider values and a context-menu decision, as pure
 * functions that keep no state.
 */
#include "ui/accessibility/accessibility.h"

#include <QString>

#include <cmath>

namespace tovren::ui::accessibility {

namespace {
float min_num(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::fmin(a, b);
}
float max_num(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::fmax(a, b);
}
bool equals_ignoring_case(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}
}  // namespace

// Only the limit in the direction of travel is applied: 95 plus 10 with a maximum of 100 gives
// 100. A value that is not a number lands on the limit.
float slider_step_up(float value, float step, float maximum) { return min_num(value + step, maximum); }
float slider_step_down(float value, float step, float minimum) { return max_num(value - step, minimum); }

std::optional<float> slider_key_value(const std::string& key, const KeyModifiers& modifiers, float value, float minimum,
                                      float maximum, float step) {
  // Any modifier, shift and function included, leaves the key to propagate.
  if (modifiers.any()) return std::nullopt;
  if (key == "up" || key == "right") return slider_step_up(value, step, maximum);
  if (key == "down" || key == "left") return slider_step_down(value, step, minimum);
  if (key == "home") return minimum;
  if (key == "end") return maximum;
  return std::nullopt;
}

bool is_context_menu_keystroke(const std::string& key, const KeyModifiers& modifiers) {
  // The function modifier is not tested, so it does not block either key. Unlike the slider's
  // keys, these names match in any letter case.
  if (modifiers.control || modifiers.alt || modifiers.platform) return false;
  if (equals_ignoring_case(key, "menu")) return true;
  if (equals_ignoring_case(key, "f10")) return modifiers.shift;
  return false;
}

}  // namespace tovren::ui::accessibility
