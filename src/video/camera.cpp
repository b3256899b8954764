/*
 * Lists the cameras as device choices, opens one as a stream and gives out its frames. The capture
 * callback and the stream share the enabled flag, the health record and the latest-frame slot; the
 * preview reads that slot, while next_camera_frame takes frames from the broadcast. A choice holds
 * only a name and an id, so opening lists the cameras again and looks the id up.
 */
#include "video/camera.h"

#include <utility>

namespace tovren::video {

std::string camera_unavailable_text(const std::string& name) {
  return "Camera '" + name + "' is unavailable or ambiguous. Reconnect it and refresh the device list.";
}

DeviceChoice camera_device_choice(const CameraInfo& camera) {
  DeviceChoice choice;
  choice.name = camera.name;
  // Without `extra`, a camera named Cam and described as USB gets the id Cam|USB. Two identical
  // ones then share an id, and open_camera_stream refuses it.
  choice.id = camera.extra.empty() ? camera.name + "|" + camera.description : camera.extra;
  return choice;
}

// The pointers lead into `cameras`, which has to outlive them unchanged.
std::vector<const CameraInfo*> find_cameras_by_id(const std::vector<CameraInfo>& cameras, std::string_view id) {
  std::vector<const CameraInfo*> found;
  for (const auto& camera : cameras)
    if (camera_device_choice(camera).id == id) found.push_back(&camera);
  return found;
}

namespace {

Result<std::vector<CameraInfo>> list_from(CameraLayer& layer) {
  auto listed = layer.list();
  if (!listed) return std::unexpected(listed.error().context(kListCamerasFailedText));
  return listed;
}

}  // namespace

Result<std::vector<CameraInfo>> list_camera_infos() { return list_from(*camera_layer()); }

Result<std::vector<DeviceChoice>> list_cameras() {
  auto cameras = list_camera_infos();
  if (!cameras) return std::unexpected(cameras.error());
  std::vector<DeviceChoice> choices;
  choices.reserve(cameras->size());
  for (const auto& camera : *cameras) choices.push_back(camera_device_choice(camera));
  return choices;
}

NextCameraFrame next_camera_frame(const CameraFrames& frames, std::chrono::steady_clock::time_point deadline) {
  if (!frames.receiver) return {NextCameraFrame::Kind::Closed, {}};
  auto& shared = *frames.receiver;
  std::unique_lock lock(shared.mutex, std::defer_lock);
  // Waiting for another holder of the shared receiver counts against the deadline too; the empty
  // result means TimedOut, the default kind.
  if (!lock.try_lock_until(deadline)) return {};
  for (;;) {
    auto got = shared.receiver.receive_until(deadline);
    switch (got.kind) {
      case FrameReceive::Kind::Frame: return {NextCameraFrame::Kind::Frame, std::move(got.frame)};
      case FrameReceive::Kind::Closed: return {NextCameraFrame::Kind::Closed, {}};
      case FrameReceive::Kind::TimedOut: return {};
      case FrameReceive::Kind::Lagged:
        // A backlog is stale video: go on with the frames sent from now on.
        shared.receiver.skip_to_newest();
        // Leaves only the switch: the loop receives again with the same deadline, so skipping does
        // not lengthen the wait.
        break;
    }
  }
}

Result<std::unique_ptr<CameraStream>> open_camera_stream(const std::optional<DeviceChoice>& choice) {
  const auto layer = camera_layer();  // one layer for the listing and the opening
  auto cameras = list_from(*layer);
  if (!cameras) return std::unexpected(cameras.error());
  const CameraInfo* picked = nullptr;
  if (choice) {
    const auto found = find_cameras_by_id(*cameras, choice->id);
    // Several matches are refused like none, since taking one of them could open the wrong camera.
    if (found.size() != 1) return fail(camera_unavailable_text(choice->name));
    picked = found.front();
  } else {
    if (cameras->empty()) return fail(kNoCameraText);
    picked = &cameras->front();
  }

  auto stream = std::make_unique<CameraStream>();
  stream->health = new_capture_health();
  stream->latest_frame = std::make_shared<LatestFrameSlot>();
  stream->frames.enabled = std::make_shared<std::atomic<bool>>(true);
  FrameSender sender;
  stream->frames.receiver = std::make_shared<CameraFrames::SharedReceiver>();
  // Subscribed before the sender moves into the callback state and the camera starts, so the
  // receiver is in place ahead of the first frame.
  stream->frames.receiver->receiver = sender.subscribe();

  // The callback owns the only sender: releasing the camera closes the broadcast.
  auto state = std::make_shared<CameraCallbackState>();
  state->enabled = stream->frames.enabled;
  state->health = stream->health;
  state->latest_frame = stream->latest_frame;
  state->sender = std::move(sender);
  auto opened = layer->open(*picked, kCameraFormats,
                                     [state](const CameraBuffer& buffer) { decode_camera_frame(*state, buffer); });
  if (!opened) return std::unexpected(opened.error().context(kOpenCameraFailedText));
  if (auto started = (*opened)->start(); !started)
    return std::unexpected(started.error().context(kStartCameraFailedText));
  // Handed over only after a successful start; on the error returns above, `opened` still owns the
  // camera and releases it.
  stream->camera = std::move(*opened);
  return stream;
}

std::optional<RgbaFrame> camera_frame_source(CameraStream& stream) {
  // Checked first because the slot may still hold an old frame, which would otherwise be shown as
  // a frozen picture.
  if (capture_stall_message(*stream.health, kCameraLabel)) return std::nullopt;
  std::lock_guard lock(stream.latest_frame->mutex);
  return stream.latest_frame->frame;
}

}  // namespace tovren::video
