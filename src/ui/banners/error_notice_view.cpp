/*
 * Applies error notice snapshots and forwards the notice's two buttons, close and action, as root
 * updates.
 */
#include "ui/banners/error_notice_view.h"

#include "ui/banners/banners_handlers.h"
#include "ui/banners/call_failure_notice.h"

namespace tovren::ui {

ErrorNoticeView::ErrorNoticeView(QObject* parent) : RegionView(parent) {}

void ErrorNoticeView::set_snapshot(ErrorNoticeSnapshot next, RenderCause cause) {
  apply_snapshot(snapshot_, std::move(next), cause, [](const ErrorNoticeSnapshot&) {});
}

void ErrorNoticeView::dismiss() { run(dismiss_notice); }

void ErrorNoticeView::act() {
  if (snapshot_.action_id.empty()) return;
  // The serial is copied at the click, so a snapshot that replaces this one cannot redirect the
  // press to another failure.
  run([serial = snapshot_.call_failure_serial](RootUpdate& u) { press_call_failure_action(u, serial); });
}

}  // namespace tovren::ui
