// The room list against the test homeserver and real stores: which rooms it holds and how they are
// summarised, its order from the cache file, the file rewritten only when its bytes change, the
// private cache folder, and the create-content and identity look-ups with their store cache.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "matrix/rooms/room_list.h"
#include "matrix/test_seams.h"
#include "records/record_json.h"
#include "rooms_support.h"

using json = nlohmann::json;
using namespace tovren;
using namespace tovren::matrix;
using rooms_test::run;

namespace {

RoomSummary listed_room(const std::string& id) {
  RoomSummary r;
  r.id = id;
  return r;
}

std::vector<std::string> ids(const std::vector<RoomSummary>& rooms) {
  std::vector<std::string> out;
  for (const auto& r : rooms) out.push_back(r.id);
  return out;
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_list_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct stat list_file_stat(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st;
}

// The list ordered as a refresh orders it, once the writer has written its file.
std::vector<RoomSummary> ordered_and_written(const std::filesystem::path& file, std::vector<RoomSummary> rooms) {
  SharedRoomList ordered = snapshot_shared_room_list(file, share_rooms(std::move(rooms)));
  wait_for_room_list_writes();
  return copy_rooms(ordered);
}

// A load of the list as the session runs it (with no cache file: ordered by room id), as copies.
Result<std::vector<RoomSummary>> loaded_rooms(mx::Client& client, PresenceMap presence, const std::filesystem::path& file = {}) {
  auto list = run(load_room_list_task(file, client, nullptr, std::move(presence)));
  wait_for_room_list_writes();
  if (!list) return std::unexpected(list.error());
  return copy_rooms(*list);
}

// Every room built from the store afresh, in the order a load gives them.
std::vector<RoomSummary> fresh_rooms(mx::Client& client, PresenceMap presence) {
  auto rooms = run(read_store_rooms_afresh(client, nullptr, std::move(presence)));
  std::sort(rooms.begin(), rooms.end(), [](const RoomSummary& a, const RoomSummary& b) { return bytes_less(a.id, b.id); });
  return rooms;
}

}  // namespace

TEST(RoomListOrder, CachedPositionsThenRoomIds) {
  rooms_test::TempDir dir;
  const auto file = dir.path() / "acct" / "rooms-v1.json";
  struct Case {
    std::vector<std::string> previous;  // empty: no file
    std::vector<std::string> rooms;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, {"!d", "!b", "!c", "!a"}, {"!a", "!b", "!c", "!d"}},
      {{"!b", "!a"}, {"!a", "!b", "!d", "!c"}, {"!b", "!a", "!c", "!d"}},
      {{"!z"}, {"!ab", "!a"}, {"!a", "!ab"}},
      {{"!x", "!y", "!z", "!w", "!v", "!x"}, {"!x", "!y", "!v"}, {"!y", "!v", "!x"}},
      {{}, {"!only"}, {"!only"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    if (!c.previous.empty()) {
      std::vector<RoomSummary> prev;
      for (const auto& id : c.previous) prev.push_back(listed_room(id));
      write_list_file(file, record_list_text<RoomSummary>(prev));
    }
    std::vector<RoomSummary> input;
    for (const auto& id : c.rooms) input.push_back(listed_room(id));
    auto sorted = ordered_and_written(file, input);
    EXPECT_EQ(ids(sorted), c.expected);
    EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(sorted));
  }
  ordered_and_written(file, {});
  EXPECT_EQ(read_text(file), "[]");
}

// Refreshes against the list this process wrote last: each file holds exactly the list returned,
// a room changed and changed back included, and the order stays that of the first list.
TEST(RoomListOrder, RefreshesOfTheRememberedListKeepTheFileExact) {
  rooms_test::TempDir dir;
  const auto file = dir.path() / "acct" / "rooms-v1.json";
  std::vector<RoomSummary> rooms;
  for (const auto& id : {"!c", "!a", "!b"}) rooms.push_back(listed_room(id));
  write_list_file(file, record_list_text<RoomSummary>(rooms));
  auto renamed = [](RoomSummary r, std::string name) {
    r.name = std::move(name);
    return r;
  };
  const std::vector<std::vector<RoomSummary>> rounds = {
      {listed_room("!a"), listed_room("!b"), listed_room("!c")},
      {listed_room("!a"), renamed(listed_room("!b"), "Renamed"), listed_room("!c")},
      {listed_room("!a"), renamed(listed_room("!b"), "Renamed"), listed_room("!c")},
      {listed_room("!a"), listed_room("!b"), listed_room("!c")},
      {listed_room("!d"), listed_room("!a"), renamed(listed_room("!c"), "Other")},
      {listed_room("!a"), listed_room("!c")},
  };
  const std::vector<std::vector<std::string>> expected = {
      {"!c", "!a", "!b"}, {"!c", "!a", "!b"}, {"!c", "!a", "!b"}, {"!c", "!a", "!b"}, {"!c", "!a", "!d"}, {"!c", "!a"},
  };
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    auto sorted = ordered_and_written(file, rounds[i]);
    EXPECT_EQ(ids(sorted), expected[i]) << "round " << i;
    EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(sorted)) << "round " << i;
  }
}

