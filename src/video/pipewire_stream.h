// A PipeWire video stream read on the capture thread: connects to a remote by its descriptor,
// takes one node's raw BGRx or BGRA pictures into shared memory and the cursor metadata beside them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "video/screen_cursor.h"
#include "video/screen_frames.h"

namespace tovren::video {

class PipeWireScreenStream {
 public:
  // Takes ownership of `fd`.
  static Result<std::unique_ptr<PipeWireScreenStream>> connect(int fd, std::uint32_t node);
  ~PipeWireScreenStream();
  PipeWireScreenStream(const PipeWireScreenStream&) = delete;
  PipeWireScreenStream& operator=(const PipeWireScreenStream&) = delete;

  enum class State : std::uint8_t { Waiting, Frame, Ended };
  // Runs the stream's pending work without waiting and copies the newest picture, with the pointer
  // drawn in, into `out`. Waiting: no picture yet; Ended: the stream failed or its node went away.
  State latest(std::vector<std::uint8_t>& out, DesktopFrameView& view);

  struct Impl;

 private:
  explicit PipeWireScreenStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovren::video
