/*
 * Derives the texts of the connection banner and the error notice from the root state, which it
 * only reads. Raw error texts pass through plain_error_text before they are shown.
 */
#include "ui/banners/banners_snapshot.h"

#include "ui/app/root_state.h"
#include "ui/banners/call_failure_notice.h"
#include "ui/app/status_notice.h"

namespace tovren::ui {

ConnectionBannerSnapshot build_connection_banner_snapshot(const RootState& state) {
  const auto& status = state.loops.connection_status;
  // An empty snapshot is returned without a session, on the settings view, or before any status is
  // known.
  if (!state.session || state.main_view == MainView::Settings || !status) return {};
  switch (status->kind) {
    case ConnectionStatus::Kind::Syncing:
      return {true, "Connecting — syncing rooms in the background",
              "You can browse cached conversations, cancel, or forget this account while loading.", false, false};
    case ConnectionStatus::Kind::Offline:
      return {true, "Offline — showing cached conversations; retrying automatically", plain_error_text(status->detail), true,
              false};
    case ConnectionStatus::Kind::SignInRequired:
      return {true, "Sign-in required",
              "The server no longer accepts this session. Your cached conversations are still available.", false, true};
  }
  return {};
}

// Failures are said in plain words, as on the status line.
ErrorNoticeSnapshot build_error_notice_snapshot(const RootState& state) {
  // A call failure hides the pending notice, which shows again once the failure is dismissed;
  // dismiss_notice clears them in the same order. A denied permission changes only the action's
  // label, not its id.
  if (const auto& notice = state.banners.call_failure_notice)
    return {plain_error_text(notice->text), notice->title, call_failure_action_id,
            notice->permission_denied ? room_permissions_label : retry_join_label, notice->serial};
  return {plain_error_text(state.pending_notice.value_or(""))};
}

}  // namespace tovren::ui
