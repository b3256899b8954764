/*
 * Takes in new banner snapshots through the region's shared apply step and passes each button
 * press to its handler through run. The handlers get no snapshot data, so they work from the
 * update alone.
 */
#include "ui/banners/connection_banner_view.h"

#include "ui/banners/banners_handlers.h"

namespace tovren::ui {

ConnectionBannerView::ConnectionBannerView(QObject* parent) : RegionView(parent) {}

void ConnectionBannerView::set_snapshot(ConnectionBannerSnapshot next, RenderCause cause) {
  apply_snapshot(snapshot_, std::move(next), cause, [](const ConnectionBannerSnapshot&) {});
}

void ConnectionBannerView::retryConnection() { run(retry_connection); }
void ConnectionBannerView::signInAgain() { run(sign_in_again); }
void ConnectionBannerView::openSavedAccounts() { run(open_saved_accounts); }
void ConnectionBannerView::forgetAccount() { run(forget_account); }

}  // namespace tovren::ui
