/*
 * Copies what the thread browser and the thread pane show out of the root state into one snapshot,
 * without changing the state. The two parts are filled independently, so either can be open
 * without the other, and a part that is not open keeps the snapshot's defaults.
 */
#include "ui/threads/threads_builder.h"

#include "ui/app/root_state.h"
#include "ui/app/room_rules.h"
#include "ui/threads/thread_rows.h"
#include "ui/threads/threads_handlers.h"

namespace tovren::ui {

ThreadsSnapshot build_threads_snapshot(const RootState& root, const std::string& filter, std::int64_t now_ms) {
  ThreadsSnapshot s;
  const RoomSummary* room = root.selected_room();
  s.available = room && root.workspace_shown();
  if (s.available && threads::thread_browser_shown(root)) {
    const ThreadBrowserState& b = root.threads;
    s.browser_open = true;
    s.loading = b.threads_loading;
    s.error = b.thread_list_error.value_or("");
    // Demo mode has no pages to fetch, so a leftover token must not offer more.
    s.has_more = b.threads_next_batch.has_value() && !root.demo_mode;
    // arrange_threads expects the query in this trimmed, lowered form.
    const std::string query = threads::thread_filter_query(filter);
    for (const threads::ThreadListEntry& entry : threads::arrange_threads(b.threads, query, now_ms)) {
      ThreadRowSnapshot row;
      row.event_id = entry.root->event_id;
      row.preview = threads::thread_preview_text(entry.root->body);
      row.started_by = threads::thread_started_by(*entry.root);
      if (entry.activity) row.activity = threads::thread_activity_label(*entry.activity, now_ms);
      row.author = threads::thread_author_name(*entry.root);
      row.author_id = entry.root->sender;
      row.group_header = entry.group_header;
      s.rows.push_back(std::move(row));
    }
    // The empty text waits until loading has ended without an error; the query then tells a room
    // without threads from a filter that hides them all.
    if (!s.loading && s.error.empty() && s.rows.empty()) {
      s.empty_title = query.empty() ? "No threads yet" : "No matching threads";
      s.empty_text = query.empty() ? "Hover over a message and choose Reply in thread." : "Try another phrase or load more threads.";
    }
  }
  const ThreadPaneState& pane = root.timeline.thread_pane;
  // The pane's state can outlast a change of room, so it shows only while its own room is
  // selected.
  if (room && pane.thread_root && pane.thread_room_id == room->id) {
    s.pane_open = true;
    s.root_event_id = *pane.thread_root;
    s.replies_loading = pane.loading;
    s.replies_error = pane.load_error.value_or("");
    // 1 is followed and 2 is a state that could not be determined, for which the button offers
    // another check. While a request runs, the tooltip says so, but the label still follows the
    // state.
    s.followed = pane.follow_state == 1;
    s.follow_busy = pane.follow_busy;
    s.follow_label = s.followed ? "Unfollow thread" : pane.follow_state == 2 ? "Retry checking thread notifications" : "Follow thread";
    s.follow_tooltip = pane.follow_busy           ? "Updating thread notifications…"
                       : s.followed               ? "Following thread · Click to unfollow"
                       : pane.follow_state == 2   ? "Could not check thread notifications · Click to retry"
                                                  : "Not following thread · Click to follow";
    s.follow_notice = pane.follow_notice.value_or("");
    s.reply_placeholder = "Reply…";
  }
  return s;
}

}  // namespace tovren::ui
