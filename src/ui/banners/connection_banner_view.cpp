#include "ui/banners/connection_banner_view.h"

#include "ui/banners/banners_handlers.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

ConnectionBannerView::ConnectionBannerView(Tovren* root) : RegionView(root), root_(root) {}

void ConnectionBannerView::set_snapshot(ConnectionBannerSnapshot next, RenderCause cause) {
  apply_snapshot(snapshot_, std::move(next), cause, [](const ConnectionBannerSnapshot&) {});
}

void ConnectionBannerView::retryConnection() { root_->update(retry_connection); }

}  // namespace tovren::ui
