/*
 * Carries out the actions of the thread browser and the thread pane: opening, closing, loading
 * pages and following a thread. A request is started with the generation its part of the state has
 * at that moment, and the matching apply function drops the result if that generation has passed.
 * Browser and pane keep separate state and generations. Replies loaded into the pane also flow
 * back to the main timeline, whose roots take their summaries from them. In demo mode the lists
 * are filled from local data without a request.
 */
#include "ui/threads/threads_handlers.h"

#include <algorithm>
#include <utility>

#include "ui/window_avatars/avatar_cache.h"
#include "ui/composer/composer_actions.h"
#include "ui/composer/thread_composer.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/notifications/notifications_handlers.h"
#include "ui/app/root_update.h"
#include "ui/threads/thread_summaries.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui::threads {
namespace {

ThreadPaneState& pane_of(RootState& state) { return state.timeline.thread_pane; }

// The browser's list belongs to one room; another room's list is discarded before it shows.
void reset_browser_list(ThreadBrowserState& browser) {
  browser.threads.clear();
  browser.threads_next_batch.reset();
  browser.thread_list_error.reset();
  browser.threads_loading = false;
  // A page still under way carries the old number and is dropped by apply_thread_list_page, which
  // is why the loading flag can be cleared here.
  ++browser.thread_list_generation;
}

// The main timeline's roots count the pane's replies; only a changed summary replaces the list.
void refresh_thread_summaries_from_pane(RootState& state) {
  if (!state.timeline.messages) return;
  // The summaries are rewritten in place, so the work is done on a copy that can be compared with
  // the current list.
  std::vector<ChatMessage> messages = *state.timeline.messages;
  threads::attach_thread_summaries(messages, pane_of(state).messages);
  bool changed = false;
  // attach_thread_summaries keeps the size and order of the list, so the same index means the same
  // message.
  for (std::size_t i = 0; i < messages.size() && !changed; ++i) changed = !(messages[i].thread == (*state.timeline.messages)[i].thread);
  if (changed) state.timeline.replace_messages(std::move(messages));
}

// A failure is shown by its outermost message.
std::string text_of(const Error& e) { return e.text; }

}  // namespace

// The layer flag alone is not enough: after a change of room the list still belongs to the old
// one. An unset room_id never counts as shown.
bool thread_browser_shown(const RootState& state) {
  const ThreadBrowserState& b = state.threads;
  return state.layers.thread_browser && b.room_id && state.selected_room_id == b.room_id;
}

// The list, its token and its room stay, so opening again in the same room shows the old threads
// while the first page loads. Raising the generation drops a page still under way.
void close_thread_browser(RootState& state) {
  ThreadBrowserState& b = state.threads;
  b.threads_loading = false;
  state.layers.thread_browser = false;
  b.thread_list_error.reset();
  ++b.thread_list_generation;
}

void toggle_thread_browser(RootUpdate& u) {
  if (thread_browser_shown(u.state)) {
    close_thread_browser(u.state);
    return;
  }
  open_thread_browser(u);
}

void open_thread_browser(RootUpdate& u) {
  RootState& state = u.state;
  const RoomSummary* room = state.selected_room();
  if (!room) return;
  // One header panel at a time: the pinned messages give way.
  state.room_header.pinned.room_id.reset();
  // This must come before the load: it raises the generation the request captures and sets the
  // room its result is checked against.
  if (state.threads.room_id != room->id) {
    reset_browser_list(state.threads);
    state.threads.room_id = room->id;
  }
  state.layers.thread_browser = true;
  load_room_threads(u, false);
  u.focus("thread-browser-popover");
}

