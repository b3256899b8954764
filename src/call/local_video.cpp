/*
 * Turns the call's own camera or screen share on and off. Turning on opens the device on a worker,
 * stores its handle in CallMedia and then publishes its frames through the voice session; if
 * publishing fails, the handle is taken out again. The CallMedia mutex guards handles and
 * preferences and is not held across a wait. Cancelling sets a shared flag that is read between
 * steps, so a step already running finishes first.
 */
#include "call/local_video.h"

#include <chrono>
#include <utility>

#include "call/call_media.h"
#include "call/camera_worker.h"
#include "call/media_release.h"
#include "call/voice_session.h"
#include "desktop/devices.h"
#include "video/camera.h"
#include "video/screen_capture.h"

namespace tovren {

namespace {

using namespace std::chrono_literals;

// The screen-share publication waits up to 60 seconds for a first frame on its own.
constexpr auto kScreenPublicationLimit = 90s;

class CameraVideoSource : public VideoFrameSource {
 public:
  explicit CameraVideoSource(video::CameraFrames frames) : frames_(std::move(frames)) {}
  Next next_frame(std::chrono::steady_clock::time_point deadline) override {
    video::NextCameraFrame next = video::next_camera_frame(frames_, deadline);
    switch (next.kind) {
      case video::NextCameraFrame::Kind::Frame: return {Next::Kind::Frame, std::move(next.frame)};
      case video::NextCameraFrame::Kind::Closed: return {Next::Kind::Ended, {}};
      case video::NextCameraFrame::Kind::TimedOut: break;
    }
    return {Next::Kind::TimedOut, {}};
  }

 private:
  video::CameraFrames frames_;
};

class ScreenVideoSource : public VideoFrameSource {
 public:
  explicit ScreenVideoSource(video::ScreenShareFrames frames) : frames_(std::move(frames)) {}
  Next next_frame(std::chrono::steady_clock::time_point deadline) override {
    if (auto frame = video::next_screen_share_frame(frames_, deadline)) return {Next::Kind::Frame, std::move(*frame)};
    // An empty result alone does not tell a quiet screen from a finished capture, so the capture
    // is asked afterwards whether it has stopped.
    return {video::screen_share_stopped(frames_) ? Next::Kind::Ended : Next::Kind::TimedOut, {}};
  }

