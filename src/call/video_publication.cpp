/*
 * Turns a local picture source into a published LiveKit track and takes that track down again.
 * Camera and screen share run through one shared publish path: wait for a first frame, create a
 * native source of its size, publish the track, then start a detached thread that feeds later
 * frames. That thread and the returned VideoPublication share the native source and an atomic stop
 * flag, so raising the flag is how a holder ends the feeding. Publishing blocks its caller, while
 * withdrawing normally runs on a thread of its own.
 */
#include "call/video_publication.h"

#include <algorithm>
#include <cstdio>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "livekit/video.h"

namespace tovren {

namespace {

using namespace std::chrono_literals;

// With the pause below, the retries add up to 50 × 100 ms = 5 seconds of waiting, besides the time
// the calls take.
constexpr int unpublish_retries = 50;
constexpr auto unpublish_retry_pause = 100ms;

// How long the frame task waits for a frame before it looks at its stop flag again.
constexpr auto frame_task_check = 100ms;

// What differs between camera and screen share on the shared publish path. Both constants below
// fill it by position, so a field that is moved or inserted must be moved there too.
struct Kind {
  const char* track_name;
  lk::proto::TrackSource source;
  bool screencast;
  std::chrono::seconds first_frame_limit;
  const char* timed_out_text;
  const char* ended_text;
  const char* refused_text;
  const char* task_name;
};

constexpr Kind camera_kind{"camera", lk::proto::SOURCE_CAMERA, false, camera_first_frame_limit,
                           "the camera did not produce a frame within 5 seconds", "the camera stopped before it produced a frame",
                           "could not publish the camera to Element Call", "camera-frames"};
constexpr Kind screen_kind{"screenshare", lk::proto::SOURCE_SCREENSHARE, true, screen_share_first_frame_limit,
                           "screen capture did not produce a frame within 60 seconds",
                           "screen capture stopped before it produced a frame",
                           "could not publish the screen share to Element Call", "screen-frames"};

// Pushes the first frame, then every frame the source gives, until it ends or the task is stopped.
// The track stays published when the source ends; its holder withdraws it.
void run_frame_task(const char* name, std::shared_ptr<lk::VideoSource> source, video::RgbaFrame first,
                    std::shared_ptr<VideoFrameSource> frames, std::shared_ptr<std::atomic<bool>> stop) {
  pthread_setname_np(pthread_self(), name);
  // This frame was already taken from the subscription to learn the size, so it has to be sent
  // here or it would be lost. A push that fails is ignored, and the next frame is tried.
  push_rgba_frame(*source, first);
  while (!stop->load()) {
    auto next = frames->next_frame(std::chrono::steady_clock::now() + frame_task_check);
    if (next.kind == VideoFrameSource::Next::Kind::Ended) return;
    // A timeout falls through to the loop's stop check. The flag is read again here because the
    // wait may have lasted up to 100 ms, and a frame that arrives after the stop is not sent.
    if (next.kind == VideoFrameSource::Next::Kind::Frame && !stop->load()) push_rgba_frame(*source, next.frame);
  }
}

Result<VideoPublication> publish(const Kind& kind, const std::shared_ptr<lk::Room>& room, std::shared_ptr<VideoFrameSource> frames,
                                 lk::VideoPublishOptions options) {
  auto first = frames->next_frame(std::chrono::steady_clock::now() + kind.first_frame_limit);
  if (first.kind == VideoFrameSource::Next::Kind::TimedOut) return fail(kind.timed_out_text);
  if (first.kind == VideoFrameSource::Next::Kind::Ended) return fail(kind.ended_text);
  auto source = lk::VideoSource::create(room->client(), first.frame.width, first.frame.height, kind.screencast);
  if (!source) return std::unexpected(Error(kind.refused_text, {source.error().full_text()}));
  auto track = lk::publish_video_track(*room, **source, options);
  if (!track) return std::unexpected(Error(kind.refused_text, {track.error().full_text()}));
  VideoPublication publication{std::make_shared<lk::LocalTrack>(std::move(*track)), std::shared_ptr<lk::VideoSource>(std::move(*source)),
                               std::make_shared<std::atomic<bool>>(false)};
  // Starting a thread can throw when the system has none to give. The track is already published
  // by then, so it is withdrawn before the error is returned.
  try {
    std::thread(run_frame_task, kind.task_name, publication.source, std::move(first.frame), std::move(frames), publication.stop_frames)
        .detach();
  } catch (const std::system_error& e) {
    withdraw_video_publication(room, std::move(publication));
    return std::unexpected(Error(kind.refused_text, {e.what()}));
  }
  return publication;
}

}  // namespace

std::string VideoPublication::track_sid() const { return track ? track->sid : std::string(); }

Result<VideoPublication> publish_camera(const std::shared_ptr<lk::Room>& room, std::shared_ptr<VideoFrameSource> frames) {
  return publish(camera_kind, room, std::move(frames), {camera_kind.track_name, camera_kind.source, lk::proto::H264, true, std::nullopt});
}

Result<VideoPublication> publish_screen_share(const std::shared_ptr<lk::Room>& room, std::shared_ptr<VideoFrameSource> frames,
                                              ShareFrameRate rate) {
  // The bit rate depends on the picture's size, so the first frame is needed before the publish
  // options can be built.
  auto first = frames->next_frame(std::chrono::steady_clock::now() + screen_kind.first_frame_limit);
  if (first.kind == VideoFrameSource::Next::Kind::TimedOut) return fail(screen_kind.timed_out_text);
  if (first.kind == VideoFrameSource::Next::Kind::Ended) return fail(screen_kind.ended_text);
  const auto encoding = screen_share_encoding(first.frame.width, first.frame.height, rate);
  // Hand the frame already taken back as the first one the publication sees.
  class Replay : public VideoFrameSource {
   public:
    Replay(video::RgbaFrame first, std::shared_ptr<VideoFrameSource> inner) : first_(std::move(first)), inner_(std::move(inner)) {}
    Next next_frame(std::chrono::steady_clock::time_point deadline) override {
      // The first call answers at once whatever the deadline, so publish does not wait a second
      // time; later calls go to the real source.
      if (!replayed_) {
        replayed_ = true;
        return {Next::Kind::Frame, first_};
      }
      return inner_->next_frame(deadline);
    }

   private:
    video::RgbaFrame first_;
    std::shared_ptr<VideoFrameSource> inner_;
    bool replayed_ = false;
  };
  return publish(screen_kind, room, std::make_shared<Replay>(std::move(first.frame), std::move(frames)),
                 {screen_kind.track_name, screen_kind.source, lk::proto::H264, false,
                  lk::VideoPublishOptions::Encoding{encoding.max_bitrate, encoding.max_framerate}});
}

ScreenShareEncoding screen_share_encoding(std::uint32_t width, std::uint32_t height, ShareFrameRate rate) {
  struct Preset {
    std::uint32_t width;
    std::uint64_t max_bitrate;
  };
  constexpr Preset presets[] = {{640, 200'000}, {1280, 400'000}, {1280, 1'000'000}, {1920, 1'500'000}, {1920, 3'000'000}};
  const std::uint32_t larger = std::max(width, height);
  // Stays in force when no preset is wider than the picture: 1920 × 1080 gets 3,000,000.
  std::uint64_t bitrate = presets[std::size(presets) - 1].max_bitrate;
  for (const auto& preset : presets) {
    // Strictly wider, and the first match wins: 1280 × 720 passes over both 1280 presets and gets
    // 1,500,000, while 800 × 600 gets 400,000. Portrait pictures count by their height.
    if (preset.width > larger) {
      bitrate = preset.max_bitrate;
      break;
    }
  }
  return {bitrate, rate == ShareFrameRate::Fps30 ? 30.0 : 15.0};
}

void withdraw_video_publication(std::shared_ptr<lk::Room> room, VideoPublication publication) {
  if (publication.stop_frames) publication.stop_frames->store(true);
  // Held through a shared pointer so that the task can be copied into the thread, and so that
  // track and source live until the withdrawal is over.
  auto held = std::make_shared<VideoPublication>(std::move(publication));
  auto task = [room = std::move(room), held] {
    pthread_setname_np(pthread_self(), "unpublish-track");
    if (!room || !held->track) return;
    // The library answers a publication before its local participant lists the track: a withdrawal
    // right after publishing finds no track for a moment and is tried again.
    auto done = lk::unpublish_track(*room, held->track->sid);
    // Only a "track not found" error is tried again; any other error ends the loop at once.
    for (int retry = 0; !done && done.error().cause.find("track not found") != std::string::npos && retry < unpublish_retries; ++retry) {
      std::this_thread::sleep_for(unpublish_retry_pause);
      done = lk::unpublish_track(*room, held->track->sid);
    }
    if (!done) {
      std::fprintf(stderr, "Tovren MatrixRTC: the track %s could not be withdrawn: %s\n", held->track->sid.c_str(),
                   done.error().full_text().c_str());
    }
  };
  try {
    std::thread(task).detach();
  } catch (const std::system_error&) {
    // The thread was given a copy of the task, so this one still has its room and track. Here the
    // caller waits for the withdrawal, retries included.
    task();
  }
}

}  // namespace tovren