// Loads the first page, or the next one when `more` is set. Demo mode ignores `more` and rebuilds
// the list from the timeline's roots that have replies.
void load_room_threads(RootUpdate& u, bool more) {
  RootState& state = u.state;
  ThreadBrowserState& b = state.threads;
  const RoomSummary* room = state.selected_room();
  if (state.demo_mode) {
    if (!room) return;
    state.layers.thread_browser = true;
    b.room_id = room->id;
    b.threads.clear();
    if (state.timeline.messages)
      for (const ChatMessage& m : *state.timeline.messages)
        if (!m.thread.root && m.thread.reply_count > 0) b.threads.push_back(m);
    return;
  }
  // One load at a time: a call made while another runs is dropped, not queued.
  if (b.threads_loading || !state.session || !room) return;
  b.threads_loading = true;
  state.layers.thread_browser = true;
  b.thread_list_error.reset();
  std::optional<std::string> from = more ? b.threads_next_batch : std::nullopt;
  // The lambdas hold copies of the room id and the token, so selecting another room later does not
  // change what is asked for.
  u.start("list_room_threads",
          [session = state.session, room_id = room->id, from, generation = b.thread_list_generation] {
            return port::list_room_threads(session, room_id, from, generation);
          },
          [room_id = room->id, more](RootUpdate& next, Result<port::ThreadRootsPage>&& page, std::uint64_t generation) {
            apply_thread_list_page(next, std::move(page), generation, room_id, more);
          });
}

void apply_thread_list_page(RootUpdate& u, Result<port::ThreadRootsPage> page, std::uint64_t generation,
                            const std::string& room_id, bool more) {
  RootState& state = u.state;
  ThreadBrowserState& b = state.threads;
  // This comes before the loading flag is touched, since a late result must not clear the flag of
  // a newer request.
  if (b.thread_list_generation != generation || !state.selected_room() || state.selected_room_id != room_id ||
      b.room_id != room_id)
    return;
  b.threads_loading = false;
  if (!page) {
    // Threads already listed and the token stay, so the same page can be asked for again.
    b.thread_list_error = "Could not list threads: " + text_of(page.error());
    return;
  }
  // The old list is cleared only now that its replacement has arrived, so it stays visible during
  // a reload.
  if (!more) b.threads.clear();
  for (ChatMessage& root : page->roots) {
    // Pages can overlap; the copy already listed stays and the new one is skipped. If A and B are
    // listed and the page brings B and C, the list becomes A, B, C.
    const bool listed = std::any_of(b.threads.begin(), b.threads.end(), [&](const ChatMessage& m) { return m.event_id == root.event_id; });
    if (!listed) b.threads.push_back(std::move(root));
  }
  b.threads_next_batch = std::move(page->next_token);
  avatar::schedule_avatar_downloads(u);
}

void open_thread_pane(RootUpdate& u, const ChatMessage& message) {
  RootState& state = u.state;
  const RoomSummary* room = state.selected_room();
  if (!room) return;
  // Opening a reply opens the thread it belongs to.
  const std::string root_id = message.thread.root ? *message.thread.root : message.event_id;
  if (root_id.empty()) return;
  // The thread is already open, so its loaded replies are kept and only the focus moves.
  if (pane_of(state).thread_root == root_id && pane_of(state).thread_room_id == room->id) {
    close_thread_browser(state);
    u.focus("thread-composer-input");
    return;
  }
  // Opening a thread closes the browser and discards its list; the next opening loads it again.
  close_thread_browser(state);
  reset_browser_list(state.threads);
  ThreadPaneState pane = new_thread_pane_state();
  pane.thread_root = root_id;
  pane.thread_room_id = room->id;
  // The root shows at once when it is the message opened; the replies follow.
  if (!message.thread.root) pane.messages.push_back(message);
  // The new state replaces the old one whole, so no replies, error or token of the previous thread
  // remain. It must be in place before the two requests below, which read the room, root and
  // generation from it.
  pane_of(state) = std::move(pane);
  state.composer.thread_input_ready = true;
  // The draft key joins room and root, so the composer's draft belongs to this thread.
  state.composer.thread_draft_key = composer::thread_conversation_key(room->id, root_id);
  load_thread_replies(u, false);
  check_thread_subscription(u);
  u.focus("thread-composer-input");
}

