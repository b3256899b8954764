/*
 * Draws a picture of colour bars, converts it once to a camera's source format and replays those
 * bytes from a thread at a fixed rate. The layer does the encoding when it is built and shares the
 * result, read-only, with each camera it opens. A camera delivers nothing until it is started;
 * from then on its own thread calls the capture hook and then the buffer callback. Destroying the
 * camera stops and joins that thread, so no callback runs afterwards.
 */
#include "generated_camera.h"

#include <pthread.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace tovren::video {

namespace {

struct Yuv {
  std::uint8_t y, u, v;
};

// BT.601 studio range, the inverse of the decoder's.
Yuv to_yuv(const std::uint8_t* p) {
  // The bytes are widened to int because the chroma sums can go negative. Adding 128 before the
  // shift by 8 rounds to nearest. For (235, 235, 235) the luma is (51700 + 128) >> 8 = 202, plus
  // 16 gives 218, and both chroma weights cancel out to 128, a neutral grey.
  const int r = p[0], g = p[1], b = p[2];
  return {static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// Expects w × h × 4 bytes of packed RGBA. The uncompressed formats are computed straight into a
// buffer of their exact size; a JPEG that cannot be made leaves the result empty.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h,
                                 CameraSourceFormat format) {
  std::vector<std::uint8_t> out;
  const std::size_t pixels = std::size_t(w) * h;
  switch (format) {
    case CameraSourceFormat::Mjpeg: {
      tjhandle tj = tjInitCompress();
      unsigned char* jpeg = nullptr;
      unsigned long size = 0;
      // Pitch 0 tells TurboJPEG that the rows are packed. The output pointer starts as null, so
      // the library allocates the buffer itself and it has to be released with tjFree, after the
      // copy into out.
      if (tj && tjCompress2(tj, rgba.data(), int(w), 0, int(h), TJPF_RGBA, &jpeg, &size, TJSAMP_420, 90, 0) == 0)
        out.assign(jpeg, jpeg + size);
      if (jpeg) tjFree(jpeg);
      if (tj) tjDestroy(tj);
      break;
    }
    case CameraSourceFormat::Yuyv:
      out.resize(pixels * 2);
      // Two neighbouring pixels share four bytes: Y, U, Y, V. Both keep their own luma, while the
      // chroma comes from the left pixel alone. With i = 2 the loop reads pixels 2 and 3 and
      // writes bytes 4 to 7.
      for (std::size_t i = 0; i + 1 < pixels; i += 2) {
        const Yuv a = to_yuv(&rgba[i * 4]), b = to_yuv(&rgba[(i + 1) * 4]);
        out[i * 2] = a.y, out[i * 2 + 1] = a.u, out[i * 2 + 2] = b.y, out[i * 2 + 3] = a.v;
      }
      break;
    case CameraSourceFormat::Nv12: {
      // A full-size luma plane followed by chroma at half the width and height, two bytes per
      // pair: 640 × 360 takes 230400 + 115200 = 345600 bytes.
      out.resize(pixels * 3 / 2);
      for (std::size_t i = 0; i < pixels; ++i) out[i] = to_yuv(&rgba[i * 4]).y;
      for (std::uint32_t r = 0; r < h / 2; ++r)
        for (std::uint32_t c = 0; c < w / 2; ++c) {
          // The upper left pixel of each 2 × 2 block stands for the block, without averaging. A
          // chroma row holds w / 2 pairs and so is w bytes long, which is why r * w finds its
          // start. In a 4 × 2 picture, c = 1 reads pixel 2 and writes bytes 10 and 11.
          const Yuv t = to_yuv(&rgba[(std::size_t(r) * 2 * w + c * 2) * 4]);
          out[pixels + std::size_t(r) * w + c * 2] = t.u;
          out[pixels + std::size_t(r) * w + c * 2 + 1] = t.v;
        }
      break;
    }
    case CameraSourceFormat::Gray:
      out.resize(pixels);
      for (std::size_t i = 0; i < pixels; ++i) out[i] = to_yuv(&rgba[i * 4]).y;
      break;
    case CameraSourceFormat::RawRgb:
    case CameraSourceFormat::RawBgr: {
      const bool bgr = format == CameraSourceFormat::RawBgr;
      out.resize(pixels * 3);
      for (std::size_t i = 0; i < pixels; ++i) {
        // Only the outer two channels trade places between the formats; green stays in the middle
        // and alpha is dropped.
        out[i * 3] = rgba[i * 4 + (bgr ? 2 : 0)];
        out[i * 3 + 1] = rgba[i * 4 + 1];
        out[i * 3 + 2] = rgba[i * 4 + (bgr ? 0 : 2)];
      }
      break;
    }
  }
  return out;
}

// One opened camera. It keeps the encoded bytes alive through its shared pointer, so it may
// outlive the layer that opened it.
class GeneratedCamera final : public RunningCamera {
 public:
  GeneratedCamera(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const GeneratedCameraOptions& options,
                  CameraBufferCallback callback)
      : bytes_(std::move(bytes)), options_(options), callback_(std::move(callback)) {}

  ~GeneratedCamera() override {
    {
      // The flag changes under the mutex so that the thread cannot check it, miss the notification
      // and then sleep on. The join must finish before the members go, since run() uses them. A
      // camera that was never started has no thread to join. Destroying the camera from within its
      // own callback would make the thread join itself.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  Status start() override {
    // To be called once per camera: assigning a new thread over one that is still joinable ends
    // the process.
    thread_ = std::thread([this] { run(); });
    return {};
  }

 private:
  void run() {
    // Linux allows 15 characters in a thread name; this one has 14.
    pthread_setname_np(pthread_self(), "camera-capture");
    // A rate of 0 counts as 1, which avoids a division by zero. 30 frames per second give a period
    // of 33'333'333 ns.
    const auto period = std::chrono::nanoseconds(1'000'000'000 / std::max<std::uint32_t>(options_.fps, 1));
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // True means stop, false that the frame is due. The first deadline is already reached, so
        // the first frame goes out at once. The inner block releases the lock before the callback,
        // so the destructor can set the flag while a callback is still running.
        if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
      }
      // Counting on from the last deadline, not from now, keeps the average rate steady. After a
      // slow callback the overdue frames follow without a pause until the schedule is caught up.
      next += period;
      if (options_.on_capture) options_.on_capture();
      callback_(CameraBuffer{*bytes_, options_.width, options_.height, options_.format});
    }
  }

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  GeneratedCameraOptions options_;
  CameraBufferCallback callback_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

class GeneratedLayer final : public CameraLayer {
 public:
  explicit GeneratedLayer(GeneratedCameraOptions options)
      : options_(std::move(options)),
        bytes_(std::make_shared<const std::vector<std::uint8_t>>(
            generated_camera_bytes(options_.width, options_.height, options_.format))) {}

  Result<std::vector<CameraInfo>> list() override { return options_.cameras; }

  // The requested camera and the accepted formats are ignored: the buffers come in the format set
  // in the options. The camera is returned idle, and the caller has to start it.
  Result<std::unique_ptr<RunningCamera>> open(const CameraInfo&, std::span<const CameraSourceFormat>,
                                              CameraBufferCallback callback) override {
    return std::make_unique<GeneratedCamera>(bytes_, options_, std::move(callback));
  }

 private:
  // Must stay declared before bytes_: members are initialised in this order, and bytes_ is encoded
  // from options_ after the constructor's parameter has been moved away.
  GeneratedCameraOptions options_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace

std::vector<std::uint8_t> generated_camera_picture(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
  for (std::uint32_t x = 0; x < width; ++x) {
    // At width 1280, x = 319 gives 1276 / 1280 = 0 and x = 320 gives 1, so each bar is 320 pixels
    // wide. A picture narrower than four pixels skips bars: at width 2 the columns show bars 0 and
    // 2.
    const auto& bar = kGeneratedCameraBars[std::min<std::size_t>(std::size_t(x) * 4 / std::max<std::uint32_t>(width, 1), 3)];
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
      p[0] = bar[0], p[1] = bar[1], p[2] = bar[2], p[3] = 255;
    }
  }
  return rgba;
}

// Runs the same steps as the layer's constructor, so a test can call it to get the bytes that a
// camera of the same size and format delivers.
std::vector<std::uint8_t> generated_camera_bytes(std::uint32_t width, std::uint32_t height, CameraSourceFormat format) {
  return encode(generated_camera_picture(width, height), width, height, format);
}

std::shared_ptr<CameraLayer> generated_camera_layer(GeneratedCameraOptions options) {
  return std::make_shared<GeneratedLayer>(std::move(options));
}

}  // namespace tovren::video
