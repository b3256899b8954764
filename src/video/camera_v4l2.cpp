// The V4L2 camera layer, through libv4l2: /dev/video* capture devices, the mode with the highest
// frame rate among the allowed formats, four memory-mapped buffers and a capture thread that hands
// each filled buffer to the callback.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "base/loaded_library.h"
#include "video/camera_layer.h"

namespace tovren::video {

namespace {

// libv4l2, opened with the first camera list or camera (base/loaded_library.h).
#define TOVREN_V4L2_ENTRIES(X) X(v4l2_close) X(v4l2_ioctl) X(v4l2_mmap) X(v4l2_munmap) X(v4l2_open)

TOVREN_LIBRARY_TABLE(V4l2Library, "libv4l2.so.0", TOVREN_V4L2_ENTRIES)

#undef TOVREN_V4L2_ENTRIES

// Called only once the layer has opened the library (list and open check first).
const V4l2Library& libv4l2() { return **loaded_library<V4l2Library>(); }

std::string os_error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Repeats a call that a signal interrupted. Any other failure returns -1 with errno left for the
// caller to read.
int xioctl(int fd, unsigned long request, void* arg) {
  int r = 0;
  do r = libv4l2().v4l2_ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

// Used twice: to filter what a device offers, and to check what the driver really set. Formats
// without a decoder give nothing.
std::optional<CameraSourceFormat> source_format(std::uint32_t pixel_format) {
  switch (pixel_format) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: return CameraSourceFormat::Mjpeg;
    case V4L2_PIX_FMT_YUYV: return CameraSourceFormat::Yuyv;
    case V4L2_PIX_FMT_NV12: return CameraSourceFormat::Nv12;
    case V4L2_PIX_FMT_GREY: return CameraSourceFormat::Gray;
    case V4L2_PIX_FMT_RGB24: return CameraSourceFormat::RawRgb;
    case V4L2_PIX_FMT_BGR24: return CameraSourceFormat::RawBgr;
    default: return std::nullopt;
  }
}

// Bytes per pixel of a packed row (NV12: of its luma row), 0 for compressed formats.
std::uint32_t packed_bytes_per_pixel(CameraSourceFormat format) {
  // NV12 counts as 1 because its interleaved chroma row is as long as its luma row: 640 pixels
  // wide, both take 640 bytes. The 0 for MJPEG tells V4l2Camera::run that there are no rows to
  // pack.
  switch (format) {
    case CameraSourceFormat::Yuyv: return 2;
    case CameraSourceFormat::RawRgb:
    case CameraSourceFormat::RawBgr: return 3;
    case CameraSourceFormat::Nv12:
    case CameraSourceFormat::Gray: return 1;
    case CameraSourceFormat::Mjpeg: return 0;
  }
  return 0;
}

// Owns a descriptor from v4l2_open and closes it through the same library. Copying is deleted so
// that it is closed once; a negative value means the open failed.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) libv4l2().v4l2_close(fd);
  }
};

// An offered mode with what setting it takes.
struct Mode {
  std::uint32_t pixel_format = 0;
  CameraMode mode;
  v4l2_fract interval{0, 0};  // 0/0: the driver's own
};

// Best frame rate of one size: discrete intervals, or the shortest of a range.
std::pair<double, v4l2_fract> best_interval(int fd, std::uint32_t pixel_format, std::uint32_t w, std::uint32_t h) {
  // An interval is seconds per frame, so 1/30 gives 30 frames a second. If the driver lists none,
  // the result stays 0 with interval 0/0, and open() then leaves the rate alone.
  double best = 0;
  v4l2_fract chosen{0, 0};
  for (std::uint32_t i = 0;; ++i) {
    v4l2_frmivalenum iv{};
    iv.index = i;
    iv.pixel_format = pixel_format;
    iv.width = w;
    iv.height = h;
    if (xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) != 0) break;
    // For a range, the minimum interval is the highest rate.
    const v4l2_fract f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
    // A zero numerator would divide by zero.
    if (f.numerator != 0) {
      const double fps = double(f.denominator) / f.numerator;
      if (fps > best) best = fps, chosen = f;
    }
    // A range is described whole by its first entry, so there is no next index to ask for.
    if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
  }
  return {best, chosen};
}

