// The camera preview's conversion: red and blue exchanged in the covered bytes only, short buffers
// giving no picture, empty sizes, alpha left unscaled, and the frame's pixels let go.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/media/camera_preview.h"

namespace camera_preview_test {

using namespace tovren;
using Bytes = std::vector<std::uint8_t>;

namespace {

video::RgbaFrame frame(std::uint32_t w, std::uint32_t h, Bytes bytes) {
  return {std::make_shared<const Bytes>(std::move(bytes)), w, h};
}

TEST(CameraPreview, FramesBecomeBgraImagesOrNothing) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    Bytes in;
    std::optional<Bytes> out;  // none: no image
  };
  const Case cases[] = {
      {"2 x 1", 2, 1, {10, 20, 30, 40, 50, 60, 70, 80}, Bytes{30, 20, 10, 40, 70, 60, 50, 80}},
      {"2 x 2 with 15 bytes", 2, 2, Bytes(15, 1), std::nullopt},
      {"1 x 1 with 6 bytes", 1, 1, {1, 2, 3, 4, 5, 6}, Bytes{3, 2, 1, 4, 5, 6}},
      {"width 0, empty", 0, 4, {}, Bytes{}},
      {"3 x 2, empty", 3, 2, {}, std::nullopt},
      {"alpha 0 stays unscaled", 1, 1, {200, 100, 50, 0}, Bytes{50, 100, 200, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = ui::media::camera_frame_to_image(frame(c.w, c.h, c.in));
    ASSERT_EQ(image.has_value(), c.out.has_value());
    if (!image) continue;
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    EXPECT_EQ(Bytes(image->bytes.begin(), image->bytes.end()), *c.out);
  }
}

TEST(CameraPreview, TheImageOwnsItsCopyAndTheFramesPixelsAreLetGo) {
  auto f = frame(1, 1, {1, 2, 3, 255});
  std::weak_ptr<const Bytes> pixels = f.pixels;
  const auto image = ui::media::camera_frame_to_image(std::move(f));
  EXPECT_TRUE(pixels.expired());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->image().pixelColor(0, 0), QColor(1, 2, 3, 255));
}

}  // namespace

}  // namespace camera_preview_test
