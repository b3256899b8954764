#include "ui/banners/error_notice_view.h"

#include "ui/banners/banners_handlers.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

ErrorNoticeView::ErrorNoticeView(Tovren* root) : RegionView(root), root_(root) {}

void ErrorNoticeView::set_snapshot(ErrorNoticeSnapshot next, RenderCause cause) {
  apply_snapshot(snapshot_, std::move(next), cause, [](const ErrorNoticeSnapshot&) {});
}

void ErrorNoticeView::dismiss() { root_->update(dismiss_notice); }

}  // namespace tovren::ui
