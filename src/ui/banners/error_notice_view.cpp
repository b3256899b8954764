#include "ui/banners/error_notice_view.h"

#include "ui/banners/banners_handlers.h"

namespace tovren::ui {

ErrorNoticeView::ErrorNoticeView(QObject* parent) : RegionView(parent) {}

void ErrorNoticeView::set_snapshot(ErrorNoticeSnapshot next, RenderCause cause) {
  apply_snapshot(snapshot_, std::move(next), cause, [](const ErrorNoticeSnapshot&) {});
}

void ErrorNoticeView::dismiss() { run(dismiss_notice); }

}  // namespace tovren::ui
