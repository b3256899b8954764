#include "ui/settings/voice_activity.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

#include "ui/app/root_access.h"
#include "ui/app/root_state.h"
#include "ui/settings/media_devices.h"

namespace tovren::ui::settings {

namespace {
constexpr std::chrono::milliseconds kCallLevelPoll{50};
constexpr const char* kRefreshName = "call-level-refresh";
}  // namespace

bool call_level_meter_shown(const RootState& state) {
  const bool page = state.main_view == MainView::Settings && state.settings_window.settings_page == SettingsPage::VoiceVideo;
  return state.settings.voice_input_mode == VoiceInputMode::VoiceActivity && (page || state.user_widget.open_device_menu);
}

void start_voice_activity_meter(RootUpdate& u) {
  u.request(effect::StartWork{"voice_activity_meter", [](RootLink root) {
    if (!root) return;
    if (!call_busy(root.root().call_snapshot())) {
      // A call that began meanwhile holds the microphone: the test refuses then.
      root.update([root](RootUpdate& step) { start_microphone_test(step, false, call_busy(root.root().call_snapshot())); });
      return;
    }
    // One refresh at a time; it ends at the first tick that finds the meter gone.
    if (root.context()->findChild<QTimer*>(QLatin1String(kRefreshName), Qt::FindDirectChildrenOnly)) return;
    auto* timer = new QTimer(root.context());
    timer->setObjectName(QLatin1String(kRefreshName));
    timer->setInterval(kCallLevelPoll);
    QObject::connect(timer, &QTimer::timeout, timer, [root, timer] {
      if (!root || !call_level_meter_shown(root.state())) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      // The page's snapshot reads the call's level again; only a changed one is drawn.
      root.update([](RootUpdate&) {});
    });
    timer->start();
  }});
}

std::int16_t stepped_participant_volume(std::int16_t current, int step) {
  return static_cast<std::int16_t>(std::clamp(static_cast<int>(current) + step, 0, 200));
}

}  // namespace tovren::ui::settings
