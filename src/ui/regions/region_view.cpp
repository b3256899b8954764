#include "ui/regions/region_view.h"

#include "ui/root/tovren.h"

namespace tovren::ui {

void RegionView::run(const std::function<void(RootUpdate&)>& handler) {
  // A view may hang below another region's view (a list's emoji picker): the nearest root owner runs it.
  for (QObject* owner = parent(); owner; owner = owner->parent())
    if (auto* root = qobject_cast<Tovren*>(owner)) return root->update(handler);
}

}  // namespace tovren::ui
