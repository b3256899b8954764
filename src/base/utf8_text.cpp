/*
 * Checks UTF-8 by the lead byte and the range it allows for the second byte, and builds quoted
 * strings on that check. The quoting loop copies a valid sequence whole; for a broken one it asks
 * how many bytes to skip and writes a single replacement character. The lead-byte ranges stand in
 * two functions here, and the two must agree.
 */
#include "base/utf8_text.h"

#include <cstdio>

namespace tovren {

namespace {

// The sequence's length by its lead byte and the allowed range of its second byte; 0 for a byte
// that cannot lead.
std::size_t lead_length(unsigned char c, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) {
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

// Needs i inside the text. The result is at least 1, so a caller that skips by it moves on. For E2
// 82 41 it is 2: 82 fits, 41 does not, and the "A" is kept. For E0 80 it is 1, since E0 wants A0
// or more next.
std::size_t utf8_broken_sequence_length(std::string_view s, std::size_t i) {
  unsigned char low, high;
  const std::size_t length = lead_length(static_cast<unsigned char>(s[i]), low, high);
  std::size_t k = 1;
  while (k < length && i + k < s.size()) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) break;
    ++k;
  }
  return k;
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end of a cut-off
  // sequence.
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    // Adding a length of 0 would leave i in place and loop forever.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_quoted_text(std::string& out, std::string_view s, bool escape_delete) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Multi-byte text is dealt with here, so the switch below sees ASCII only.
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        i += utf8_broken_sequence_length(s, i);
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || (c == 0x7f && escape_delete)) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace tovren
