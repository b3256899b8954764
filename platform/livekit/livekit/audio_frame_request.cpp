/*
 * Writes the capture request in protobuf wire format into fixed stack buffers, innermost message
 * first, because a nested message's byte count stands before its content. The finished bytes are
 * then copied to the caller's string, and an answer is recognised by its leading key alone.
 */
#include "livekit/audio_frame_request.h"

#include <array>
#include <cstddef>

namespace lk {

namespace {

// The fields' numbers in livekit_ffi.proto.
constexpr std::uint32_t kRequestCaptureAudioFrame = 27;   // FfiRequest.capture_audio_frame
constexpr std::uint32_t kResponseCaptureAudioFrame = 27;  // FfiResponse.capture_audio_frame
enum : std::uint32_t { kSourceHandle = 1, kBuffer = 2, kRequestAsyncId = 3 };     // CaptureAudioFrameRequest
enum : std::uint32_t { kDataPtr = 1, kNumChannels = 2, kSampleRate = 3, kSamplesPerChannel = 4 };  // AudioFrameBufferInfo
constexpr std::uint32_t kVarint = 0, kLengthDelimited = 2;

// Room for the longest message: every varint at its 10 bytes.
class Writer {
 public:
  // Seven bits a byte, lowest group first, the high bit set on all but the last: 300 becomes 0xAC
  // 0x02.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      bytes_[size_++] = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    bytes_[size_++] = static_cast<char>(v);
  }
  // Field 27 with wire type 2 gives 218, written as 0xDA 0x01.
  void key(std::uint32_t field, std::uint32_t wire_type) { varint(field << 3 | wire_type); }
  void field(std::uint32_t number, std::uint64_t v) { key(number, kVarint), varint(v); }
  void message(std::uint32_t number, const Writer& inner) {
    key(number, kLengthDelimited);
    varint(inner.size_);
    for (std::size_t i = 0; i < inner.size_; ++i) bytes_[size_++] = inner.bytes_[i];
  }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  // A new field has to fit this size too: with each value at 10 bytes the buffer info takes 44,
  // the capture 68 and the whole request 71.
  std::array<char, 96> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace

void encode_audio_frame_request(const AudioFrameRequest& frame, std::string& out) {
  Writer buffer;
  buffer.field(kDataPtr, frame.data_ptr);
  buffer.field(kNumChannels, frame.num_channels);
  buffer.field(kSampleRate, frame.sample_rate);
  buffer.field(kSamplesPerChannel, frame.samples_per_channel);
  Writer capture;
  capture.field(kSourceHandle, frame.source_handle);
  capture.message(kBuffer, buffer);
  capture.field(kRequestAsyncId, frame.request_async_id);
  Writer request;
  request.message(kRequestCaptureAudioFrame, capture);
  // assign() can reuse the string's capacity, so a caller that keeps one string avoids an
  // allocation per frame.
  out.assign(request.view());
}

bool is_audio_frame_response(std::string_view response) {
  Writer key;
  key.key(kResponseCaptureAudioFrame, kLengthDelimited);
  return response.starts_with(key.view());
}

}  // namespace lk
