#include "ui/threads/threads_handlers.h"
#include "ui/timeline/room_switch.h"

#include "ui/members/members_handlers.h"

#include "ui/notifications/notifications_handlers.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "ui/regions/render_cause.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_update.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/live_page.h"
#include "ui/threads/thread_summaries.h"
#include "ui/timeline/timeline_cache_bound.h"

namespace tovren::ui::timeline {

namespace {

using Clock = std::chrono::steady_clock;

// Asks the list for a place (by default its newest row), which also counts as its position until
// the list reports one.
void ask_scroll(TimelineState& t, TimelineScroll place = {}) {
  t.scroll_request = {t.scroll_request.number + 1, place};
  t.scroll = place;
}

// A fetch of one page, with its timing line while timeline profiling is on.
QCoro::Task<Outcome<Result<RoomPage>>> timed_page(SessionHandle session, std::string room_id, std::optional<std::string> token) {
  const bool profiling = profile_settings().enabled;
  const Clock::time_point start = Clock::now();
  const bool older = token.has_value();
  auto outcome = co_await load_room_page(std::move(session), room_id, std::move(token));
  if (profiling)
    write_profile_line(std::string(older ? "tovren older-page fetch: room=" : "tovren timeline fetch: room=") + room_id +
                       " elapsed=" + format_short_duration(Clock::now() - start) + "\n");
  co_return outcome;
}

bool thread_open(const RootState& state) { return state.timeline.thread_pane.thread_root.has_value(); }

// Whether paging the room writes its progress on the status line: always when the user asked for
// it; an automatic fill stays quiet in the room that took a left one's place.
bool reports_paging(const TimelineState& t, bool fill, const std::string& room_id) {
  return !fill || t.quiet_fill_room != room_id;
}

}  // namespace

void clear_timeline(RootState& state) {
  TimelineState& t = state.timeline;
  t.replace_messages({});
  t.unattached_reactions.clear();
  t.older_page_token.reset();
  t.timeline_notice.reset();
  t.gap_unfilled = false;
  state.undecryptable_count = 0;
  ask_scroll(t);
}

void record_scroll(RootState& state, const std::string& room_id, TimelineScroll place) {
  if (state.selected_room_id != room_id) return;
  state.timeline.scroll = place;
}

void stash_current_timeline(RootState& state) {
  TimelineState& t = state.timeline;
  const RoomSummary* room = state.selected_room();
  if (thread_open(state) || !room || t.loading_room_id == room->id) return;
  // Timeline view: a history window is not the room's timeline; the room's live end is read again.
  if (t.history_window && t.history_window->room_id == room->id) return;
  const bool empty = !t.messages || t.messages->empty();
  if (empty && t.timeline_cache.contains(room->id)) return;
  TimelineCacheEntry entry;
  if (t.messages) entry.messages = SharedMessages(t.messages);
  entry.unattached_reactions = std::exchange(t.unattached_reactions, {});
  entry.older_page_token = t.older_page_token;
  entry.timeline_notice = t.timeline_notice;
  entry.page_event_count = state.undecryptable_count;
  entry.scroll = t.scroll;
  entry.bytes = cache_entry_bytes(entry);
  entry.last_used = ++t.timeline_cache_uses;
  t.timeline_cache.insert_or_assign(room->id, std::move(entry));
  bound_timeline_cache(t, room->id);
}

bool restore_cached_timeline(RootUpdate& u, const std::string& room_id) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  auto found = t.timeline_cache.find(room_id);
  if (found == t.timeline_cache.end()) return false;
  TimelineCacheEntry& entry = found->second;
  entry.last_used = ++t.timeline_cache_uses;
  t.unattached_reactions = entry.unattached_reactions;
  t.older_page_token = entry.older_page_token;
  t.timeline_notice = entry.timeline_notice;
  state.undecryptable_count = entry.page_event_count;
  t.show_messages(entry.messages);
  ask_scroll(t, entry.scroll);
  // The shown page is this room's: the refresh loop need not fetch it for being new.
  state.loops.page_room = room_id;
  return true;
}

