// What the "screen-capture" thread asks for pictures: the X11 screen or the desktop portal's stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.h"
#include "video/screen_frames.h"

namespace tovren::video {

using CaptureStopFlag = std::shared_ptr<std::atomic<bool>>;

struct CaptureResult {
  enum class Kind : std::uint8_t { Frame, TemporaryError, PermanentError };
  Kind kind = Kind::TemporaryError;
  DesktopFrameView frame;  // with Frame: valid until the source's next capture
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // One capture attempt, on the capture thread. A source that is still waiting for the user's
  // choice (the portal dialog) or for its first picture answers with a temporary error.
  virtual CaptureResult capture() = 0;
};

// Creates the source on the capture thread; `stop` ends any wait it does.
using ScreenSourceFactory = std::function<Result<std::unique_ptr<ScreenSource>>(const CaptureStopFlag& stop)>;

// The session's source: the portal's screen cast in a Wayland session (XDG_SESSION_TYPE starting
// with "wayland" and WAYLAND_DISPLAY set), else the X11 screen when DISPLAY is set, else
// "could not create the desktop capturer".
Result<std::unique_ptr<ScreenSource>> create_session_screen_source(const CaptureStopFlag& stop);

}  // namespace tovren::video
