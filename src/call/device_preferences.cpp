#include "call/device_preferences.h"

#include <optional>
#include <utility>

#include "audio/engine.h"
#include "audio/streams.h"
#include "call/call_media.h"
#include "call/media_release.h"
#include "desktop/devices.h"

namespace tovren {

namespace {

bool same_camera(const std::optional<DeviceChoice>& a, const std::optional<DeviceChoice>& b) {
  return a.has_value() == b.has_value() && (!a || (a->id == b->id && a->name == b->name));
}

// A value the worker hands back: the engine opened to prove the devices.
struct OpenedEngine {
  std::shared_ptr<std::unique_ptr<audio::AudioEngine>> engine;
};

}  // namespace

QCoro::Task<Status> apply_media_settings_to_call(std::shared_ptr<CallController> controller, MediaPreferences preferences,
                                                 bool retry_missing_devices) {
  auto locking = controller->call_operation_lock().lock();
  auto guard = co_await std::move(locking);
  // Without a session the preferences only wait for the next call.
  if (auto adapter = controller->adapter(); adapter) {
    auto applying = (*adapter)->apply_device_preferences_operation(preferences, retry_missing_devices);
    Status applied = co_await std::move(applying);
    if (!applied) co_return applied;
  }
  controller->with_state([&](CallState& s) {
    s.call_media_preferences = preferences;
    return 0;
  });
  co_return Status{};
}

QCoro::Task<Status> apply_device_preferences_operation(std::shared_ptr<CallMedia> media, MediaPreferences preferences,
                                                       bool retry_missing_devices) {
  std::optional<audio::DeviceSwitchRequest> reopen;
  bool have_engine = false;
  // Outside a call the devices are those the notification sounds play on: a failure says so.
  bool for_notifications = false;
  {
    std::lock_guard lock(media->mutex);
    if (media->camera && !same_camera(preferences.camera, media->media_preferences.camera))
      co_return std::unexpected(Error{camera_in_use_text});
    audio::AudioEngine* target = media->call_engine ? media->call_engine.get() : media->feedback_engine.get();
    have_engine = target != nullptr;
    for_notifications = !media->call_engine;
    if (target) reopen = audio::prepare_device_switch(*target, preferences, retry_missing_devices);
  }
  auto device_failure = [for_notifications](Error error) {
    return std::unexpected(for_notifications ? error.context("Notification sound device") : std::move(error));
  };
  std::optional<audio::OpenedStreams> streams;
  std::unique_ptr<audio::AudioEngine> opened_engine;
  if (reopen) {
    auto reopening = run_media_device_task([request = *reopen] { return audio::open_requested_streams(request); });
    auto opened = flatten(co_await std::move(reopening));
    if (!opened) co_return device_failure(std::move(opened.error()));
    streams = std::move(*opened);
  } else if (!have_engine) {
    auto opening = run_media_device_task([preferences]() -> Result<OpenedEngine> {
      auto engine = audio::open_audio_engine(preferences, false, false);
      if (!engine) return std::unexpected(std::move(engine.error()));
      return OpenedEngine{std::make_shared<std::unique_ptr<audio::AudioEngine>>(std::move(*engine))};
    });
    auto opened = flatten(co_await std::move(opening));
    if (!opened) co_return device_failure(std::move(opened.error()));
    opened_engine = std::move(*opened->engine);
  }
  std::lock_guard lock(media->mutex);
  // The engine opened without one only proved the devices: nothing plays at rest, so it closes
  // again and the next sound opens its own with these preferences.
  if (opened_engine) dispose_in_background(std::move(opened_engine));
  // The engines may have changed while the worker ran (a call cannot: joins take the operation lock).
  audio::AudioEngine* target = media->call_engine ? media->call_engine.get() : media->feedback_engine.get();
  if (target) {
    if (streams) audio::install_engine_streams(*target, std::move(*streams));
    else audio::apply_media_preferences_to_engine(*target, preferences);
  }
  media->media_preferences = preferences;
  co_return Status{};
}

QCoro::Task<void> restore_device_preferences(std::shared_ptr<CallMedia> media) {
  MediaPreferences preferences;
  {
    std::lock_guard lock(media->mutex);
    preferences = media->media_preferences;
    media->media_error.reset();
    // No engine: the next sound opens one with these preferences.
    if (!media->call_engine && !media->feedback_engine) co_return;
  }
  auto applying = apply_device_preferences_operation(std::move(media), std::move(preferences), false);
  co_await std::move(applying);
}

}  // namespace tovren
