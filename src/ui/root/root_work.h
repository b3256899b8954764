// The body of the root's work on itself (effect::OnRoot): only root/ includes this, so only the
// root's own steps can queue work that reaches the whole root.
#pragma once

#include <functional>

namespace tovren::ui {

class Tovren;

namespace effect {
struct RootWork {
  std::function<void(Tovren&)> run;
};
}  // namespace effect

}  // namespace tovren::ui
