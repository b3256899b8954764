/*
 * Lists the cameras and runs the camera test: a coroutine opens the device on the media device
 * worker, then fetches frames through root updates until a tick reports the end. The preview's
 * generation ties state and coroutine together: the coroutine carries the number it was started
 * with, stopping raises the number, and a result or tick with an old one leaves the preview as it
 * is. Toggling therefore stops first and reads the generation afterwards. Streams go to a
 * background release, because destroying one waits for its capture thread.
 */
#include "ui/settings/camera_devices.h"

#include <QImage>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <qcorotask.h>

#include <chrono>
#include <utility>

#include "desktop/devices.h"
#include "ui/app/root_access.h"
#include "ui/app/root_state.h"
#include "ui/media/camera_preview.h"
#include "ui/settings/media_devices.h"
#include "video/camera.h"

namespace tovren::ui::settings {

namespace {

// Stopping a camera joins its capture thread: never on the UI thread.
void release_camera_in_background(std::shared_ptr<video::CameraStream> stream) {
  if (!stream) return;
  std::string reason;
  // Thread and fallback share one inner pointer through the holder: after a failed thread start
  // the stream is still here and is released on the calling thread, and a successful start leaves
  // no reference behind in this function.
  auto holder = std::make_shared<std::shared_ptr<video::CameraStream>>(std::move(stream));
  if (!tovren::detail::start_media_device_thread([holder] { holder->reset(); }, reason)) holder->reset();
}

bool page_shown(const RootState& state) {
  return state.main_view == MainView::Settings && state.settings_window.settings_page == SettingsPage::VoiceVideo;
}

bool call_sends_camera(const CallSnapshot& call) { return call.phase == CallPhase::Connected && call.camera_on; }

using namespace std::chrono_literals;
constexpr auto kPreviewPoll = 100ms;

// The opened camera as the worker hands it over (a plain struct, as for the microphone test).
struct OpenedCamera {
  std::shared_ptr<video::CameraStream> stream;
};

QCoro::Task<> camera_preview_task(RootLink root, std::uint64_t generation, std::optional<DeviceChoice> choice) {
  auto opening = run_media_device_task([choice]() -> Result<OpenedCamera> {
    auto stream = video::open_camera_stream(choice);
    if (!stream) return std::unexpected(std::move(stream.error()));
    return OpenedCamera{std::shared_ptr<video::CameraStream>(std::move(*stream))};
  });
  auto outcome = co_await std::move(opening);
  // Folds two layers of failure into one Result: the outer error is the worker task's own, the
  // inner one says why the camera did not open.
  Result<std::shared_ptr<video::CameraStream>> opened =
      !outcome ? Result<std::shared_ptr<video::CameraStream>>(std::unexpected(std::move(outcome.error())))
      : !*outcome ? Result<std::shared_ptr<video::CameraStream>>(std::unexpected(std::move(outcome->error())))
                  : Result<std::shared_ptr<video::CameraStream>>(std::move((*outcome)->stream));
  // The root can go away during the wait; an opened camera then has no state to live in and is
  // released here.
  if (!root) {
    if (opened) release_camera_in_background(std::move(*opened));
    co_return;
  }
  bool polling = false;
  // The lambda sets polling by reference, so the loop depends on update having run it before
  // returning.
  root.update([&](RootUpdate& u) { polling = camera_preview_opened(u, generation, std::move(opened), root.root().call_snapshot()); });
  while (polling) {
    // A new timer starts only after the previous tick has finished, so slow ticks stretch the
    // interval instead of piling up.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(kPreviewPoll);
    co_await qCoro(timer).waitForTimeout();
    if (!root) co_return;
    root.update([&](RootUpdate& u) { polling = poll_camera_preview(u, generation, root.root().call_snapshot()); });
  }
}

}  // namespace

Result<std::vector<DeviceChoice>> list_camera_choices() { return video::list_cameras(); }

void apply_camera_list(RootUpdate& u, std::uint64_t generation, Result<std::vector<DeviceChoice>> cameras) {
  VoiceSettingsState& v = u.state.voice_settings;
  if (generation != v.device_list_generation) return;
  if (!cameras) {
    v.camera_preview.error = cameras.error().full_text();
    return;
  }
  v.cameras = std::move(*cameras);
  v.camera_preview.error.reset();
}

void choose_camera(RootUpdate& u, std::optional<DeviceChoice> choice) {
  if (u.state.media_change_in_progress) return;
  std::optional<DeviceChoice>& slot = u.state.settings.media_preferences.camera;
  // Two empty choices count as equal, and a new name under the same id is no change, so a renamed
  // camera is saved without ending the preview.
  const bool changed = slot.has_value() != choice.has_value() || (slot && slot->id != choice->id);
  slot = std::move(choice);
  if (changed) stop_microphone_test(u.state);
  u.request(effect::MediaPreferencesChanged{});
  u.save_settings();
}

bool camera_preview_running(const RootState& state) {
  const CameraPreviewState& preview = state.voice_settings.camera_preview;
  return preview.stream || preview.starting;
}

void stop_camera_preview(RootState& state) {
  CameraPreviewState& preview = state.voice_settings.camera_preview;
  ++preview.generation;
  preview.starting = false;
  preview.frame.reset();
  release_camera_in_background(std::move(preview.stream));
  preview.stream.reset();
}

void toggle_camera_preview(RootUpdate& u) {
  const bool was_on = camera_preview_running(u.state);
  stop_microphone_test(u.state);
  if (was_on) return;
  CameraPreviewState& preview = u.state.voice_settings.camera_preview;
  preview.starting = true;
  // The generation is read after the stop above has raised it: from 4 the stop makes 5 and the
  // task carries 5; a 4 would be dropped on arrival.
  u.request(effect::StartWork{"camera_preview", [generation = preview.generation,
                                                 choice = u.state.settings.media_preferences.camera](RootLink root) {
    QCoro::connect(camera_preview_task(root, generation, choice), root.context(), [] {});
  }});
}

bool camera_preview_opened(RootUpdate& u, std::uint64_t generation, Result<std::shared_ptr<video::CameraStream>> stream,
                           const CallSnapshot& call) {
  CameraPreviewState& preview = u.state.voice_settings.camera_preview;
  if (generation != preview.generation || !page_shown(u.state) || call_sends_camera(call)) {
    if (stream) release_camera_in_background(std::move(*stream));
    return false;
  }
  preview.starting = false;
  if (!stream) {
    preview.error = stream.error().full_text();
    return false;
  }
  // A stream still found in the slot goes to the background release instead of being destroyed by
  // the assignment.
  release_camera_in_background(std::exchange(preview.stream, std::move(*stream)));
  preview.error.reset();
  return true;
}

bool poll_camera_preview(RootUpdate& u, std::uint64_t generation, const CallSnapshot& call) {
  CameraPreviewState& preview = u.state.voice_settings.camera_preview;
  // A newer preview may own the state by now, so an outdated tick leaves without stopping
  // anything.
  if (generation != preview.generation) return false;
  if (!page_shown(u.state) || call_sends_camera(call)) {
    stop_microphone_test(u.state);
    return false;
  }
  if (!preview.stream) return false;
  if (auto stall = video::capture_stall_message(*preview.stream->health, video::kCameraLabel)) {
    preview.error = std::move(*stall);
    stop_microphone_test(u.state);
    return false;
  }
  std::optional<media::DrawableImage> image;
  // Without a frame, or with one that cannot be converted, the shown picture becomes null and
  // polling goes on.
  if (auto frame = video::camera_frame_source(*preview.stream)) image = media::camera_frame_to_image(std::move(*frame));
  // The drawn picture owns its pixels: the QImage is a deep copy of the frame's converted bytes.
  preview.frame = image ? std::make_shared<const QImage>(image->image().copy()) : nullptr;
  return true;
}

}  // namespace tovren::ui::settings
