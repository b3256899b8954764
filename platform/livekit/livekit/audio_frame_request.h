// The request of every 10 ms audio frame, written as protobuf bytes directly: built as messages
// (two nested objects made and freed, sized and serialized by the generic code, the answer parsed
// into one more) it cost the capture thread more than the library's own work on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

struct AudioFrameRequest {
  std::uint64_t source_handle = 0;
  std::uint64_t request_async_id = 0;
  std::uint64_t data_ptr = 0;
  std::uint32_t num_channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t samples_per_channel = 0;
};

// Replaces `out` with the FfiRequest bytes of a CaptureAudioFrameRequest, as protobuf writes them.
void encode_audio_frame_request(const AudioFrameRequest& frame, std::string& out);
// Whether an FfiResponse's bytes hold its CaptureAudioFrameResponse (the library answers a request
// it refused with an empty response).
bool is_audio_frame_response(std::string_view response);

}  // namespace lk
