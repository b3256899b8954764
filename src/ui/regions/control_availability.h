// A control whose feature is not built yet: drawn disabled, with a tooltip saying so. The view's
// builder decides; QML only binds `enabled` and the tooltip.
#pragma once

#include <string>

namespace tovren::ui {

struct ControlAvailability {
  bool enabled = true;
  std::string tooltip;

  bool operator==(const ControlAvailability&) const = default;
};

// The state of a control that opens a view not built yet, with the control's own name.
inline ControlAvailability not_available_yet(const std::string& feature) {
  return {false, feature + " is not available yet"};
}

}  // namespace tovren::ui
