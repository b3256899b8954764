// The device sample types and their conversion to and from the internal float samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace tovren::audio {

// Wider than what can be converted: I64, U24, U64 and the three Dsd types have names but no
// SampleTraits, so using their traits does not compile.
enum class SampleType : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32 };

// The view points at a string literal, so it stays valid for the whole run of the program.
std::string_view sample_type_name(SampleType type);
// True exactly for the types on which dispatch_sample_type calls its visitor.
bool sample_type_accepted(SampleType type);

// The storage and conversions of one accepted type; I24 is a 24-bit value in a 32-bit sample.
template <SampleType T>
struct SampleTraits;

namespace detail {
// Both bounds must be representable in Int: the cast is defined only because the value has been
// brought within them first.
template <typename Int>
Int clamp_truncate(double v, double lo, double hi) {
  // NaN compares false with both bounds, so it would pass the clamps below and reach the cast,
  // which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return static_cast<Int>(v);  // truncates toward zero
}
}  // namespace detail

// SCALE is the magnitude of the lowest value, so -1.0 maps exactly to LO while +1.0 lands one past
// HI and is clamped. For I16, 0.5 gives 16384 and reads back as 0.5; 1.0 gives 32768, is stored as
// 32767 and reads back just under 1. The product is taken in double because a float cannot hold
// 2147483647, the upper bound of I32.
#define TOVREN_SIGNED_SAMPLE(NAME, STORAGE, SCALE, LO, HI)                                             \
  template <>                                                                                           \
  struct SampleTraits<SampleType::NAME> {                                                               \
    using Storage = STORAGE;                                                                            \
    static float to_float(Storage s) { return static_cast<float>(static_cast<double>(s) / (SCALE)); }   \
    static Storage from_float(float x) {                                                                \
      return detail::clamp_truncate<Storage>(static_cast<double>(x) * (SCALE), LO, HI);                 \
    }                                                                                                   \
    static constexpr Storage silence = 0;                                                               \
  };
// Truncation pulls both signs toward silence: for I8, 0.3 becomes 38.4 and is stored as 38, and
// -0.3 as -38.
TOVREN_SIGNED_SAMPLE(I8, std::int8_t, 128.0, -128.0, 127.0)
TOVREN_SIGNED_SAMPLE(I16, std::int16_t, 32768.0, -32768.0, 32767.0)
TOVREN_SIGNED_SAMPLE(I24, std::int32_t, 8388608.0, -8388608.0, 8388607.0)
TOVREN_SIGNED_SAMPLE(I32, std::int32_t, 2147483648.0, -2147483648.0, 2147483647.0)
#undef TOVREN_SIGNED_SAMPLE

#define TOVREN_UNSIGNED_SAMPLE(NAME, STORAGE, SIGNED, OFFSET, SCALE, LO, HI)                             \
  template <>                                                                                           \
  struct SampleTraits<SampleType::NAME> {                                                               \
    using Storage = STORAGE;                                                                            \
    static float to_float(Storage s) {                                                                  \
      return static_cast<float>((static_cast<double>(s) - (OFFSET)) / (SCALE));                         \
    }                                                                                                   \
    static Storage from_float(float x) {                                                                \
      if (std::isnan(x)) return silence;                                                                \
      auto v = detail::clamp_truncate<SIGNED>(static_cast<double>(x) * (SCALE), LO, HI);                \
      return static_cast<Storage>(static_cast<std::int64_t>(v) + static_cast<std::int64_t>(OFFSET));    \
    }                                                                                                   \
    static constexpr Storage silence = static_cast<Storage>(OFFSET);                                    \
  };
TOVREN_UNSIGNED_SAMPLE(U8, std::uint8_t, std::int8_t, 128.0, 128.0, -128.0, 127.0)
TOVREN_UNSIGNED_SAMPLE(U16, std::uint16_t, std::int16_t, 32768.0, 32768.0, -32768.0, 32767.0)
TOVREN_UNSIGNED_SAMPLE(U32, std::uint32_t, std::int32_t, 2147483648.0, 2147483648.0, -2147483648.0, 2147483647.0)
#undef TOVREN_UNSIGNED_SAMPLE

template <>
struct SampleTraits<SampleType::F32> {
  using Storage = float;
  // Float samples pass through untouched in both directions: values beyond -1 to 1 are not
  // clamped, and NaN is not replaced, unlike in the integer formats.
  static float to_float(Storage s) { return s; }
  static Storage from_float(float x) { return x; }
  static constexpr Storage silence = 0.0f;
};
template <>
struct SampleTraits<SampleType::F64> {
  using Storage = double;
  // Narrowing to float rounds away precision the internal samples cannot hold; the opposite
  // direction is exact.
  static float to_float(Storage s) { return static_cast<float>(s); }
  static Storage from_float(float x) { return x; }
  static constexpr Storage silence = 0.0;
};

// Calls f(std::integral_constant<SampleType, T>{}) for an accepted type; false for the others.
template <typename F>
bool dispatch_sample_type(SampleType type, F&& f) {
  // The type reaches f as a compile-time constant, so f can name SampleTraits for it. f is
  // instantiated for every case listed, whatever value arrives at run time, and so must compile
  // for all of them; its own result is discarded.
  switch (type) {
#define TOVREN_CASE(T) \
  case SampleType::T:  \
    f(std::integral_constant<SampleType, SampleType::T>{}); \
    return true;
    // A type added here also needs a SampleTraits specialization as soon as a visitor uses the
    // traits.
    TOVREN_CASE(I8) TOVREN_CASE(I16) TOVREN_CASE(I24) TOVREN_CASE(I32) TOVREN_CASE(U8) TOVREN_CASE(U16)
    TOVREN_CASE(U32) TOVREN_CASE(F32) TOVREN_CASE(F64)
#undef TOVREN_CASE
    default:
      // f has not been called here, so whatever it was to fill in is unchanged; callers learn this
      // only from the result.
      return false;
  }
}

}  // namespace tovren::audio
