// Video over livekit-ffi: native video sources fed I420 frames, local video tracks published with
// their options and withdrawn again, and remote video tracks' decoded frames as I420 buffers.
// Blocking calls: run them on the call's media threads, never the UI thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "livekit/room.h"
#include "livekit/stream_frames.h"

namespace lk {

// One I420 picture in one block: the Y plane (width × height), then U and V ((width + 1) / 2 ×
// (height + 1) / 2 each), rows without padding.
struct I420Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t chroma_width() const { return (width + 1) / 2; }
  std::uint32_t chroma_height() const { return (height + 1) / 2; }
  std::size_t luma_size() const { return std::size_t{width} * height; }
  std::size_t chroma_size() const { return std::size_t{chroma_width()} * chroma_height(); }
  std::size_t total_size() const { return luma_size() + 2 * chroma_size(); }
};

class VideoSource {
 public:
  // A native source of this resolution; `screencast` tunes the encoder for screen content.
  static Result<std::unique_ptr<VideoSource>> create(std::shared_ptr<FfiClient> client, std::uint32_t width,
                                                     std::uint32_t height, bool screencast);
  // One frame in `layout` (the library copies it before this returns).
  Status capture_i420(const std::uint8_t* data, const I420Layout& layout, std::int64_t timestamp_us);
  FfiHandleId handle_id() const { return source_.id(); }

 private:
  std::shared_ptr<FfiClient> client_;
  OwnedHandle source_;
};

struct VideoPublishOptions {
  std::string name;                      // the track's name
  proto::TrackSource source = proto::SOURCE_CAMERA;
  proto::VideoCodec codec = proto::H264;
  bool simulcast = true;
  struct Encoding {
    std::uint64_t max_bitrate = 0;
    double max_framerate = 0;
  };
  std::optional<Encoding> encoding;      // none: the library picks one for the track's size
};

// Creates the local video track on the source and publishes it with `options`.
Result<LocalTrack> publish_video_track(Room& room, const VideoSource& source, const VideoPublishOptions& options);
// Withdraws a published local track (of any kind) by its SID and stops it.
Status unpublish_track(Room& room, const std::string& track_sid);

// One decoded remote frame as I420 planes; the planes stay valid while the frame is held.
struct I420Frame {
  OwnedHandle buffer;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  std::uint32_t strides[3] = {0, 0, 0};
};

// Decoded frames of one remote video track, converted to I420 by the library. Only the newest few
// are kept: a reader that falls behind skips to the latest.
class VideoStream {
 public:
  static Result<std::unique_ptr<VideoStream>> open(std::shared_ptr<FfiClient> client, FfiHandleId track_handle);
  ~VideoStream();
  // The next frame, or none when the stream ended or nothing came within `limit`.
  std::optional<I420Frame> next(std::chrono::milliseconds limit);
  bool ended() const;

 private:
  std::shared_ptr<FfiClient> client_;
  OwnedHandle stream_;
  std::uint64_t listener_ = 0;
  std::shared_ptr<StreamFrames<I420Frame>> frames_ = std::make_shared<StreamFrames<I420Frame>>();
};

}  // namespace lk
