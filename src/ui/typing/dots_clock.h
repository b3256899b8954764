// The clock the typing dots pulse by: one for the whole application, so that every indicator on
// screen pulses in step, whenever it first appeared.
#pragma once

#include <chrono>

namespace tovren::ui::typing {

// Where the clock stands in the dots' 1.2-second cycle (0..1): the time since the process's
// reference instant, modulo the cycle.
double dots_cycle_position(std::chrono::steady_clock::time_point now);

}  // namespace tovren::ui::typing
