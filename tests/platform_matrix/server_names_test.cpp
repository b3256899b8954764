// Server names as the servers of a join: the forms a server name takes, and the join request
// that carries them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mx/api/join_via.h"
#include "mx/base/server_names.h"

namespace mx {
namespace {

// Feeds fixed strings to the server name and room address parsers, then builds a join request and
// compares its method, path and query with literal values. Nothing is sent and the tests share no
// state, so each can run alone.
TEST(ServerNames, AcceptedAndRefusedForms) {
  struct Case {
    const char* text;
    bool valid;
  };
  // A colon must be followed by a port of digits: "example.org:" and "example.org:80a" fail, and
  // so does the six-digit 123456. After a bracketed address only ":port" may follow, so
  // "[::1]8448" fails.
  const Case cases[] = {
      {"example.org", true},      {"matrix.example.org:8448", true}, {"localhost", true},
      {"127.0.0.1:8008", true},   {"[::1]", true},                   {"[2001:db8::1]:443", true},
      {"", false},                {":8448", false},                  {"example.org:", false},
      {"example.org:123456", false}, {"example.org:80a", false},     {"exa mple.org", false},
      {"example.org/path", false}, {"example.org?x=1", false},       {"[::1", false},
      {"[]", false},              {"[::1]8448", false},              {"ex@mple.org", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_server_name(c.text), c.valid) << '"' << c.text << '"';
    // Both functions are held to the same column, so a change to one that the other lacks shows up
    // here.
    EXPECT_EQ(parse_server_name(c.text).has_value(), c.valid) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_server_name("exa mple.org").error().message, "invalid server name: exa mple.org");
}

TEST(ServerNames, RoomIdOrAlias) {
  EXPECT_EQ(parse_room_id_or_alias("!abc:example.org").value(), "!abc:example.org");
  EXPECT_EQ(parse_room_id_or_alias("#lobby:example.org").value(), "#lobby:example.org");
  // "@bob:example.org" has a server but the wrong first character; "#lobby" has the right one but
  // no server.
  for (const char* bad : {"", "lobby", "@bob:example.org", "#lobby", "https://matrix.to/#/#lobby:example.org"})
    EXPECT_FALSE(parse_room_id_or_alias(bad).has_value()) << bad;
}

TEST(ServerNames, JoinRequestCarriesTheServersInOrder) {
  http::Request r = api::join_via_request("#lobby:example.org", {"one.example", "two.example:8448"});
  EXPECT_EQ(r.method, "POST");
  // An unescaped # would begin the URL's fragment and cut the alias off the path.
  EXPECT_EQ(r.path, "/_matrix/client/v3/join/%23lobby%3Aexample.org");
  // Vector equality checks order too: two servers give four pairs, the whole via list before the
  // server_name list.
  const std::vector<std::pair<std::string, std::string>> query{{"via", "one.example"},
                                                               {"via", "two.example:8448"},
                                                               {"server_name", "one.example"},
                                                               {"server_name", "two.example:8448"}};
  EXPECT_EQ(r.query, query);
  EXPECT_TRUE(api::join_via_request("!r:example.org", {}).query.empty());
}

}  // namespace
}  // namespace mx
