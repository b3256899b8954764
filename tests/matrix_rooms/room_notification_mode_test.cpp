// A room's notification mode written into the account's push rules on the test homeserver: each
// mode leaves exactly its one rule for the room, a mode already set sends nothing, and a malformed
// room id fails before anything is read.
#include "matrix/rooms/notification_settings.h"
#include "matrix/rooms/room_notification_mode.h"
#include "rooms_support.h"

using json = nlohmann::json;
using namespace tovren;
using namespace tovren::matrix;
using rooms_test::run;

namespace {

class RoomNotificationModeTest : public rooms_test::RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    std::filesystem::create_directories(dir.path() / "alice-port");
    auto stores = mx::store::Stores::open(dir.path() / "alice-port", mx::store::random_store_key());
    ASSERT_TRUE(stores) << stores.error().text();
    matrix_client = std::make_shared<MatrixClient>(
        mx::Client::Options{QUrl(QString::fromStdString(hs.base_url())), *stores, nullptr, "test", 0});
    matrix_client->restore_session(mx::Session{alice.user_id, alice.device_id, alice.access_token, std::nullopt});
  }

  json rules() { return hs.request("GET", "/_matrix/client/v3/pushrules/", nullptr, alice.access_token).body; }

  ClientPtr matrix_client;
};

TEST_F(RoomNotificationModeTest, EachModeLeavesItsOneRule) {
  const std::string room = hs.create_room(alice, {{"name", "Loud"}});
  struct Case {
    std::optional<NotificationLevel> mode;
    std::vector<PushRuleRef> left;
  } cases[] = {
      {NotificationLevel::Off, {{"override", room}}},
      {NotificationLevel::Mentions, {{"room", room}}},  // the override rule goes
      {NotificationLevel::All, {{"room", room}}},
      {NotificationLevel::Off, {{"override", room}}},
      {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    Status done = run(set_room_notification_mode_task(matrix_client, room, c.mode));
    ASSERT_TRUE(done) << done.error().full_text();
    const json now = rules();
    EXPECT_EQ(room_specific_rules(now, room), c.left);
    EXPECT_EQ(NotificationSettings(now).user_defined_mode(room), c.mode);
  }
}

TEST_F(RoomNotificationModeTest, NothingSentWhenAlreadySetAndBadIdsRefused) {
  const std::string room = hs.create_room(alice, {{"name", "Quiet"}});
  ASSERT_TRUE(run(set_room_notification_mode_task(matrix_client, room, NotificationLevel::Mentions)));
  // Every request on the room's room rule fails now: asking for the mode already set, or for the
  // default of a room without rules, sends nothing and succeeds; a change that must delete that
  // rule ends with the server's error.
  hs.set_fault({{"fail_path", "/room/" + room}, {"fail_count", 100}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  const std::string other = hs.create_room(alice, {{"name", "Plain"}});
  EXPECT_TRUE(run(set_room_notification_mode_task(matrix_client, room, NotificationLevel::Mentions)));
  EXPECT_TRUE(run(set_room_notification_mode_task(matrix_client, other, std::nullopt)));
  Status refused = run(set_room_notification_mode_task(matrix_client, room, NotificationLevel::Off));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().full_text().find("M_UNKNOWN"), std::string::npos) << refused.error().full_text();
  hs.clear_faults();
  Status malformed = run(set_room_notification_mode_task(matrix_client, "not-a-room", NotificationLevel::Off));
  ASSERT_FALSE(malformed);
  EXPECT_NE(malformed.error().full_text().find("not-a-room"), std::string::npos) << malformed.error().full_text();
}

}  // namespace
