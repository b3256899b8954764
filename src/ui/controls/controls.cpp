/*
 * Pure calculations and string rules for the controls, with no state kept between calls.
 */
#include "ui/controls/controls.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace tovren::ui::controls {

std::optional<std::string> deleted_message_reason(const std::string& body) {
  static const std::string prefix = "Message deleted:";
  if (body.size() < prefix.size() || body.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  QString rest = QString::fromStdString(body.substr(prefix.size())).trimmed();
  if (rest.isEmpty()) return std::nullopt;
  return rest.toStdString();
}

LayerFrame layer_entrance_frame(double t, bool closing, double base_offset) {
  t = std::clamp(t, 0.0, 1.0);
  // Halfway (t = 0.5) opening gives opacity 0.96875 and inset base + 0.1875; closing gives 0.75
  // and base + 1.5.
  double eased = closing ? t * t : 1 - std::pow(1 - t, 5);
  double p = closing ? 1 - eased : eased;
  return {p, base_offset + 6 * (1 - p)};
}

std::string layer_animation_id(const std::string& name, bool closing) {
  return name + "-" + (closing ? "true" : "false");
}

double raised_column_space_above(double inner_height, double content_height) {
  // Heights 1000 and 600 leave 180 above; content taller than the column gives 0, not a negative
  // space.
  return std::max(0.0, inner_height - content_height) * 0.45;
}

}  // namespace tovren::ui::controls
