#include "ui/timeline/timeline_handlers.h"

#include "ui/notifications/notifications_handlers.h"

namespace tovren::ui::timeline {

std::string undecryptable_notice_title(std::uint64_t count) {
  return std::to_string(count) + " encrypted message" + (count == 1 ? " is" : "s are") + " unavailable on this device";
}

std::string undecryptable_notice_explanation(bool device_verified) {
  if (device_verified)
    return "Retry checks this device’s keys and your key backup. Messages refresh when missing keys arrive.";
  return "Verify this device using your other signed-in device, or unlock your backup with your recovery key in "
         "encryption settings.";
}

void jump_to_latest(RootUpdate& u) {
  RootState& state = u.state;
  if (!state.selected_room()) return;
  TimelineState& t = state.timeline;
  t.scroll_request = {t.scroll_request.number + 1, TimelineScroll{}};
  t.scroll = TimelineScroll{};
  notifications::set_timeline_at_end(u, true);
}

void open_encryption_settings(RootUpdate& u) {
  u.state.main_view = MainView::Settings;
}

}  // namespace tovren::ui::timeline
