/*
 * Checks opening a shared library by soname and filling function pointers from it, both directly
 * through a callback and through a table type. Failures come back as an error text rather than as
 * a crash or a half-filled success.
 */
#include "base/loaded_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovren {
namespace {

TEST(LoadedLibrary, OpensALibraryAndNamesWhatItCouldNotOpenOrFind) {
  struct Case {
    const char* soname;
    std::vector<const char*> names;
    std::string error;  // empty where every entry is found
  } cases[] = {
      {"libm.so.6", {"cos", "sqrt"}, ""},
      {"libm.so.6", {"cos", "tovren_absent_one", "sqrt", "tovren_absent_two"}, "libm.so.6 lacks tovren_absent_one, tovren_absent_two"},
      {"libtovren-absent.so.0", {"cos"}, "libtovren-absent.so.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    // The slots start as null, and resolve writes into them by reference, so the vector has its
    // full size beforehand.
    std::vector<void (*)()> found(c.names.size());
    auto opened = open_library(c.soname, [&](LibraryEntries& entries) {
      // Lookup goes on after a miss: with four names and two absent, the error lists both absent
      // ones in the order asked.
      for (std::size_t i = 0; i < c.names.size(); ++i) entries.resolve(c.names[i], found[i]);
    });
    if (c.error.empty()) {
      ASSERT_TRUE(opened) << opened.error();
      for (auto* entry : found) EXPECT_NE(entry, nullptr);
      continue;
    }
    ASSERT_FALSE(opened);
    // A library that cannot be opened is named by the loader's own text (which says why).
    EXPECT_NE(opened.error().find(c.error), std::string::npos) << opened.error();
  }
}

// The shape loaded_library expects of a table: a soname, and a resolve that fills its own
// pointers.
struct AbsentLibrary {
  static constexpr const char* soname = "libtovren-absent.so.0";
  void (*entry)() = nullptr;
  void resolve(LibraryEntries& entries) { entries.resolve("entry", entry); }
};

TEST(LoadedLibrary, ATableThatCannotBeLoadedGivesTheSameErrorEveryTime) {
  auto first = loaded_library<AbsentLibrary>();
  auto second = loaded_library<AbsentLibrary>();
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_NE(first.error().find("libtovren-absent.so.0"), std::string::npos) << first.error();
  EXPECT_EQ(first.error(), second.error());
}

}  // namespace
}  // namespace tovren
