/*
 * Writes and copies real files inside temporary directories, then judges the outcome from the file
 * system itself as well as from the returned result. Contents are read back to show that a target
 * holds one whole version, old or new. Directory listings show that neither a success nor a
 * failure leaves a temporary behind, since a stray one would appear as an extra name. The last
 * test touches no files and checks how the environment decides the media cache directory.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string,
// so an expected empty result would not prove that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sorted because directory iteration has no defined order. Only direct entries are listed, by bare
// name, so a nested tree shows up as its top directory alone.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicWrite, CreatesPrivateDirectoriesAndReplacesContents) {
  TempDir tmp;
  fs::path target = tmp.path() / "a" / "b" / "rooms-v1.json";
  ASSERT_TRUE(write_cache_file_atomically(target, std::string_view("first")));
  ASSERT_TRUE(write_cache_file_atomically(target, std::string_view("second")));
  EXPECT_EQ(read_file(target), "second");
  // Neither "a" nor "b" existed, so the outermost one is checked to show that created ancestors
  // are private too, not just the direct parent.
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"rooms-v1.json"});
}

// A default string_view has a null data pointer as well as zero length. Writing "old" first means
// the empty file must come from a replacement.
TEST(AtomicWrite, ZeroLengthContentsGiveAnEmptyFile) {
  TempDir tmp;
  fs::path target = tmp.path() / "empty";
  ASSERT_TRUE(write_cache_file_atomically(target, std::string_view("old")));
  ASSERT_TRUE(write_cache_file_atomically(target, std::string_view()));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(AtomicWrite, FailureLeavesTargetAndNoTemporary) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir tmp;
  fs::path dir = tmp.path() / "ro";
  fs::path target = dir / "file";
  ASSERT_TRUE(write_cache_file_atomically(target, std::string_view("kept")));
  // Read and execute still let the directory be listed and entered, but no entry can be created or
  // renamed in it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(write_cache_file_atomically(target, std::string_view("new")));
  // Write permission comes back before the checks, because removing "file" later needs it on the
  // directory.
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"file"});
}

TEST(AtomicWrite, RenameOntoADirectoryFailsWithoutLeavingTemporary) {
  // Works as root too: a rename of a file onto a non-empty directory always fails.
  TempDir tmp;
  fs::path target = tmp.path() / "occupied";
  // The child makes the target non-empty, so the write fails at its end, when the contents would
  // take their place.
  fs::create_directories(target / "child");
  auto result = write_cache_file_atomically(target, std::string_view("x"));
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().text.empty());
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"occupied"});
}

// A relative path of one component has an empty parent_path(), which leaves no directory to work
// in. Both functions report that as an error, each with its own text.
TEST(AtomicWrite, PathWithoutParentFails) {
  auto result = write_cache_file_atomically(fs::path("file-without-parent"), std::string_view("x"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "cache path has no parent");
  auto copy = save_bytes_to_path("/etc/hostname", fs::path("dest-without-parent"));
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().text, "destination has no parent");
}

TEST(AtomicWrite, ConcurrentWritersNeverMixContents) {
  TempDir tmp;
  fs::path target = tmp.path() / "shared";
  const std::string a(200000, 'a'), b(200000, 'b');
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      // Odd threads write only 'a' and even ones only 'b', 80 writes in all. The assertion returns
      // from the lambda alone, so a failure ends that writer's loop and the others go on.
      for (int n = 0; n < 10; ++n) ASSERT_TRUE(write_cache_file_atomically(target, i % 2 ? std::string_view(a) : std::string_view(b)));
    });
  for (auto& w : writers) w.join();
  std::string contents = read_file(target);
  EXPECT_TRUE(contents == a || contents == b);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"shared"});
}

TEST(SaveBytes, CopiesAndRefusesAMissingSourceBeforeAnyTemporary) {
  TempDir tmp;
  fs::path source = tmp.path() / "src.bin";
  std::string payload(20000, '\0');
  // Multiplying by 7 runs through all 256 byte values before repeating, zero and newline included:
  // index 37 gives 259, stored as 3. Text translation or stopping at a zero byte would therefore
  // change the copy.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // source before it is copied.
  std::ofstream(source, std::ios::binary) << payload;
  fs::path dest = tmp.path() / "out" / "copy.bin";
  ASSERT_TRUE(save_bytes_to_path(source, dest));
  EXPECT_EQ(read_file(dest), payload);
  EXPECT_FALSE(save_bytes_to_path(tmp.path() / "missing", tmp.path() / "out" / "x"));
  EXPECT_EQ(names_in(tmp.path() / "out"), std::vector<std::string>{"copy.bin"});
}

TEST(SaveBytes, AFileTheUserDidNotChooseIsNeverReplaced) {
  TempDir dir;
  const fs::path source = dir.path() / "source";
  ASSERT_TRUE(write_cache_file_atomically(source, std::string_view("new")));
  const fs::path there = dir.path() / "there";
  ASSERT_TRUE(write_cache_file_atomically(there, std::string_view("old")));
  // Keep: a file at the destination (one that appeared after the user chose a free name) stays.
  auto copied = save_bytes_to_path(source, there, ExistingFile::Keep);
  ASSERT_FALSE(copied);
  // This is the system's wording for EEXIST, so the caller can tell a name already taken from
  // other failures.
  EXPECT_EQ(copied.error().text, "File exists");
  const std::string bytes = "new bytes";
  EXPECT_FALSE(write_cache_file_atomically(there, std::span<const char>(bytes.data(), bytes.size()), ExistingFile::Keep));
  EXPECT_EQ(read_file(there), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"source", "there"}));  // no temporary left
  // A free name is written whole; Replace (the user chose the existing file) replaces it.
  ASSERT_TRUE(save_bytes_to_path(source, dir.path() / "sub" / "free", ExistingFile::Keep));
  EXPECT_EQ(read_file(dir.path() / "sub" / "free"), "new");
  ASSERT_TRUE(save_bytes_to_path(source, there, ExistingFile::Replace));
  EXPECT_EQ(read_file(there), "new");
}

TEST(MediaCacheDir, FollowsXdgCacheHomeOnlyWhenAbsolute) {
  // Copied into a string because the setenv calls below may invalidate the pointer getenv
  // returned.
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CACHE_HOME", "/var/cache/me", 1);
  EXPECT_EQ(media_cache_dir(), fs::path("/var/cache/me/tovren/media"));
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
  // A relative XDG_CACHE_HOME counts as unset, so the result falls back to .cache under HOME, the
  // same as with the variable removed.
  EXPECT_EQ(media_cache_dir(), fs::path("/home/someone/.cache/tovren/media"));
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(media_cache_dir(), fs::path("/home/someone/.cache/tovren/media"));
  ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace tovren
