/*
 * Turns the search panel's inputs into changes of the panel state held in the root state, and runs
 * two kinds of background work for it: searches of the local index and loading the messages around
 * a hit. A changed query, author, date, scope or order goes through restart_message_search to
 * start_message_search, waits out the pause, runs in run_message_search and ends in
 * apply_search_outcome. A hit goes from open_search_result to apply_opened_search_result. Two
 * counters tie this together: search_generation numbers the searches and open_generation the
 * openings, and a result that comes back with an outdated number is dropped.
 */
#include "ui/search/search_handlers.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

#include "ui/navigation/conversation_navigation.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_update.h"
#include "ui/search/search_builder.h"
#include "ui/search/search_jobs.h"
#include "ui/session_port/message_search.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::search {

namespace {

// A dialog or overlay above the panels keeps the panel from opening.
bool blocked_by_layer(const RootState& state, const SearchOpening& window) {
  const LayerStates& layers = state.layers;
  return window.kit_dialog_open || window.incoming_call || state.overlays.room_details_room.has_value() ||
         layers.share_source_picker || layers.user_profile_popup ||
         state.members.profile_popup.has_value() || layers.verification || layers.space_dialog_mode.has_value() ||
         layers.room_settings || state.room_settings_room.has_value() || layers.pins || layers.message_editor_overlay;
}

// The search on the pool for blocking work. A free function: a coroutine's parameters live in its
// frame, unlike a lambda's captures.
QCoro::Task<Outcome<Result<::tovren::search::SearchOutcome>>> search_local_index(SessionHandle session,
                                                                                ::tovren::search::SearchStoreHandle store,
                                                                                ::tovren::search::SearchRequest request) {
  // The lambda holds its own copies of the store handle and the request, so the pool thread does
  // not read the coroutine's frame or the panel's state.
  QFuture<Result<::tovren::search::SearchOutcome>> running =
      QtConcurrent::run([store, request] { return ::tovren::search::run_message_search(*store, request); });
  // Awaited in a statement of its own: g++ 12 corrupts the heap for an await inside braces.
  Result<::tovren::search::SearchOutcome> found = co_await running;
  // The session takes no part in the search; it is carried through and handed back with the
  // result.
  co_return Outcome<Result<::tovren::search::SearchOutcome>>{std::move(session), 0, std::move(found)};
}

// Leaves the found results in place, so the old list stays until the new one arrives. Callers
// raise open_generation next to this call: clearing opening_result alone would let a hit that is
// still loading take effect later. scroll_to_top is a counter, so two resets in a row still give
// two different values.
void reset_results_view(SearchPanelState& panel) {
  panel.opening_result = false;
  panel.selected = 0;
  panel.result_limit = search_page_size;
  ++panel.scroll_to_top;
}

// A menu button: its card opens, replacing any other, or closes when it is the open one.
void toggle_menu(SearchPanelState& panel, SearchMenu menu) {
  panel.open_menu = panel.open_menu == menu ? SearchMenu::None : menu;
}

// May be called with the panel closed, as sort_search_results does not check that: the changed
// setting is then kept and start_message_search returns without searching.
void restart_message_search(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  ++panel.open_generation;
  if (panel.open) reset_results_view(panel);
  start_message_search(u);
}

}  // namespace

std::optional<std::string> searchable_selected_room(const RootState& state) {
  const RoomSummary* room = state.selected_room();
  if (!room || room->kind == RoomKind::Space || room->kind == RoomKind::Invite) return std::nullopt;
  return room->id;
}

// Passes no SearchOpening, so a dialog or a ringing call counts as absent here; the layers in the
// root state and a missing session can still refuse the opening.
void toggle_search_from_header(RootUpdate& u) {
  if (u.state.search_panel.open) close_search_panel(u);
  else open_search_for_room(u, searchable_selected_room(u.state));
}