// Shared lists as the refresh hands them on (unchanged rooms as the same objects, the store read's
// own order): after the writer is done the file holds exactly the returned list; an equal rebuilt
// room rewrites nothing, and the order stays the file's whatever order the read gives.
TEST(RoomListOrder, SharedListsReachTheFileThroughTheWriter) {
  rooms_test::TempDir dir;
  const auto file = dir.path() / "acct" / "rooms-v1.json";
  auto renamed = [](const std::shared_ptr<const RoomSummary>& r, std::string name) {
    RoomSummary copy = *r;
    copy.name = std::move(name);
    return std::make_shared<const RoomSummary>(std::move(copy));
  };
  SharedRoomList list = share_rooms({listed_room("!c"), listed_room("!a"), listed_room("!b")});
  using Step = std::function<void(SharedRoomList&)>;
  struct Case {
    const char* what;
    Step step;
    std::vector<std::string> expected;
    bool rewritten;
  };
  const Case cases[] = {
      {"first list", [](SharedRoomList&) {}, {"!a", "!b", "!c"}, true},
      {"the same objects", [](SharedRoomList&) {}, {"!a", "!b", "!c"}, false},
      {"an equal room rebuilt", [](SharedRoomList& l) { l[1] = std::make_shared<const RoomSummary>(*l[1]); }, {"!a", "!b", "!c"}, false},
      {"a rename", [&](SharedRoomList& l) { l[2] = renamed(l[2], "Renamed"); }, {"!a", "!b", "!c"}, true},
      {"the read's order changed", [](SharedRoomList& l) { std::reverse(l.begin(), l.end()); }, {"!a", "!b", "!c"}, false},
      {"a room left", [](SharedRoomList& l) { l.erase(l.begin() + 1); }, {"!b", "!c"}, true},
      {"a room joined", [](SharedRoomList& l) { l.insert(l.begin(), std::make_shared<const RoomSummary>(listed_room("!0"))); }, {"!b", "!c", "!0"}, true},
      {"renamed back and another renamed", [&](SharedRoomList& l) {
         for (auto& r : l) r = renamed(r, r->id == "!b" ? "Other" : "");
       }, {"!b", "!c", "!0"}, true},
  };
  for (const Case& c : cases) {
    c.step(list);
    const auto before = list_file_stat(file);
    auto sorted = snapshot_shared_room_list(file, list);
    wait_for_room_list_writes();
    std::vector<RoomSummary> copies = copy_rooms(sorted);
    EXPECT_EQ(ids(copies), c.expected) << c.what;
    EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(copies)) << c.what;
    if (!c.rewritten) EXPECT_EQ(list_file_stat(file).st_ino, before.st_ino) << c.what << ": not rewritten";
  }
}

