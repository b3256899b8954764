// The video cache: where a video's file goes, and that a cached file is used only inside the
// user's own closed cache folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/files.h"
#include "core/temp_dir.h"
#include "video/video_cache.h"

namespace tovren::video {
namespace {

namespace fs = std::filesystem;

// Checks where cached videos are placed, when a cached file is accepted and what a failed write
// leaves behind. CachedVideo builds a fresh cache in a temporary folder in the order the functions
// need: first the path, then the closed folders, and the file last. Refusals are tested by
// spoiling a cache that was accepted a moment before. The last test covers a private file, which
// is tied to the life of its owner object.
bool is_hex_name(const std::string& name) {
  return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(VideoCache, PathIsPerAccountAndNamedByTheDigestOfTheEventId) {
  const fs::path media("/cache/tovren/media");
  const std::string alice(64, 'a'), bob(64, 'b');
  const fs::path path = video_cache_path(media, alice, "$event:localhost");
  EXPECT_EQ(path.parent_path(), media / alice / "videos");
  EXPECT_TRUE(is_hex_name(path.filename().string()));
  EXPECT_NE(video_cache_path(media, bob, "$event:localhost"), path);
  // Any characters of an event id stay inside the folder.
  const fs::path odd = video_cache_path(media, alice, "../../etc/passwd\n/\\:*");
  EXPECT_EQ(odd.parent_path(), media / alice / "videos");
  EXPECT_TRUE(is_hex_name(odd.filename().string()));
  EXPECT_NE(odd, path);
}

// A cache folder made as the program makes it, with one cached file.
struct CachedVideo {
  CachedVideo() {
    media = dir.path() / "media";
    path = video_cache_path(media, std::string(64, 'c'), "$clip");
    prepared = prepare_video_cache_dir(media, path);
  }
  // Writes directly, so a test can put a file anywhere. The stream is a temporary, closed at the
  // end of the statement, so the bytes are written out before the next step.
  void put(const fs::path& at, const std::string& text) const { std::ofstream(at, std::ios::binary) << text; }

  testing::TempDir dir;
  fs::path media, path;
  // Kept for the tests to assert, since ASSERT macros cannot be used in a constructor.
  bool prepared = false;
};

TEST(VideoCache, WrittenFileIsFoundAndFoldersAreClosed) {
  CachedVideo f;
  ASSERT_TRUE(f.prepared);
  // Prepared folders alone do not count as a cached video.
  EXPECT_FALSE(find_cached_video(f.media, f.path));
  const std::string bytes = "video bytes";
  ASSERT_TRUE(write_video_cache_file(f.path, std::span<const char>(bytes.data(), bytes.size())));
  EXPECT_EQ(find_cached_video(f.media, f.path), f.path);
  for (const fs::path& folder : {f.media, f.path.parent_path().parent_path(), f.path.parent_path()}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask takes off the file type bits; the folders must be exactly 0700, whatever the umask.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST(VideoCache, AFileIsNotTrustedOutsideTheUsersClosedFolders) {
  struct Case {
    const char* name;
    std::function<void(CachedVideo&)> spoil;
  } cases[] = {
      {"videos folder open to others", [](CachedVideo& f) { ::chmod(f.path.parent_path().c_str(), 0755); }},
      {"account folder open to the group", [](CachedVideo& f) { ::chmod(f.path.parent_path().parent_path().c_str(), 0770); }},
      {"media folder open to others", [](CachedVideo& f) { ::chmod(f.media.c_str(), 0701); }},
      {"the file is a link", [](CachedVideo& f) {
         // The old file goes first, because a link cannot be created over an existing name.
         fs::remove(f.path);
         f.put(f.dir.path() / "elsewhere", "planted");
         fs::create_symlink(f.dir.path() / "elsewhere", f.path);
       }},
      {"the videos folder is a link", [](CachedVideo& f) {
         const fs::path real = f.dir.path() / "real-videos";
         // Renaming keeps the folder's mode and the file in it, so the path still leads to the
         // same bytes and only the link is new.
         fs::rename(f.path.parent_path(), real);
         fs::create_directory_symlink(real, f.path.parent_path());
       }},
      {"a directory in the file's place", [](CachedVideo& f) {
         fs::remove(f.path);
         fs::create_directory(f.path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cache for each case, so one case's damage does not reach the next.
    CachedVideo f;
    ASSERT_TRUE(f.prepared);
    f.put(f.path, "cached");
    // Found before the change, so the refusal below is due to the change alone.
    ASSERT_EQ(find_cached_video(f.media, f.path), f.path);
    c.spoil(f);
    EXPECT_FALSE(find_cached_video(f.media, f.path));
  }
}

TEST(VideoCache, WritingOverADirectoryFailsWithTheSystemsText) {
  testing::TempDir dir;
  const fs::path media = dir.path() / "media";
  const fs::path path = video_cache_path(media, std::string(64, 'd'), "$clip");
  ASSERT_TRUE(prepare_video_cache_dir(media, path));
  // A file cannot replace a directory, so this makes the write fail whatever rights the user has.
  fs::create_directory(path);
  const std::string bytes = "x";
  auto written = write_video_cache_file(path, std::span<const char>(bytes.data(), 1));
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().text.empty());
  EXPECT_TRUE(fs::is_directory(path));
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(path.parent_path())) ++entries;
  // The one entry is the directory made above.
  EXPECT_EQ(entries, 1);
}

TEST(VideoCache, PrivateFileLivesInAClosedFolderAndGoesWithItsOwner) {
  const std::string bytes = "clear video bytes";
  fs::path folder;
  {
    // The inner block ends the owner's life before the last check, which is why the folder's path
    // is copied out.
    auto own = PrivateVideoFile::create(std::span<const char>(bytes.data(), bytes.size()));
    ASSERT_TRUE(own);
    const fs::path file = (*own)->path();
    folder = file.parent_path();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only group and other bits matter here: 0600 passes, while 0644 leaves 0044 and fails.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  }
  // The folder itself must go, not just the file in it.
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace tovren::video
