#include "video/camera_layer.h"

#include <mutex>
#include <utility>

namespace tovren::video {

namespace {

std::mutex layer_mutex;
std::shared_ptr<CameraLayer> installed_layer;

}  // namespace

std::shared_ptr<CameraLayer> camera_layer() {
  std::lock_guard lock(layer_mutex);
  if (!installed_layer) installed_layer = v4l2_camera_layer();
  return installed_layer;
}

void install_camera_layer(std::shared_ptr<CameraLayer> layer) {
  std::lock_guard lock(layer_mutex);
  installed_layer = std::move(layer);
}

}  // namespace tovren::video
