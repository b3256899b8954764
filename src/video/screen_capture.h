// Screen capture for a screen share: start_screen_capture starts the "screen-capture" thread, which
// asks the session's screen source for a picture at the share's frame rate, converts it to packed
// RGBA within the share's size limit, keeps it as the latest frame, notes it in the capture health
// and broadcasts it to the share's subscriptions.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "settings/settings_file.h"
#include "video/capture_health.h"
#include "video/frame_broadcast.h"
#include "video/rgba_frame.h"
#include "video/screen_source.h"

namespace tovren::video {

// The running share, kept by the call's media state. Dropping it raises the stop flag, wakes the
// subscriptions and waits for the capture thread (at most one capture and one frame interval), so
// release it off the UI thread.
struct ScreenCapture {
  std::shared_ptr<LatestFrameSlot> latest_frame;
  FrameSender frame_sender;
  CaptureStopFlag stop_flag;
  StoppedSender stopped_signal;
  std::thread capture_thread;
  std::shared_ptr<CaptureHealth> health;
  ShareFrameRate frame_rate;
  ShareResolution resolution;

  ScreenCapture(std::shared_ptr<LatestFrameSlot> latest, FrameSender sender, CaptureStopFlag stop, StoppedSender stopped,
                std::shared_ptr<CaptureHealth> health, ShareFrameRate rate, ShareResolution resolution);
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;
  ~ScreenCapture();
};

// One consumer's subscription. Copies share the one frame receiver and take frames in turn.
struct ScreenShareFrames {
  std::shared_ptr<SharedFrameReceiver> frames;
  ShareFrameRate frame_rate = ShareFrameRate::Fps15;
  ShareResolution resolution = ShareResolution::Native;
};

// Blocking (run it on the media device worker): starts the capture thread and waits until it has
// begun capturing. Errors: "Could not start screen capture worker: …", "could not start screen
// capture: …" (e.g. "could not create the desktop capturer"), "the screen capture thread exited
// before it started".
Result<std::shared_ptr<ScreenCapture>> start_screen_capture(ShareFrameRate rate, ShareResolution resolution);
// The same with a given source (tests and the benchmark).
Result<std::shared_ptr<ScreenCapture>> start_screen_capture(ShareFrameRate rate, ShareResolution resolution,
                                                            ScreenSourceFactory source);

// Stops the share: raises the stop flag and sends true on the stopped signal. The thread ends within
// one capture and one frame interval; every next_screen_share_frame then returns nothing.
void stop_screen_capture(ScreenCapture& capture);

ScreenShareFrames subscribe_screen_share_frames(const ScreenCapture& capture);

// Waits for the subscription's next frame; nothing once the share has stopped, its channels are gone
// or `deadline` passed (screen_share_stopped tells the two apart).
std::optional<RgbaFrame> next_screen_share_frame(
    const ScreenShareFrames& frames, std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
bool screen_share_stopped(const ScreenShareFrames& frames);

// The latest frame for the local preview, or nothing before the first frame or while the share stalls.
std::optional<RgbaFrame> screen_share_frame_source(const ScreenCapture& capture);

inline constexpr std::string_view kScreenShareLabel = "Screen share";
inline constexpr std::string_view kScreenCaptureStoppedText =
    "Screen capture stopped. Check permission or choose another window, then share again.";

// The frame callback's state and work: every capture result of the thread goes through it.
class ScreenFrameCallback {
 public:
  using Clock = std::chrono::steady_clock;
  using Writer = std::function<void(std::string_view)>;  // standard error unless a test listens

  ScreenFrameCallback(Clock::time_point started_at, std::shared_ptr<CaptureHealth> health,
                      std::shared_ptr<LatestFrameSlot> latest_frame, FrameSender frames, CaptureStopFlag stop_flag,
                      StoppedSender stopped, ShareResolution resolution, Writer write = {});

  void on_screen_capture_frame(const CaptureResult& result, Clock::time_point now = Clock::now());

 private:
  Clock::time_point last_report_at_;
  Clock::time_point started_at_;
  std::shared_ptr<CaptureHealth> health_;
  std::shared_ptr<LatestFrameSlot> latest_frame_;
  FrameSender frames_;
  CaptureStopFlag stop_flag_;
  StoppedSender stopped_;
  std::uint32_t frames_ok_ = 0;
  std::uint32_t frames_undecodable_ = 0;
  std::uint32_t temporary_errors_ = 0;
  bool first_frame_seen_ = false;
  bool no_frame_warning_given_ = false;
  ShareResolution resolution_;
  Writer write_;
  std::shared_ptr<FrameBufferPool> buffers_ = std::make_shared<FrameBufferPool>();
};

}  // namespace tovren::video
