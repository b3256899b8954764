// What the notification family does to the root state: a room's notification level saved on the
// homeserver, the automatic read receipt of the conversation in view, Mark as Read for a scope, and
// the local marks re-applied to every new room list.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/app/root_update.h"
#include "ui/session_port/read_state.h"

namespace tovren::ui::notifications {

inline constexpr const char* notification_task_failed = "Matrix notification settings task failed";

// The receipt bookkeeping's key of a conversation: the room, and the open thread's root.
std::string conversation_key(const std::string& room_id, const std::optional<std::string>& thread_root);

// A click on a level of the picker (none: follow the default). One change per room at a time.
void set_room_notification_mode(RootUpdate& u, const std::string& room_id, std::optional<NotificationLevel> choice);
void apply_notification_mode_result(RootUpdate& u, const std::string& room_id, std::optional<NotificationLevel> choice,
                                    const Status& result);

// Sends the read receipt of the conversation in view when the user sees its newest end.
void mark_room_read_at_bottom(RootUpdate& u);
void apply_receipt_result(RootUpdate& u, const RoomSummary& room, const std::optional<std::string>& thread_root,
                          const std::string& event_id, const std::string& key, std::optional<std::uint64_t> activity,
                          const Status& result);
// The conversation's list reports whether it is at its newest end.
void set_timeline_at_end(RootUpdate& u, bool at_end);

// "Mark as Read" of the scope menu: every room of the current scope that shows unread activity.
void mark_scope_read(RootUpdate& u);

// Which change a read-status result belongs to.
enum class ReadChange { Read, Unread };
// One room's result of a read or unread change started by `session`, with the room's activity mark
// at the start (none when the marks held none): dropped for another session; otherwise the room is
// no longer in flight, and a failure is said in the pending notice and the room's error line, a
// success marks the room in the list (unless it showed newer activity since the start).
void apply_read_status(RootUpdate& u, const SessionHandle& session, ReadChange change, const port::RoomReadResult& result,
                       std::optional<std::uint64_t> start_activity);

// The popup's close button.
void close_notification_popup(RootUpdate& u);

// Re-applies the local marks to a room list about to be installed; `new_activity` holds the rooms
// this refresh brought new events to.
void reapply_marks(RootState& state, std::vector<RoomSummary>& rooms, const std::set<std::string>& new_activity);

}  // namespace tovren::ui::notifications
