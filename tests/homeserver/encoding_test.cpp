#include <httplib.h>

#include "client_api.h"

namespace tovren::testing {
namespace {

// The same answer read twice differs only in the events' ages.
json without_ages(json j) {
  if (j.is_object()) {
    if (j.contains("unsigned") && j["unsigned"].is_object()) j["unsigned"].erase("age");
    for (auto& [key, value] : j.items()) value = without_ages(std::move(value));
  } else if (j.is_array()) {
    for (auto& value : j) value = without_ages(std::move(value));
  }
  return j;
}

// Whatever the client lists, answers come as gzip or uncompressed (brotli costs seconds per
// megabyte of a large sync), and decode to the same JSON.
TEST(HomeserverEncoding, GzipOrIdentityNeverBrotli) {
  TestHomeserver hs;
  auto alice = hs.register_user("alice", "pw");
  std::string room = hs.create_room(alice, {{"name", "Lobby"}});
  for (int i = 0; i < 100; ++i) hs.send_message(alice, room, "message number " + std::to_string(i) + " in the lobby");

  httplib::Client client("127.0.0.1", hs.port());  // decodes gzip and brotli alike
  // Presence is left out: its "last_active_ago" changes between two reads, as the events' ages do.
  json filter = {{"room", {{"timeline", {{"limit", 100}}}}}, {"presence", {{"types", json::array()}}}};
  const std::string sync = kV3 + "/sync?filter=" + TestHomeserver::encode(filter.dump());
  auto get = [&](const std::string& path, const std::string& accept, httplib::Headers extra = {}) {
    extra.emplace("Authorization", "Bearer " + alice.access_token);
    extra.emplace("Accept-Encoding", accept);
    return client.Get(path, extra);
  };
  auto identity = get(sync, "identity");
  ASSERT_TRUE(identity);
  ASSERT_EQ(identity->status, 200);
  EXPECT_FALSE(identity->has_header("Content-Encoding"));
  json expected = without_ages(json::parse(identity->body));
  ASSERT_EQ(expected["rooms"]["join"][room]["timeline"]["events"].size(), 100u);

  struct Case {
    std::string accept;
    std::string encoding;  // empty: uncompressed
  };
  const Case cases[] = {
      {"zstd, br, gzip, deflate", "gzip"},  // what Qt sends
      {"gzip, deflate, br", "gzip"},
      {"br", ""},
      {"br, gzip;q=0", ""},
      {"br;q=1.0, *;q=0.5", "gzip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    auto res = get(sync, c.accept);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), c.encoding);
    EXPECT_TRUE(without_ages(json::parse(res->body)) == expected) << json::diff(expected, without_ages(json::parse(res->body)));
  }

  // Error answers too, including a failure the library finds before routing.
  auto unknown = get(kV3 + "/no_such_endpoint", "br");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_FALSE(unknown->has_header("Content-Encoding"));
  EXPECT_EQ(json::parse(unknown->body)["errcode"], "M_UNRECOGNIZED");
  auto bad_range = get(kV3 + "/account/whoami", "br", {{"Range", "bytes=x"}});
  ASSERT_TRUE(bad_range);
  EXPECT_EQ(bad_range->status, 416);
  EXPECT_FALSE(bad_range->has_header("Content-Encoding"));
}

}  // namespace
}  // namespace tovren::testing
