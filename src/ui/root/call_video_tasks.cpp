// The root side of the call's video (ui/root/voice_channel_tasks.h): the camera and screen-share tasks
// that run the call controller's video changes, and the refresh that copies the newest frames into
// drawable images while a call is being joined or is connected.
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <span>

#include "devices.h"
#include "ui/root/voice_channel_tasks.h"
#include "ui/media/pixel_buffers.h"
#include "ui/root/tovren.h"
#include "ui/settings/media_devices.h"
#include "video/camera.h"

namespace tovren::ui::call {

namespace {

using namespace std::chrono_literals;
constexpr auto kVideoRefresh = 66ms;

template <typename Frame>
std::span<const std::uint8_t> bytes_of(const Frame& frame) {
  return frame.pixels ? std::span<const std::uint8_t>(*frame.pixels) : std::span<const std::uint8_t>();
}

VideoImage drawable(const std::optional<media::DrawableImage>& image) {
  return image ? std::make_shared<const QImage>(image->image().copy()) : nullptr;
}

// Own frames come R, G, B, A and have their red and blue swapped for drawing; the decoder's remote
// frames come B, G, R, A, the drawing's own order. A frame too short for its size gives no image.
void refresh_call_video_frames(CallVideoState& v, const CallVideoFrames& frames) {
  const auto local = [](const std::optional<video::RgbaFrame>& f) {
    return f ? drawable(media::bgra_image_from_rgba(f->width, f->height, bytes_of(*f))) : nullptr;
  };
  v.camera = local(frames.camera);
  v.screen_share = local(frames.screen_share);
  const auto remote = [](const std::map<std::string, RemoteVideoFrame>& from) {
    std::map<std::string, VideoImage> images;
    for (const auto& [identity, f] : from)
      if (VideoImage image = drawable(media::bgra_image_from_bgra(f.width, f.height, bytes_of(f)))) images.emplace(identity, image);
    return images;
  };
  v.remote_cameras = remote(frames.remote_cameras);
  v.remote_screen_shares = remote(frames.remote_screen_shares);
}

// One tick: false once the call is idle (its images are let go and the refresh ends).
bool refresh_call_video_tick(Tovren& root) {
  CallVideoState& v = root.state().call_video;
  if (root.call_controller().snapshot_call_state().phase == CallPhase::Idle) {
    v.camera.reset();
    v.screen_share.reset();
    v.remote_cameras.clear();
    v.remote_screen_shares.clear();
    v.refresh_running = false;
    root.push_region_snapshots();
    return false;
  }
  refresh_call_video_frames(v, root.call_controller().video_sources_snapshot());
  root.push_region_snapshots();
  return true;
}

QCoro::Task<void> run_call_video_refresh(QPointer<Tovren> root) {
  for (;;) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(kVideoRefresh);
    co_await qCoro(timer).waitForTimeout();
    if (!root || !refresh_call_video_tick(*root)) co_return;
  }
}

QCoro::Task<void> run_camera_toggle(QPointer<Tovren> root, std::shared_ptr<CallController> controller,
                                    std::shared_ptr<video::CameraStream> preview, bool on) {
  // The preview's camera is let go before the call opens the device; its outcome does not matter.
  if (preview) {
    // Named before it is awaited: g++ 12 destroys a temporary of a co_await expression twice.
    auto releasing = run_media_device_task([preview = std::move(preview)]() mutable {
      preview.reset();
      return true;
    });
    (void)co_await std::move(releasing);
  }
  Status result = co_await controller->set_local_video(false, on);
  if (!root) co_return;
  if (!result) root->state().status_text = "Could not update camera: " + result.error().full_text();
  root->push_region_snapshots();
}

QCoro::Task<void> run_screen_share(QPointer<Tovren> root, std::shared_ptr<CallController> controller, bool on) {
  Status result = co_await controller->set_local_video(true, on);
  if (!root) co_return;
  if (!result) root->state().status_text = "Could not update screen share: " + result.error().full_text();
  root->push_region_snapshots();
}

}  // namespace

void toggle_camera(Tovren& root) {
  RootState& state = root.state();
  if (state.demo_mode) return;
  std::shared_ptr<video::CameraStream> preview = std::move(state.voice_settings.camera_preview.stream);
  state.voice_settings.camera_preview.stream.reset();
  settings::stop_microphone_test(state);
  const CallSnapshot call = root.call_controller().snapshot_call_state();
  start_call_video_refresh(root);
  root.push_region_snapshots();
  run_camera_toggle(QPointer<Tovren>(&root), root.shared_call_controller(), std::move(preview), !call.camera_on);
}

void toggle_screen_share(Tovren& root) {
  RootState& state = root.state();
  if (state.demo_mode) return;
  const CallSnapshot call = root.call_controller().snapshot_call_state();
  if (call.screen_sharing || call.screen_share_starting) {
    run_screen_share(QPointer<Tovren>(&root), root.shared_call_controller(), false);
    return;
  }
  state.call_video.share_picker_open = true;
  state.call_video.share_picker_call_id = root.call_controller().current_call_id();
  root.push_region_snapshots();
}

void continue_screen_share(Tovren& root) {
  RootState& state = root.state();
  state.call_video.share_picker_open = false;
  if (root.call_controller().current_call_id() == state.call_video.share_picker_call_id) {
    start_call_video_refresh(root);
    run_screen_share(QPointer<Tovren>(&root), root.shared_call_controller(), true);
  }
  root.push_region_snapshots();
}

void start_call_video_refresh(Tovren& root) {
  CallVideoState& v = root.state().call_video;
  if (v.refresh_running) return;
  v.refresh_running = true;
  run_call_video_refresh(QPointer<Tovren>(&root));
}

}  // namespace tovren::ui::call
