// The call's own camera and screen share as the adapter runs them: opening the device on a media
// device worker, keeping it in the call media, publishing its track through the voice session and
// withdrawing it again; and the subscriptions that feed a publication from the capture's frames.
#pragma once

#include <atomic>
#include <memory>

#include <qcorotask.h>

#include "base/error.h"
#include "call/call_controller.h"
#include "call/video_frames.h"

namespace tovren {

struct CallMedia;

namespace video {
struct CameraStream;
struct ScreenCapture;
}  // namespace video

// The frames of the open camera (or screen share) for its publication.
std::shared_ptr<VideoFrameSource> camera_video_source(const video::CameraStream& stream);
std::shared_ptr<VideoFrameSource> screen_share_video_source(const video::ScreenCapture& capture);

// The camera (screen = false) or the screen share turned on or off in `call`; see
// CallAdapter::set_local_video.
QCoro::Task<Status> set_local_video_operation(std::shared_ptr<CallMedia> media, ActiveCall call, bool screen, bool on,
                                              std::shared_ptr<std::atomic<bool>> cancel);

// Asks a share that is still starting to stop: its capture ends, so its publication gives up.
void stop_starting_screen_share(CallMedia& media);

// Withdraws both tracks and releases both devices (the call is being left).
void release_local_video(CallMedia& media, const ActiveCall& call);

// The own camera's and screen share's newest frames.
void local_video_frames(CallMedia& media, CallVideoFrames& into);

}  // namespace tovren
