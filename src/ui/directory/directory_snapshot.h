// What the discover page draws: its sidebar (Featured, the homeserver, the servers, the add-server
// form) and its main area (the featured header or the search bar, filters, page size, the error
// and join-error lines, the cards and the paging row).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/regions/snapshots.h"

namespace tovren::ui::directory {

struct DiscoverNavRow {
  std::string label;
  std::optional<std::string> key;  // the server the row selects; none for Featured
  std::string element_id;          // "discover-nav-" + label
  std::string icon;                // "discover" or "server"
  bool selected = false;
  bool operator==(const DiscoverNavRow&) const = default;
};

struct DirectoryFilterButton {
  std::string label;  // "All", "Spaces", "Rooms"
  std::string element_id;
  int value = 0;  // the DirectoryFilter
  bool selected = false;
  bool operator==(const DirectoryFilterButton&) const = default;
};

struct DirectoryCard {
  std::string room_id;
  std::string title;
  std::string address;
  std::string topic;         // on one line, single spaces
  std::string members_text;  // "1,234 members"
  bool is_space = false;
  std::string button_label;  // "Join", "Joining..." or "View"
  bool button_primary = false;
  bool button_enabled = true;
  std::string action_id;  // what the button joins or opens
  std::string initial;
  std::uint32_t avatar_background = 0;
  std::uint32_t avatar_foreground = 0;
  AvatarHandle avatar;  // the room's picture once the cache holds it
  bool operator==(const DirectoryCard&) const = default;
};

struct DiscoverSnapshot {
  bool shown = false;
  // Sidebar.
  DiscoverNavRow featured_row;
  std::optional<DiscoverNavRow> homeserver_row;
  std::vector<DiscoverNavRow> server_rows;
  bool add_server_open = false;
  std::string add_server_error;
  float footer_reserve = 0;  // px kept free after the list for the user widget
  // Main area.
  bool featured = true;      // no server selected
  std::string server_title;  // the selected server's name
  std::string heading;       // "Results for \"…\"" or "Popular communities"
  bool loading = false;
  std::vector<DirectoryFilterButton> filters;
  std::uint32_t page_limit = 24;
  std::string page_limit_text;  // "Page limit: 24"
  std::string error;            // "Could not load communities: …"; empty when none
  std::string join_error;
  bool show_empty = false;
  std::vector<DirectoryCard> cards;
  bool show_paging = false;
  bool previous_enabled = false;
  bool next_enabled = false;
  std::uint64_t generation = 0;  // changes with every request: the page returns to its top
  bool operator==(const DiscoverSnapshot&) const = default;
};

}  // namespace tovren::ui::directory
