// The audio frame's request written by hand: the same bytes protobuf writes for the message, and
// its answer told from the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "livekit/audio_frame_request.h"
#include "livekit_ffi.pb.h"

namespace {

namespace proto = livekit::proto;

// Each case is encoded twice, by the generated classes and by hand, and the two strings must match
// byte for byte. The handwritten encoder therefore has to follow protobuf's field order, tags and
// nested lengths, not merely produce something that parses.
TEST(AudioFrameRequest, TheBytesAreProtobufsOwn) {
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  // A varint carries seven bits a byte: 127 is the single byte 7f, while 128 takes two, 80 01. The
  // third case puts fields on both sides of that step.
  const struct {
    const char* name;
    lk::AudioFrameRequest frame;
  } cases[] = {
      {"a usual frame", {7, 1, 0x7f12'3456'7000, 1, 48000, 480}},
      {"zeros", {0, 0, 0, 0, 0, 0}},
      {"one-byte varints at their edge", {127, 128, 0x7f, 0x80, 127, 128}},
      {"every field at its largest", {most, most, most, std::numeric_limits<std::uint32_t>::max(),
                                      std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    proto::FfiRequest request;
    auto* capture = request.mutable_capture_audio_frame();
    capture->set_source_handle(c.frame.source_handle);
    capture->set_request_async_id(c.frame.request_async_id);
    auto* buffer = capture->mutable_buffer();
    buffer->set_data_ptr(c.frame.data_ptr);
    buffer->set_num_channels(c.frame.num_channels);
    buffer->set_sample_rate(c.frame.sample_rate);
    buffer->set_samples_per_channel(c.frame.samples_per_channel);
    // The string starts filled, so an encoder that appended to it instead of replacing its
    // contents would fail the comparison.
    std::string bytes = "left from the frame before";
    lk::encode_audio_frame_request(c.frame, bytes);
    EXPECT_EQ(bytes, request.SerializeAsString());
    proto::FfiRequest parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.capture_audio_frame().buffer().data_ptr(), c.frame.data_ptr);
  }
}

TEST(AudioFrameRequest, OnlyTheFramesAnswerIsTakenForIt) {
  proto::FfiResponse frame, source, refused;
  // 300 needs two varint bytes, ac 02, so the answer is also recognised with an id longer than one
  // byte.
  frame.mutable_capture_audio_frame()->set_async_id(300);
  source.mutable_new_audio_source();
  EXPECT_TRUE(lk::is_audio_frame_response(frame.SerializePartialAsString()));
  EXPECT_FALSE(lk::is_audio_frame_response(source.SerializePartialAsString()));
  EXPECT_FALSE(lk::is_audio_frame_response(refused.SerializePartialAsString())) << "an empty answer is a refusal";
}

}  // namespace
