/*
 * Fetches the process's libpulse entry table and turns a loading failure into a HostNotAvailable
 * error carrying the loader's own error.
 */
#include "audio/pulse_library.h"

namespace tovren::audio {

DeviceResult<const PulseLibrary*> load_pulse_library() {
  auto library = loaded_library<PulseLibrary>();
  if (!library) return std::unexpected(DeviceError{DeviceErrorKind::HostNotAvailable, library.error()});
  return *library;
}

}  // namespace tovren::audio
