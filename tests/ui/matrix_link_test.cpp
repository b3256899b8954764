// What Matrix links in messages point at: users, rooms by id or alias, events, with their servers;
// anything else (other hosts, wrong id syntax, broken URIs) is not a Matrix link.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/session_port/matrix_link.h"

namespace tovren::ui::links::matrix_link_test {
namespace {

using Kind = MatrixLinkTarget::Kind;

TEST(MatrixLink, UsersRoomsAndEvents) {
  struct Case {
    const char* text;
    std::optional<MatrixLinkTarget> parsed;
  };
  const Case cases[] = {
      {"https://matrix.to/#/@alice:example.org", MatrixLinkTarget{Kind::User, "@alice:example.org", {}, {}}},
      // Reserved characters of a user id arrive percent-encoded.
      {"https://matrix.to/#/%40al%2Fice%3Aexample.org", MatrixLinkTarget{Kind::User, "@al/ice:example.org", {}, {}}},
      {"https://matrix.to/#/%23lobby%3Aexample.org?via=a.org&via=b.org",
       MatrixLinkTarget{Kind::Room, "#lobby:example.org", {"a.org", "b.org"}, {}}},
      {"https://matrix.to/#/!abc:example.org/$ev:example.org?via=a.org",
       MatrixLinkTarget{Kind::Room, "!abc:example.org", {"a.org"}, "$ev:example.org"}},
      // One trailing "/" opens like the same link without it; a second is not a link.
      {"https://matrix.to/#/@alice:example.org/", MatrixLinkTarget{Kind::User, "@alice:example.org", {}, {}}},
      {"https://matrix.to/#/!abc:example.org/$ev:example.org/",
       MatrixLinkTarget{Kind::Room, "!abc:example.org", {}, "$ev:example.org"}},
      {"https://matrix.to/#/@alice:example.org//", std::nullopt},
      {"matrix:u/alice:example.org", MatrixLinkTarget{Kind::User, "@alice:example.org", {}, {}}},
      {"matrix:u/alice:example.org?action=chat", MatrixLinkTarget{Kind::User, "@alice:example.org", {}, {}}},
      {"matrix:r/lobby:example.org", MatrixLinkTarget{Kind::Room, "#lobby:example.org", {}, {}}},
      {"matrix:roomid/abc:example.org/e/ev?via=a.org&action=join",
       MatrixLinkTarget{Kind::Room, "!abc:example.org", {"a.org"}, "$ev"}},
      // Not Matrix links.
      {"matrix:u/alice:example.org/e/ev", std::nullopt},
      {"matrix:x/alice:example.org", std::nullopt},
      {"matrix:u/", std::nullopt},
      {"matrix:", std::nullopt},
      {"matrix:r/lobby", std::nullopt},
      {"https://matrix.to/#/alice", std::nullopt},
      {"https://matrix.to/#/@alice:example.org/$ev", std::nullopt},
      {"https://matrix.to/#/!abc:example.org/not-an-event", std::nullopt},
      {"https://example.org/#/@alice:example.org", std::nullopt},
      {"http://matrix.to/#/@alice:example.org", std::nullopt},
      {"MATRIX:u/alice:example.org", std::nullopt},
      {"@alice:example.org", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_matrix_link(c.text), c.parsed) << c.text;
  }
}

}  // namespace
}  // namespace tovren::ui::links::matrix_link_test
