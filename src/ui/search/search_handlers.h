// The message search panel's handlers: opening and closing it, the query and the scope, searching
// the homeserver (a pause of 180 ms after the last change), more results, and opening a hit in its
// conversation. Also the drag of the splitter at its left edge.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "ui/app/root_update.h"
#include "ui/session_port/message_context.h"
#include "search/matching.h"

namespace tovren::ui::search {

inline constexpr std::chrono::milliseconds search_pause{180};
inline constexpr const char* search_failed_prefix = "Search failed: ";
inline constexpr const char* open_failed_prefix = "Could not open this message: ";
inline constexpr const char* hit_unavailable_text = "This message is no longer available. Refresh search to update the results.";
inline constexpr const char* hit_room_gone_text =
    "This conversation is no longer joined. Rebuild the index to remove unavailable results.";

// The width limits for a window width: 360 up to (window - 720), the upper limit kept in 360..640.
float search_panel_max_width(float window_width);

// What of the window the root state does not hold keeps the panel from opening: a dialog or sheet
// of the component kit, and a call that rings. A click reaches no control while either is up.
struct SearchOpening {
  bool kit_dialog_open = false;
  bool incoming_call = false;
};

// Opens the panel (false, and nothing changed, while a dialog is up, a call rings or without a
// session): the member list is hidden; a panel closed before comes back with its query and results.
bool open_search_panel(RootUpdate& u, const SearchOpening& window = {});
// The selected conversation when it is neither a space nor an invitation: the room Ctrl+F and the
// header's search field limit the search to.
std::optional<std::string> searchable_selected_room(const RootState& state);
// The header's search field: opens the panel for the selected conversation, or closes it.
void toggle_search_from_header(RootUpdate& u);
// Ctrl+F and the space menu's "Search messages": the panel limited to one room or space (none:
// all conversations), searching again.
void open_search_for_room(RootUpdate& u, std::optional<std::string> room_id, const SearchOpening& window = {});
// Ctrl+Shift+F (keep false: the scope is emptied) and the sidebar's "Search messages" (keep true:
// only opens and searches again).
void open_search_all_rooms(RootUpdate& u, bool keep, const SearchOpening& window = {});
// Takes the panel away; a search or an opening still running is dropped when it ends.
void close_search_panel(RootUpdate& u);

void set_search_query(RootUpdate& u, const std::string& text);
void set_search_author(RootUpdate& u, const std::string& text);
void set_search_dates(RootUpdate& u, const std::string& on_or_after, const std::string& before);
// "+ Filter" and the sort button open their cards; "Done" and Escape close every card.
void toggle_search_filter_menu(RootUpdate& u);
// "From" and "Date" of the "Add filter" card: each opens its own card, its first field taking the
// keyboard; pressed again the card closes and the query takes it.
void toggle_search_author_menu(RootUpdate& u);
void toggle_search_date_menu(RootUpdate& u);
// A filter chip ("author", "after", "before"): opens that filter's card, leaving the keyboard where it is.
void edit_search_filter(RootUpdate& u, const std::string& key);
void toggle_search_sort_menu(RootUpdate& u);
void close_search_menus(RootUpdate& u);
void sort_search_results(RootUpdate& u, bool oldest_first);
// "Details" in the status bar: the "Search history" card.
void toggle_search_history_menu(RootUpdate& u);
// The header's expand toggle: the panel in the conversation column's place, or back beside it.
void toggle_search_full_view(RootUpdate& u);
void toggle_search_scope_menu(RootUpdate& u);
void search_current_channel(RootUpdate& u);
// "Choose channels…": opens the picker with an empty filter (or closes it).
void toggle_search_scope_picker(RootUpdate& u);
void set_search_scope_filter(RootUpdate& u, const std::string& text);
// A picker row: the room or space joins the scope, or leaves it (every copy); the picker stays.
void toggle_search_scope_entry(RootUpdate& u, const std::string& room_id);
void search_everywhere(RootUpdate& u);
// "Show more results": 50 more, up to 500, and the search runs again (at 500 with 500).
void show_more_search_results(RootUpdate& u);
// Whether Up, Down and Enter in the query field act on the results: the panel is shown and no card
// is open, and a conversation opened beside the panel only keeps them in a window at least 1100
// pixels wide (`wide`); otherwise the keys go on to the window's other handlers.
bool search_keys_act(const RootState& state, bool wide);
// Up and Down over the results (wrapping); false when the keys do not act or there is nothing to
// move over.
bool select_search_result(RootUpdate& u, bool next, bool wide = true);

// Raises the search generation and asks for a search of the local index after the pause; dates
// that cannot be read are shown instead and nothing is searched.
void start_message_search(RootUpdate& u);
// The pause after the start numbered `generation` ended: the search runs unless a later start
// took its place.
void run_message_search(RootUpdate& u, std::uint64_t generation);
void apply_search_outcome(RootUpdate& u, std::uint64_t generation, Result<::tovren::search::SearchOutcome> outcome);

// A click on a hit (or Enter with `index` none: the selected one): loads its context.
void open_search_result(RootUpdate& u, std::optional<std::size_t> index);
struct HitOpen {
  std::uint64_t generation = 0;
  std::string room_id;
  std::string event_id;
};
void apply_opened_search_result(RootUpdate& u, const HitOpen& open, Result<port::ContextPage> page);

// A left press on "resize-search-sidebar" (the view stops the event): starts the drag while the
// panel is open.
void start_search_panel_resize(RootUpdate& u, float pointer_x);
// A move anywhere over the window: without the left button held the drag ends; while dragging,
// moving left widens the panel within the limits.
void drag_search_panel_resize(RootUpdate& u, float pointer_x, bool left_held, float window_width);
// A release anywhere over the window.
void end_search_panel_resize(RootUpdate& u);

}  // namespace tovren::ui::search
