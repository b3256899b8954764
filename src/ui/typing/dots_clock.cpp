/*
 * Turns a steady-clock instant into a fraction of the dots' cycle, counted from a reference taken
 * on the first call.
 */
#include "ui/typing/dots_clock.h"

namespace tovren::ui::typing {

double dots_cycle_position(std::chrono::steady_clock::time_point now) {
  static const std::chrono::steady_clock::time_point reference = std::chrono::steady_clock::now();
  constexpr std::chrono::nanoseconds::rep cycle = std::chrono::nanoseconds(std::chrono::milliseconds(1200)).count();
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - reference).count();
  // The second modulo keeps an instant before the reference in range: 300 ms early gives 900 of
  // 1200 ms, so 0.75.
  return static_cast<double>(((since % cycle) + cycle) % cycle) / static_cast<double>(cycle);
}

}  // namespace tovren::ui::typing
