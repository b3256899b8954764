// Joining by id or address against the test homeserver: what is refused before anything is sent,
// an alias that joins as the room's id, and a join whose room has not come back in a sync.
#include <algorithm>

#include "matrix/joins/room_join.h"
#include "rooms_support.h"

using namespace tovren;
using namespace tovren::matrix;
using rooms_test::run;

namespace {

class RoomJoinTest : public rooms_test::RoomsTest {
 protected:
  bool alice_joined(const std::string& room) {
    auto joined = hs.request("GET", "/_matrix/client/v3/joined_rooms", nullptr, alice.access_token).body["joined_rooms"];
    return std::find(joined.begin(), joined.end(), room) != joined.end();
  }
};

TEST_F(RoomJoinTest, RefusedTargetsAndServersSendNothing) {
  const std::string hall = hs.create_room(bob, {{"name", "Hall"}, {"preset", "public_chat"}, {"room_alias_name", "hall"}});
  struct Case {
    std::string target;
    std::vector<std::string> via;
    std::string text;
  };
  const Case cases[] = {
      {"hall", {}, "invalid room ID or alias: hall"},
      {"@bob:localhost", {}, "invalid room ID or alias: @bob:localhost"},
      {"#hall:localhost", {"localhost", "bad server"}, "invalid server name: bad server"},
      {hall, {"localhost:"}, "invalid server name: localhost:"},
  };
  for (const Case& c : cases) {
    auto joined = run(join_room_task(*client, c.target, c.via, std::chrono::seconds(0)));
    ASSERT_FALSE(joined) << c.target;
    EXPECT_EQ(joined.error().text, c.text) << c.target;
  }
  EXPECT_FALSE(alice_joined(hall)) << "no join was sent";
  auto unknown = run(join_room_task(*client, "#nowhere:localhost", {}, std::chrono::seconds(0)));
  ASSERT_FALSE(unknown);
  EXPECT_FALSE(unknown.error().text.empty());
}

TEST_F(RoomJoinTest, AnAliasJoinsAsTheRoomsIdOnceTheRoomHasSynced) {
  const std::string hall = hs.create_room(bob, {{"name", "Hall"}, {"preset", "public_chat"}, {"room_alias_name", "hall"}});
  // No sync runs here: the server joins, the room does not come back in time.
  auto unsynced = run(join_room_task(*client, "#hall:localhost", {"localhost"}, std::chrono::seconds(0)));
  ASSERT_FALSE(unsynced);
  EXPECT_EQ(unsynced.error().text, room_not_synced_text);
  EXPECT_TRUE(alice_joined(hall)) << "the join itself is not undone";
  // Once a sync has brought the room, the join answers with its id.
  sync();
  auto joined = run(join_room_task(*client, "#hall:localhost", {"localhost"}, std::chrono::seconds(5)));
  ASSERT_TRUE(joined) << joined.error().text;
  EXPECT_EQ(*joined, hall);
  EXPECT_TRUE(joined->starts_with("!"));
}

}  // namespace