// A window of 1000 gives 280, raised to 360; 1200 gives 480; 1500 gives 780, cut to 640. The
// result is at least 360, which keeps the bounds of the clamp in drag_search_panel_resize in
// order.
float search_panel_max_width(float window_width) { return std::clamp(window_width - 720.0f, 360.0f, 640.0f); }

// Starts no search itself; open_search_for_room and open_search_all_rooms do so once this has
// returned true. Calling it while the panel is already open is allowed and brings the keyboard
// back to the query.
bool open_search_panel(RootUpdate& u, const SearchOpening& window) {
  RootState& state = u.state;
  if (blocked_by_layer(state, window) || !state.session) return false;
  // These give way to the panel instead of blocking it. They are closed after the checks, so a
  // refused opening leaves them as they were.
  state.layers.quick_switcher = false;
  state.layers.thread_browser = false;
  state.sidebar.notification_popup_room.reset();
  state.members.visible = false;
  SearchPanelState& panel = state.search_panel;
  panel.open = true;
  u.focus("search-query");
  // Without a store, searches asked for meanwhile return at the top of start_message_search. With
  // one, the downloaded history is indexed once: history_read is set before the call, so the next
  // opening skips this step.
  if (!panel.store) {
    start_opening_search_store(u);
  } else if (!panel.history_read) {
    panel.history_read = true;
    index_downloaded_history(u);
  }
  return true;
}

void open_search_for_room(RootUpdate& u, std::optional<std::string> room_id, const SearchOpening& window) {
  if (!open_search_panel(u, window)) return;
  SearchPanelState& panel = u.state.search_panel;
  panel.scope_entries.clear();
  // Without a room the list stays empty, which resolve_search_scope takes as all conversations.
  if (room_id) panel.scope_entries.push_back(std::move(*room_id));
  panel.open_menu = SearchMenu::None;
  panel.full_view = false;
  panel.result_opened = false;
  ++panel.open_generation;
  reset_results_view(panel);
  start_message_search(u);
}

void open_search_all_rooms(RootUpdate& u, bool keep, const SearchOpening& window) {
  if (!open_search_panel(u, window)) return;
  SearchPanelState& panel = u.state.search_panel;
  panel.full_view = true;
  panel.result_opened = false;
  // With keep, the scope, selection and result limit stay, and a hit that is still loading may
  // still open, because open_generation is not raised.
  if (!keep) {
    panel.scope_entries.clear();
    ++panel.open_generation;
    reset_results_view(panel);
  }
  start_message_search(u);
}

void close_search_panel(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  // What was typed and found stays for the next opening.
  panel.open = false;
  panel.open_menu = SearchMenu::None;
  panel.searching = false;
  panel.opening_result = false;
  panel.result_opened = false;
  panel.resize.dragging = false;
  // The pause, the pool search and the loading of a hit are not cancelled. Raising both numbers
  // makes their results outdated even if the panel is open again by the time they arrive, when
  // checking `open` alone would let them in.
  ++panel.search_generation;
  ++panel.open_generation;
}

void set_search_query(RootUpdate& u, const std::string& text) {
  SearchPanelState& panel = u.state.search_panel;
  // Setting the same text again ends here, so it neither resets the selection and the result limit
  // nor restarts the pause.
  if (!panel.open || panel.query == text) return;
  panel.query = text;
  restart_message_search(u);
}

void toggle_search_scope_menu(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  toggle_menu(panel, SearchMenu::Scope);
  if (panel.open_menu == SearchMenu::None) u.focus("search-query");
}

void toggle_search_scope_picker(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  toggle_menu(panel, SearchMenu::ChooseChannels);
  const bool picking = panel.open_menu == SearchMenu::ChooseChannels;
  if (picking) panel.scope_filter.clear();
  u.focus(picking ? "search-scope-filter" : "search-query");
}

void set_search_scope_filter(RootUpdate& u, const std::string& text) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  panel.scope_filter = text;
}

