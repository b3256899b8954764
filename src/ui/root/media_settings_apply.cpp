#include "ui/root/media_settings_apply.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include "call/device_preferences.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

namespace {

QCoro::Task<void> apply_task(QPointer<Tovren> root, std::shared_ptr<CallController> controller, MediaPreferences preferences,
                             bool retry) {
  auto applying = apply_media_settings_to_call(std::move(controller), preferences, retry);
  Status applied = co_await std::move(applying);
  if (!root) co_return;
  bool again = false;
  root->update([&](RootUpdate& u) {
    RootState& state = u.state;
    VoiceSettingsState& v = state.voice_settings;
    state.media_change_in_progress = false;
    if (applied) {
      // A change that came while this one was applied follows it.
      again = !(state.settings.media_preferences == preferences);
      return;
    }
    v.media_error = applied.error().full_text();
    // The preferences the call side last took come back (the call state keeps them).
    state.settings.media_preferences =
        root->call_controller().with_state([](CallState& s) { return s.call_media_preferences; });
    u.save_settings();
  });
  if (again && root) apply_media_settings_from_window(*root, false);
}

}  // namespace

void apply_media_settings_from_window(Tovren& root, bool retry_missing_devices) {
  RootState& state = root.state();
  if (state.media_change_in_progress) return;
  state.media_change_in_progress = true;
  state.voice_settings.media_error.reset();
  // Preferences the call side holds already are applied again to mend what went away ("Retry audio
  // devices", a device chosen anew): a stream whose device stopped is opened afresh.
  const bool again = root.call_controller().with_state([&](CallState& s) {
    return s.call_media_preferences == state.settings.media_preferences;
  });
  QCoro::connect(apply_task(QPointer<Tovren>(&root), root.shared_call_controller(), state.settings.media_preferences,
                            retry_missing_devices || again),
                 &root, [] {});
}

}  // namespace tovren::ui
