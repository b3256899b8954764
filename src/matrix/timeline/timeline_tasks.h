// The per-room timeline operations of the views: a page of the room's timeline from the event cache
// (back-paginating when needed), and the read state (read receipt, the unread mark). Each has its
// body (run on the session runtime, where the client lives), its bounded task and its UI-side entry.
#pragma once

#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/conversion.h"

namespace tovren::matrix {

inline constexpr int back_pagination_batch = 50;

// First-page mode (no anchor): what the cache holds, paginating first only when it holds nothing
// (unless `cached_only`). Older-page mode (an anchor, whose text is not read): one back-pagination
// step of 50 events. Loads of one room are serialised by its lock in `locks`.
QCoro::Task<Result<TimelinePage>> load_timeline_page(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                     std::string room_id, std::optional<std::string> older_anchor,
                                                     bool cached_only);
// load_timeline_page (not cached-only) within 30 seconds ("timed out waiting for the Matrix timeline task").
QCoro::Task<Result<TimelinePage>> load_room_messages_task(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                          std::string room_id, std::optional<std::string> older_anchor);
QCoro::Task<Result<TimelinePage>> load_room_messages(SessionPtr session, std::string room_id,
                                                     std::optional<std::string> older_anchor = std::nullopt);
// What this device already holds of the room (load_timeline_page cached-only: never a request to
// the homeserver), within 20 seconds ("Reading cached history timed out"); the search index reads it.
QCoro::Task<Result<TimelinePage>> read_cached_history_task(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                           std::string room_id);
QCoro::Task<Result<TimelinePage>> read_cached_history(SessionPtr session, std::string room_id);

// Unread: sets the room's "m.marked_unread" to true, no receipt. Read: an "m.read" receipt for the
// given event, else the newest cached event, else the newest event the homeserver lists, then
// "m.marked_unread" false.
QCoro::Task<Status> mark_read_request(std::string room_id, std::optional<std::string> event_id, bool unread, ClientPtr client);
// mark_read_request within 30 seconds ("read status timed out; try again").
QCoro::Task<Status> mark_read_task(std::string room_id, std::optional<std::string> event_id, bool unread, ClientPtr client);
QCoro::Task<Status> mark_read(SessionPtr session, std::string room_id, std::optional<std::string> event_id, bool unread);

// The room the client knows (any membership), or "room is not joined"; a malformed id gives the
// parser's text.
QCoro::Task<Result<mx::Room>> known_room(mx::Client& client, const std::string& room_id);

}  // namespace tovren::matrix
