/*
 * Ranks camera modes and holds the process-wide camera layer, which is created on first use and
 * guarded by a mutex.
 */
#include "video/camera_layer.h"
#include "video/test_seams.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tovren::video {

namespace {

std::mutex layer_mutex;
std::shared_ptr<CameraLayer> installed_layer;

}  // namespace

std::optional<std::size_t> choose_camera_mode(std::span<const CameraMode> offered,
                                              std::span<const CameraSourceFormat> allowed) {
  std::optional<std::size_t> best;
  std::size_t best_rank = 0;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const auto& m = offered[i];
    const auto at = std::find(allowed.begin(), allowed.end(), m.format);
    if (at == allowed.end()) continue;
    const auto rank = std::size_t(at - allowed.begin());
    if (best) {
      const auto& b = offered[*best];
      const auto area = std::uint64_t{m.width} * m.height, best_area = std::uint64_t{b.width} * b.height;
      // 1280 x 720 at 60 beats 1920 x 1080 at 30, since size counts only at equal rates. On a
      // complete tie the mode offered first stays, because an equal rank does not replace it.
      if (m.fps < b.fps || (m.fps == b.fps && (area < best_area || (area == best_area && rank >= best_rank))))
        continue;
    }
    best = i;
    best_rank = rank;
  }
  return best;
}

std::shared_ptr<CameraLayer> camera_layer() {
  std::lock_guard lock(layer_mutex);
  // Installing a null layer therefore brings the V4L2 one back at the next call.
  if (!installed_layer) installed_layer = v4l2_camera_layer();
  return installed_layer;
}

void install_camera_layer(std::shared_ptr<CameraLayer> layer) {
  std::lock_guard lock(layer_mutex);
  installed_layer = std::move(layer);
}

}  // namespace tovren::video
