/*
 * Hashes a reference to 64 bits, writes the hash as hexadecimal text and builds the cache's paths
 * from it. The hash works on one local state: whole 8-byte words first, then a last word with the
 * rest, then the closing rounds. The path functions compose names without touching the disk. The
 * account id is checked before it becomes part of a path, while the avatar path takes its account
 * folder as given.
 */
#include "ui/media_cache/cache_key.h"

#include <algorithm>
#include <cstdio>

namespace tovren::ui::media_cache {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  // The initial words with both keys zero.
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();  // one compression round
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t cache_key_hash(std::string_view text) {
  std::string bytes(text);
  // The extra byte is hashed and counted in the length, so leaving it out would change the names
  // under which files are already kept.
  bytes.push_back(static_cast<char>(0xFF));
  SipState s;
  const std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m = 0;
    // Shifts put the first byte lowest whatever the machine's byte order, which keeps the names
    // equal everywhere.
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
    s.absorb(m);
  }
  // The top byte holds the length modulo 256, the lower ones the 0 to 7 bytes left over. For "abc"
  // there are 4 bytes with the 0xFF, so full is 0 and the word becomes 0x04000000FF636261.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56;
  for (std::size_t i = full; i < bytes.size(); ++i)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i - full));
  s.absorb(last);
  s.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) s.round();  // three finalisation rounds
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string cache_key_hex(std::string_view text) {
  // Sixteen digits and the terminating zero that snprintf writes; the string takes the digits
  // alone.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(cache_key_hash(text)));
  return std::string(out, 16);
}

bool is_account_folder_name(std::string_view account_id) {
  // These characters include no separator and no dot, so the id stays one folder name below the
  // media folder.
  return account_id.size() == 64 &&
         std::all_of(account_id.begin(), account_id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::filesystem::path> account_media_dir(const std::filesystem::path& media_dir, std::string_view account_id) {
  if (media_dir.empty() || !is_account_folder_name(account_id)) return std::nullopt;
  return media_dir / std::string(account_id);
}

std::filesystem::path avatar_cache_path(const std::filesystem::path& account_dir, std::string_view reference) {
  return account_dir / "avatars" / (cache_key_hex(reference) + ".img");
}

}  // namespace tovren::ui::media_cache
