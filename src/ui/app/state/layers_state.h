// The overlay layers' slice of the root state: which layers play their exit animation, and the
// conversation whose details are shown.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tovren::ui {

struct OverlayState {
  // Layer id -> the generation of its pending animated close. A layer is closing exactly while its
  // id is a key; its own state stays in place until the close finishes.
  std::map<std::string, std::uint64_t, std::less<>> closing;
  // Raised before each animated close and never reset, so a stale timer finds another value.
  std::uint64_t close_generation = 0;
  std::optional<std::string> room_details_room;
};

}  // namespace tovren::ui