// Lists every format and size the device offers, each at its best rate, and lets
// choose_camera_mode decide. The enumerations have no count: each one ends when the driver refuses
// the next index.
std::optional<Mode> choose_mode(int fd, std::span<const CameraSourceFormat> allowed) {
  std::vector<Mode> modes;
  for (std::uint32_t i = 0;; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
    if (desc.flags & V4L2_FMT_FLAG_EMULATED) continue;  // libv4l2's own conversions: we decode ourselves
    const auto format = source_format(desc.pixelformat);
    if (!format) continue;
    Mode m;
    m.pixel_format = desc.pixelformat;
    m.mode.format = *format;
    bool sized = false;
    for (std::uint32_t s = 0;; ++s) {
      v4l2_frmsizeenum size{};
      size.index = s;
      size.pixel_format = desc.pixelformat;
      if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      sized = true;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        m.mode.width = size.discrete.width, m.mode.height = size.discrete.height;
      } else {
        // Of a size range only the largest size is offered.
        m.mode.width = size.stepwise.max_width, m.mode.height = size.stepwise.max_height;
      }
      std::tie(m.mode.fps, m.interval) = best_interval(fd, desc.pixelformat, m.mode.width, m.mode.height);
      modes.push_back(m);
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
    // Width and height are still 0 here, which tells open() to ask the driver for its current
    // size. With a rate of 0 as well, such a mode loses to any allowed one with a known rate.
    if (!sized) modes.push_back(m);  // no sizes listed: the driver's current size
  }
  // Kept in the same order as modes, so the index chosen here also finds the pixel format and
  // interval.
  std::vector<CameraMode> offered;
  for (const auto& m : modes) offered.push_back(m.mode);
  const auto chosen = choose_camera_mode(offered, allowed);
  if (!chosen) return std::nullopt;
  return modes[*chosen];
}

// A configured device with its buffers mapped and queued. start() turns the stream on and launches
// run() on its own thread; the destructor undoes this in reverse. The thread uses the object
// through this, so it must have ended before any member goes away.
class V4l2Camera final : public RunningCamera {
 public:
  struct Buffer {
    // MAP_FAILED, not null, marks a buffer that was never mapped, and the cleanup loops test for
    // it.
    void* start = MAP_FAILED;
    std::size_t length = 0;
  };

  V4l2Camera(std::unique_ptr<Fd> fd, std::vector<Buffer> buffers, CameraSourceFormat format, std::uint32_t width,
             std::uint32_t height, std::uint32_t stride, CameraBufferCallback callback)
      : fd_(std::move(fd)), buffers_(std::move(buffers)), format_(format), width_(width), height_(height),
        stride_(stride), callback_(std::move(callback)) {}

