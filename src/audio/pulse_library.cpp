#include "audio/pulse_library.h"

#include <dlfcn.h>

#include <string>

namespace tovren::audio {

namespace {

DeviceResult<PulseLibrary> open_pulse_library() {
  dlerror();
  // Kept mapped for the process: the library's threads and exit handlers must not outlive its code.
  void* handle = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return std::unexpected(DeviceError{DeviceErrorKind::HostNotAvailable, why ? why : "libpulse.so.0 not loaded"});
  }
  PulseLibrary library;
  std::string missing;
#define TOVREN_PULSE_ENTRY(name)                                                   \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));        \
  if (!library.name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  TOVREN_PULSE_ENTRIES(TOVREN_PULSE_ENTRY)
#undef TOVREN_PULSE_ENTRY
  if (!missing.empty())
    return std::unexpected(DeviceError{DeviceErrorKind::HostNotAvailable, "libpulse.so.0 lacks " + missing});
  return library;
}

}  // namespace

DeviceResult<const PulseLibrary*> load_pulse_library() {
  static const DeviceResult<PulseLibrary> loaded = open_pulse_library();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace tovren::audio
