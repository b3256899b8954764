// A control whose feature is not built yet: drawn disabled, with a tooltip saying so. The view's
// builder decides; QML only binds `enabled` and the tooltip.
#pragma once

#include <cstdint>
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

// A control the room's power levels allow only from `needed` up: off, saying why, below it.
inline ControlAvailability needs_power_level(std::int64_t own, std::int64_t needed) {
  if (own >= needed) return {};
  return {false, "Your power level " + std::to_string(own) + " is below the " + std::to_string(needed) + " this needs"};
}

}  // namespace tovren::ui