// The session's load of the list on its pool reads a file this process has not seen yet beside the
// store read: the order is still the file's as it is when the list is ordered, whether the file is
// missing, damaged, or replaced after an earlier list; the file then holds the list returned.
TEST(RoomListOrder, LoadsOrderByTheFileAsItIsWhenOrdered) {
  rooms_test::ensure_app();
  rooms_test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "store");
  auto stores = mx::store::Stores::open(dir.path() / "store", mx::store::random_store_key()).value();
  const std::string own = "@me:test";
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    for (const std::string id : {"!d:test", "!b:test", "!a:test", "!c:test"}) {
      if (auto s = w.set_room(mx::store::RoomRecord{id, mx::store::Membership::join}); !s) return s;
      for (const auto& [type, key, content] : std::vector<std::tuple<std::string, std::string, json>>{
               {"m.room.create", "", {{"room_version", "10"}}}, {"m.room.name", "", {{"name", "Room " + id}}}, {"m.room.member", own, {{"membership", "join"}}}}) {
        if (auto s = w.put_state_event(id, json{{"type", type}, {"state_key", key}, {"sender", own}, {"content", content}, {"event_id", "$" + type + id}}); !s)
          return s;
      }
    }
    return {};
  }));
  mx::Client client(mx::Client::Options{QUrl("http://127.0.0.1:9"), stores, nullptr, "test", 0});
  client.restore_session(mx::Session{own, "DEVICE", "token", std::nullopt});
  auto list_text = [](std::vector<std::string> order) {
    std::vector<RoomSummary> rooms;
    for (auto& id : order) rooms.push_back(listed_room(id));
    return record_list_text<RoomSummary>(rooms);
  };
  struct Load {
    std::optional<std::string> file_before;  // written before the load; nothing: left as it is
    std::vector<std::string> expected;
  };
  struct Case {
    const char* what;
    std::vector<Load> loads;
  } cases[] = {
      {"no file", {{std::nullopt, {"!a:test", "!b:test", "!c:test", "!d:test"}}}},
      {"the file's order, rooms it does not know after", {{list_text({"!c:test", "!a:test"}), {"!c:test", "!a:test", "!b:test", "!d:test"}}}},
      {"a damaged file", {{"[{\"id\":1}]", {"!a:test", "!b:test", "!c:test", "!d:test"}}}},
      {"a file replaced after an earlier list",
       {{list_text({"!c:test", "!a:test"}), {"!c:test", "!a:test", "!b:test", "!d:test"}},
        {std::nullopt, {"!c:test", "!a:test", "!b:test", "!d:test"}},
        {list_text({"!d:test", "!b:test", "!x:test"}), {"!d:test", "!b:test", "!a:test", "!c:test"}},
        {"not json", {"!a:test", "!b:test", "!c:test", "!d:test"}}}},
  };
  auto runtime = mx::Runtime::create(mx::Runtime::Options{"tovren-matrix", 4});
  int folder = 0;
  for (const auto& pool : {runtime, std::shared_ptr<mx::Runtime>()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (pool ? ", on the pool" : ", inline"));
      // A folder of its own: a file this process has not read or written.
      const auto file = dir.path() / "media" / std::to_string(folder++) / "rooms-v1.json";
      for (const Load& load : c.loads) {
        if (load.file_before) write_list_file(file, *load.file_before);
        auto list = rooms_test::run(load_room_list_task(file, client, pool, {}));
        ASSERT_TRUE(list) << list.error().text;
        wait_for_room_list_writes();
        const auto copies = copy_rooms(*list);
        EXPECT_EQ(ids(copies), load.expected);
        EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(copies));
      }
    }
  }
}

// A refresh of a list longer than the runs it is kept in (128 rooms each): a room renamed far into
// the list comes back renamed in its place, every other room as the object the previous list
// handed on, and the file holds the new list.
TEST(RoomListOrder, ARoomRenamedDeepInALongListIsTheOnlyOneReplaced) {
  rooms_test::ensure_app();
  rooms_test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "store");
  auto stores = mx::store::Stores::open(dir.path() / "store", mx::store::random_store_key()).value();
  const std::string own = "@me:test";
  auto put = [&](mx::store::StateWriter& w, const std::string& id, const std::string& type, const std::string& key, json content) {
    return w.put_state_event(id, json{{"type", type}, {"state_key", key}, {"sender", own}, {"content", std::move(content)}, {"event_id", "$" + type + id}});
  };
  constexpr int room_count = 300;
  auto id_of = [](int i) { return "!r" + std::to_string(i) + ":test"; };
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    for (int i = 0; i < room_count; ++i) {
      const std::string id = id_of(i);
      if (auto s = w.set_room(mx::store::RoomRecord{id, mx::store::Membership::join}); !s) return s;
      if (auto s = put(w, id, "m.room.create", "", {{"room_version", "10"}}); !s) return s;
      if (auto s = put(w, id, "m.room.name", "", {{"name", "Room " + id}}); !s) return s;
      if (auto s = put(w, id, "m.room.member", own, {{"membership", "join"}}); !s) return s;
    }
    return {};
  }));
  mx::Client client(mx::Client::Options{QUrl("http://127.0.0.1:9"), stores, nullptr, "test", 0});
  client.restore_session(mx::Session{own, "DEVICE", "token", std::nullopt});
  const auto file = dir.path() / "media" / "acct" / "rooms-v1.json";
  auto first = rooms_test::run(load_room_list_task(file, client, nullptr, {}));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), static_cast<std::size_t>(room_count));
  for (int renamed : {250, 3, 299}) {
    SCOPED_TRACE(renamed);
    ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) { return put(w, id_of(renamed), "m.room.name", "", {{"name", "Renamed"}}); }));
    auto next = rooms_test::run(load_room_list_task(file, client, nullptr, {}));
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), first->size());
    int replaced = 0;
    for (std::size_t i = 0; i < next->size(); ++i) {
      ASSERT_EQ((*next)[i]->id, (*first)[i]->id) << "the order stays";
      if ((*next)[i] == (*first)[i]) continue;
      ++replaced;
      EXPECT_EQ((*next)[i]->id, id_of(renamed));
      EXPECT_EQ((*next)[i]->name, "Renamed");
    }
    EXPECT_EQ(replaced, 1);
    wait_for_room_list_writes();
    EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(copy_rooms(*next)));
    first = std::move(next);
  }
  // A room left near the start moves every later room to another run: the file still holds the
  // list exactly.
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) { return w.set_room(mx::store::RoomRecord{id_of(5), mx::store::Membership::leave}); }));
  auto after_leave = rooms_test::run(load_room_list_task(file, client, nullptr, {}));
  ASSERT_TRUE(after_leave);
  EXPECT_EQ(after_leave->size(), static_cast<std::size_t>(room_count - 1));
  wait_for_room_list_writes();
  EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(copy_rooms(*after_leave)));
}

