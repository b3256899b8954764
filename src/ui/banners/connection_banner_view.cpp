#include "ui/banners/connection_banner_view.h"

#include "ui/banners/banners_handlers.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

ConnectionBannerView::ConnectionBannerView(Tovren* root) : RegionView(root), root_(root) {}

void ConnectionBannerView::set_snapshot(ConnectionBannerSnapshot next, RenderCause cause) {
  apply_snapshot(snapshot_, std::move(next), cause, [](const ConnectionBannerSnapshot&) {});
}

void ConnectionBannerView::retryConnection() { root_->update(retry_connection); }
void ConnectionBannerView::signInAgain() { root_->update(sign_in_again); }
void ConnectionBannerView::openSavedAccounts() { root_->update(open_saved_accounts); }
void ConnectionBannerView::forgetAccount() { root_->update(forget_account); }

}  // namespace tovren::ui
