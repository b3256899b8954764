#include "mx/api/json_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mx::api {

// From just after a string's opening quote, the index of its closing quote (npos: none).
std::size_t string_end(std::string_view text, std::size_t from) {
  for (std::size_t at = from;;) {
    auto q = static_cast<const char*>(std::memchr(text.data() + at, '"', text.size() - at));
    if (!q) return std::string_view::npos;
    const std::size_t quote = static_cast<std::size_t>(q - text.data());
    std::size_t backslashes = 0;
    while (quote - backslashes > from && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    at = quote + 1;
  }
}

namespace {

// Where a container's closing bracket is looked for: inside a string or not, and whether the
// byte after a backslash in one is due.
struct BracketWalk {
  std::size_t nested = 1;
  std::size_t depth = 0;  // the nesting of the container's own bracket
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;

  // Takes the bracket `c` outside strings; true once the container closes.
  bool bracket(char c) {
    if (c == '{' || c == '[') {
      if (depth + nested > deepest) deepest = depth + nested;
      ++nested;
      return false;
    }
    return --nested == 0;
  }
  // Takes the bytes [from, to) one at a time; the index just past the closing bracket, or npos.
  std::size_t bytes(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const char c = text[i];
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          in_string = false;
        }
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[' || c == '}' || c == ']') {
        if (bracket(c)) return i + 1;
      }
    }
    return std::string_view::npos;
  }
};

#if defined(__SSE2__)
// Sixty-four bytes of text as bit masks (bit k: byte k), for the bytes a container's end depends on.
struct BlockBits {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t brackets = 0;  // opening and closing, square or curly
};

BlockBits block_bits(const char* p) {
  BlockBits bits;
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // '[' and '{', ']' and '}' differ only in the bit 0x20.
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  for (int k = 0; k < 4; ++k) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i folded = _mm_or_si128(b, case_bit);
    const auto bits_of = [](__m128i hits) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits))); };
    bits.quotes |= bits_of(_mm_cmpeq_epi8(b, quote)) << (16 * k);
    bits.backslashes |= bits_of(_mm_cmpeq_epi8(b, backslash)) << (16 * k);
    bits.brackets |= bits_of(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close))) << (16 * k);
  }
  return bits;
}

// Bit k: the parity of bits 0 to k of `x`.
std::uint64_t prefix_parity(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}
#endif

}  // namespace

// From just after an opening bracket at `from - 1`, the index just past its matching closing one
// (npos: none), and the deepest nesting within it, counting the bracket itself as `depth`.
// Brackets inside strings don't count. Nearly every byte of an answer lies in a timeline's list,
// which this walks: sixty-four bytes at a time where they hold no backslash, as bit masks (the
// quotes' running parity is what lies inside strings), and byte by byte where they do.
std::size_t container_end(std::string_view text, std::size_t from, std::size_t depth, std::size_t& deepest) {
  BracketWalk walk;
  walk.depth = depth;
  walk.deepest = depth;
  std::size_t i = from;
  std::size_t end = std::string_view::npos;
#if defined(__SSE2__)
  for (; end == std::string_view::npos && i + 64 <= text.size(); i += 64) {
    const BlockBits bits = block_bits(text.data() + i);
    if (bits.backslashes != 0 || walk.escaped) {
      end = walk.bytes(text, i, i + 64);
      continue;
    }
    const std::uint64_t inside = prefix_parity(bits.quotes) ^ (walk.in_string ? ~std::uint64_t{0} : 0);
    walk.in_string = (inside >> 63) != 0;
    for (std::uint64_t outside = bits.brackets & ~inside; outside != 0; outside &= outside - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(outside));
      if (walk.bracket(text[at])) {
        end = at + 1;
        break;
      }
    }
  }
#endif
  if (end == std::string_view::npos) end = walk.bytes(text, i, text.size());
  deepest = walk.deepest;
  return end;
}

}  // namespace mx::api