void open_thread_for_row(RootUpdate& u, const std::string& row_key) {
  const ChatMessage* message = find_timeline_message(u.state, row_key);
  // A row that is pending or has no event id cannot be opened as a thread yet.
  if (!message || message->pending || message->event_id.empty()) return;
  // open_thread_pane changes the state the pointer was looked up in, so it is given a copy that
  // those changes cannot touch.
  const ChatMessage copy = *message;
  open_thread_pane(u, copy);
}

void close_thread_pane(RootUpdate& u) {
  RootState& state = u.state;
  // Without an open thread nothing happens, so the focus is not taken from where it is.
  if (!pane_of(state).thread_root) return;
  pane_of(state) = new_thread_pane_state();
  state.composer.thread_input_ready = false;
  state.composer.thread_draft_key.reset();
  // Rows of the thread that the homeserver took need no echo now that no list shows them.
  draft_ui::drop_echoed_pending_rows(state);
  u.focus("composer-input");
}

// Loads the newest page, or the one before the loaded replies when `older` is set. Demo mode
// ignores `older`, marks the thread as followed and shows the root with the replies stored for it.
void load_thread_replies(RootUpdate& u, bool older) {
  RootState& state = u.state;
  ThreadPaneState& pane = pane_of(state);
  if (state.demo_mode) {
    pane.follow_state = 1;
    if (!pane.thread_root || !state.timeline.messages) return;
    const RoomSummary* room = state.selected_room();
    for (const ChatMessage& m : *state.timeline.messages) {
      if (m.event_id != *pane.thread_root) continue;
      pane.messages = {m};
      if (!room) continue;
      const auto replies = state.demo.thread_replies.find({room->id, m.event_id});
      if (replies != state.demo.thread_replies.end())
        pane.messages.insert(pane.messages.end(), replies->second.begin(), replies->second.end());
    }
    return;
  }
  if (pane.loading || !state.session || !pane.thread_room_id || !pane.thread_root) return;
  // Without this check an empty token would ask for the newest page and treat it as an older one.
  if (older && !pane.older_token) return;
  pane.loading = true;
  pane.load_error.reset();
  std::optional<std::string> from = older ? pane.older_token : std::nullopt;
  u.start("load_thread_replies",
          [session = state.session, room_id = *pane.thread_room_id, root = *pane.thread_root, from, generation = pane.pane_generation] {
            return port::load_thread(session, room_id, root, from, generation);
          },
          [root = *pane.thread_root, older](RootUpdate& next, Result<RoomPage>&& page, std::uint64_t generation) {
            apply_thread_replies(next, std::move(page), generation, root, older);
          });
}

void apply_thread_replies(RootUpdate& u, Result<RoomPage> page, std::uint64_t generation, const std::string& root_id, bool older) {
  RootState& state = u.state;
  ThreadPaneState& pane = pane_of(state);
  // The root is compared as well as the generation, so a page never lands in another thread's
  // pane.
  if (pane.pane_generation != generation || pane.thread_root != root_id) return;
  pane.loading = false;
  if (!page) {
    pane.load_error = "Could not load thread: " + text_of(page.error());
    return;
  }
  if (older) {
    // An older page goes before what is loaded; a message on both keeps its newer copy.
    std::vector<ChatMessage> merged;
    for (ChatMessage& m : page->messages) {
      // With C and D loaded, an older page of A, B and C gives A, B, C, D, and C is the copy the
      // pane already had.
      const bool loaded = std::any_of(pane.messages.begin(), pane.messages.end(), [&](const ChatMessage& x) { return x.event_id == m.event_id; });
      if (!loaded) merged.push_back(std::move(m));
    }
    merged.insert(merged.end(), pane.messages.begin(), pane.messages.end());
    pane.messages = std::move(merged);
  } else {
    // A fresh page replaces everything, including older pages loaded before; the token set below
    // then continues from this page.
    pane.messages = std::move(page->messages);
  }
  // The root in the pane counts the replies the pane holds, as the conversation's copy does.
  threads::attach_thread_summaries(pane.messages);
  pane.older_token = std::move(page->older_token);
  pane.undecryptable_count = page->event_count;
  // The replies sent from here whose events came with the page give up their rows.
  draft_ui::drop_echoed_pending_rows(state);
  // The pane's messages must be final by now, since the timeline's roots count them.
  refresh_thread_summaries_from_pane(state);
  avatar::schedule_avatar_downloads(u);
  // The thread's newest reply is in view now: the read receipt of the thread follows it.
  notifications::mark_room_read_at_bottom(u);
}

