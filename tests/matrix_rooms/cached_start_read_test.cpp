// The start-up read of an account's caches begun early, at process start, on real files: the first
// load of the same account takes what it read, unless a file it read changed since, the load is for
// another place, or it was taken already; then the files are read again. An unreadable list file
// reads as no rooms and stays where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "matrix/rooms/cached_start_read.h"
#include "matrix/rooms/room_list.h"
#include "matrix/rooms/space_hierarchy_cache.h"
#include "platform_matrix/support.h"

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
    EXPECT_TRUE(write_room_list_file(list_file(), rooms));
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
       [](Files& f) { ASSERT_TRUE(write_room_list_file(f.list_file(), std::vector{room("!lobby:x", "Hall")})); }, true, false},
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
