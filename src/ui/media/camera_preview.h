// The camera preview's picture: the newest camera frame as a drawable image of its own, taken ten
// times a second by the voice and video page while the camera test runs.
#pragma once

#include <optional>

#include "ui/media/pixel_buffers.h"
#include "video/rgba_frame.h"

namespace tovren::ui::media {

// The frame's pixels copied and put in drawing order; none when the buffer is too short for its
// size (the preview then shows nothing until a later frame converts). The frame's hold on its
// pixels ends here.
std::optional<DrawableImage> camera_frame_to_image(video::RgbaFrame frame);

}  // namespace tovren::ui::media