  ~V4l2Camera() override {
    // The order matters: the thread is joined first, as it may still be reading a mapped buffer,
    // then the stream stops, then the buffers are unmapped. The descriptor closes last, when fd_
    // is destroyed after this body. The join can take one poll timeout or the rest of a running
    // callback.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_->fd, VIDIOC_STREAMOFF, &type);
    }
    for (auto& b : buffers_)
      if (b.start != MAP_FAILED) libv4l2().v4l2_munmap(b.start, b.length);
  }

  Status start() override {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_->fd, VIDIOC_STREAMON, &type) != 0) return fail(os_error("VIDIOC_STREAMON", errno));
    // Set before the thread is made, so the destructor stops the stream even when the thread could
    // not start.
    streaming_ = true;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return fail(std::string("could not start the camera's capture thread: ") + e.what());
    }
    return {};
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "camera-capture");
    const std::uint32_t bpp = packed_bytes_per_pixel(format_);
    const std::uint32_t row = width_ * bpp;
    std::vector<std::uint8_t> packed;
    while (!stop_) {
      pollfd p{fd_->fd, POLLIN, 0};
      // The 100 ms limit lets the loop notice stop_ when the camera delivers nothing.
      const int ready = poll(&p, 1, 100);
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      // The device was opened non-blocking, so a buffer that is not there after all gives EAGAIN
      // instead of a wait.
      if (xioctl(fd_->fd, VIDIOC_DQBUF, &buf) != 0) {
        if (errno == EAGAIN) continue;
        return;  // unplugged or broken: the health record reports the stall
      }
      // A buffer the driver marked as damaged skips the callback but is still queued again below;
      // otherwise the driver would run out of buffers.
      if (buf.index < buffers_.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffers_[buf.index].start);
        // The driver's byte count is capped at the mapped length, so the span cannot reach past
        // the mapping.
        std::span<const std::uint8_t> data(bytes, std::min<std::size_t>(buf.bytesused, buffers_[buf.index].length));
        // Rows padded by the driver are packed first: the decoder reads packed rows.
        if (bpp != 0 && stride_ > row) {
          // NV12 has half as many chroma rows below the luma rows: height 480 gives 720 rows to
          // pack.
          const std::uint32_t rows = format_ == CameraSourceFormat::Nv12 ? height_ + height_ / 2 : height_;
          std::uint32_t whole = 0;  // a short buffer stays short, so the decoder refuses it
          while (whole < rows && std::size_t(whole) * stride_ + row <= data.size()) ++whole;
          // A row counts as whole once its pixels are there, even if its padding is cut off. With
          // a row of 1276 bytes and a stride of 1280, two rows need 2556 bytes, not 2560.
          packed.resize(std::size_t(row) * whole);
          for (std::uint32_t r = 0; r < whole; ++r)
            std::memcpy(packed.data() + std::size_t(r) * row, data.data() + std::size_t(r) * stride_, row);
          // The span now points into packed, which is declared outside the loop so that its memory
          // is reused; the next padded buffer overwrites it.
          data = packed;
        }
        // Must return before the buffer is queued again: from then on the driver may write a new
        // picture over these bytes.
        callback_(CameraBuffer{data, width_, height_, format_});
      }
      if (xioctl(fd_->fd, VIDIOC_QBUF, &buf) != 0) return;
    }
  }

  std::unique_ptr<Fd> fd_;
  std::vector<Buffer> buffers_;
  CameraSourceFormat format_;
  // As the driver set them, not as they were asked for. The stride is in bytes and may exceed the
  // packed row.
  std::uint32_t width_, height_, stride_;
  CameraBufferCallback callback_;
  // Atomic because the destroying thread sets it while the capture thread reads it. streaming_
  // needs no such care, since run() never touches it.
  std::atomic<bool> stop_{false};
  bool streaming_ = false;
  std::thread thread_;
};

// Finds and opens the video nodes of one directory. It keeps no device open between calls: list()
// closes each node it looks at, and open() hands its descriptor to the camera.
class V4l2Layer final : public CameraLayer {
 public:
  explicit V4l2Layer(std::filesystem::path devices) : devices_(std::move(devices)) {}

