// The call's local video tracks: publishing the camera ("camera") and the screen share
// ("screenshare") once their first frame has fixed the native source's size, the frame task that
// feeds every further frame into the source, and withdrawing a track again. Both tracks are sent
// as H.264 and encrypted by the room's frame cryptors like the microphone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "call/video_frames.h"
#include "settings/settings_file.h"

namespace lk {
class Room;
class VideoSource;
struct LocalTrack;
}  // namespace lk

namespace tovren {

inline constexpr std::chrono::seconds camera_first_frame_limit{5};
inline constexpr std::chrono::seconds screen_share_first_frame_limit{60};

// A published local video track with its native source and the frame task that feeds it.
struct VideoPublication {
  std::shared_ptr<lk::LocalTrack> track;
  std::shared_ptr<lk::VideoSource> source;
  std::shared_ptr<std::atomic<bool>> stop_frames;  // ends the frame task at its next check
  std::string track_sid() const;
};

// Waits up to 5 seconds for the camera's first frame ("the camera did not produce a frame within 5
// seconds", "the camera stopped before it produced a frame"), publishes "camera" (camera source,
// H.264, simulcast) on a source of that size, and starts its frame task. A refusal of the room is
// "could not publish the camera to Element Call" with the library's error as the cause. Blocking.
Result<VideoPublication> publish_camera(const std::shared_ptr<lk::Room>& room, std::shared_ptr<VideoFrameSource> frames);

// The same for the screen share: 60 seconds for the first frame ("screen capture did not produce a
// frame within 60 seconds", "screen capture stopped before it produced a frame"), "screenshare" on
// a screencast source (screen-share source, H.264, no simulcast, the encoding of
// `screen_share_encoding`), "could not publish the screen share to Element Call". Blocking.
Result<VideoPublication> publish_screen_share(const std::shared_ptr<lk::Room>& room, std::shared_ptr<VideoFrameSource> frames,
                                              ShareFrameRate rate);

// The screen share's encoding: the maximum bit rate of the first preset (640, 1280, 1280, 1920,
// 1920 wide) wider than the frame's larger side, else the last, and 30 or 15 frames a second.
struct ScreenShareEncoding {
  std::uint64_t max_bitrate = 0;
  double max_framerate = 0;
};
ScreenShareEncoding screen_share_encoding(std::uint32_t width, std::uint32_t height, ShareFrameRate rate);

// Stops the publication's frame task and withdraws its track on a detached thread; returns at once.
void withdraw_video_publication(std::shared_ptr<lk::Room> room, VideoPublication publication);

}  // namespace tovren