void switch_to_room(RootUpdate& u, std::size_t index) {
  RootState& state = u.state;
  if (index >= state.rooms.size()) return;
  const RoomSummary room = state.rooms[index];
  const RoomKind kind = effective_room_kind(state, room);
  state.main_view = MainView::Conversation;
  state.previewed_room_id.reset();

  // The room opened is the most recently used: keeping the one left lets others go first.
  touch_cached_timeline(state.timeline, room.id);
  stash_current_timeline(state);
  // Timeline view: the history window and a jump still on its way stay with the room left.
  state.timeline.history_window.reset();
  state.timeline.jump_loading.reset();
  state.timeline.highlighted_event_id.reset();
  // Message actions: an open message menu belongs to a row of the room left.
  state.timeline.message_menu_row.reset();
  state.timeline.thread_pane = new_thread_pane_state();
  threads::close_thread_browser(state);
  const std::optional<std::string> previous = state.selected_room_id;
  if (previous && *previous != room.id && state.typing.own_typing_room == previous)
    u.request(effect::EndOwnTyping{*previous});
  // Member panel: the filter, a confirmation and the banned list belong to the room left.
  if (previous != room.id) members::forget_room_choices(state.members);
  // An id typed to invite someone into the room left is not meant for this one.
  if (previous != room.id && !state.members.invite_text.empty()) {
    state.members.invite_text.clear();
    u.request(effect::ReplaceInputText{InputName::MemberInvite, {}});
  }
  // Search: a conversation chosen while the panel is open is shown beside it.
  if (previous != room.id) show_beside_opened_conversation(state.search_panel);
  state.selected_room_id = room.id;
  // What the status line said about the room left is over.
  end_reports_outside_room(state, room.id);
  state.timeline.older_page_loading.reset();
  state.timeline.quiet_fill_room.reset();

  // A voice channel is shown without its messages; joining its call is the call's to offer.
  if (kind == RoomKind::Voice) {
    state.timeline.loading_room_id.reset();
    clear_timeline(state);
    return;
  }

  const bool restored = restore_cached_timeline(u, room.id);
  const bool stale = state.loops.rooms_with_new_events.contains(room.id);
  const bool needs_load = state.session && (!restored || stale);
  if (needs_load) state.timeline.loading_room_id = room.id;
  else state.timeline.loading_room_id.reset();
  if (!restored) clear_timeline(state);
  // The demo workspace holds its conversations whole in memory; they are newer than any kept copy.
  if (auto page = state.timeline.local_pages.find(room.id); page != state.timeline.local_pages.end())
    state.timeline.show_messages(page->second);
  // Until the list reports, the place it is asked to take tells whether the newest row shows.
  state.notifications.timeline_at_end = state.timeline.scroll.at_newest;
  if (!needs_load) {
    notifications::mark_room_read_at_bottom(u);  // shown from what was kept
    // A fill cut short when the room was left, or chosen again, goes on from where it was.
    if (state.timeline.messages && state.timeline.messages->size() < fill_target) load_older_messages(u, true);
    return;
  }
  u.start("load_switched_room", [session = state.session, room_id = room.id] { return timed_page(session, room_id, std::nullopt); },
          [room_id = room.id](RootUpdate& next, Result<RoomPage>&& page, std::uint64_t) {
            apply_switched_room_page(next, room_id, std::move(page));
          });
}

void install_first_page(RootUpdate& u, const std::string& room_id, RoomPage page) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  add_reactions(t, std::move(page.unattached_reactions));
  attach_reactions(t, page.messages);
  threads::keep_thread_roots_with_summaries(page.messages);
  t.replace_messages(std::move(page.messages));
  t.older_page_token = std::move(page.older_token);
  t.timeline_notice.reset();
  t.gap_unfilled = false;
  state.undecryptable_count = page.event_count;
  state.loops.rooms_with_new_events.erase(room_id);
  state.loops.page_room = room_id;
  ++state.loops.message_page_generation;
  ask_scroll(t);
  state.notifications.timeline_at_end = true;
  if (t.messages->size() < fill_target) load_older_messages(u, true);
  // The room's newest messages are on screen now: it is read where the user can see it.
  notifications::mark_room_read_at_bottom(u);
}

