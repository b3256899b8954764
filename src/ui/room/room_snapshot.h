// What the room header draws: the open room's title, kind and topic, and its buttons.
#pragma once

#include <string>

#include "ui/regions/control_availability.h"

namespace tovren::ui {

struct RoomHeaderSnapshot {
  std::string title;
  std::string topic;
  bool voice = false;
  bool member_list_visible = false;
  ControlAvailability threads;
  ControlAvailability pins;

  bool operator==(const RoomHeaderSnapshot&) const = default;
};

}  // namespace tovren::ui
