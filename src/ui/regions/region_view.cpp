#include "ui/regions/region_view.h"


namespace tovren::ui {

void RegionView::run(const std::function<void(RootUpdate&)>& handler) {
  if (UpdateRunner* root = owning_root()) root->run_update(handler);
}

UpdateRunner* RegionView::owning_root() const {
  // A view may hang below another region's view (a list's emoji picker): the nearest root owner runs it.
  for (QObject* owner = parent(); owner; owner = owner->parent())
    if (auto* root = dynamic_cast<UpdateRunner*>(owner)) return root;
  return nullptr;
}

}  // namespace tovren::ui
