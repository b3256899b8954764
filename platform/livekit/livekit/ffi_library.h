// livekit-ffi, loaded at run time: the pinned library that scripts/setup installs (or the file
// TOVREN_LIVEKIT_FFI_LIBRARY names) and its four C entry points. Loading never ends the process:
// a missing or unusable library is an error whose text says why, and calls are then unavailable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "livekit/error.h"

namespace lk {

inline constexpr const char* ffi_library_variable = "TOVREN_LIVEKIT_FFI_LIBRARY";
// The livekit-ffi version the checked-in schema was generated from; the protocol changes between
// versions, so no other version is used.
inline constexpr const char* ffi_version = "0.12.73";

using FfiHandleId = std::uint64_t;
using FfiCallback = void (*)(const std::uint8_t* data, std::size_t len);

struct FfiEntryPoints {
  void (*initialize)(FfiCallback callback, bool capture_logs, const char* sdk, const char* sdk_version) = nullptr;
  FfiHandleId (*request)(const std::uint8_t* data, std::size_t len, const std::uint8_t** res_ptr, std::size_t* res_len) = nullptr;
  bool (*drop_handle)(FfiHandleId handle) = nullptr;
  void (*dispose)() = nullptr;
};

// The library file used when TOVREN_LIVEKIT_FFI_LIBRARY is unset: the pinned npm package's add-on.
std::string default_ffi_library_path();
// TOVREN_LIVEKIT_FFI_LIBRARY when set and not empty, else the default path.
std::string ffi_library_path();

// dlopen of `path` and its four entry points. The library stays mapped for the life of the
// process: it leaves threads behind that run its code.
Result<FfiEntryPoints> load_ffi_library(const std::string& path);

// The text calls show without the library: "Calls are unavailable: " and the reason.
std::string calls_unavailable_text(const Error& why);

}  // namespace lk
