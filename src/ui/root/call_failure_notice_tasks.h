// The root's side of the call failure notice's action.
#pragma once

#include <cstdint>

namespace tovren::ui {

class Tovren;

// Reads the call controller's failure now and, while it is still failure `serial` and its room is
// listed, opens the room's permissions or joins its call again.
void act_on_call_failure(Tovren& root, std::uint64_t serial);

}  // namespace tovren::ui
