// The camera layer: what the camera code needs from the machine's cameras. It lists them, opens one
// in a mode it chooses among the allowed source formats, and hands every raw buffer to a callback on
// a capture thread of its own. V4L2 serves by default; a generated-frame source stands in where a
// machine has no camera (tests and benchmarks install it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace tovren::video {

// Source formats of a camera buffer; the numbers and names are those of the diagnostics lines.
enum class CameraSourceFormat : std::uint8_t { Mjpeg = 0, Yuyv = 1, Nv12 = 2, Gray = 3, RawRgb = 4, RawBgr = 5 };
const char* camera_format_name(CameraSourceFormat format);

// One raw buffer as the device delivered it, valid for the length of the callback.
struct CameraBuffer {
  std::span<const std::uint8_t> bytes;
  std::uint32_t width = 0;  // the camera mode's size
  std::uint32_t height = 0;
  CameraSourceFormat format = CameraSourceFormat::Mjpeg;
};

// One camera as the layer lists it.
struct CameraInfo {
  std::string name;            // human-readable
  std::string description;     // V4L2: "Video4Linux Device @ " and the device path
  std::string extra;           // the layer's own identifier text; V4L2 leaves it empty
  std::uint32_t index = 0;     // what open() takes
};

// One mode a camera offers.
struct CameraMode {
  CameraSourceFormat format = CameraSourceFormat::Mjpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
};

// The mode a camera is opened in: the highest frame rate among the offered modes of an allowed
// format, then the largest size at that rate, then the format earliest in `allowed`. None when no
// offered mode has an allowed format.
std::optional<std::size_t> choose_camera_mode(std::span<const CameraMode> offered,
                                              std::span<const CameraSourceFormat> allowed);

using CameraBufferCallback = std::function<void(const CameraBuffer&)>;

// An opened camera. Destroying it stops the stream and ends the capture thread (it waits for the
// buffer in hand), so release it off the UI thread.
class RunningCamera {
 public:
  virtual ~RunningCamera() = default;
  // Starts the stream: from now on the callback gets every buffer on the capture thread.
  virtual Status start() = 0;
};

class CameraLayer {
 public:
  virtual ~CameraLayer() = default;
  // Blocking.
  virtual Result<std::vector<CameraInfo>> list() = 0;
  // Opens the camera in the mode choose_camera_mode picks among `allowed`. Blocking.
  virtual Result<std::unique_ptr<RunningCamera>> open(const CameraInfo& camera,
                                                      std::span<const CameraSourceFormat> allowed,
                                                      CameraBufferCallback callback) = 0;
};

// The layer in use: V4L2 unless another was installed.
std::shared_ptr<CameraLayer> camera_layer();

// The V4L2 cameras: the capture devices video0, video1, … of `devices`.
std::shared_ptr<CameraLayer> v4l2_camera_layer(std::filesystem::path devices = "/dev");

}  // namespace tovren::video
