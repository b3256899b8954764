// The list file parsed in runs of its elements on several threads reads exactly as the whole text
// would. The start-up read of an account's caches begun early, at process start, on real files: the first
// load of the same account takes what it read, unless a file it read changed since, the load is for
// another place, or it was taken already; then the files are read again. An unreadable list file
// reads as no rooms and stays where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "matrix/rooms/cache_files.h"
#include "matrix/rooms/cached_start_read.h"
#include "matrix/rooms/room_list.h"
#include "matrix/rooms/space_hierarchy_cache.h"
#include "matrix/test_seams.h"
#include "platform_matrix/support.h"
#include "records/record_json.h"

using namespace tovren;
using namespace tovren::matrix;

namespace {

RoomSummary room(const std::string& id, const std::string& name, RoomKind kind = RoomKind::Text) {
  RoomSummary r;
  r.id = id;
  r.name = name;
  r.kind = kind;
  return r;
}

void write_text(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> names(const std::vector<RoomSummary>& rooms) {
  std::vector<std::string> out;
  for (const auto& r : rooms) out.push_back(r.name);
  return out;
}

struct Files {
  mx_test::TempDir dir;
  CachedReadPlace place{dir.path() / "media" / "@alice:example.org", dir.path() / "navigation" / "alice.json"};

  std::filesystem::path list_file() const { return place.account_dir / room_list_file_name; }

  Files() {
    const std::vector<RoomSummary> rooms = {room("!lobby:x", "Lobby"), room("!guild:x", "Guild", RoomKind::Space)};
    write_text(list_file(), record_list_text<RoomSummary>(rooms));  // as the previous run left it
    SpaceRoomSummary child;
    child.room_id = "!forge:x";
    child.name = "Forge";
    EXPECT_TRUE(write_space_hierarchy_file(space_hierarchy_file_path(place.account_dir, "!guild:x"), std::vector<SpaceRoomSummary>{child}));
    write_text(*place.extra_file, "{\"place\":1}");
  }
};

// Starts the early read of `place` and waits until it has read, as the window's creation lets it.
void start_and_finish(const std::optional<CachedReadPlace>& place) {
  start_early_cached_read([place] { return place; }).wait();
}

}  // namespace

TEST(EarlyCachedRead, TheFirstLoadOfThePlaceTakesItUnlessSomethingChanged) {
  struct Case {
    const char* name;
    std::function<void(Files&)> between;  // after the early read, before the load
    bool same_place = true;
    bool taken;  // whether the load gets the early read
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](Files&) {}, true, true},
      {"the list rewritten (a room renamed)",
       [](Files& f) {
         (void)snapshot_shared_room_list(f.list_file(), share_rooms({room("!lobby:x", "Hall")}));
         wait_for_room_list_writes();
       },
       true, false},
      {"the list removed", [](Files& f) { std::filesystem::remove(f.list_file()); }, true, false},
      {"the extra file rewritten", [](Files& f) { write_text(*f.place.extra_file, "{\"place\":22}"); }, true, false},
      {"a hierarchy rewritten",
       [](Files& f) {
         ASSERT_TRUE(write_space_hierarchy_file(space_hierarchy_file_path(f.place.account_dir, "!guild:x"), std::vector<SpaceRoomSummary>{}));
       },
       true, false},
      {"a load of another account", [](Files&) {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f;
    const CachedRoomLists before = read_cached_room_lists(f.place.account_dir, f.place.extra_file);
    start_and_finish(f.place);
    CachedReadPlace asked = f.place;
    if (!c.same_place) asked.account_dir = f.dir.path() / "media" / "@bob:example.org";
    c.between(f);
    std::optional<CachedRoomLists> early = take_early_cached_read(asked);
    ASSERT_EQ(early.has_value(), c.taken);
    if (early) {
      EXPECT_EQ(names(early->rooms), std::vector<std::string>({"Lobby", "Guild"}));
      EXPECT_EQ(early->rooms, before.rooms);
      EXPECT_EQ(early->space_hierarchies, before.space_hierarchies);
      EXPECT_EQ(early->extra_bytes, before.extra_bytes);
    }
    // Taken (or refused) once: the next load reads the files itself.
    EXPECT_FALSE(take_early_cached_read(asked).has_value());
  }
}

TEST(EarlyCachedRead, NoAccountOrAnUnreadableListLeavesTheLoadToTheFiles) {
  Files f;
  // No account to restore: nothing read, nothing to take.
  start_and_finish(std::nullopt);
  EXPECT_FALSE(take_early_cached_read(f.place).has_value());
  // Nothing started at all.
  EXPECT_FALSE(take_early_cached_read(f.place).has_value());

  // A list file that does not read: no rooms, the file kept as it was, the rest still read.
  const std::string broken = "[{\"id\":\"!lobby:x\"";
  write_text(f.list_file(), broken);
  start_and_finish(f.place);
  std::optional<CachedRoomLists> early = take_early_cached_read(f.place);
  ASSERT_TRUE(early.has_value());
  EXPECT_TRUE(early->rooms.empty());
  EXPECT_EQ(early->extra_bytes, std::optional<std::string>("{\"place\":1}"));
  std::ifstream in(f.list_file(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
}

// The start-up takes a finished read without waiting; one still running is left for the load on the
// pool, which waits for it.
TEST(EarlyCachedRead, AReadStillRunningIsLeftForTheLoadThatWaits) {
  Files f;
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  std::shared_future<void> done = start_early_cached_read([gate, place = f.place]() -> std::optional<CachedReadPlace> {
    gate.wait();
    return place;
  });
  EXPECT_FALSE(take_finished_early_cached_read([&] { return f.place; }).has_value());
  go.set_value();
  done.wait();
  std::optional<CachedRoomLists> early = take_finished_early_cached_read([&] { return f.place; });
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(names(early->rooms), std::vector<std::string>({"Lobby", "Guild"}));
  EXPECT_FALSE(take_early_cached_read(f.place).has_value());
}

TEST(EarlyCachedRead, ALaterStartReplacesOneNotTaken) {
  Files first;
  Files second;
  start_and_finish(first.place);
  start_and_finish(second.place);
  EXPECT_FALSE(take_early_cached_read(first.place).has_value());
  start_and_finish(first.place);
  start_and_finish(second.place);
  EXPECT_TRUE(take_early_cached_read(second.place).has_value());
}

// Each text split in one to five runs: the runs parse exactly when the whole text does, and their
// elements put together are the whole text's, in order.
TEST(CacheArraySplit, RunsParseExactlyWhenTheWholeTextDoes) {
  const std::vector<std::string> texts = {
      "[]", " [ ] ", "[1]", "[1,2,3,4,5,6,7]", "\n[{\"a\":[1,2]},{\"b\":{\"c\":\",]\"}}]\n",
      // Brackets, commas and escaped quotes inside strings are no structure.
      "[\"a,b\",\"]\",\"\\\"],[\",\"\\\\\",{\"k\":\"}\"}]",
      "[[1,[2,3]],[],{},{\"x\":[{\"y\":1}]}]",
      // Unsound texts.
      "", "   ", "{}", "[", "[1,]", "[,1]", "[1,,2]", "[,]", "[1] x", "[1]]", "[1}", "[{\"a\":1}}, {\"b\":2}]",
      "[{\"a\":[1}]", "[\"open]", "[{\"a\":1,\"a\":2}]", "[1 2]", "[{\"a\":1},]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto whole = parse_json_strict(text);
    const bool sound = whole && whole->is_array();
    for (std::size_t runs = 1; runs <= 5; ++runs) {
      SCOPED_TRACE(runs);
      auto split = split_cache_array(text, runs);
      bool all_parse = split.has_value();
      nlohmann::json joined = nlohmann::json::array();
      if (split) {
        EXPECT_LE(split->size(), runs);
        for (const std::string& run : *split) {
          auto parsed = parse_json_strict(run);
          if (!parsed || !parsed->is_array()) {
            all_parse = false;
            continue;
          }
          for (auto& element : *parsed) joined.push_back(element);
        }
      }
      EXPECT_EQ(all_parse, sound);
      if (sound && all_parse) EXPECT_EQ(joined, *whole);
    }
  }
}

// A list of many rooms, read as the start-up reads it (in runs on several threads), is the list
// written, in order; one broken room anywhere makes the whole file unusable, and it stays.
TEST(CacheArraySplit, ALargeListFileReadsInRunsAsWritten) {
  mx_test::TempDir dir;
  const auto file = dir.path() / "rooms-v1.json";
  std::vector<RoomSummary> rooms;
  for (int i = 0; i < 3000; ++i) {
    RoomSummary r = room("!room" + std::to_string(i) + ":x", "Room \"" + std::to_string(i) + "\" [,]");
    r.topic = std::string(400, 'a' + i % 26);
    rooms.push_back(std::move(r));
  }
  write_text(file, record_list_text<RoomSummary>(rooms));
  ASSERT_GT(std::filesystem::file_size(file), 2u * 1024 * 1024);
  EXPECT_EQ(read_room_list_file(file), std::optional(rooms));

  // The last room's kind misspelt: the file as a whole does not read.
  std::ifstream in(file, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  const std::size_t at = text.rfind("\"Text\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 6, "\"Txet\"");
  write_text(file, text);
  EXPECT_EQ(read_room_list_file(file), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(file));
}
