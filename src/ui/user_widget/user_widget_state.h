// The user widget's slice of the root state: its open device menu and the device-list refresh.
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
  std::optional<DeviceMenu> open_device_menu;
  bool device_refresh_running = false;
  std::uint64_t device_refresh_generation = 0;  // so an older device list is dropped
};

}  // namespace tovren::ui
