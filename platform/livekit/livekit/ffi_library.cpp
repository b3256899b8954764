/*
 * Finds the livekit-ffi file, maps it into the process and looks up its entry points by name,
 * returning each failure as an error instead of throwing or exiting.
 */
#include "livekit/ffi_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

namespace lk {

void keep_napi_imports();  // livekit/napi_imports.cpp

std::string default_ffi_library_path() { return TOVREN_LIVEKIT_FFI_DEFAULT; }

std::string ffi_library_path() {
  const char* chosen = std::getenv(ffi_library_variable);
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return default_ffi_library_path();
}

namespace {

template <class Fn>
Status resolve(void* library, const char* name, Fn& slot) {
  // Clears any older loader error, so the dlerror() below can only speak of this lookup.
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    const char* why = dlerror();
    // A symbol may exist with a null address; dlerror() then returns null, which must not reach a
    // string.
    return fail(std::string("livekit-ffi has no ") + name, why ? why : "");
  }
  slot = reinterpret_cast<Fn>(symbol);
  return {};
}

}  // namespace

Result<FfiEntryPoints> load_ffi_library(const std::string& path) {
  keep_napi_imports();
  std::error_code ec;
  // With `ec` this overload does not throw on a filesystem error: it returns false, so an
  // uncheckable path is also reported as not installed.
  if (!std::filesystem::exists(path, ec)) {
    return fail("livekit-ffi " + std::string(ffi_version) + " is not installed at " + path + " (run scripts/setup or set " +
                ffi_library_variable + ")");
  }
  dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at a first call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) {
    const char* why = dlerror();
    return fail("livekit-ffi could not be loaded from " + path, why ? why : "unknown loader error");
  }
  FfiEntryPoints entry;
  // All four lookups run in list order before any is checked; if request and dispose are both
  // missing, the error names livekit_ffi_request.
  for (auto step : {resolve(library, "livekit_ffi_initialize", entry.initialize), resolve(library, "livekit_ffi_request", entry.request),
                    resolve(library, "livekit_ffi_drop_handle", entry.drop_handle), resolve(library, "livekit_ffi_dispose", entry.dispose)}) {
    if (!step) return std::unexpected(step.error());
  }
  return entry;
}

std::string calls_unavailable_text(const Error& why) { return "Calls are unavailable: " + why.full_text(); }

}  // namespace lk
