// The join request: the servers it goes through, in order, under both query names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mx/api/rooms.h"

namespace mx {
namespace {

// Compares the query as an ordered list of pairs, so a swapped order or a lost repeat fails; two
// servers give four pairs, the via ones first, while an empty server list gives no query, and the
// path holds the alias percent-encoded (# as %23, : as %3A).
TEST(JoinRequest, CarriesTheServersInOrder) {
  http::Request r = api::join_request("#lobby:example.org", {"one.example", "two.example:8448"});
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/_matrix/client/v3/join/%23lobby%3Aexample.org");
  const std::vector<std::pair<std::string, std::string>> query{{"via", "one.example"},
                                                               {"via", "two.example:8448"},
                                                               {"server_name", "one.example"},
                                                               {"server_name", "two.example:8448"}};
  EXPECT_EQ(r.query, query);
  EXPECT_TRUE(api::join_request("!r:example.org", {}).query.empty());
}

}  // namespace
}  // namespace mx
