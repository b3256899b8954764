// Device sample types, the mono downmix and the 16-bit conversion of transmitted frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/callbacks.h"
#include "audio/sample_format.h"
#include "audio/voice.h"

using namespace tovren::audio;

TEST(SampleTypes, ConvertToAndFromFloatAtTheEdges) {
  using I24 = SampleTraits<SampleType::I24>;
  using U8 = SampleTraits<SampleType::U8>;
  using U16 = SampleTraits<SampleType::U16>;
  using U32 = SampleTraits<SampleType::U32>;
  using I16 = SampleTraits<SampleType::I16>;
  using I32 = SampleTraits<SampleType::I32>;
  using I8 = SampleTraits<SampleType::I8>;
  // Full scale is 2^23 = 8388608, one more than the type can hold, so 1.0 is clamped while -1.0
  // fits exactly.
  EXPECT_EQ(I24::from_float(1.0f), 8388607);
  EXPECT_EQ(I24::from_float(-1.0f), -8388608);
  EXPECT_EQ(I32::from_float(1.0f), 2147483647);
  // 0.99999 * 32768 is about 32767.67, and rounding would have given -32768.
  EXPECT_EQ(I16::from_float(-0.99999f), -32767);  // truncated toward zero
  EXPECT_EQ(I8::from_float(1.0f), 127);
  EXPECT_EQ(U8::to_float(128), 0.0f);
  // Unsigned values are shifted by the midpoint: (0 - 128) / 128 = -1, and (255 - 128) / 128 stays
  // just below 1.
  EXPECT_EQ(U8::to_float(0), -1.0f);
  EXPECT_EQ(U8::to_float(255), 127.0f / 128.0f);
  EXPECT_EQ(U16::from_float(0.0f), 32768);
  EXPECT_EQ(U16::from_float(1.0f), 65535);
  EXPECT_EQ(U32::from_float(-1.0f), 0u);
  // Casting NaN to an integer is undefined in C++, so it has to be caught first. It becomes the
  // silence of each type, which for unsigned types is not 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(I16::from_float(nan), 0);
  EXPECT_EQ(U8::from_float(nan), 128);
  EXPECT_EQ(U16::from_float(nan), 32768);
  EXPECT_EQ(U32::from_float(nan), 2147483648u);
  EXPECT_EQ(U8::silence, 128);
  EXPECT_EQ(U16::silence, 32768);
  EXPECT_EQ(U32::silence, 2147483648u);
}

TEST(SampleTypes, OnlyTheNineStandardTypesAreAccepted) {
  for (auto t : {SampleType::I8, SampleType::I16, SampleType::I24, SampleType::I32, SampleType::U8, SampleType::U16,
                 SampleType::U32, SampleType::F32, SampleType::F64})
    EXPECT_TRUE(sample_type_accepted(t)) << sample_type_name(t);
  for (auto t : {SampleType::I64, SampleType::U24, SampleType::U64, SampleType::DsdU8, SampleType::DsdU16, SampleType::DsdU32})
    EXPECT_FALSE(sample_type_accepted(t)) << sample_type_name(t);
  EXPECT_EQ(sample_type_name(SampleType::DsdU16), "DsdU16");
}

TEST(Downmix, AveragesEachFrameAndTheShortLastOne) {
  // One buffer kept between calls, as the capture path keeps it: each call replaces what it held.
  std::vector<float> mono = {9.0f, 9.0f, 9.0f, 9.0f};
  // The first frame averages 0.5 and -0.5 to 0. The second holds the largest 16-bit value twice,
  // 32767 / 32768.
  const std::vector<std::int16_t> stereo = {16384, -16384, 32767, 32767};
  downmix_to_mono_into<SampleType::I16>(stereo, 2, mono);
  EXPECT_EQ(mono, (std::vector<float>{0.0f, 32767.0f / 32768.0f}));
  // Five values in two channels make three frames. The last is divided by the one value it has,
  // giving 0.9 and not 0.45.
  const std::vector<float> five = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
  downmix_to_mono_into<SampleType::F32>(five, 2, mono);
  ASSERT_EQ(mono.size(), 3u);
  EXPECT_FLOAT_EQ(mono[0], 0.2f);
  EXPECT_FLOAT_EQ(mono[2], 0.9f);
  const std::vector<std::uint8_t> u8 = {128, 0, 255};
  downmix_to_mono_into<SampleType::U8>(u8, 1, mono);
  EXPECT_EQ(mono, (std::vector<float>{0.0f, -1.0f, 127.0f / 128.0f}));
}

TEST(TransmitConversion, ClipsScalesAndSilencesAClosedGate) {
  struct Case { float in; std::int16_t out; };
  // Here the scale is 32767 after clipping to [-1, 1], so -1 gives -32767, unlike the device
  // conversion. 0.5 * 32767 = 16383.5 is cut to 16383, and -0.00002 comes to about -0.66 and is
  // cut to 0.
  for (const Case c : {Case{1.0f, 32767}, Case{-1.0f, -32767}, Case{0.5f, 16383}, Case{2.0f, 32767},
                       Case{-3.0f, -32767}, Case{-0.00002f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
                       Case{std::numeric_limits<float>::infinity(), 32767}}) {
    const std::vector<float> one = {c.in};
    EXPECT_EQ(tovren::convert_block_for_transmission(one, true).front(), c.out) << c.in;
  }
  // A closed gate keeps the length and sends zeros, so the frame size does not depend on the gate.
  const std::vector<float> loud(480, 0.9f);
  EXPECT_EQ(tovren::convert_block_for_transmission(loud, false), std::vector<std::int16_t>(480, 0));
  EXPECT_TRUE(tovren::convert_block_for_transmission({}, true).empty());
}
