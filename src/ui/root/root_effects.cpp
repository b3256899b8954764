// The root carries out the requests that update steps queue (app/effects.h), after the state is
// pushed: each goes to its group (effect_groups.h).
#include "ui/root/effect_groups.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

namespace {
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
}  // namespace

void Tovren::carry_out(Effect request) {
  std::visit(Overloaded{WindowEffects{*this}, CallEffects{*this}, StepEffects{*this}}, request);
}

}  // namespace tovren::ui
