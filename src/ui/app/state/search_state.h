// The message search panel's slice of the root state: whether it is open, its width and the drag
// of its splitter, what it searches for and where, the homeserver's hits, and the hit being opened.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "search/matching.h"
#include "search/search_store.h"
#include "ui/session_port/async_lock.h"

namespace tovren::ui {

struct SearchPanelResize {
  bool dragging = false;
  float start_x = 0;      // the pointer's x at the press
  float start_width = 0;  // the panel's width at the press
};

// The panel's menu cards, of which one at most is open. "Add filter" offers the "From" card (the
// author field) and the "Date" card (the two date fields).
enum class SearchMenu : std::uint8_t {
  Scope = 0,           // "Search in"
  AddFilter = 1,       // "Add filter"
  ChooseChannels = 2,  // "Choose channels"
  Author = 3,          // "From"
  Date = 4,            // "Date"
  Sort = 5,            // "Sort results"
  History = 6,         // "Search history"
  None = 255,
};

inline constexpr std::uint32_t search_page_size = 50;
inline constexpr std::uint32_t search_result_ceiling = 500;

struct SearchPanelState {
  bool open = false;
  float width = 420;  // logical pixels, before the window's limits
  SearchPanelResize resize;

  std::string query;                       // as typed
  std::string author;                      // as typed
  std::string on_or_after;                 // "YYYY-MM-DD" as typed; the first day included (UTC)
  std::string before;                      // the first day excluded
  bool sort_oldest_first = false;
  std::vector<std::string> scope_entries;  // rooms and spaces searched; empty: all conversations
  SearchMenu open_menu = SearchMenu::None;
  std::string scope_filter;  // narrows the picker's rooms and spaces; not searched for
  ::tovren::search::SearchOutcome outcome;
  std::size_t selected = 0;
  std::uint32_t result_limit = search_page_size;
  bool searching = false;
  bool opening_result = false;
  bool result_opened = false;  // a hit's conversation is shown beside the panel
  // The panel in the conversation column's place (Ctrl+Shift+F, the expand toggle); a wide window
  // shows it beside the conversation otherwise.
  bool full_view = false;
  std::optional<std::string> notice;
  // Raised by every search start and every result opening; an answer of an older one is dropped.
  std::uint64_t search_generation = 0;
  std::uint64_t open_generation = 0;
  // Bumped to ask the list to go back to its first row.
  std::uint64_t scroll_to_top = 0;

  // The local index and its background jobs; kept while the panel is closed and dropped with the
  // session.
  ::tovren::search::SearchStoreHandle store;
  std::string status_text;
  std::optional<std::string> storage_notice;
  std::map<std::string, std::optional<std::string>> history_cursors;  // room id: its older page
  bool store_job_running = false;
  bool indexing_running = false;
  bool older_page_running = false;
  bool history_read = false;  // the downloaded history was read once this session
  std::uint64_t indexing_generation = 0;
  std::uint64_t older_page_generation = 0;
  std::uint64_t update_generation = 0;
  // Held by the downloaded-history reading and the older page for their whole run and by the sync's
  // update for one room at a time: a page read before a change never lands after it.
  AsyncLock search_history_lock;
  // Raised for the history jobs running when they are let go ("Stop loading", a store opening or a
  // rebuild), and replaced for the next ones: a conversation they read afterwards is not indexed.
  std::shared_ptr<std::atomic<bool>> history_jobs_stopped = std::make_shared<std::atomic<bool>>(false);
};

// Another conversation was opened while the panel is open: it is shown beside the panel.
inline void show_beside_opened_conversation(SearchPanelState& panel) {
  if (!panel.open) return;
  panel.full_view = false;
  panel.result_opened = true;
}

}  // namespace tovren::ui
