// The space hierarchy cache files on real files: the digest names, the compact form, the
// unchanged-bytes rule and the reader that refuses a whole file for one bad record.
#include "matrix/rooms/space_hierarchy_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include "base/files.h"

namespace tovren::matrix {
namespace {

// Checks the cache of space hierarchies through real files in temporary folders. The first test
// follows one path from its name through an empty write, a full write and a repeated one, so its
// steps build on each other and must keep their order. The second writes hand-made texts past the
// normal writer and asks only whether the reader takes or refuses them. The record built here
// carries a non-ASCII name and the largest unsigned 64-bit count, so reading it back also tests
// those extremes.
SpaceRoomSummary entry(std::string id) {
  return SpaceRoomSummary{std::move(id), std::nullopt, "Général", "", std::nullopt, RoomKind::Voice, {"x.org"}, 18446744073709551615ull, "public"};
}

struct stat stat_of(const std::filesystem::path& path) {
  // Zeroed first, so a path that cannot be examined gives mode 0 and fails the mode checks.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

TEST(SpaceHierarchyCache, WritesCompactlyOnlyWhenTheBytesChangeUnderAPrivateDigestName) {
  QTemporaryDir dir;
  // The account folder does not exist yet: the first write has to create it and the folder below
  // it, which is why both modes are checked afterwards.
  const std::filesystem::path account = std::filesystem::path(dir.path().toStdString()) / "acct";
  const auto path = space_hierarchy_file_path(account, "!späce:x.org");
  EXPECT_EQ(path.parent_path(), account / "spaces-v1");
  EXPECT_EQ(path.filename().string().size(), 64u + 5u);
  // The first character outside the hex digits stands at index 64, so the digest fills the name up
  // to its five-character ending.
  EXPECT_EQ(path.filename().string().find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_NE(space_hierarchy_file_path(account, "!other:x.org"), path);
  EXPECT_EQ(space_hierarchy_file_path(account, "../../etc").parent_path(), account / "spaces-v1") << "an id never reaches a path";

  ASSERT_TRUE(write_space_hierarchy_file(path, std::vector<SpaceRoomSummary>{}));
  {
    auto read = read_space_hierarchy_file(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->empty());
  }
  EXPECT_EQ(std::filesystem::file_size(path), 2u) << "[]";
  EXPECT_EQ(stat_of(account).st_mode & 0777, 0700u);
  EXPECT_EQ(stat_of(path.parent_path()).st_mode & 0777, 0700u);

  const std::vector<SpaceRoomSummary> list{entry("!a"), entry("!b")};
  ASSERT_TRUE(write_space_hierarchy_file(path, list));
  const auto first = stat_of(path);
  ASSERT_TRUE(write_space_hierarchy_file(path, list));
  const auto second = stat_of(path);
  // Replacing the file through a temporary one would normally give it another inode, and rewriting
  // it in place would change its time, so the two checks together cover both ways of writing.
  EXPECT_EQ(first.st_ino, second.st_ino) << "an unchanged list leaves the file alone";
  EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
  EXPECT_EQ(read_space_hierarchy_file(path), list);
  // The empty braces are a default-constructed iterator, which marks the end of the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1) << "no temporary file left";
}

TEST(SpaceHierarchyCache, OneBadRecordRefusesTheWholeFileAndKeepsIt) {
  QTemporaryDir dir;
  const auto path = std::filesystem::path(dir.path().toStdString()) / "spaces-v1" / "s.json";
  const std::string good = R"({"room_id":"!a","parent_id":null,"name":"A","topic":"","avatar_url":null,"kind":"Text","via":[],"joined_members":1,"join_rule":"public"})";
  // Swaps the first occurrence of a piece of the good record, so a case differs from it in one
  // place. The piece must occur there: otherwise find() gives npos and replace() throws.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // A parent or avatar that may be null may also be missing, and unknown keys are skipped, but a
  // missing topic refuses the file even when a good record stands before it.
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  } cases[] = {
      {"one record", "[" + good + "]", true},
      {"unknown keys", "[" + with(R"("name")", R"("x":{"y":[1]},"name")") + "]", true},
      {"parent and avatar missing", "[" + with(R"("parent_id":null,)", "") + "]", true},
      {"nine values", R"([["!a",null,"A","",null,"Space",["x"],3,"invite"]])", true},
      {"white space after", "[" + good + "]\n\t ", true},
      {"eight values", R"([["!a",null,"A","",null,"Space",["x"],3]])", false},
      {"topic missing", "[" + good + "," + with(R"("topic":"",)", "") + "]", false},
      {"name null", "[" + with(R"("name":"A")", R"("name":null)") + "]", false},
      {"joined -1", "[" + with(R"("joined_members":1)", R"("joined_members":-1)") + "]", false},
      {"joined 2.5", "[" + with(R"("joined_members":1)", R"("joined_members":2.5)") + "]", false},
      {"via as text", "[" + with(R"("via":[])", R"("via":"x")") + "]", false},
      {"unknown kind", "[" + with(R"("kind":"Text")", R"("kind":"Room")") + "]", false},
      {"a key twice", "[" + with(R"("name":"A")", R"("name":"A","name":"A")") + "]", false},
      {"a second array", "[" + good + "][]", false},
      {"trailing comma", "[" + good + ",]", false},
      {"an object", good, false},
      {"truncated", "[" + good.substr(0, 40), false},
      {"128 levels", std::string(128, '[') + std::string(128, ']'), false},
      {"not UTF-8", "[" + with(R"("A")", "\"\xff\"") + "]", false},
  };
  for (const Case& c : cases) {
    // Writes the raw text, since the record writer could not produce these malformed files.
    ASSERT_TRUE(write_cache_file_atomically(path, std::string_view(c.text)));
    EXPECT_EQ(read_space_hierarchy_file(path).has_value(), c.reads) << c.what;
    EXPECT_TRUE(std::filesystem::exists(path)) << c.what << ": a refused file is kept";
  }
  // A missing file gives the same empty result as a refused one, so the result alone does not tell
  // them apart.
  EXPECT_EQ(read_space_hierarchy_file(path.parent_path() / "missing.json"), std::nullopt);
}

}  // namespace
}  // namespace tovren::matrix
