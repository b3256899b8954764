// Names of the media cache's files: the 64-bit key hash of a reference (the same on every start and
// every machine), the account's folder of the media cache and the avatar file of a reference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovren::ui::media_cache {

// SipHash-1-3 with both keys zero over the text's bytes followed by one byte 0xFF.
std::uint64_t cache_key_hash(std::string_view text);
// The hash as exactly 16 lower-case hexadecimal digits.
std::string cache_key_hex(std::string_view text);

// An account id as the cache names its folder: 64 lower-case hexadecimal digits.
bool is_account_folder_name(std::string_view account_id);
// The account's folder under `media_dir`; none for an id that is not a folder name.
std::optional<std::filesystem::path> account_media_dir(const std::filesystem::path& media_dir, std::string_view account_id);

// "<account folder>/avatars/<16 hex digits>.img".
std::filesystem::path avatar_cache_path(const std::filesystem::path& account_dir, std::string_view reference);

}  // namespace tovren::ui::media_cache
