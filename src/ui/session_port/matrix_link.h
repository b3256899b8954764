// Matrix links in message text and HTML: what a "matrix:" URI or a matrix.to permalink points at,
// and the permalinks the window writes. Pure, UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::ui::links {

inline constexpr std::string_view permalink_base = "https://matrix.to/#/";
inline constexpr std::string_view permalink_host = "matrix.to";

struct MatrixLinkTarget {
  enum class Kind { User, Room } kind = Kind::User;
  std::string id;                       // user id, room id or room alias, decoded
  std::vector<std::string> via;         // a room link's "via" servers, in order
  std::optional<std::string> event_id;  // set for a link to one event of a room

  bool operator==(const MatrixLinkTarget&) const = default;
};

// A "matrix:" URI (u/, r/ and roomid/ forms, an optional /e/ event, "via" parameters) or a
// permalink on the https matrix.to form; none for anything else, or for ids of the wrong syntax.
std::optional<MatrixLinkTarget> parse_matrix_link(std::string_view text);

// The parts the link readers share: a percent-decoded part, a text split at each `by` (empty parts
// kept), and the decoded "via" values of a query ("a=b&via=x") in order, empty ones left out.
std::string percent_decoded(std::string_view part);
std::vector<std::string_view> split_parts(std::string_view text, char by);
std::vector<std::string> via_servers(std::string_view query);

}  // namespace tovren::ui::links
