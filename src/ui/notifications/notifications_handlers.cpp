/*
 * Changes notification levels and read state through the session port and brings the results back
 * into the root. A starting function checks the state and records what is in flight; its applying
 * function clears or keeps that record and alters the room list only after a success. Results look
 * the room up again by id, because the list may have changed while the request ran. Successful
 * changes also involve the local marks, which reapply_marks hands on for later room lists.
 */
#include "ui/notifications/notifications_handlers.h"

#include <algorithm>

#include "ui/app/overlay_layers.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_access.h"
#include "ui/session_port/notification_mode.h"

namespace tovren::ui::notifications {

namespace {

// The newest loaded message a receipt may name: sent (not a local echo), with an event id, a reply
// of the open thread when there is one (its root belongs to the main timeline), else of the main
// timeline.
const ChatMessage* receipt_target(const RootState& state, const std::optional<std::string>& thread_root) {
  const std::vector<ChatMessage>& messages = thread_root ? state.timeline.thread_pane.messages : *state.timeline.messages;
  // Walks from the back, where the newest message is, so the first match is the newest one.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->pending || it->event_id.empty()) continue;
    const std::optional<std::string>& root = it->thread.root;
    // A message that names itself as root counts as part of the main timeline. With thread $a
    // open, a reply $b rooted in $a is taken and $a itself is passed over; with no thread open it
    // is the reverse.
    const bool in_thread = root && *root != it->event_id;
    if (thread_root ? in_thread && root == thread_root : !in_thread) return &*it;
  }
  return nullptr;
}

}  // namespace

std::string conversation_key(const std::string& room_id, const std::optional<std::string>& thread_root) {
  // The main timeline and each thread get separate keys, so a receipt sent for one does not hold
  // back the other. The control character keeps the two ids apart.
  return thread_root ? room_id + '\x1f' + *thread_root : room_id;
}

void set_room_notification_mode(RootUpdate& u, const std::string& room_id, std::optional<NotificationLevel> choice) {
  NotificationsState& n = u.state.notifications;
  if (!u.state.session) return;
  // Comes after the session check: a room inserted without a request being started would stay in
  // the saving set, with no result to remove it.
  if (!n.saving.insert(room_id).second) return;  // one change per room at a time
  n.room_action_errors.erase(room_id);
  u.start("set_room_notification_mode",
          [session = u.state.session, room_id, choice] { return port::set_room_notification_mode(session, room_id, choice); },
          [room_id, choice](RootUpdate& next, Status&& result, std::uint64_t) {
            apply_notification_mode_result(next, room_id, choice, result);
          });
}

void apply_notification_mode_result(RootUpdate& u, const std::string& room_id, std::optional<NotificationLevel> choice,
                                    const Status& result) {
  NotificationsState& n = u.state.notifications;
  // Removed on success and failure alike, so that the user can choose again after an error.
  n.saving.erase(room_id);
  if (!result) {
    n.room_action_errors[room_id] = "Could not save notifications: " + result.error().full_text() + ". Try again.";
    return;
  }
  auto found = u.state.room_index.find(room_id);
  if (found == u.state.room_index.end()) return;
  RoomSummary& room = u.state.rooms[found->second];
  // Without a choice the room takes its default: with default Mentions the mode becomes Mentions
  // and the inherited flag is set.
  room.notification_mode = choice.value_or(room.notification_default);
  room.notification_inherited = !choice;
  n.marks.modes[room_id] = ModeMark{room.notification_mode, room.notification_inherited};
}

// Can be called whenever something it depends on may have changed. No state is touched until every
// check has passed, so a call that comes too early does not prevent a later one from sending.
void mark_room_read_at_bottom(RootUpdate& u) {
  RootState& state = u.state;
  NotificationsState& n = state.notifications;
  if (state.main_view != MainView::Conversation) return;
  // With an overlay open, the conversation is not taken as being read.
  if (topmost_overlay_layer(state.layers)) return;
  if (!state.keyboard.window_active || !n.timeline_at_end) return;
  const RoomSummary* room = state.selected_room();
  if (!room || !state.session) return;
  // The loaded messages must be this room's, with no first page still coming.
  if (state.loops.page_room != room->id || state.loops.startup.first_messages_room == room->id) return;
  // A stretch of history shows the live end only once nothing newer is left to page in: the end
  // of a window with newer messages beyond it is not the newest message.
  const TimelineState& t = state.timeline;
  if (t.jump_loading) return;
  if (t.history_window && (t.history_window->newer_token || t.history_window->newer_loading)) return;
  const std::optional<std::string> thread_root = t.thread_pane.thread_root;
  // While the thread is loading, its last message in the pane need not be its newest.
  if (thread_root && t.thread_pane.loading) return;
  if (!shows_unread(*room)) return;
  const ChatMessage* target = receipt_target(state, thread_root);
  if (!target) return;
  const std::string key = conversation_key(room->id, thread_root);
  // The event is recorded before the request starts, so repeated calls send nothing more for it:
  // after $5 is recorded, another call with $5 returns, while $6 replaces it and is sent.
  auto [entry, inserted] = n.receipted_events.try_emplace(key, target->event_id);
  if (!inserted) {
    if (entry->second == target->event_id) return;
    entry->second = target->event_id;
  }
  // The room and its activity counter are captured as they are now, so the result can be judged
  // against the state the receipt was sent for.
  u.start("save_conversation_read_state",
          [session = state.session, room_id = room->id, thread_root, event_id = target->event_id] {
            return port::save_conversation_read_state(session, room_id, thread_root, event_id);
          },
          [room = *room, thread_root, event_id = target->event_id, key, activity = n.marks.activity_of(room->id)](
              RootUpdate& next, Status&& result, std::uint64_t) {
            apply_receipt_result(next, room, thread_root, event_id, key, activity, result);
          });
}