  Result<std::vector<CameraInfo>> list() override {
    if (auto library = loaded_library<V4l2Library>(); !library) return fail("cameras cannot be listed: " + library.error());
    std::error_code ec;
    std::vector<std::pair<std::uint32_t, std::string>> nodes;
    for (const auto& entry : std::filesystem::directory_iterator(devices_, ec)) {
      const std::string name = entry.path().filename().string();
      // Takes "video0" but not a bare "video" or "video-1". At most six digits keeps the number
      // well inside 32 bits.
      if (name.size() <= 5 || name.compare(0, 5, "video") != 0) continue;
      const std::string digits = name.substr(5);
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 6)
        continue;
      nodes.emplace_back(static_cast<std::uint32_t>(std::stoul(digits)), entry.path().string());
    }
    if (ec) return fail("could not read " + devices_.string() + ": " + ec.message());
    // Sorted by number, so video2 comes before video10; a directory gives its entries in no set
    // order.
    std::sort(nodes.begin(), nodes.end());
    std::vector<CameraInfo> cameras;
    for (const auto& [index, path] : nodes) {
      Fd fd(libv4l2().v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK));
      // A node that cannot be opened or queried is left out, and the rest are still listed.
      if (fd.fd < 0) continue;
      v4l2_capability cap{};
      if (xioctl(fd.fd, VIDIOC_QUERYCAP, &cap) != 0) continue;
      // One device can have several nodes. device_caps describes this node, while capabilities
      // covers the whole device and could let in a node that captures no video.
      const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) continue;
      // The length is bounded by the field, so a name that fills it without a closing zero is
      // still read correctly.
      std::string card(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
      cameras.push_back(CameraInfo{card.empty() ? path : card, "Video4Linux Device @ " + path, "", index});
    }
    return cameras;
  }

  Result<std::unique_ptr<RunningCamera>> open(const CameraInfo& camera, std::span<const CameraSourceFormat> allowed,
                                              CameraBufferCallback callback) override {
    if (auto library = loaded_library<V4l2Library>(); !library) return fail("cameras cannot be opened: " + library.error());
    // Only the index selects the device; the name and description play no part.
    const std::string path = (devices_ / ("video" + std::to_string(camera.index))).string();
    // Held by a smart pointer so that every early return below closes the device, until the camera
    // takes it over.
    auto fd = std::make_unique<Fd>(libv4l2().v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK));
    if (fd->fd < 0) return fail(os_error("could not open " + path, errno));
    const auto mode = choose_mode(fd->fd, allowed);
    if (!mode) return fail(path + " offers none of the formats Tovren reads");

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A zero width comes from a format without listed sizes; the driver's current format then
    // supplies the size.
    if (mode->mode.width != 0) {
      fmt.fmt.pix.width = mode->mode.width;
      fmt.fmt.pix.height = mode->mode.height;
    } else if (xioctl(fd->fd, VIDIOC_G_FMT, &fmt) != 0) {
      return fail(os_error("VIDIOC_G_FMT", errno));
    }
    fmt.fmt.pix.pixelformat = mode->pixel_format;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may change what it was asked for and writes the result back into fmt. That is why
    // the format is checked again and the camera gets its width, height and stride from fmt, not
    // from mode.
    if (xioctl(fd->fd, VIDIOC_S_FMT, &fmt) != 0) return fail(os_error("VIDIOC_S_FMT", errno));
    const auto format = source_format(fmt.fmt.pix.pixelformat);
    if (!format || std::find(allowed.begin(), allowed.end(), *format) == allowed.end())
      return fail(path + " refused the chosen format");
    if (mode->interval.numerator != 0) {
      v4l2_streamparm parm{};
      parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      parm.parm.capture.timeperframe = mode->interval;
      xioctl(fd->fd, VIDIOC_S_PARM, &parm);  // a camera without frame-rate control keeps its own
    }

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant another number than 4, so the buffers are counted from req only after
    // this call.
    if (xioctl(fd->fd, VIDIOC_REQBUFS, &req) != 0) return fail(os_error("VIDIOC_REQBUFS", errno));
    if (req.count == 0) return fail(path + " gave no capture buffers");
    std::vector<V4l2Camera::Buffer> buffers(req.count);
    // Buffer has no destructor, so each failure below must unmap what is already mapped. errno is
    // saved first, because unmapping may overwrite it.
    auto unmap = [&] {
      for (auto& b : buffers)
        if (b.start != MAP_FAILED) libv4l2().v4l2_munmap(b.start, b.length);
    };
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd->fd, VIDIOC_QUERYBUF, &buf) != 0) {
        const int e = errno;
        unmap();
        return fail(os_error("VIDIOC_QUERYBUF", e));
      }
      buffers[i].length = buf.length;
      buffers[i].start = libv4l2().v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd->fd, buf.m.offset);
      // Each buffer is queued as soon as it is mapped, so the driver has room for pictures when
      // start() turns the stream on.
      if (buffers[i].start == MAP_FAILED || xioctl(fd->fd, VIDIOC_QBUF, &buf) != 0) {
        const int e = errno;
        unmap();
        return fail(os_error("could not map the capture buffers", e));
      }
    }
    return std::make_unique<V4l2Camera>(std::move(fd), std::move(buffers), *format, fmt.fmt.pix.width,
                                        fmt.fmt.pix.height, fmt.fmt.pix.bytesperline, std::move(callback));
  }

 private:
  std::filesystem::path devices_;
};

}  // namespace

std::shared_ptr<CameraLayer> v4l2_camera_layer(std::filesystem::path devices) {
  return std::make_shared<V4l2Layer>(std::move(devices));
}

}  // namespace tovren::video
