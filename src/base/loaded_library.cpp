/*
 * Opens a shared library at run time and has its entries looked up, gathering the names not found
 * into one error.
 */
#include "base/loaded_library.h"

#include <dlfcn.h>

namespace tovren {

void* LibraryEntries::find(const char* name) {
  void* found = dlsym(handle_, name);
  if (!found) missing_ += (missing_.empty() ? "" : ", ") + std::string(name);
  return found;
}

std::expected<void, std::string> open_library(const char* soname, const std::function<void(LibraryEntries&)>& resolve) {
  // Clears any older error, so that the text read after a failed dlopen belongs to that failure.
  dlerror();
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return std::unexpected(why ? std::string(why) : std::string(soname) + " not loaded");
  }
  LibraryEntries entries(handle);
  resolve(entries);
  if (!entries.missing().empty()) return std::unexpected(std::string(soname) + " lacks " + entries.missing());
  return {};
}

}  // namespace tovren