// The process remembers the lists of the files listed last alone, and none of a removed file; one
// it let go of is ordered by the file again when it is next listed.
TEST(RoomListOrder, OnlyTheFilesListedLastAreRemembered) {
  rooms_test::TempDir dir;
  auto file = [&](int i) { return dir.path() / std::to_string(i) / "rooms-v1.json"; };
  const SharedRoomList list = share_rooms({listed_room("!c"), listed_room("!a"), listed_room("!b")});
  for (int i = 0; i < 4; ++i) {
    (void)snapshot_shared_room_list(file(i), list);
    wait_for_room_list_writes();
    EXPECT_LE(room_list_files_remembered(), remembered_room_list_files);
  }
  // The first file, let go of, now holds another order: its next list takes it.
  write_list_file(file(0), record_list_text<RoomSummary>(std::vector<RoomSummary>{listed_room("!b"), listed_room("!c"), listed_room("!a")}));
  SharedRoomList reversed(list.rbegin(), list.rend());
  EXPECT_EQ(ids(copy_rooms(snapshot_shared_room_list(file(0), reversed))), (std::vector<std::string>{"!b", "!c", "!a"}));
  wait_for_room_list_writes();
  EXPECT_EQ(room_list_files_remembered(), remembered_room_list_files);
  // A file removed (its account's cache cleared) is let go of at the next list of another.
  std::filesystem::remove_all(file(3).parent_path());
  (void)snapshot_shared_room_list(file(0), list);
  wait_for_room_list_writes();
  EXPECT_EQ(room_list_files_remembered(), 1u);
}

TEST(RoomListFile, UnreadableFilesCountAsAbsent) {
  rooms_test::TempDir dir;
  const auto file = dir.path() / "rooms-v1.json";
  for (std::string bad : std::vector<std::string>{"{not json", "{}", "[] x", std::string(200, '[') + std::string(200, ']'), "[{\"id\":1}]"}) {
    write_list_file(file, bad);
    EXPECT_EQ(read_room_list_file(file), std::nullopt) << bad.substr(0, 20);
    EXPECT_EQ(ids(ordered_and_written(file, {listed_room("!b"), listed_room("!a")})), (std::vector<std::string>{"!a", "!b"}));
    EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(std::vector<RoomSummary>{listed_room("!a"), listed_room("!b")}));
  }
  write_list_file(file, " \n[]\r\n\t");
  EXPECT_EQ(read_room_list_file(file), std::vector<RoomSummary>{});
}

