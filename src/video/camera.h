// The camera of a call and of the settings window's preview: the camera list as device choices,
// opening the chosen camera as a CameraStream, its latest frame for the preview and the frames for
// the camera publication. Listing, opening and releasing block on the device: run them on a media
// device worker (run_media_device_task) or a cleanup thread, never on the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "settings/settings_file.h"
#include "video/camera_decode.h"
#include "video/camera_layer.h"
#include "video/capture_health.h"
#include "video/frame_broadcast.h"
#include "video/rgba_frame.h"

namespace tovren::video {

inline constexpr char kListCamerasFailedText[] = "Could not list cameras; check OS camera permissions";
inline constexpr char kNoCameraText[] =
    "No camera found. Connect a camera and allow Tovren to use it in OS privacy settings.";
inline constexpr char kOpenCameraFailedText[] =
    "Could not open the selected camera. Check camera permissions and close other camera apps.";
inline constexpr char kStartCameraFailedText[] = "could not start the camera stream";
inline constexpr char kCameraLabel[] = "Camera";

// The source formats a camera is opened with, in order of preference.
inline constexpr CameraSourceFormat kCameraFormats[] = {CameraSourceFormat::Mjpeg, CameraSourceFormat::Yuyv,
                                                        CameraSourceFormat::Nv12, CameraSourceFormat::RawRgb,
                                                        CameraSourceFormat::RawBgr};

// "Camera '<name>' is unavailable or ambiguous. Reconnect it and refresh the device list."
std::string camera_unavailable_text(const std::string& name);

// The camera's entry in the device list: its name, and as id the layer's own identifier text when
// there is one, else the name, "|" and the description.
DeviceChoice camera_device_choice(const CameraInfo& camera);

// The cameras whose device-choice id equals `id` byte for byte, in list order.
std::vector<const CameraInfo*> find_cameras_by_id(const std::vector<CameraInfo>& cameras, std::string_view id);

// Blocking. The layer's cameras, in its order, or kListCamerasFailedText with the layer's error as cause.
Result<std::vector<CameraInfo>> list_camera_infos();
// Blocking. The cameras as the device list offers them.
Result<std::vector<DeviceChoice>> list_cameras();

// What a consumer of the camera's frames holds (copies share one receiver: each frame goes to one
// of them). It holds no sender, so the frames end once the camera stream is released.
struct CameraFrames {
  std::shared_ptr<SharedFrameReceiver> receiver;
  std::shared_ptr<std::atomic<bool>> enabled;
};

struct NextCameraFrame {
  enum class Kind : std::uint8_t { Frame, Closed, TimedOut } kind = Kind::TimedOut;
  RgbaFrame frame;
};

// The next frame, Closed once the camera stream is released, or TimedOut at `deadline`. A consumer
// that fell behind skips to the newest frames.
NextCameraFrame next_camera_frame(const CameraFrames& frames, std::chrono::steady_clock::time_point deadline);

// An open, streaming camera. Releasing it stops the device and ends its capture thread (blocking).
struct CameraStream {
  std::shared_ptr<LatestFrameSlot> latest_frame;
  CameraFrames frames;
  std::shared_ptr<CaptureHealth> health;
  std::unique_ptr<RunningCamera> camera;
};

// Blocking. Opens the chosen camera (by id: exactly one must match, else camera_unavailable_text
// with the choice's name), or without a choice the first one.
Result<std::unique_ptr<CameraStream>> open_camera_stream(const std::optional<DeviceChoice>& choice);

// The preview's picture: the latest frame, or nothing before the first frame and while the camera
// is stalled or failed.
std::optional<RgbaFrame> camera_frame_source(CameraStream& stream);

}  // namespace tovren::video
