// The root side of the call's video (ui/root/voice_channel_tasks.h): the camera and screen-share tasks
// that run the call controller's video changes, and the refresh that copies the newest frames into
// drawable images while a call is being joined or is connected.
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <span>

#include "desktop/devices.h"
#include "ui/root/voice_channel_tasks.h"
#include "ui/media/pixel_buffers.h"
#include "ui/root/tovren.h"
#include "ui/settings/media_devices.h"
#include "video/camera.h"

namespace tovren::ui::call {

namespace {

using namespace std::chrono_literals;
constexpr auto kVideoRefresh = 66ms;

// The own screen share is shown from a copy shrunk to fit this box: the shared screen is sent at
// its full size, and a picture of it at that size would cost the window a screen's worth of
// copying and scaling for every frame it draws.
constexpr std::uint32_t kSharePreviewWidth = 960;
constexpr std::uint32_t kSharePreviewHeight = 960;

template <typename Frame>
std::span<const std::uint8_t> bytes_of(const Frame& frame) {
  return frame.pixels ? std::span<const std::uint8_t>(*frame.pixels) : std::span<const std::uint8_t>();
}

VideoImage drawable(std::optional<media::DrawableImage> image, const std::shared_ptr<media::PictureBufferPool>& pool = nullptr) {
  return image ? std::make_shared<const QImage>(media::owning_image(std::move(*image), pool)) : nullptr;
}

// The frame an image was made from (its pixels, never changed once made).
using VideoPixels = std::weak_ptr<const std::vector<std::uint8_t>>;

// What the refresh's current images were made from, kept by the refresh between its ticks.
struct MadeFrom {
  VideoPixels camera;
  VideoPixels screen_share;
  std::map<std::string, VideoPixels> remote_cameras;
  std::map<std::string, VideoPixels> remote_screen_shares;
  // The own pictures' buffers, one pool for each size of picture.
  std::shared_ptr<media::PictureBufferPool> camera_pictures = std::make_shared<media::PictureBufferPool>();
  std::shared_ptr<media::PictureBufferPool> screen_share_pictures = std::make_shared<media::PictureBufferPool>();
};

bool same_pixels(const VideoPixels& a, const std::shared_ptr<const std::vector<std::uint8_t>>& b) {
  return b && !a.owner_before(b) && !b.owner_before(a);
}

// The image of a frame, made again only when the frame is another than the one it was made from.
template <typename Frame, typename Make>
void follow_frame(VideoImage& image, VideoPixels& from, const Frame* frame, const Make& make, bool& changed) {
  if (!frame) {
    changed = changed || image != nullptr;
    image.reset();
    from.reset();
    return;
  }
  if (image && same_pixels(from, frame->pixels)) return;
  image = make(*frame);
  from = frame->pixels;
  changed = true;
}

// Own frames come R, G, B, A and have their red and blue swapped for drawing; the decoder's remote
// frames come B, G, R, A, the drawing's own order. A frame too short for its size gives no image.
// True when an image changed.
bool refresh_call_video_frames(CallVideoState& v, MadeFrom& made, const CallVideoFrames& frames) {
  bool changed = false;
  const auto camera = [&pool = made.camera_pictures](const video::RgbaFrame& f) {
    return drawable(media::bgra_image_from_rgba(f.width, f.height, bytes_of(f), pool.get()), pool);
  };
  const auto share = [&pool = made.screen_share_pictures](const video::RgbaFrame& f) {
    return drawable(
        media::bgra_image_from_rgba_fitted(f.width, f.height, bytes_of(f), kSharePreviewWidth, kSharePreviewHeight, pool.get()), pool);
  };
  follow_frame(v.camera, made.camera, frames.camera ? &*frames.camera : nullptr, camera, changed);
  follow_frame(v.screen_share, made.screen_share, frames.screen_share ? &*frames.screen_share : nullptr, share, changed);
  const auto remote = [&](std::map<std::string, VideoImage>& images, std::map<std::string, VideoPixels>& made_from,
                          const std::map<std::string, RemoteVideoFrame>& from) {
    const auto make = [](const RemoteVideoFrame& f) { return drawable(media::bgra_image_from_bgra(f.width, f.height, bytes_of(f))); };
    for (auto it = images.begin(); it != images.end();) {
      if (from.contains(it->first)) {
        ++it;
        continue;
      }
      made_from.erase(it->first);
      it = images.erase(it);
      changed = true;
    }
    for (const auto& [identity, f] : from) {
      VideoImage& image = images[identity];
      follow_frame(image, made_from[identity], &f, make, changed);
      if (!image) {
        images.erase(identity);
        made_from.erase(identity);
      }
    }
  };
  remote(v.remote_cameras, made.remote_cameras, frames.remote_cameras);
  remote(v.remote_screen_shares, made.remote_screen_shares, frames.remote_screen_shares);
  return changed;
}

// One tick: false once the call is idle (its images are let go and the refresh ends).
bool refresh_call_video_tick(Tovren& root, MadeFrom& made) {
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
  // The views are rebuilt only when a picture changed.
  if (refresh_call_video_frames(v, made, root.call_controller().video_sources_snapshot())) root.push_region_snapshots();
  return true;
}

QCoro::Task<void> run_call_video_refresh(QPointer<Tovren> root) {
  MadeFrom made;
  for (;;) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(kVideoRefresh);
    co_await qCoro(timer).waitForTimeout();
    if (!root || !refresh_call_video_tick(*root, made)) co_return;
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
