// A camera layer of generated frames, for machines without a camera: the tests, the window tests and
// the benchmarks install it with install_camera_layer. Its cameras deliver one known picture, four
// upright colour bars, encoded once in the chosen source format and handed out at a steady rate.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "video/camera.h"
#include "video/camera_layer.h"
#include "video/test_seams.h"

namespace tovren::video {

// The bars from left to right, each a quarter of the width: R, G, B.
inline constexpr std::array<std::array<std::uint8_t, 3>, 4> kGeneratedCameraBars{{
    {220, 40, 40},
    {40, 200, 60},
    {40, 70, 220},
    {235, 235, 235},
}};

struct GeneratedCameraOptions {
  std::vector<CameraInfo> cameras{CameraInfo{"Generated Camera", "Generated frames", "", 0}};
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  std::uint32_t fps = 30;
  CameraSourceFormat format = CameraSourceFormat::Mjpeg;
  // Runs on the capture thread right before each buffer goes to the callback.
  std::function<void()> on_capture;
};

// The bars as packed RGBA.
std::vector<std::uint8_t> generated_camera_picture(std::uint32_t width, std::uint32_t height);
// The bars as one buffer of `format`, what every capture of the generated camera delivers.
std::vector<std::uint8_t> generated_camera_bytes(std::uint32_t width, std::uint32_t height, CameraSourceFormat format);

std::shared_ptr<CameraLayer> generated_camera_layer(GeneratedCameraOptions options = {});

// The window tests' call camera: 640×360 YUYV, which a call sends as two simulcast layers.
inline GeneratedCameraOptions call_camera_options() {
  GeneratedCameraOptions options;
  options.width = 640;
  options.height = 360;
  options.format = CameraSourceFormat::Yuyv;
  return options;
}

// Installs the layer for a test's length, the machine's own (V4L2) again after it.
struct InstalledCamera {
  explicit InstalledCamera(std::shared_ptr<CameraLayer> layer) { install_camera_layer(std::move(layer)); }
  ~InstalledCamera() { install_camera_layer(nullptr); }
  InstalledCamera(const InstalledCamera&) = delete;
  InstalledCamera& operator=(const InstalledCamera&) = delete;
};

}  // namespace tovren::video
