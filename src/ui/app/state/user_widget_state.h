// The user widget's slice of the root state: its open device menu.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

namespace tovren::ui {

// The user widget's two device menus.
class DeviceMenus {
  Q_GADGET
 public:
  enum class Menu { Input = 0, Output = 1 };
  Q_ENUM(Menu)
};
using DeviceMenu = DeviceMenus::Menu;

struct UserWidgetState {
  std::optional<DeviceMenu> open_device_menu;  // its menu lists the devices the settings page lists
};

}  // namespace tovren::ui
