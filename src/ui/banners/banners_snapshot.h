// The banners as their views draw them: the connection banner, shown while a session's workspace
// is not live, and the error notice.
#pragma once

#include <cstdint>
#include <string>

namespace tovren::ui {

struct RootState;

struct ConnectionBannerSnapshot {
  bool shown = false;
  std::string title;
  std::string detail;
  bool retry_shown = false;          // "Retry connection" (Offline)
  bool sign_in_again_shown = false;  // "Sign in again" (SignInRequired)
  bool operator==(const ConnectionBannerSnapshot&) const = default;
};

// Shown only with a session, outside the settings view, while the sync status is not healthy.
ConnectionBannerSnapshot build_connection_banner_snapshot(const RootState& state);

// An error notification until the user dismisses it: a failed call join's notice (title, text and
// its one action), else the root's pending notice (text only).
struct ErrorNoticeSnapshot {
  std::string text;  // empty: no notice
  std::string title;
  std::string action_id;     // empty: no action button
  std::string action_label;
  std::uint64_t call_failure_serial = 0;  // the failure the action acts on
  bool operator==(const ErrorNoticeSnapshot&) const = default;
};

ErrorNoticeSnapshot build_error_notice_snapshot(const RootState& state);

}  // namespace tovren::ui