void apply_receipt_result(RootUpdate& u, const RoomSummary& room, const std::optional<std::string>& thread_root,
                          const std::string& event_id, const std::string& key, std::optional<std::uint64_t> activity,
                          const Status& result) {
  NotificationsState& n = u.state.notifications;
  auto entry = n.receipted_events.find(key);
  // If $6 was recorded while the receipt for $5 was running, the result for $5 no longer matches
  // and is dropped, its failure included.
  if (entry == n.receipted_events.end() || entry->second != event_id) return;  // a newer receipt supersedes this one
  if (!result) {
    // Forgetting the event allows another try; if it stayed, the next call would take it as
    // already sent.
    n.receipted_events.erase(entry);
    u.state.status_text = "Could not save read state: " + result.error().full_text();
    return;
  }
  // A thread's receipt says nothing about the main timeline, so the room's own unread state stays.
  if (thread_root) return;
  auto found = u.state.room_index.find(room.id);
  if (found == u.state.room_index.end()) return;
  apply_local_read_mark(n.marks, u.state.rooms[found->second], false, room.latest_activity, activity);
}

void set_timeline_at_end(RootUpdate& u, bool at_end) {
  // Stored first, because mark_room_read_at_bottom reads this flag.
  u.state.notifications.timeline_at_end = at_end;
  if (at_end) mark_room_read_at_bottom(u);
}

void mark_scope_read(RootUpdate& u) {
  RootState& state = u.state;
  NotificationsState& n = state.notifications;
  std::vector<RoomSummary> selection;
  {
    // The inner block ends the index before the state it was built from is changed. Rooms are
    // copied, since the work outlives this call and the list may be replaced meanwhile.
    ScopeIndex index(state);
    for (const RoomSummary& room : state.rooms)
      if (shows_unread(room) && index.in_scope(state.scope, room)) selection.push_back(room);
  }
  state.sidebar.header_menu_open = false;
  if (!state.session) return;
  // Rooms with a read change still running are left out, so a second click does not send them
  // twice.
  std::erase_if(selection, [&](const RoomSummary& room) {
    return room.kind == RoomKind::Invite || n.read_changes_pending.contains(room.id);
  });
  if (selection.empty()) return;
  // Each room's activity counter at the start, so a room active meanwhile keeps its new activity.
  std::map<std::string, std::optional<std::uint64_t>> start;
  for (const RoomSummary& room : selection) {
    n.read_changes_pending.insert(room.id);
    n.room_action_errors.erase(room.id);
    start[room.id] = n.marks.activity_of(room.id);
  }
  u.request(effect::StartWork{"mark_rooms_read", [session = state.session, selection = std::move(selection), start = std::move(start)](RootLink root) mutable {
    port::mark_rooms_read(session, std::move(selection), [root, start](Outcome<port::RoomReadResult> outcome) {
      if (!root) return;
      // `start` has an entry for each room handed to the port; at() throws for any other id.
      const std::optional<std::uint64_t> activity = start.at(outcome.value.room.id);
      root.update([&](RootUpdate& next) { apply_read_status(next, outcome.session, ReadChange::Read, outcome.value, activity); });
    });
  }});
}

void apply_read_status(RootUpdate& u, const SessionHandle& session, ReadChange change, const port::RoomReadResult& result,
                       std::optional<std::uint64_t> start_activity) {
  // Tested before the pending set is touched, as the same room id may be in flight for the new
  // session.
  if (u.state.session != session) return;  // a change of an earlier session
  NotificationsState& n = u.state.notifications;
  const std::string& id = result.room.id;
  const bool unread = change == ReadChange::Unread;
  // Done before the outcome is looked at, so a failed room can be tried again.
  n.read_changes_pending.erase(id);
  if (!result.result) {
    const std::string error = result.result.error().full_text();
    u.state.pending_notice = "Could not save read status: " + error + ". Try again from the conversation menu.";
    n.room_action_errors[id] = std::string("Could not mark ") + (unread ? "unread" : "read") + ": " + error + ". Try again.";
    return;
  }
  auto found = u.state.room_index.find(id);
  if (found == u.state.room_index.end()) return;  // left meanwhile; the regions are pushed all the same
  apply_local_read_mark(n.marks, u.state.rooms[found->second], unread, result.room.latest_activity, start_activity);
}

void close_notification_popup(RootUpdate& u) { u.state.sidebar.notification_popup_room.reset(); }

// Works on the list passed in, not on state.rooms, so it has to run before that list is installed.
void reapply_marks(RootState& state, std::vector<RoomSummary>& rooms, const std::set<std::string>& new_activity) {
  reapply_local_read_marks(state.notifications.marks, rooms, new_activity);
}

}  // namespace tovren::ui::notifications
