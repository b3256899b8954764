// The message search panel's slice of the root state: whether it is open, its width and the drag
// of its splitter, what it searches for and where, the homeserver's hits, and the hit being opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/session_port/message_search.h"

namespace tovren::ui {

struct SearchPanelResize {
  bool dragging = false;
  float start_x = 0;      // the pointer's x at the press
  float start_width = 0;  // the panel's width at the press
};

inline constexpr std::uint32_t search_page_size = 50;
inline constexpr std::uint32_t search_result_ceiling = 500;

struct SearchPanelState {
  bool open = false;
  float width = 360;  // logical pixels
  SearchPanelResize resize;

  std::string query;                       // as typed
  std::vector<std::string> scope_entries;  // rooms and spaces searched; empty: all conversations
  bool scope_menu_open = false;
  std::vector<port::MessageSearchHit> results;
  std::uint64_t total_matches = 0;
  std::size_t selected = 0;
  std::uint32_t result_limit = search_page_size;
  bool searching = false;
  bool opening_result = false;
  bool result_opened = false;  // a hit's conversation is shown beside the panel
  std::optional<std::string> notice;
  // Raised by every search start and every result opening; an answer of an older one is dropped.
  std::uint64_t search_generation = 0;
  std::uint64_t open_generation = 0;
  // Bumped to ask the list to go back to its first row.
  std::uint64_t scroll_to_top = 0;
};

}  // namespace tovren::ui
