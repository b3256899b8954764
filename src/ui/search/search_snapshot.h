// What the message search panel draws: the query, the scope, the hits and the texts around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/media_cache/avatar_image.h"

namespace tovren::ui::search {

struct SearchResultRow {
  std::string element_id;  // "search-hit-" + room id + "-" + event id
  std::string sender;  // the user id, which colours the generated avatar as everywhere else
  std::string sender_name;
  std::string initial;  // of the sender's name; "?" without one
  AvatarHandle avatar;  // the member's loaded picture, if any
  std::string time_text;
  std::string room_name;
  std::string snippet;
  std::string snippet_html;          // the snippet with its matched ranges highlighted
  std::vector<std::string> matches;  // the highlighted texts, in order
  std::string accessible_label;  // "{sender} in {room}, {time}: {snippet}"
  bool selected = false;
  bool operator==(const SearchResultRow&) const = default;
};

struct SearchFilterChip {
  std::string key;    // "author", "after", "before"
  std::string text;   // "From: {}" with the input as typed
  std::string label;  // "From", "On or after", "Before"
  bool operator==(const SearchFilterChip&) const = default;
};

// One room or space of the "Choose channels" list.
struct SearchScopeOption {
  std::string element_id;  // "search-location-" + room id
  std::string room_id;
  std::string title;             // "Room: general", "Space: Guild (selected)", "DM: Bob"
  std::string accessible_label;  // "Add general" or "Remove general"
  bool chosen = false;
  bool operator==(const SearchScopeOption&) const = default;
};

struct SearchPanelSnapshot {
  bool open = false;
  float width = 420;
  bool full_view = false;      // asked for; the window's width decides what is drawn
  bool result_opened = false;  // a conversation is shown beside the panel
  std::string query;
  std::uint64_t scroll_to_top = 0;
  std::string scope_label;  // "In: All channels", "In: #room", "In: 2 selected locations"
  bool scope_menu_open = false;
  bool current_channel_enabled = false;
  bool scope_picker_open = false;
  std::string scope_filter;
  std::vector<SearchScopeOption> scope_options;  // chosen first, then spaces, then by name
  std::string toolbar_text;  // "Searching…", "1 result" or "{} results"
  std::string author;
  std::string on_or_after;
  std::string before;
  std::vector<SearchFilterChip> chips;
  bool filter_menu_open = false;  // "Add filter"
  bool author_menu_open = false;  // "From"
  bool date_menu_open = false;    // "Date"
  bool menu_open = false;         // any card
  bool sort_menu_open = false;
  std::string sort_label;  // "Newest" or "Oldest"
  bool oldest_first = false;
  std::string status_text;  // the status bar
  std::string job_text;     // the last progress of the index jobs
  bool history_menu_open = false;
  std::string coverage_text;  // "{} downloaded messages in {} conversations. …"
  std::string locked_text;    // "{} messages need room keys." or empty
  std::string storage_notice;
  bool store_job_running = false;
  bool indexing_running = false;
  bool older_shown = false;  // the scope is one room that is not a space
  bool older_running = false;
  bool older_enabled = false;  // one room (not a space) whose start is not indexed yet, not loading
  bool stop_shown = false;     // history is being read or an older page loaded
  bool limit_reached = false;
  std::string notice;
  bool opening = false;  // "Opening message…"
  std::vector<SearchResultRow> rows;
  bool empty_shown = false;
  std::string empty_title;
  std::string empty_hint;
  bool broaden_shown = false;  // "Search all conversations"
  bool more_shown = false;
  std::string more_label;
  bool operator==(const SearchPanelSnapshot&) const = default;
};

}  // namespace tovren::ui::search
