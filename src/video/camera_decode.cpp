/*
 * Converts raw camera buffers to packed RGBA and publishes the result. decode_camera_frame calls
 * convert_camera_buffer, which runs a loop for the pixel format or hands JPEG bytes to
 * libturbojpeg, and then checks the size itself, because several of those loops accept a buffer of
 * the wrong length. A good picture goes to the health record, then the latest-frame slot, then the
 * sender; a bad one goes no further than the failure count and its diagnostics line.
 */
#include "video/camera_decode.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/loaded_library.h"

namespace tovren::video {

namespace {

// libturbojpeg, opened with the first JPEG picture a camera gives (base/loaded_library.h).
#define TOVREN_TURBOJPEG_ENTRIES(X) X(tjDecompress2) X(tjDecompressHeader3) X(tjDestroy) X(tjGetErrorStr2) X(tjInitDecompress)

TOVREN_LIBRARY_TABLE(TurboJpegLibrary, "libturbojpeg.so.0", TOVREN_TURBOJPEG_ENTRIES)

#undef TOVREN_TURBOJPEG_ENTRIES

// Called only once decode_jpeg has opened the library.
const TurboJpegLibrary& turbojpeg() { return **loaded_library<TurboJpegLibrary>(); }

// BT.601 studio range, integer form.
inline void yuv_to_rgba(int y, int u, int v, std::uint8_t* out) {
  // With y 81, u 90, v 240 the three sums are 65306, 2 and -110, which the shift makes 255, 0 and
  // -1. The clamp turns that -1 into 0; without it the cast would wrap it to 255. Adding 128 first
  // rounds to the nearest value instead of down.
  const int c = y - 16, d = u - 128, e = v - 128;
  out[0] = static_cast<std::uint8_t>(std::clamp((298 * c + 409 * e + 128) >> 8, 0, 255));
  out[1] = static_cast<std::uint8_t>(std::clamp((298 * c - 100 * d - 208 * e + 128) >> 8, 0, 255));
  out[2] = static_cast<std::uint8_t>(std::clamp((298 * c + 516 * d + 128) >> 8, 0, 255));
  out[3] = 255;
}

// Owns one decompressor handle. The initialiser already calls into libturbojpeg, so none may be
// constructed before the library has loaded.
struct Decompressor {
  tjhandle handle = turbojpeg().tjInitDecompress();
  ~Decompressor() {
    if (handle) turbojpeg().tjDestroy(handle);
  }
};

Result<DecodedPicture> decode_jpeg(std::span<const std::uint8_t> bytes) {
  if (auto library = loaded_library<TurboJpegLibrary>(); !library) return fail("could not start the JPEG decoder: " + library.error());
  // Made at the thread's first JPEG and reused until that thread ends. The initialiser runs once
  // per thread, so a handle that came back null fails every later JPEG there too.
  thread_local Decompressor decompressor;
  tjhandle tj = decompressor.handle;
  if (!tj) return fail("could not start the JPEG decoder");
  if (bytes.empty()) return fail("no image in the JPEG file");
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  if (turbojpeg().tjDecompressHeader3(tj, data, size, &width, &height, &subsampling, &colourspace) != 0)
    return fail(turbojpeg().tjGetErrorStr2(tj));
  if (width <= 0 || height <= 0) return fail("no image in the JPEG file");
  DecodedPicture out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  // Widened before multiplying: 40000 x 30000 x 4 is 4.8 billion, more than 32 bits hold.
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  // Warnings (a stream cut short at the end, say) are failures too: only whole pictures go out.
  if (turbojpeg().tjDecompress2(tj, data, size, out.pixels.data(), width, 0, height, TJPF_RGBA, TJFLAG_STOPONWARNING) != 0)
    return fail(turbojpeg().tjGetErrorStr2(tj));
  return out;
}

// Takes the size from the buffer but the pixel length from the caller, so the two can disagree;
// decode_camera_frame compares them.
DecodedPicture sized(const CameraBuffer& buffer, std::size_t bytes) {
  DecodedPicture out;
  out.width = buffer.width;
  out.height = buffer.height;
  out.pixels.resize(bytes);
  return out;
}

}  // namespace

const char* camera_format_name(CameraSourceFormat format) {
  switch (format) {
    case CameraSourceFormat::Mjpeg: return "MJPEG";
    case CameraSourceFormat::Yuyv: return "YUYV";
    case CameraSourceFormat::Nv12: return "NV12";
    case CameraSourceFormat::Gray: return "GRAY";
    case CameraSourceFormat::RawRgb: return "RAWRGB";
    case CameraSourceFormat::RawBgr: return "RAWBGR";
  }
  return "unknown";
}

Result<DecodedPicture> convert_camera_buffer(const CameraBuffer& buffer) {
  const auto in = buffer.bytes;
  switch (buffer.format) {
    case CameraSourceFormat::Mjpeg: return decode_jpeg(in);
    case CameraSourceFormat::Yuyv: {
      if (in.size() % 4 != 0) return fail("a YUYV buffer's length is not a multiple of 4");
      // Four bytes Y0 U Y1 V make two pixels, eight bytes out, hence twice the input. Both pixels
      // share the one U and V.
      auto out = sized(buffer, in.size() * 2);
      std::uint8_t* o = out.pixels.data();
      for (std::size_t i = 0; i < in.size(); i += 4, o += 8) {
        yuv_to_rgba(in[i], in[i + 1], in[i + 3], o);
        yuv_to_rgba(in[i + 2], in[i + 1], in[i + 3], o + 4);
      }
      return out;
    }
    case CameraSourceFormat::Nv12: {
      const std::uint64_t w = buffer.width, h = buffer.height;
      if (w % 2 != 0 || h % 2 != 0) return fail("an NV12 buffer needs an even width and height");
      // 640 x 480 needs 307200 luma and 153600 chroma bytes, 460800 in all. The exact match keeps
      // the loops below inside the buffer.
      if (in.size() != w * h * 3 / 2) return fail("an NV12 buffer's length does not match its size");
      auto out = sized(buffer, w * h * 4);
      const std::uint8_t* chroma = in.data() + w * h;
      std::uint8_t* o = out.pixels.data();
      for (std::uint64_t row = 0; row < h; ++row) {
        const std::uint8_t* luma = in.data() + row * w;
        // A chroma row serves two picture rows and a U, V pair two columns: column 5 takes U from
        // byte 4 and V from byte 5.
        const std::uint8_t* uv = chroma + (row / 2) * w;
        for (std::uint64_t col = 0; col < w; ++col, o += 4)
          yuv_to_rgba(luma[col], uv[col & ~std::uint64_t{1}], uv[col | 1], o);
      }
      return out;
    }
    case CameraSourceFormat::Gray: {
      auto out = sized(buffer, in.size() * 4);
      std::uint8_t* o = out.pixels.data();
      for (std::uint8_t v : in) {
        o[0] = o[1] = o[2] = v;
        o[3] = 255;
        o += 4;
      }
      return out;
    }
    case CameraSourceFormat::RawRgb:
    case CameraSourceFormat::RawBgr: {
      const bool bgr = buffer.format == CameraSourceFormat::RawBgr;
      // One or two bytes left over at the end are dropped.
      const std::size_t groups = in.size() / 3;
      auto out = sized(buffer, groups * 4);
      std::uint8_t* o = out.pixels.data();
      for (std::size_t i = 0; i < groups; ++i, o += 4) {
        const std::uint8_t* p = in.data() + i * 3;
        o[0] = bgr ? p[2] : p[0];
        o[1] = p[1];
        o[2] = bgr ? p[0] : p[2];
        o[3] = 255;
      }
      return out;
    }
  }
  return fail("unknown camera source format");
}

void decode_camera_frame(CameraCallbackState& state, const CameraBuffer& buffer,
                         std::chrono::steady_clock::time_point now) {
  // A null flag counts as on.
  if (state.enabled && !state.enabled->load()) return;
  auto picture = convert_camera_buffer(buffer);
  // Measured from the camera mode: 640 x 480 needs 1228800 bytes, and a larger JPEG passes. The
  // zero checks catch raw buffers of a mode without a size, where needed is 0 as well.
  const std::uint64_t needed = std::uint64_t{buffer.width} * buffer.height * 4;
  if (!picture || picture->pixels.size() < needed || picture->width == 0 || picture->height == 0) {
    ++state.failures;
    // Only a failure can trigger a report. After one at 0 s, with a failure every 100 ms, the next
    // line comes at 1.0 s and counts 10.
    if (now - state.last_report_at >= std::chrono::seconds(1)) {
      const std::string line = "Tovren camera diagnostics: failed to decode " + std::to_string(state.failures) +
                               " frame(s) in the last second (source format: " + camera_format_name(buffer.format) +
                               ")\n";
      if (state.write_diagnostics)
        state.write_diagnostics(line);
      else
        std::fputs(line.c_str(), stderr);
      state.failures = 0;
      state.last_report_at = now;
    }
    return;
  }
  // Reached by whole pictures only, so a camera that sends nothing but broken buffers still shows
  // up as a stall in capture_stall_message.
  record_capture_frame(*state.health);
  RgbaFrame frame{std::make_shared<const std::vector<std::uint8_t>>(std::move(picture->pixels)), picture->width,
                  picture->height};
  {
    std::lock_guard lock(state.latest_frame->mutex);
    state.latest_frame->frame = frame;
  }
  // Sent once the slot's lock is released, so readers of the latest frame never wait for the
  // broadcast. The result is ignored: without receivers the slot still has the frame.
  state.sender.send(std::move(frame));
}

}  // namespace tovren::video