// The writer's file: equal bytes are not rewritten, even in a file this process has not seen yet;
// other ones replace the file atomically in a folder kept private; a folder of another user is
// refused and the file left as it was.
TEST(RoomListFile, EqualBytesAreNotRewrittenAndTheFolderIsPrivate) {
  rooms_test::TempDir dir;
  const auto folder = dir.path() / "media" / "acct";
  const auto file = folder / "rooms-v1.json";
  std::vector<RoomSummary> list = {listed_room("!a"), listed_room("!b")};
  write_list_file(file, record_list_text<RoomSummary>(list));
  auto first = list_file_stat(file);
  ASSERT_EQ(ordered_and_written(file, list), list);
  auto second = list_file_stat(file);
  EXPECT_EQ(first.st_ino, second.st_ino);  // not replaced
  EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
  list.push_back(listed_room("!c"));
  ASSERT_EQ(ordered_and_written(file, list), list);
  EXPECT_NE(list_file_stat(file).st_ino, first.st_ino);
  EXPECT_EQ(list_file_stat(folder).st_mode & 0777, 0700u);
  EXPECT_EQ(read_room_list_file(file), list);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  list.pop_back();
  ASSERT_EQ(ordered_and_written(file, list), list);
  EXPECT_EQ(list_file_stat(folder).st_mode & 0777, 0700u);
  EXPECT_EQ(read_room_list_file(file), list);

  if (::geteuid() != 0) GTEST_SKIP() << "handing the folder to another user needs root";
  ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
  list.push_back(listed_room("!z"));
  (void)ordered_and_written(file, list);
  EXPECT_EQ(read_room_list_file(file)->size(), 2u);
}

class RoomListTest : public rooms_test::RoomsTest {};

// Presence the syncs brought is kept in the store: members the session's map does not hold (after
// a restart, everyone) read it from there, the map's value winning where it has one; the members
// are listed in the store's order, joined and invited together.
TEST_F(RoomListTest, MembersTakeTheirStoredPresenceInTheStoresOrder) {
  auto porch = hs.create_room(alice, {{"name", "Porch"}});
  add_bob(porch);
  auto carol = hs.register_user("carol", "pw-carol");
  auto ben = hs.register_user("ben", "pw-ben");
  hs.invite(alice, porch, carol.user_id);
  hs.join_room(carol, porch);
  hs.invite(alice, porch, ben.user_id);
  for (const auto& [user, presence] : {std::pair{bob, "unavailable"}, std::pair{carol, "online"}}) {
    auto r = hs.request("PUT", "/_matrix/client/v3/presence/" + hs.encode(user.user_id) + "/status", {{"presence", presence}},
                        user.access_token);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }
  sync();

  auto list = loaded_rooms(*client, {{carol.user_id, MemberPresence::Offline}});
  ASSERT_TRUE(list) << list.error().text;
  auto room = std::find_if(list->begin(), list->end(), [&](const RoomSummary& r) { return r.id == porch; });
  ASSERT_NE(room, list->end());
  std::vector<std::pair<std::string, MemberPresence>> members;
  for (const auto& m : room->members) members.emplace_back(m.user_id, m.presence);
  const std::vector<std::pair<std::string, MemberPresence>> expected = {
      {alice.user_id, room->members.empty() ? MemberPresence::Unknown : room->members[0].presence},
      {ben.user_id, MemberPresence::Unknown},  // invited, never seen
      {bob.user_id, MemberPresence::Unavailable},
      {carol.user_id, MemberPresence::Offline},
  };
  EXPECT_EQ(members, expected);
  EXPECT_EQ(room->members[1].membership, MemberMembership::Invited);
}