void toggle_search_scope_entry(RootUpdate& u, const std::string& room_id) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  std::vector<std::string>& entries = panel.scope_entries;
  // Removing the last entry widens the search to all conversations, since an empty scope means no
  // restriction.
  if (std::find(entries.begin(), entries.end(), room_id) != entries.end()) std::erase(entries, room_id);
  else entries.push_back(room_id);
  restart_message_search(u);
}

void search_current_channel(RootUpdate& u) {
  RootState& state = u.state;
  const RoomSummary* room = state.selected_room();
  // Without a searchable room the scope and the open card stay unchanged.
  if (!room || room->kind == RoomKind::Space || room->kind == RoomKind::Invite) return;
  state.search_panel.scope_entries = {room->id};
  state.search_panel.open_menu = SearchMenu::None;
  u.focus("search-query");
  restart_message_search(u);
}

void search_everywhere(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  panel.scope_entries.clear();
  panel.open_menu = SearchMenu::None;
  restart_message_search(u);
}

// Unlike restart_message_search, this keeps the selection, the scroll position and a hit being
// opened, because the longer list continues the one on screen.
void show_more_search_results(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (panel.open) panel.result_limit = std::min(panel.result_limit + search_page_size, search_result_ceiling);
  start_message_search(u);  // at the ceiling the same search runs again
}

bool search_keys_act(const RootState& state, bool wide) {
  const SearchPanelState& panel = state.search_panel;
  return panel.open && state.main_view == MainView::Conversation && panel.open_menu == SearchMenu::None &&
         (!panel.result_opened || wide);
}

bool select_search_result(RootUpdate& u, bool next, bool wide) {
  SearchPanelState& panel = u.state.search_panel;
  const std::size_t n = panel.outcome.results.size();
  if (!search_keys_act(u.state, wide) || n == 0) return false;
  // With 5 results, next goes from 4 to 0 and previous from 0 to 4. A selection beyond the list,
  // say 7, goes back to 4 on previous and to 3 on next. The check for n == 0 above keeps the
  // remainder from dividing by zero.
  panel.selected = next ? (panel.selected + 1) % n : (panel.selected == 0 || panel.selected >= n ? n - 1 : panel.selected - 1);
  return true;
}

void set_search_author(RootUpdate& u, const std::string& text) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open || panel.author == text) return;
  panel.author = text;
  restart_message_search(u);
}

// Takes both dates in one call, so changing the two restarts the search once. The texts are stored
// as typed, readable or not; start_message_search judges them.
void set_search_dates(RootUpdate& u, const std::string& on_or_after, const std::string& before) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open || (panel.on_or_after == on_or_after && panel.before == before)) return;
  panel.on_or_after = on_or_after;
  panel.before = before;
  restart_message_search(u);
}

void toggle_search_filter_menu(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  toggle_menu(panel, SearchMenu::AddFilter);
  if (panel.open_menu == SearchMenu::None) u.focus("search-query");
}

void toggle_search_author_menu(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  toggle_menu(panel, SearchMenu::Author);
  u.focus(panel.open_menu == SearchMenu::Author ? "search-author" : "search-query");
}

void toggle_search_date_menu(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  toggle_menu(panel, SearchMenu::Date);
  u.focus(panel.open_menu == SearchMenu::Date ? "search-on-or-after" : "search-query");
}

// Sets the card instead of toggling it, so pressing the same chip twice leaves it open. Both date
// chips share one card, and an unknown key changes nothing.
void edit_search_filter(RootUpdate& u, const std::string& key) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  if (key == "author") panel.open_menu = SearchMenu::Author;
  else if (key == "after" || key == "before") panel.open_menu = SearchMenu::Date;
}

void toggle_search_sort_menu(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  toggle_menu(panel, SearchMenu::Sort);
  if (panel.open_menu == SearchMenu::None) u.focus("search-query");
}

void close_search_menus(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  panel.open_menu = SearchMenu::None;
  u.focus("search-query");
}

void toggle_search_history_menu(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  toggle_menu(panel, SearchMenu::History);
  if (panel.open_menu == SearchMenu::None) u.focus("search-query");
}