void apply_switched_room_page(RootUpdate& u, const std::string& room_id, Result<RoomPage> page) {
  RootState& state = u.state;
  if (thread_open(state) || state.selected_room_id != room_id || !state.selected_room()) return;
  if (state.timeline.loading_room_id == room_id) state.timeline.loading_room_id.reset();
  // Event links: a jump that opened the room shows its message's history window; the live end is
  // read again when the user returns to it.
  if (state.timeline.history_window && state.timeline.history_window->room_id == room_id) {
    state.loops.rooms_with_new_events.insert(room_id);
    return;
  }
  if (!page) {
    // The rows stay as they were (cached or empty); the room stays out of date for the next try.
    report_room_status(state, switch_failed_prefix + page.error().full_text(), room_id, StatusTopic::Conversation);
    state.loops.rooms_with_new_events.insert(room_id);
    return;
  }
  install_first_page(u, room_id, std::move(*page));
}

void load_older_messages(RootUpdate& u, bool fill) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  // The thread pane pages its own replies.
  if (thread_open(state) || t.older_page_loading) return;
  const RoomSummary* room = state.selected_room();
  if (!state.session || !room || !t.older_page_token) return;
  OlderPageFetch fetch{room->id, *t.older_page_token};
  // Timeline view: a history window pages its older messages from the homeserver.
  if (in_history_window(state)) {
    load_older_window_page(u, fetch);
    return;
  }
  t.older_page_loading = fetch;
  if (reports_paging(t, fill, room->id)) report_room_status(state, loading_older_text, room->id, StatusTopic::Conversation);
  u.start("load_older_page",
          [session = state.session, fetch] { return timed_page(session, fetch.room_id, fetch.token); },
          [fetch, fill](RootUpdate& next, Result<RoomPage>&& page, std::uint64_t) {
            const Clock::time_point start = Clock::now();
            apply_older_page(next, fetch, fill, std::move(page));
            if (profile_settings().enabled) {
              const std::size_t held = next.state.timeline.messages ? next.state.timeline.messages->size() : 0;
              write_profile_line("tovren older-page apply: room=" + fetch.room_id + " messages=" + std::to_string(held) +
                                 " elapsed=" + format_short_duration(Clock::now() - start) + "\n");
            }
          });
}

void apply_older_page(RootUpdate& u, const OlderPageFetch& fetch, bool fill, Result<RoomPage> page) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  if (t.older_page_loading != fetch) return;
  t.older_page_loading.reset();
  if (thread_open(state) || state.selected_room_id != fetch.room_id || !state.selected_room()) return;
  if (!page) {
    report_room_status(state, older_failed_prefix + page.error().full_text(), fetch.room_id, StatusTopic::Conversation);
    return;
  }
  // In front of the loaded rows; a row the list holds already (a refresh read it meanwhile) stays once.
  std::vector<ChatMessage> merged;
  const std::vector<ChatMessage> none;
  const std::vector<ChatMessage>& loaded = t.messages ? *t.messages : none;
  std::unordered_set<std::string> present;
  for (const ChatMessage& m : loaded)
    if (!m.event_id.empty()) present.insert(m.event_id);
  merged.reserve(page->messages.size() + loaded.size());
  for (ChatMessage& m : page->messages)
    if (m.event_id.empty() || !present.contains(m.event_id)) merged.push_back(std::move(m));
  merged.insert(merged.end(), loaded.begin(), loaded.end());
  add_reactions(t, std::move(page->unattached_reactions));
  attach_reactions(t, merged);
  threads::keep_thread_roots_with_summaries(merged);  // replies of the older page count for their roots
  t.replace_messages(std::move(merged));
  t.older_page_token = std::move(page->older_token);
  state.undecryptable_count += page->event_count;
  // The page's own "loading" report ends; a notice set meanwhile (a link being opened) stays.
  if (reports_paging(t, fill, fetch.room_id) && state.status_text == loading_older_text)
    report_room_status(state, older_loaded_text, fetch.room_id, StatusTopic::Conversation);
  if (fill) {
    ask_scroll(t);
    state.notifications.timeline_at_end = true;
    if (t.older_page_token && t.messages->size() < fill_target) load_older_messages(u, true);
  }
  // A page of the conversation came in: the receipt is looked at again, as after every page.
  notifications::mark_room_read_at_bottom(u);
}

}  // namespace tovren::ui::timeline
