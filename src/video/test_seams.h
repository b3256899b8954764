// What tests replace of the camera layer; the program itself never calls these.
#pragma once

#include <memory>

namespace tovren::video {

class CameraLayer;

// Replaces the layer for every later listing and opening (null puts V4L2 back).
void install_camera_layer(std::shared_ptr<CameraLayer> layer);

}  // namespace tovren::video
