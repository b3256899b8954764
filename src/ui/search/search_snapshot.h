// What the message search panel draws: the query, the scope, the hits and the texts around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovren::ui::search {

struct SearchResultRow {
  std::string element_id;  // "search-hit-" + room id + "-" + event id
  std::string sender_name;
  std::string initial;  // of the sender's name; "?" without one
  std::string avatar_background;  // "#rrggbb", the sender's generated avatar
  std::string avatar_foreground;
  std::string time_text;
  std::string room_name;
  std::string snippet;
  std::string accessible_label;  // "{sender} in {room}, {time}: {snippet}"
  bool selected = false;
  bool operator==(const SearchResultRow&) const = default;
};

struct SearchPanelSnapshot {
  bool open = false;
  float width = 360;
  std::string query;
  std::uint64_t scroll_to_top = 0;
  std::string scope_label;  // "In: All channels", "In: #room", "In: 2 selected locations"
  bool scope_menu_open = false;
  bool current_channel_enabled = false;
  std::string toolbar_text;  // "Searching…" or "{} results"
  std::string notice;
  bool opening = false;  // "Opening message…"
  std::vector<SearchResultRow> rows;
  bool empty_shown = false;
  std::string empty_title;
  std::string empty_hint;
  bool broaden_shown = false;  // "Search all conversations"
  bool more_shown = false;
  bool more_enabled = false;
  std::string more_label;
  bool operator==(const SearchPanelSnapshot&) const = default;
};

}  // namespace tovren::ui::search
