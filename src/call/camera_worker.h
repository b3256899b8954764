// Turning the camera on in a call: the blocking camera publication runs on a media device worker,
// and the caller waits for it at most 30 seconds. A publication that succeeds after its caller gave
// up is withdrawn on the worker, so the call never sends a camera the user was told is off.
#pragma once

#include <chrono>
#include <memory>

#include <qcorotask.h>

#include "call/voice_session.h"
#include "desktop/devices.h"

namespace tovren {

// The published camera as the worker hands it over: until the caller takes it, releasing it
// withdraws the camera from the session.
class CameraPublished {
 public:
  CameraPublished() = default;
  CameraPublished(std::shared_ptr<VoiceSession> session, Status status);
  CameraPublished(CameraPublished&& other) noexcept;
  CameraPublished& operator=(CameraPublished&& other) noexcept;
  CameraPublished(const CameraPublished&) = delete;
  CameraPublished& operator=(const CameraPublished&) = delete;
  ~CameraPublished();

  // The outcome, which the caller now owns: the camera stays published.
  Status take();

 private:
  std::shared_ptr<VoiceSession> withdraw_from_;  // set while a success is not yet taken
  Status status_;
};

// spawn_camera_publication on a media device worker; the worker's own errors (not started, stopped,
// no answer within `limit`) as run_media_device_task gives them.
QCoro::Task<Status> publish_camera_on_media_worker(std::shared_ptr<VoiceSession> session, std::shared_ptr<VideoFrameSource> frames,
                                                   std::chrono::milliseconds limit = kMediaDeviceTimeout);

}  // namespace tovren