// From the narrow panel this expands. In full view with no conversation opened it collapses. In
// full view with one opened, full_view stays true and only result_opened is cleared, so it takes a
// second press to collapse.
void toggle_search_full_view(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  // Collapsing goes back beside the conversation that was opened from the panel, if one was.
  panel.full_view = panel.full_view ? panel.result_opened : true;
  panel.result_opened = false;
}

// The order is part of the request, so a change searches again instead of turning the present list
// around; with a result limit, the oldest hits may not be in that list.
void sort_search_results(RootUpdate& u, bool oldest_first) {
  SearchPanelState& panel = u.state.search_panel;
  panel.sort_oldest_first = oldest_first;
  panel.open_menu = SearchMenu::None;
  restart_message_search(u);
}

void start_message_search(RootUpdate& u) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  if (!panel.open || !state.session || !panel.store) return;
  auto after = port::parse_search_date(panel.on_or_after);
  auto before = port::parse_search_date(panel.before);
  std::optional<std::string> refused;
  // One refusal is reported, the first that applies. The order of the dates is compared only when
  // both are given, and equal dates are refused like reversed ones.
  if (!after) refused = after.error().text;
  else if (!before) refused = before.error().text;
  else if (*after && *before && **after >= **before) refused = ::tovren::search::date_order_text;
  if (refused) {
    // Makes a search already under way outdated, so its results cannot appear beneath the notice
    // about the dates.
    ++panel.search_generation;
    panel.searching = false;
    panel.notice = std::move(refused);
    panel.outcome = {};
    return;
  }
  // Three changes within the pause might take the numbers 7, 8 and 9. All three pauses end, but 7
  // and 8 no longer match in run_message_search, so only 9 searches.
  const std::uint64_t generation = ++panel.search_generation;
  panel.notice.reset();
  // Set from the start of the pause, not just during the search itself, so open_search_result
  // already refuses to open a hit from the list about to be replaced.
  panel.searching = true;
  u.request(effect::StepAfter{search_pause, [generation](RootUpdate& next) { run_message_search(next, generation); }});
}

void run_message_search(RootUpdate& u, std::uint64_t generation) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  // The session is checked again because it may have ended during the pause.
  if (!panel.open || panel.search_generation != generation || !state.session || !panel.store) return;
  ::tovren::search::SearchRequest request;
  // Resolved when the pause ends, against the room list of that moment.
  request.scope = resolve_search_scope(state, panel.scope_entries);
  request.text = panel.query;
  request.author = panel.author;
  // start_message_search has already refused unreadable dates, so the fallback is not expected to
  // matter; it would search without that bound.
  request.on_or_after = port::parse_search_date(panel.on_or_after).value_or(std::nullopt);
  request.before = port::parse_search_date(panel.before).value_or(std::nullopt);
  request.oldest_first = panel.sort_oldest_first;
  request.limit = panel.result_limit;
  u.start("search_messages",
          [session = state.session, store = panel.store, request = std::move(request)] {
            return search_local_index(session, store, request);
          },
          [generation](RootUpdate& next, Result<::tovren::search::SearchOutcome>&& outcome, std::uint64_t) {
            apply_search_outcome(next, generation, std::move(outcome));
          });
}

void apply_search_outcome(RootUpdate& u, std::uint64_t generation, Result<::tovren::search::SearchOutcome> outcome) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open || panel.search_generation != generation) return;
  panel.searching = false;
  // A failed search shows its notice and keeps the earlier results and selection.
  if (!outcome) {
    panel.notice = search_failed_prefix + outcome.error().full_text();
    return;
  }
  // The selected result stays selected where it moved to; otherwise the first is.
  const auto& old = panel.outcome.results;
  std::size_t selected = 0;
  // The selection may lie beyond the old list, for instance after refused dates emptied it. If the
  // hit at place 2 is now at place 5, 5 becomes selected; room and event must both match.
  if (panel.selected < old.size() && !outcome->results.empty()) {
    const auto& was = old[panel.selected];
    auto same = std::find_if(outcome->results.begin(), outcome->results.end(),
                             [&](const auto& r) { return r.room_id == was.room_id && r.event_id == was.event_id; });
    if (same != outcome->results.end()) selected = static_cast<std::size_t>(same - outcome->results.begin());
  }
  // `old` refers to panel.outcome, so the new results may be moved in only after the search
  // through the old ones.
  panel.selected = selected;
  panel.outcome = std::move(*outcome);
}