TEST_F(RoomListTest, RoomsOfTheAccount) {
  auto lobby = hs.create_room(alice, {{"name", "Lobby"}, {"topic", "chat"}});
  auto unnamed = hs.create_room(alice, json::object());
  add_bob(unnamed);
  auto space = hs.create_room(alice, {{"name", "Guild"}, {"creation_content", {{"type", "m.space"}}}});
  hs.set_state(alice, space, "m.space.child", lobby, {{"via", {"localhost"}}});
  auto invite = hs.create_room(bob, {{"name", "Bob's"}});
  hs.invite(bob, invite, alice.user_id);
  auto left = hs.create_room(alice, {{"name", "Gone"}});
  hs.request("POST", "/_matrix/client/v3/rooms/" + hs.encode(left) + "/leave", json::object(), alice.access_token);
  sync();

  const auto file = dir.path() / "cache" / "rooms-v1.json";
  auto list = loaded_rooms(*client, {{bob.user_id, MemberPresence::Online}}, file);
  ASSERT_TRUE(list) << list.error().text;
  // The first list: joined and invited rooms in room-id byte order; the left room is not listed.
  std::vector<std::string> expected = {lobby, unnamed, space, invite};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids(*list), expected);
  std::map<std::string, RoomSummary> by_id;
  for (const auto& r : *list) by_id[r.id] = r;

  const auto& l = by_id[lobby];
  EXPECT_EQ(l.name, "Lobby");
  EXPECT_EQ(l.topic, "chat");
  EXPECT_EQ(l.kind, RoomKind::Text);
  EXPECT_EQ(l.membership, "join");
  EXPECT_EQ(l.room_version, "10");
  EXPECT_EQ(l.own_power_level, 100);
  EXPECT_EQ(l.message_permissions, (MessagePermissions{true, true, true, true}));
  EXPECT_GT(l.latest_activity, 0u);
  EXPECT_TRUE(l.latest_event_id.has_value());

  const auto& u = by_id[unnamed];
  EXPECT_EQ(u.name, "Unnamed (bob)");
  ASSERT_EQ(u.members.size(), 2u);
  auto bob_member = std::find_if(u.members.begin(), u.members.end(), [&](const MemberSummary& m) { return m.user_id == bob.user_id; });
  ASSERT_NE(bob_member, u.members.end());
  EXPECT_EQ(bob_member->presence, MemberPresence::Online);
  EXPECT_EQ(bob_member->power_level, 0);

  EXPECT_EQ(by_id[space].kind, RoomKind::Space);
  EXPECT_EQ(by_id[space].children, std::vector<std::string>{lobby});
  EXPECT_TRUE(by_id[space].can_manage_space_children);

  const auto& i = by_id[invite];
  EXPECT_EQ(i.kind, RoomKind::Invite);
  EXPECT_EQ(i.membership, "invite");
  EXPECT_EQ(i.invite_sender, bob.user_id);

  EXPECT_EQ(read_text(file), record_list_text<RoomSummary>(*list));
  auto before = list_file_stat(file);
  auto again = loaded_rooms(*client, {{bob.user_id, MemberPresence::Online}}, file);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *list);
  EXPECT_EQ(list_file_stat(file).st_ino, before.st_ino);  // same bytes: not rewritten

  // A previous file decides the order from now on; rooms it does not know come after.
  write_list_file(file, record_list_text<RoomSummary>(std::vector<RoomSummary>{listed_room(invite), listed_room(space)}));
  auto ordered = loaded_rooms(*client, {}, file);
  ASSERT_TRUE(ordered);
  std::vector<std::string> rest = {lobby, unnamed};
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(ids(*ordered), (std::vector<std::string>{invite, space, rest[0], rest[1]}));
}

TEST_F(RoomListTest, CreateContentAndIdentityFromTheHomeserverAreCached) {
  auto bare = hs.create_room(alice, json::object());
  // A store that knows the room only by its membership (as after a lazy sync): no create event,
  // no name, no alias.
  auto stores = client->stores();
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    if (auto s = w.set_room(mx::store::RoomRecord{bare, mx::store::Membership::join}); !s) return s;
    return w.put_state_event(bare, json{{"type", "m.room.member"}, {"state_key", alice.user_id}, {"sender", alice.user_id},
                                        {"content", {{"membership", "join"}}}});
  }));
  const std::string create_key = std::string(room_create_cache_prefix) + bare;
  const std::string identity_key = std::string(room_identity_cache_prefix) + bare;

  auto list = loaded_rooms(*client, {}).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].room_version, "10");
  EXPECT_EQ(list[0].own_power_level, 0);  // no stored power levels and a version without privileged creators
  auto cached_create = stores->state->custom(create_key).value();
  ASSERT_TRUE(cached_create);
  EXPECT_EQ(json::parse(*cached_create)["room_version"], "10");
  auto identity = stores->state->custom(identity_key).value();
  ASSERT_TRUE(identity);
  auto record = json::parse(*identity);
  EXPECT_TRUE(record["name"].is_null());  // the homeserver has no name: M_NOT_FOUND
  EXPECT_TRUE(record["alias"].is_null());
  EXPECT_EQ(identity->substr(0, 8), R"({"name":)");

  // After the deadline only the caches are used: the create content still comes from its entry.
  auto account = std::make_shared<AccountSnapshot>(read_account_snapshot(*stores, alice.user_id, {}).value());
  auto stored = std::make_shared<StoredRoom>(read_stored_room(*stores, *stores->state->room(bare).value(), *account).value());
  auto late = run(build_room_summary(SummaryLookups{client.get(), nullptr, std::chrono::steady_clock::now()}, account, stored));
  EXPECT_EQ(late.summary.room_version, "10");

  // An identity record dated in the future is stale: it is fetched again and re-dated.
  const std::int64_t future = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() + 3600;
  hs.set_state(alice, bare, "m.room.name", "", {{"name", "Found"}});
  ASSERT_TRUE(stores->state->set_custom(identity_key, json{{"name", "Old"}, {"alias", nullptr}, {"alt_aliases", nullptr}, {"checked_at", future}}.dump()));
  auto refreshed = loaded_rooms(*client, {}).value();
  EXPECT_EQ(refreshed[0].name, "Found");
  auto redated = json::parse(stores->state->custom(identity_key).value().value());
  EXPECT_LT(redated["checked_at"].get<std::int64_t>(), future);
}

