// Libraries that only a call, a device or a feature off the way to the first frame needs are
// opened on their first use rather than linked: every library the program names is mapped,
// relocated and searched at each start (Debian links them with immediate binding), and each one
// lengthens the symbol lookups of every library loaded after it (Qt's plugins).
//
// A library's table is a struct of function pointers named as the library names its entries,
// with `static constexpr const char* soname` and `void resolve(LibraryEntries&)`; the
// TOVREN_LIBRARY_* macros below write both from one X-macro list (TOVREN_LIBRARY_TABLE the whole
// table of a C library).
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace tovren {

// The entries of one opened library, looked up by name; the names not found are remembered for
// the error.
class LibraryEntries {
 public:
  explicit LibraryEntries(void* handle) : handle_(handle) {}

  template <class Function>
  void resolve(const char* name, Function*& entry) {
    entry = reinterpret_cast<Function*>(find(name));
  }

  const std::string& missing() const { return missing_; }

 private:
  void* find(const char* name);

  void* handle_;
  std::string missing_;
};

// Opens `soname` (kept mapped for the process: a library's threads and exit handlers must not
// outlive its code) and lets `resolve` look its entries up. The error names the library and what
// could not be found in it.
std::expected<void, std::string> open_library(const char* soname, const std::function<void(LibraryEntries&)>& resolve);

// The table of `Library`, opened once per process on the first call; every later call answers
// the same, the table or the same error.
template <class Library>
std::expected<const Library*, std::string> loaded_library() {
  static const std::expected<Library, std::string> loaded = []() -> std::expected<Library, std::string> {
    Library library;
    if (auto opened = open_library(Library::soname, [&](LibraryEntries& entries) { library.resolve(entries); }); !opened)
      return std::unexpected(opened.error());
    return library;
  }();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace tovren

// One field of a table: a pointer of the declared function's type, for C entries declared at the
// global scope (TOVREN_LIBRARY_ENTRY_IN for those a header declares in a namespace).
#define TOVREN_LIBRARY_ENTRY(name) decltype(&::name) name = nullptr;
#define TOVREN_LIBRARY_ENTRY_IN(scope, name) decltype(&scope::name) name = nullptr;
#define TOVREN_LIBRARY_RESOLVE(name) entries.resolve(#name, name);
// The table `Name` of the C entries ENTRIES lists (an X-macro), opened from `library_soname`.
#define TOVREN_LIBRARY_TABLE(Name, library_soname, ENTRIES)                             \
  struct Name {                                                                          \
    static constexpr const char* soname = library_soname;                                \
    ENTRIES(TOVREN_LIBRARY_ENTRY)                                                        \
    void resolve(::tovren::LibraryEntries& entries) { ENTRIES(TOVREN_LIBRARY_RESOLVE) } \
  };
