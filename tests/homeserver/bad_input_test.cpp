/*
 * Sends malformed, mistyped and misdirected requests to the test homeserver, and checks the status
 * and Matrix error code of each answer. Afterwards it checks that the refused requests left no
 * room behind and that the server still answers.
 */
#include <httplib.h>

#include "client_api.h"

namespace tovren::testing {
namespace {

TEST(HomeserverBadInput, ErrorsAndNothingHalfWritten) {
  TestHomeserver hs;
  auto alice = hs.register_user("alice", "pw");
  struct Case {
    std::string what;
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string errcode;
  };
  // An unknown path and a wrong method share an error code and differ in status, 404 against 405.
  // Text that is not JSON is likewise told apart from JSON of the wrong shape.
  std::vector<Case> cases = {
      {"unknown endpoint", "GET", kV3 + "/no/such/thing", "", 404, "M_UNRECOGNIZED"},
      {"wrong method", "DELETE", kV3 + "/createRoom", "", 405, "M_UNRECOGNIZED"},
      {"not json", "POST", kV3 + "/createRoom", "{nope", 400, "M_NOT_JSON"},
      {"json but not an object", "POST", kV3 + "/createRoom", "[1]", 400, "M_BAD_JSON"},
      {"wrong type", "POST", kV3 + "/createRoom", R"({"name": 5})", 400, "M_BAD_JSON"},
      {"wrong type in initial state", "POST", kV3 + "/createRoom", R"({"initial_state": [{"type": 1}]})", 400, "M_BAD_JSON"},
      {"bad sync token", "GET", kV3 + "/sync?since=garbage", "", 400, "M_INVALID_PARAM"},
      {"unknown room", "PUT", room_path("!nope:localhost", "/send/m.room.message/1"), "{}", 403, "M_FORBIDDEN"},
  };
  for (const auto& c : cases) {
    // Uses the HTTP client directly because bodies such as "{nope" have to be sent as raw text.
    httplib::Client cli("127.0.0.1", hs.port());
    httplib::Headers h = {{"Authorization", "Bearer " + alice.access_token}};
    httplib::Result r = c.method == "GET"      ? cli.Get(c.path, h)
                        : c.method == "DELETE" ? cli.Delete(c.path, h)
                        : c.method == "PUT"    ? cli.Put(c.path, h, c.body, "application/json")
                                               : cli.Post(c.path, h, c.body, "application/json");
    // An empty result means that no answer arrived, so it must be ruled out before r is read.
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_EQ(json::parse(r->body).value("errcode", ""), c.errcode) << c.what;
  }
  // A createRoom refused half-way (an invite to a user who does not exist) leaves no room behind.
  auto refused = hs.request("POST", kV3 + "/createRoom", {{"name", "half"}, {"invite", {"@ghost:localhost"}}}, alice.access_token);
  EXPECT_EQ(refused.status, 404);
  // The same user sent the bad createRoom requests above, so an empty list covers those too.
  EXPECT_TRUE(hs.request("GET", kV3 + "/joined_rooms", nullptr, alice.access_token).body["joined_rooms"].empty());
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);
}

}  // namespace
}  // namespace tovren::testing