void open_search_result(RootUpdate& u, std::optional<std::size_t> index) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  // One opening at a time, and none while a search is pending, as the index could then point into
  // a list about to change.
  if (!state.session || !panel.open || panel.searching || panel.opening_result) return;
  const std::size_t at = index.value_or(panel.selected);
  if (at >= panel.outcome.results.size()) return;
  panel.selected = at;
  panel.opening_result = true;
  panel.notice.reset();
  // The ids are copied because the result list may be replaced before the context arrives.
  const HitOpen open{++panel.open_generation, panel.outcome.results[at].room_id, panel.outcome.results[at].event_id};
  u.start("open_search_result",
          [session = state.session, open] { return port::open_message_context(session, open.room_id, open.event_id); },
          [open](RootUpdate& next, Result<port::ContextPage>&& page, std::uint64_t) {
            apply_opened_search_result(next, open, std::move(page));
          });
}

void apply_opened_search_result(RootUpdate& u, const HitOpen& open, Result<port::ContextPage> page) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  if (!panel.open || panel.open_generation != open.generation) return;
  panel.opening_result = false;
  if (!page) {
    panel.notice = open_failed_prefix + page.error().full_text();
    return;
  }
  const auto& messages = page->page.messages;
  // Checked before navigating, so a page without the wanted message leaves the user in the present
  // conversation.
  if (std::none_of(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == open.event_id; })) {
    panel.notice = hit_unavailable_text;
    return;
  }
  // Looked up now, not when the hit was clicked: the room may have left the list while its
  // messages were loading.
  const RoomSummary* room = state.room_by_id(open.room_id);
  if (!room || room->kind == RoomKind::Space || room->kind == RoomKind::Invite) {
    panel.notice = hit_room_gone_text;
    return;
  }
  panel.result_opened = true;
  // A search still running would replace the list the user is working from.
  ++panel.search_generation;
  panel.searching = false;
  navigation::navigate_to_room(u, scope_for_room(state, *room), open.room_id);
  // Comes after the navigation, so on failure the user is already in the hit's room and just the
  // notice is added. The page is moved away here; `messages` must not be used below.
  if (!timeline::show_message_context(u, open.room_id, open.event_id, std::move(*page))) {
    panel.notice = hit_unavailable_text;
    return;
  }
  timeline::highlight_message(u, open.event_id);
}

void start_search_panel_resize(RootUpdate& u, float pointer_x) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  panel.resize = {true, pointer_x, panel.width};
}

void drag_search_panel_resize(RootUpdate& u, float pointer_x, bool left_held, float window_width) {
  SearchPanelState& panel = u.state.search_panel;
  // Tested first, so a drag whose release never reached the window ends at the next move.
  if (!left_held) {
    panel.resize.dragging = false;
    return;
  }
  if (!panel.resize.dragging || !panel.open) return;
  // Measured from the start of the drag: a start width of 400 at pointer 1000 gives 500 at pointer
  // 900. Because the last clamped width is not the base, moving past a limit and back lets the
  // edge follow the pointer again without an offset.
  float wanted = panel.resize.start_width + panel.resize.start_x - pointer_x;
  panel.width = std::clamp(wanted, 360.0f, search_panel_max_width(window_width));
}

void end_search_panel_resize(RootUpdate& u) { u.state.search_panel.resize.dragging = false; }

}  // namespace tovren::ui::search
