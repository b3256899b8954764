// The session side of threads: a page of a room's thread roots, one thread's messages, a reply sent
// inside a thread, and reading or changing whether the user follows a thread.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"
#include "ui/session_port/timeline_pages.h"

namespace tovren::ui::port {

// Thread roots in the homeserver's order (newest activity first) and the next page's token.
struct ThreadRootsPage {
  std::vector<ChatMessage> roots;
  std::optional<std::string> next_token;
};

// `generation` is handed back unchanged, so the caller can tell a result it no longer waits for.
QCoro::Task<Outcome<Result<ThreadRootsPage>>> list_room_threads(SessionHandle session, std::string room_id,
                                                                std::optional<std::string> from, std::uint64_t generation);
// The thread's root and replies, oldest first; `older_from` asks for the page before that token.
QCoro::Task<Outcome<Result<RoomPage>>> load_thread(SessionHandle session, std::string room_id, std::string root_event_id,
                                                   std::optional<std::string> older_from, std::uint64_t generation);
// A reply in the thread with the outbox entry's transaction id (answering `answered` when given);
// the event id.
QCoro::Task<Result<std::string>> submit_thread_reply(SessionHandle session, std::string room_id, std::string root_event_id,
                                                     std::string text, std::optional<std::string> answered,
                                                     std::string transaction_id);
QCoro::Task<Outcome<Result<bool>>> check_thread_subscription(SessionHandle session, std::string room_id,
                                                             std::string root_event_id, std::uint64_t generation);
QCoro::Task<Outcome<Status>> change_thread_subscription(SessionHandle session, std::string room_id, std::string root_event_id,
                                                        bool subscribe, std::uint64_t generation);

}  // namespace tovren::ui::port