 private:
  video::ScreenShareFrames frames_;
};

// The opened device as the worker hands it over (plain structs: an expected of a shared pointer
// inside the worker's expected makes its checks ambiguous).
struct OpenedCamera {
  std::shared_ptr<video::CameraStream> stream;
};
struct StartedShare {
  std::shared_ptr<video::ScreenCapture> capture;
};

// Unpublishes first, while the capture that feeds the track is still held, and only then takes the
// handle out. The voice session is called before the mutex is locked, and a call without one still
// gets its device released.
void withdraw(CallMedia& media, const ActiveCall& call, bool screen) {
  if (call.voice) {
    if (screen) call.voice->unpublish_screen_share();
    else call.voice->unpublish_camera();
  }
  std::lock_guard lock(media.mutex);
  if (screen) dispose_in_background(std::exchange(media.screen_share, nullptr));
  else dispose_in_background(std::exchange(media.camera, nullptr));
}

QCoro::Task<Status> camera_on(std::shared_ptr<CallMedia> media, const ActiveCall& call, const std::atomic<bool>& cancel) {
  std::optional<DeviceChoice> choice;
  {
    std::lock_guard lock(media->mutex);
    // Copied out because the worker opens the device later, without the mutex.
    choice = media->media_preferences.camera;
  }
  // Named before it is awaited: g++ 12 destroys a temporary in a co_await expression twice.
  auto opening = run_media_device_task([choice]() -> Result<OpenedCamera> {
    auto stream = video::open_camera_stream(choice);
    if (!stream) return std::unexpected(std::move(stream.error()));
    return OpenedCamera{std::shared_ptr<video::CameraStream>(std::move(*stream))};
  });
  auto opened = flatten(co_await std::move(opening));
  if (!opened) co_return std::unexpected(std::move(opened.error()));
  // The user may have cancelled while the device was opening. Nothing is stored yet, so only the
  // local stream is released; the success returned here lets set_local_video_operation read the
  // same flag and do its own withdrawal.
  if (cancel.load()) {
    dispose_in_background(std::move(opened->stream));
    co_return Status{};
  }
  // Must come before the move into CallMedia, which leaves `opened->stream` null. The source keeps
  // its own copy of the frames handle.
  std::shared_ptr<VideoFrameSource> frames = camera_video_source(*opened->stream);
  {
    std::lock_guard lock(media->mutex);
    // Stored before publishing, so that local_video_frames can already show the picture and
    // release_local_video can reach the device while the publication runs.
    dispose_in_background(std::exchange(media->camera, std::move(opened->stream)));
  }
  Status published = co_await publish_camera_on_media_worker(call.voice, std::move(frames));
  if (!published) {
    std::lock_guard lock(media->mutex);
    // A timeout ends here too. The device is released at once, and a publication that still
    // succeeds later on the worker is withdrawn by CameraPublished.
    dispose_in_background(std::exchange(media->camera, nullptr));
    co_return published;
  }
  co_return Status{};
}

QCoro::Task<Status> screen_share_on(std::shared_ptr<CallMedia> media, const ActiveCall& call, const std::atomic<bool>& cancel) {
  ShareOptions options;
  {
    std::lock_guard lock(media->mutex);
    options = media->media_preferences.share_options;
  }
  auto starting = run_media_device_task([options]() -> Result<StartedShare> {
    auto capture = video::start_screen_capture(options.frame_rate, options.resolution);
    if (!capture) return std::unexpected(std::move(capture.error()));
    return StartedShare{std::move(*capture)};
  });
  auto started = flatten(co_await std::move(starting));
  if (!started) co_return std::unexpected(std::move(started.error()));
  if (cancel.load()) {
    dispose_in_background(std::move(started->capture));
    co_return Status{};
  }
  std::shared_ptr<VideoFrameSource> frames = screen_share_video_source(*started->capture);
  {
    std::lock_guard lock(media->mutex);
    // From here on stop_starting_screen_share can reach the capture, which is why it is stored
    // before the long wait for its publication.
    dispose_in_background(std::exchange(media->screen_share, std::move(started->capture)));
  }
  // The task owns the voice session and the frames, so both outlive a caller that stops waiting.
  // The limit of 90 seconds leaves 30 beyond the publication's own wait of 60, so a first frame
  // that never comes is reported by the publication and not as a worker timeout.
  auto publishing = run_media_device_task(
      [voice = call.voice, frames = std::move(frames), rate = options.frame_rate]() -> Result<bool> {
        Status status = voice->publish_screen_share(frames, rate);
        if (!status) return std::unexpected(std::move(status.error()));
        return true;
      },
      kScreenPublicationLimit);
  auto published = flatten(co_await std::move(publishing));
  if (!published) {
    std::lock_guard lock(media->mutex);
    dispose_in_background(std::exchange(media->screen_share, nullptr));
    co_return std::unexpected(std::move(published.error()));
  }
  co_return Status{};
}

}  // namespace

std::shared_ptr<VideoFrameSource> camera_video_source(const video::CameraStream& stream) {
  return std::make_shared<CameraVideoSource>(stream.frames);
}

std::shared_ptr<VideoFrameSource> screen_share_video_source(const video::ScreenCapture& capture) {
  return std::make_shared<ScreenVideoSource>(video::subscribe_screen_share_frames(capture));
}

// `call` is taken by value and so lives in this coroutine for as long as the helpers, which hold
// only references to it, are being awaited.
QCoro::Task<Status> set_local_video_operation(std::shared_ptr<CallMedia> media, ActiveCall call, bool screen, bool on,
                                              std::shared_ptr<std::atomic<bool>> cancel) {
  if (!call.voice) co_return fail(not_in_call_text);
  if (on) {
    {
      std::lock_guard lock(media->mutex);
      // Already on counts as done: no second device is opened and an earlier media error stays.
      if (screen ? media->screen_share != nullptr : media->camera != nullptr) co_return Status{};
    }
    // Awaited in a statement of its own: g++ 12 frees the error of an await under ?: twice.
    Status started;
    if (screen) started = co_await screen_share_on(media, call, *cancel);
    else started = co_await camera_on(media, call, *cancel);
    // The helper has already released its device by now. The failure is returned even when the
    // operation was cancelled meanwhile.
    if (!started) co_return started;
  } else {
    withdraw(*media, call, screen);
  }
  if (cancel->load()) {
    // Abandoned while it ran (or a share turned off): make sure nothing of it stays.
    withdraw(*media, call, screen);
    co_return Status{};
  }
  std::lock_guard lock(media->mutex);
  media->media_error.reset();
  co_return Status{};
}

// Only stops the capture; the handle stays in CallMedia until the failed publication or a
// withdrawal removes it. While the capture is still being opened there is no handle and this does
// nothing, so that stage depends on the cancel flag.
void stop_starting_screen_share(CallMedia& media) {
  std::lock_guard lock(media.mutex);
  if (media.screen_share) video::stop_screen_capture(*media.screen_share);
}

// The mutex is taken once for each device, so another thread can see the camera gone while the
// screen share is still listed.
void release_local_video(CallMedia& media, const ActiveCall& call) {
  withdraw(media, call, false);
  withdraw(media, call, true);
}

// A device that is off leaves its field in `into` untouched, so a reused value keeps its old
// source.
void local_video_frames(CallMedia& media, CallVideoFrames& into) {
  std::lock_guard lock(media.mutex);
  if (media.camera) into.camera = video::camera_frame_source(*media.camera);
  if (media.screen_share) into.screen_share = video::screen_share_frame_source(*media.screen_share);
}

}  // namespace tovren
