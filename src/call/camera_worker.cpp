/*
 * The outcome of the blocking publication travels back from the worker inside a move-only owner.
 * Destroying or overwriting that owner before take() unpublishes the camera, so a result nobody
 * waits for undoes itself.
 */
#include "call/camera_worker.h"

#include <utility>

namespace tovren {

// The session member is declared first and so initialised first, which lets it test `status`
// before the next initialiser moves it. A failure keeps no session, as nothing needs withdrawing.
CameraPublished::CameraPublished(std::shared_ptr<VoiceSession> session, Status status)
    : withdraw_from_(status ? std::move(session) : nullptr), status_(std::move(status)) {}

// The source is left without a session, so its destructor withdraws nothing.
CameraPublished::CameraPublished(CameraPublished&& other) noexcept
    : withdraw_from_(std::exchange(other.withdraw_from_, nullptr)), status_(std::move(other.status_)) {}

CameraPublished& CameraPublished::operator=(CameraPublished&& other) noexcept {
  if (this != &other) {
    if (withdraw_from_) withdraw_from_->unpublish_camera();
    withdraw_from_ = std::exchange(other.withdraw_from_, nullptr);
    status_ = std::move(other.status_);
  }
  return *this;
}

CameraPublished::~CameraPublished() {
  if (withdraw_from_) withdraw_from_->unpublish_camera();
}

Status CameraPublished::take() {
  // Letting go of the session disarms the destructor.
  withdraw_from_.reset();
  return status_;
}

QCoro::Task<Status> publish_camera_on_media_worker(std::shared_ptr<VoiceSession> session, std::shared_ptr<VideoFrameSource> frames,
                                                   std::chrono::milliseconds limit) {
  // The operation and its task are named before the wait: GCC 12 destroys temporaries of a
  // co_await expression twice.
  auto operation = [session, frames = std::move(frames)]() mutable {
    Status status = session->spawn_camera_publication(std::move(frames));
    return CameraPublished(session, std::move(status));
  };
  auto publishing = run_media_device_task(std::move(operation), limit);
  auto published = co_await std::move(publishing);
  if (!published) co_return std::unexpected(published.error());
  co_return published->take();
}

}  // namespace tovren
