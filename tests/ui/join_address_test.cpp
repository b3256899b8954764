// What the "Join with Address" dialog makes of typed addresses: ids and aliases as written,
// links with their servers, and everything else refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/join/join_address.h"

namespace tovren::ui::join::join_address_test {
namespace {

// Feeds a table of strings to parse_join_address, which gives either a target with its via servers
// in link order or the fixed text "Invalid Address". Outer whitespace is trimmed and percent
// escapes are decoded, so %23lobby%3Aexample.org becomes #lobby:example.org. An event after the
// room is dropped from the result but still has to look like one: /$event:example.org passes,
// /not-an-event refuses the whole link.
TEST(JoinAddress, IdsAliasesAndLinks) {
  struct Case {
    const char* text;
    std::optional<JoinAddress> parsed;  // none: "Invalid Address"
  };
  const Case cases[] = {
      {"#lobby:example.org", JoinAddress{"#lobby:example.org", {}}},
      {"  !abc:example.org \n", JoinAddress{"!abc:example.org", {}}},
      // Taken whole; the join itself checks the form.
      {"#lobby", JoinAddress{"#lobby", {}}},
      {"https://matrix.to/#/%23lobby%3Aexample.org?via=example.org&via=other.org",
       JoinAddress{"#lobby:example.org", {"example.org", "other.org"}}},
      {"https://matrix.to/#/#lobby:example.org", JoinAddress{"#lobby:example.org", {}}},
      {"https://matrix.to/#/!abc:example.org/$event:example.org?via=example.org",
       JoinAddress{"!abc:example.org", {"example.org"}}},
      {"matrix:r/lobby:example.org?via=example.org", JoinAddress{"#lobby:example.org", {"example.org"}}},
      {"matrix:roomid/abc:example.org/e/event?via=a.org&action=join&via=b.org",
       JoinAddress{"!abc:example.org", {"a.org", "b.org"}}},
      {"https://matrix.to/#/@bob:example.org", std::nullopt},
      {"matrix:u/bob:example.org", std::nullopt},
      {"https://example.org/#/#lobby:example.org", std::nullopt},
      {"https://matrix.to/#/!abc:example.org/not-an-event", std::nullopt},
      {"matrix:r/", std::nullopt},
      {"lobby", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parse_join_address(c.text);
    if (c.parsed) {
      // ASSERT instead of EXPECT, because the lines below read through got, which is undefined
      // when it holds no value.
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(got->target, c.parsed->target) << c.text;
      EXPECT_EQ(got->via, c.parsed->via) << c.text;
    } else {
      // error() may be read only when there is no value, so a wrongly accepted address has to end
      // the test here.
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), "Invalid Address") << c.text;
    }
  }
}

}  // namespace
}  // namespace tovren::ui::join::join_address_test
