// The third-party licence page built into the program: printed by "--licenses" and opened in the
// desktop's browser from the settings window, with the link to this build's source archive filled in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tovren {

// The page as the build generated it; holds "@@SOURCE_ARCHIVE_URL@@" once and ends with one line feed.
std::string_view built_in_licence_page();

// "linux-flatpak" when FLATPAK_ID is set (any value, the empty one included), else "linux-appimage".
// Reads the environment at each call.
std::string release_platform();

// The release base address, "/tovren-", the build id, "-", `platform` and "-third-party.tar.gz".
std::string source_archive_url(std::string_view platform);

// `page` with every "@@SOURCE_ARCHIVE_URL@@" replaced by `url`, inserted verbatim.
std::string fill_source_archive_url(std::string_view page, std::string_view url);

// The "--licenses" path: writes the filled built-in page to standard output and flushes it. Returns 0,
// or 1 after reporting the error on standard error when standard output cannot be written. Needs no
// application object.
int print_licence_page();

// Writes the filled page (the installed copy next to the program when there is one, else the built-in
// one) to the cache folder "licenses" under a name made of its SHA-256 and gives its file: URL.
Result<std::string> third_party_licenses_path();

// The same with the directory of the executable given; nothing when it is unknown.
Result<std::string> third_party_licenses_path(const std::optional<std::filesystem::path>& executable_dir);

}  // namespace tovren
