#include "ui/regions/region_view.h"

#include "ui/root/tovren.h"

namespace tovren::ui {

void RegionView::run(const std::function<void(RootUpdate&)>& handler) {
  if (auto* root = qobject_cast<Tovren*>(parent())) root->update(handler);
}

}  // namespace tovren::ui