// Values of the wrong type in account data and room state (anyone's to write) count as absent:
// the list is still built, and each room reads as if the value were not there.
TEST_F(RoomListTest, ValuesOfTheWrongTypeCountAsAbsent) {
  struct Case {
    const char* name;
    std::string type;  // room account data when it starts with "account:", else room state
    json content;
    bool marked_unread;
    std::vector<std::string> pinned;
  };
  const std::vector<Case> cases = {
      {"unread mark as text", "account:m.marked_unread", {{"unread", "yes"}}, false, {}},
      {"unread mark as a flag", "account:m.marked_unread", {{"unread", true}}, true, {}},
      {"pinned list as text", "m.room.pinned_events", {{"pinned", "$x:localhost"}}, false, {}},
      {"pinned list with a number", "m.room.pinned_events", {{"pinned", {"$p:localhost", 7}}}, false, {"$p:localhost"}},
  };
  std::map<std::string, const Case*> by_room;
  for (const auto& c : cases) {
    auto room_id = hs.create_room(alice, {{"name", c.name}});
    if (c.type.starts_with("account:")) {
      auto put = hs.request("PUT", "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/rooms/" + hs.encode(room_id) +
                                       "/account_data/" + hs.encode(c.type.substr(8)),
                            c.content, alice.access_token);
      ASSERT_EQ(put.status, 200) << c.name << ": " << put.raw;
    } else {
      hs.set_state(alice, room_id, c.type, "", c.content);
    }
    by_room[room_id] = &c;
  }
  sync();
  auto list = loaded_rooms(*client, {}).value();
  ASSERT_EQ(list.size(), cases.size());
  for (const auto& r : list) {
    const Case& c = *by_room.at(r.id);
    EXPECT_EQ(r.marked_unread, c.marked_unread) << c.name;
    EXPECT_EQ(r.pinned_events, c.pinned) << c.name;
    EXPECT_EQ(r.name, c.name);
  }
}

// Between refreshes only the rooms the store shows changed are rebuilt: after each change the
// next list equals one built from the store afresh, and shows the change.
TEST_F(RoomListTest, KeptSummariesMatchAFullRebuildAfterEachChange) {
  auto first = hs.create_room(alice, {{"name", "First"}});
  auto second = hs.create_room(alice, {{"name", "Second"}});
  auto third = hs.create_room(alice, {{"name", "Third"}});
  sync();
  PresenceMap presence;
  auto kept = loaded_rooms(*client, presence).value();
  ASSERT_EQ(kept.size(), 3u);
  auto find = [](const std::vector<RoomSummary>& list, const std::string& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const RoomSummary& r) { return r.id == id; });
    return it == list.end() ? RoomSummary{} : *it;
  };
  std::string invited;
  struct Change {
    const char* what;
    std::function<void()> make;
    std::function<bool(const std::vector<RoomSummary>&)> shows;
  };
  const std::vector<Change> changes = {
      {"a name arriving by sync", [&] { hs.set_state(alice, first, "m.room.name", "", {{"name", "Renamed"}}); sync(); },
       [&](const auto& list) { return find(list, first).name == "Renamed"; }},
      {"a new message", [&] { hs.send_message(alice, second, "hello"); sync(); },
       [&, before = find(kept, second).latest_event_id](const auto& list) { return find(list, second).latest_event_id != before; }},
      {"a member joining", [&] { add_bob(third); sync(); }, [&](const auto& list) { return find(list, third).members.size() == 2; }},
      {"an m.direct change",
       [&] {
         hs.request("PUT", "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/account_data/m.direct",
                    {{bob.user_id, {third}}}, alice.access_token);
         sync();
       },
       [&](const auto& list) { return find(list, third).kind == RoomKind::Direct; }},
      {"a local echo of this client",
       [&] {
         mx::store::QueuedSend echo{first, "txn-kept", "m.room.message", {{"body", "x"}}, mx::store::SendState::queued, "", "", 4102444800000};
         ASSERT_TRUE(client->stores()->state->put_echo(echo));
       },
       [&](const auto& list) { return find(list, first).latest_activity == 4102444800000u; }},
      {"a presence change", [&] { presence[bob.user_id] = MemberPresence::Online; },
       [&](const auto& list) {
         auto members = find(list, third).members;
         return std::any_of(members.begin(), members.end(),
                            [&](const MemberSummary& m) { return m.user_id == bob.user_id && m.presence == MemberPresence::Online; });
       }},
      // A read with nothing new hands on the previous read's list, the rebuilt rooms included.
      {"nothing new", [] {}, [&](const auto& list) { return find(list, first).name == "Renamed" && list.size() == 3; }},
      {"an invitation arriving",
       [&] {
         invited = hs.create_room(bob, {{"name", "Invited"}});
         hs.invite(bob, invited, alice.user_id);
         sync();
       },
       [&](const auto& list) { return find(list, invited).kind == RoomKind::Invite && list.size() == 4; }},
      {"the invitation accepted", [&] { hs.join_room(alice, invited); sync(); },
       [&](const auto& list) { return find(list, invited).id == invited && find(list, invited).kind != RoomKind::Invite; }},
      {"a room left",
       [&] {
         hs.request("POST", "/_matrix/client/v3/rooms/" + hs.encode(second) + "/leave", nlohmann::json::object(), alice.access_token);
         sync();
       },
       [&](const auto& list) { return find(list, second).id.empty() && list.size() == 3; }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    kept = loaded_rooms(*client, presence).value();
    auto fresh = fresh_rooms(*client, presence);
    EXPECT_EQ(kept, fresh);
    EXPECT_TRUE(change.shows(kept));
  }
}