// Only the room is known to have changed, not the thread, so any activity there reloads an open
// thread. The reload is skipped while another load runs.
void reload_open_thread_after_sync(RootUpdate& u, const std::set<std::string>& rooms_with_activity) {
  const ThreadPaneState& pane = pane_of(u.state);
  if (pane.thread_root && pane.thread_room_id && rooms_with_activity.contains(*pane.thread_room_id)) load_thread_replies(u, false);
}

void check_thread_subscription(RootUpdate& u) {
  RootState& state = u.state;
  ThreadPaneState& pane = pane_of(state);
  if (state.demo_mode || !state.session || !pane.thread_room_id || !pane.thread_root) return;
  // From here on set_thread_subscription and toggle_thread_follow do nothing until a result of the
  // same generation clears the flag.
  pane.follow_busy = true;
  pane.follow_notice.reset();
  u.start("check_thread_subscription",
          [session = state.session, room_id = *pane.thread_room_id, root = *pane.thread_root, generation = pane.pane_generation] {
            return port::check_thread_subscription(session, room_id, root, generation);
          },
          [](RootUpdate& next, Result<bool>&& followed, std::uint64_t generation) {
            apply_thread_subscription_check(next, std::move(followed), generation);
          });
}

// The shown state does not change yet; it follows only once the change has succeeded.
void set_thread_subscription(RootUpdate& u, bool subscribe) {
  RootState& state = u.state;
  ThreadPaneState& pane = pane_of(state);
  if (!state.session || !pane.thread_room_id || !pane.thread_root || pane.follow_busy) return;
  pane.follow_busy = true;
  u.start("change_thread_subscription",
          [session = state.session, room_id = *pane.thread_room_id, root = *pane.thread_root, generation = pane.pane_generation,
           subscribe] { return port::change_thread_subscription(session, room_id, root, subscribe, generation); },
          [subscribe](RootUpdate& next, Status&& changed, std::uint64_t generation) {
            apply_thread_subscription_change(next, std::move(changed), generation, subscribe);
          });
}

void apply_thread_subscription_check(RootUpdate& u, Result<bool> followed, std::uint64_t generation) {
  ThreadPaneState& pane = pane_of(u.state);
  if (pane.pane_generation != generation) return;
  pane.follow_busy = false;
  if (!followed) {
    // follow_state stays as it was, so a state of 2 still lets the button check again.
    pane.follow_notice = "Could not check thread notifications: " + text_of(followed.error());
    return;
  }
  pane.follow_state = *followed ? 1 : 0;
}

void apply_thread_subscription_change(RootUpdate& u, Status changed, std::uint64_t generation, bool subscribe) {
  ThreadPaneState& pane = pane_of(u.state);
  if (pane.pane_generation != generation) return;
  pane.follow_busy = false;
  if (!changed) {
    pane.follow_notice =
        "Thread notification change failed: " + text_of(changed.error()) + ". Your homeserver may not support subscriptions.";
    return;
  }
  // Unlike a check, a successful change also leaves a notice; a failed one keeps the former state.
  pane.follow_state = subscribe ? 1 : 0;
  pane.follow_notice = subscribe ? "Following thread" : "Thread unfollowed";
}

void toggle_thread_follow(RootUpdate& u) {
  const ThreadPaneState& pane = pane_of(u.state);
  if (pane.follow_busy) return;
  if (pane.follow_state == 2) {
    check_thread_subscription(u);
    return;
  }
  // State 0 asks to follow and 1 to unfollow; 2 has already gone to a new check, since there is
  // nothing known to reverse.
  set_thread_subscription(u, pane.follow_state == 0);
}

}  // namespace tovren::ui::threads
