// The byte form of a conversation's columns in its index file: unsigned numbers as LEB128 (seven
// bits a byte, low bits first), texts as their length and bytes. The readers take from the front
// of `in` and say false, leaving `in` anywhere, when the bytes end early or a number overflows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovren::search::column_bytes {

inline void put_number(std::string& out, std::uint64_t n) {
  for (; n >= 0x80; n >>= 7) out.push_back(static_cast<char>((n & 0x7F) | 0x80));
  out.push_back(static_cast<char>(n));
}

inline void put_text(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out.append(text);
}

inline bool get_number(std::string_view& in, std::uint64_t& n) {
  n = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (in.empty()) return false;
    const auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    n |= std::uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return shift < 63 || byte <= 1;
  }
  return false;
}

// A number no larger than `most`.
inline bool get_number(std::string_view& in, std::uint64_t& n, std::uint64_t most) { return get_number(in, n) && n <= most; }

inline bool get_text(std::string_view& in, std::string_view& text) {
  std::uint64_t size = 0;
  if (!get_number(in, size) || size > in.size()) return false;
  text = in.substr(0, static_cast<std::size_t>(size));
  in.remove_prefix(static_cast<std::size_t>(size));
  return true;
}

}  // namespace tovren::search::column_bytes