// The changed rooms read alone are the rooms a whole read would rebuild, built as it builds them;
// a change the store cannot tell apart room by room (the account's own data, a presence, a room
// joined or invited) asks for the whole list instead.
TEST_F(RoomListTest, TheChangedRoomsAloneAreBuiltAsAWholeReadBuildsThem) {
  auto first = hs.create_room(alice, {{"name", "First"}});
  auto second = hs.create_room(alice, {{"name", "Second"}});
  auto third = hs.create_room(alice, {{"name", "Third"}});
  add_bob(third);
  sync();
  PresenceMap presence;
  ASSERT_EQ(run(load_room_list_task({}, *client, nullptr, presence))->size(), 3u);
  std::string invited;
  struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> named;
    std::optional<std::vector<std::string>> rooms;  // the rooms among the changed ones; none: the whole list
  };
  const std::vector<Change> changes = {
      {"a new message", [&] { hs.send_message(bob, third, "hello"); sync(); }, {}, std::vector<std::string>{third}},
      {"a rename", [&] { hs.set_state(alice, first, "m.room.name", "", {{"name", "Renamed"}}); sync(); }, {},
       std::vector<std::string>{first}},
      {"a room named though nothing changed", [] {}, {second}, std::vector<std::string>{second}},
      {"nothing new", [] {}, {}, std::vector<std::string>{}},
      {"an m.direct change",
       [&] {
         hs.request("PUT", "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/account_data/m.direct",
                    {{bob.user_id, {third}}}, alice.access_token);
         sync();
       },
       {}, std::nullopt},
      {"a presence change", [&] { presence[bob.user_id] = MemberPresence::Online; }, {}, std::nullopt},
      {"an invitation arriving",
       [&] {
         invited = hs.create_room(bob, {{"name", "Invited"}});
         hs.invite(bob, invited, alice.user_id);
         sync();
       },
       {}, std::nullopt},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    auto changed = run(read_changed_store_rooms(*client, nullptr, presence, change.named));
    auto fresh = fresh_rooms(*client, presence);
    ASSERT_EQ(changed.has_value(), change.rooms.has_value());
    if (!changed) {
      // The caller reads the whole list; the changed rooms are read against it from then on.
      (void)run(load_room_list_task({}, *client, nullptr, presence));
      continue;
    }
    for (const std::string& id : *change.rooms)
      EXPECT_TRUE(std::any_of(changed->begin(), changed->end(), [&](const auto& r) { return r->id == id; })) << id;
    for (const auto& r : *changed) {
      auto same = std::find_if(fresh.begin(), fresh.end(), [&](const RoomSummary& f) { return f.id == r->id; });
      ASSERT_NE(same, fresh.end()) << r->id;
      EXPECT_EQ(*r, *same) << r->id;
    }
    // A whole read after them brings the same rooms.
    auto whole = run(load_room_list_task({}, *client, nullptr, presence));
    ASSERT_TRUE(whole);
    for (const auto& r : *changed)
      EXPECT_TRUE(std::any_of(whole->begin(), whole->end(), [&](const auto& w) { return *w == *r; })) << r->id;
  }
}
