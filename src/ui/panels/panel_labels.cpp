/*
 * Finds a close button's label by its id and words the member count with the right singular or
 * plural.
 */
#include "ui/panels/panel_labels.h"

namespace tovren::ui::panels {

std::string_view close_button_label(std::string_view id) {
  for (const CloseButton& button : close_buttons)
    if (button.id == id) return button.label;
  // An unknown id gives an empty label.
  return {};
}

std::string member_count_title(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " member" : " members");
}

}  // namespace tovren::ui::panels
