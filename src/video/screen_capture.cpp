/*
 * Runs a screen share from its source to its consumers. Starting a share creates the frame slot,
 * health record, broadcast channel and stop flag, gives the capture thread its own handles to
 * them, and waits for the thread to report whether the source could be created. Each capture
 * result then passes through the frame callback, which converts a picture, stores it for the
 * preview and broadcasts it to the subscriptions. Stopping takes two signals: the flag ends the
 * capture loop, and the stopped signal reaches the receivers.
 */
#include "video/screen_capture.h"

#include <pthread.h>

#include <cstdio>
#include <future>
#include <system_error>

#include "video/yuv_library.h"

namespace tovren::video {

namespace {

void write_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

constexpr std::string_view kNoFirstFrameHint =
    "Tovren screen capture: no frame in the first 10s. Frames come only after a screen or window has been "
    "chosen in the desktop's screen cast dialog and its PipeWire stream has started (or, on X11, once the "
    "X server answers the shared-memory image requests), so the usual cause is a dialog still waiting or a "
    "stream that never started. Run Tovren again with TOVREN_LOG=tovren::screen_capture=debug to see the "
    "portal and PipeWire errors.\n";

// The start report: nothing for success, else the failure.
using StartReport = std::promise<std::optional<Error>>;

// What the capture thread shares with the share's owner. The thread holds these handles itself and
// never touches the ScreenCapture, which is built only after the start report.
struct CaptureContext {
  std::shared_ptr<LatestFrameSlot> latest_frame;
  FrameSender frames;
  CaptureStopFlag stop_flag;
  std::shared_ptr<CaptureHealth> health;
  StoppedSender stopped;
  ShareFrameRate frame_rate;
  ShareResolution resolution;
};

// The report must be set exactly once, as a second set_value would throw. If an exception leaves
// before that, the promise is destroyed unset and the starter's get() throws.
void run_screen_capture_thread(StartReport report, CaptureContext context, const ScreenSourceFactory& create_source) {
  // Linux allows thread names of at most 15 characters and rejects longer ones; this one has 14.
  pthread_setname_np(pthread_self(), "screen-capture");
  auto source = create_source(context.stop_flag);
  if (!source) {
    report.set_value(source.error());
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  ScreenFrameCallback callback(started, context.health, context.latest_frame, context.frames, context.stop_flag, context.stopped,
                               context.resolution);
  // Sent before the first capture, because a source such as the portal's blocks there until the
  // user has answered the dialog, and the starter would wait with it. A successful start therefore
  // does not mean that a frame has arrived.
  report.set_value(std::nullopt);
  // Captures on a fixed cadence of 30 or 15 a second, so the time a capture takes does not lower the
  // rate; a capture that overruns its slot moves the cadence on rather than catching up in a burst.
  const std::chrono::steady_clock::duration interval =
      std::chrono::microseconds(context.frame_rate == ShareFrameRate::Fps30 ? 1'000'000 / 30 : 1'000'000 / 15);
  auto next = std::chrono::steady_clock::now();
  // The callback raises this same flag on a permanent error, so that case also ends the loop here.
  while (!context.stop_flag->load()) {
    callback.on_screen_capture_frame((*source)->capture());
    next += interval;
    const auto now = std::chrono::steady_clock::now();
    // At 30 a second the interval is 33,333 µs. After a 10 ms capture the loop waits about 23 ms;
    // after an 80 ms capture the next one starts at once, and the one after that is due at about
    // 113 ms.
    if (next < now) next = now;
    // The wait ends early when the share stops.
    while (!context.stop_flag->load() && std::chrono::steady_clock::now() < next)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(next - std::chrono::steady_clock::now(),
                                                                               std::chrono::milliseconds(10)));
  }
  source->reset();  // the source shuts down here, before the senders go
}

}  // namespace

ScreenCapture::ScreenCapture(std::shared_ptr<LatestFrameSlot> latest, FrameSender sender, CaptureStopFlag stop,
                             StoppedSender stopped, std::shared_ptr<CaptureHealth> health_record, ShareFrameRate rate,
                             ShareResolution limit)
    : latest_frame(std::move(latest)),
      frame_sender(std::move(sender)),
      stop_flag(std::move(stop)),
      stopped_signal(std::move(stopped)),
      health(std::move(health_record)),
      frame_rate(rate),
      resolution(limit) {}

ScreenCapture::~ScreenCapture() {
  // The stop has to come before the join, or the join would wait on a loop that nothing has told
  // to end.
  stop_screen_capture(*this);
  if (capture_thread.joinable()) capture_thread.join();
}

void stop_screen_capture(ScreenCapture& capture) {
  capture.stop_flag->store(true);
  capture.stopped_signal.send(true);
}

Result<std::shared_ptr<ScreenCapture>> start_screen_capture(ShareFrameRate rate, ShareResolution resolution) {
  return start_screen_capture(rate, resolution, create_session_screen_source);
}

Result<std::shared_ptr<ScreenCapture>> start_screen_capture(ShareFrameRate rate, ShareResolution resolution,
                                                            ScreenSourceFactory source) {
  // Checked first, so that a missing library fails the start before a thread is created or a
  // dialog can open.
  if (auto yuv = loaded_library<YuvLibrary>(); !yuv) return fail("could not start screen capture: " + yuv.error());
  auto latest = std::make_shared<LatestFrameSlot>();
  auto health = new_capture_health();
  FrameSender frames;
  // The first receiver lives until this function returns: frames sent before anyone subscribes are lost.
  FrameReceiver first_receiver = frames.subscribe();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  StoppedSender stopped = frames.stopped_sender();
  StartReport report;
  auto reported = report.get_future();
  // Takes copies, because the originals are moved into the ScreenCapture at the end of this
  // function.
  CaptureContext context{latest, frames, stop, health, stopped, rate, resolution};
  std::thread thread;
  try {
    // The lambda is mutable so that the promise can be moved out of it into the thread function,
    // where an early exception destroys it and wakes the starter.
    thread = std::thread([report = std::move(report), context = std::move(context), source = std::move(source)]() mutable {
      // A failure inside the thread ends it; before its report the starter sees the report channel close.
      try {
        run_screen_capture_thread(std::move(report), std::move(context), source);
      } catch (...) {
      }
    });
  } catch (const std::system_error& e) {
    return fail(std::string("Could not start screen capture worker: ") + e.what());
  }
  std::optional<Error> failure;
  try {
    failure = reported.get();
  } catch (const std::future_error&) {
    // Destroying a joinable std::thread terminates the process, so both failure paths join before
    // returning. The wait is short, as the thread is already on its way out.
    thread.join();
    return fail("the screen capture thread exited before it started");
  }
  if (failure) {
    thread.join();
    return std::unexpected(Error("could not start screen capture: " + failure->text, failure->causes));
  }
  auto capture = std::make_shared<ScreenCapture>(std::move(latest), std::move(frames), std::move(stop), std::move(stopped),
                                                 std::move(health), rate, resolution);
  capture->capture_thread = std::move(thread);
  return capture;
}

ScreenShareFrames subscribe_screen_share_frames(const ScreenCapture& capture) {
  ScreenShareFrames subscription;
  subscription.frames = std::make_shared<SharedFrameReceiver>();
  // Each call makes a receiver of its own, so separate subscriptions do not take frames from one
  // another, while copies of one subscription do.
  subscription.frames->receiver = capture.frame_sender.subscribe();
  subscription.frame_rate = capture.frame_rate;
  subscription.resolution = capture.resolution;
  return subscription;
}

std::optional<RgbaFrame> next_screen_share_frame(const ScreenShareFrames& frames, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock turn(frames.frames->turn, std::defer_lock);
  // The largest time point means no deadline. Otherwise the deadline covers the wait for the turn
  // as well as for the frame: with 50 ms allowed and 30 ms spent waiting for another caller, 20 ms
  // remain for receiving.
  if (deadline == std::chrono::steady_clock::time_point::max()) turn.lock();
  else if (!turn.try_lock_until(deadline)) return std::nullopt;
  auto& receiver = frames.frames->receiver;
  for (;;) {
    // Checked on every pass, so once the stop is seen, frames still queued are no longer handed
    // out.
    if (receiver.stopped_value()) return std::nullopt;
    auto received = receiver.receive_until(receiver.stopped_version(), deadline);
    switch (received.kind) {
      case FrameReceive::Kind::Frame: return std::move(received.frame);
      // The receiver fell behind and lost frames. It tries again under the same deadline, so a
      // slow consumer skips pictures rather than seeing the share end.
      case FrameReceive::Kind::Lagged: continue;
      default: return std::nullopt;
    }
  }
}

// Does not take the turn, so it can answer while another caller is waiting for a frame.
bool screen_share_stopped(const ScreenShareFrames& frames) {
  return frames.frames->receiver.stopped_value();
}

std::optional<RgbaFrame> screen_share_frame_source(const ScreenCapture& capture) {
  // Reads the slot and not a subscription, so the preview takes no frames from other consumers.
  return preview_frame(*capture.latest_frame, *capture.health, kScreenShareLabel);
}

ScreenFrameCallback::ScreenFrameCallback(Clock::time_point started_at, std::shared_ptr<CaptureHealth> health,
                                         std::shared_ptr<LatestFrameSlot> latest_frame, FrameSender frames,
                                         CaptureStopFlag stop_flag, StoppedSender stopped, ShareResolution resolution, Writer write)
    : last_report_at_(started_at),
      started_at_(started_at),
      health_(std::move(health)),
      latest_frame_(std::move(latest_frame)),
      frames_(std::move(frames)),
      stop_flag_(std::move(stop_flag)),
      stopped_(std::move(stopped)),
      resolution_(resolution),
      write_(write ? std::move(write) : Writer(write_to_stderr)) {}

void ScreenFrameCallback::on_screen_capture_frame(const CaptureResult& result, Clock::time_point now) {
  switch (result.kind) {
    case CaptureResult::Kind::PermanentError:
      // The error text is recorded before the stopped signal goes out, so whoever that signal
      // wakes can already find the reason.
      set_capture_error(*health_, std::string(kScreenCaptureStoppedText));
      write_("Tovren screen capture diagnostics: permanent capture error, stopping\n");
      stop_flag_->store(true);
      stopped_.send(true);
      break;
    case CaptureResult::Kind::TemporaryError: ++temporary_errors_; break;
    case CaptureResult::Kind::Frame: {
      auto converted = capture_frame_to_rgba(result.frame, resolution_, buffers_.get());
      if (!converted) {
        // A picture that cannot be converted is only counted: the latest frame and the health
        // record stay as they were, and capturing goes on.
        ++frames_undecodable_;
        break;
      }
      RgbaFrame frame = std::move(*converted);
      record_capture_frame(*health_);
      ++frames_ok_;
      first_frame_seen_ = true;
      {
        // The lock covers one assignment, which copies a pointer and the dimensions but no pixels.
        // The broadcast follows outside the lock and takes the frame by move, so it has to come
        // last.
        std::lock_guard lock(latest_frame_->mutex);
        latest_frame_->frame = frame;
      }
      frames_.send(std::move(frame));
      break;
    }
  }
  // The counts cover the time since the last report, which is at least one second; a smooth second
  // at 30 a second reads "30 ok, 0 undecodable, 0 temporary error(s)". With nothing counted, no
  // line is written and the report time stays put.
  if (now - last_report_at_ >= std::chrono::seconds(1) && (frames_ok_ || frames_undecodable_ || temporary_errors_)) {
    write_("Tovren screen capture diagnostics: " + std::to_string(frames_ok_) + " ok, " + std::to_string(frames_undecodable_) +
           " undecodable, " + std::to_string(temporary_errors_) + " temporary error(s) in the last second\n");
    frames_ok_ = frames_undecodable_ = temporary_errors_ = 0;
    last_report_at_ = now;
  }
  // Looked at only when a result arrives and given at most once. A first frame in this same call
  // has already set first_frame_seen_, so a late but successful start gives no hint.
  if (!first_frame_seen_ && !no_frame_warning_given_ && now - started_at_ >= std::chrono::seconds(10)) {
    no_frame_warning_given_ = true;
    write_(kNoFirstFrameHint);
  }
}

}  // namespace tovren::video
