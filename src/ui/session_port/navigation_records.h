// Where the user is: the scope the window shows (home, direct messages or one space) and what is
// selected in a scope. Plain values, compared and ordered so they can key maps.
#pragma once

#include <compare>
#include <string>
#include <utility>
#include <vector>

namespace tovren::ui {

struct NavigationScope {
  enum class Kind { Home, Direct, Space } kind = Kind::Home;
  std::string space_id;

  bool operator==(const NavigationScope&) const = default;
  auto operator<=>(const NavigationScope&) const = default;
};

struct NavigationSelection {
  enum class Kind { Room, Invites, SpacePreview, Empty } kind = Kind::Empty;
  std::string room_id;  // the room (Room) or the previewed room of a space (SpacePreview)

  bool operator==(const NavigationSelection&) const = default;
};

// What the account's navigation file holds: the scope shown last and, per scope, its last selection.
struct NavigationState {
  NavigationScope scope;
  std::vector<std::pair<NavigationScope, NavigationSelection>> selections;

  bool operator==(const NavigationState&) const = default;
};

}  // namespace tovren::ui
