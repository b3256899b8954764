// Threads on the Matrix side: one page of a room's thread roots, one thread's root and replies, a
// reply sent inside a thread, and whether the user follows a thread's notifications. Each has its
// body (run on the session runtime, where the client lives), its bounded task with its own time-out
// text, and, where the views call it, its UI-side entry.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/error.h"
#include "mx/api/request.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/conversion.h"

namespace tovren::matrix {

inline constexpr int thread_list_page_size = 30;
inline constexpr int thread_page_size = 50;
inline constexpr const char* thread_room_gone = "Conversation is no longer joined";
inline constexpr const char* thread_list_timed_out = "Loading threads timed out. Retry when connected.";
inline constexpr const char* thread_load_timed_out = "Loading this thread timed out. Retry when connected.";
inline constexpr const char* thread_reply_timed_out = "Sending timed out. Retry the saved thread reply.";
inline constexpr const char* thread_check_timed_out = "Checking thread notifications timed out";
inline constexpr const char* thread_change_timed_out = "Changing thread notifications timed out";
inline constexpr const char* thread_reply_failed = "Sending thread reply failed";

// The bounds of the thread operations; tests shorten them, the program never changes them.
struct ThreadTimeouts {
  std::chrono::milliseconds list{30000};
  std::chrono::milliseconds load{30000};
  std::chrono::milliseconds reply{120000};
  std::chrono::milliseconds subscription{20000};
};
ThreadTimeouts& thread_timeouts();

// The thread-list request of one page: "from" only when given, "limit" 30, and "include=all"
// always last; the stable path on homeservers that advertise Matrix 1.4 or later.
mx::http::Request thread_list_request(const std::string& room_id, const std::optional<std::string>& from,
                                      bool stable_path);
// The subscription endpoint of one thread (GET reads, PUT follows, DELETE unfollows).
mx::http::Request thread_subscription_request(QByteArray method, const std::string& room_id, const std::string& root);

// One page of the room's thread roots in the homeserver's order (newest activity first once the
// page's oldest-first list is walked from its end); `older_history` is the next page's token.
QCoro::Task<Result<TimelinePage>> list_threads(ClientPtr client, std::string room_id, std::optional<std::string> from);
QCoro::Task<Result<TimelinePage>> list_threads_task(std::optional<std::string> from, ClientPtr client, std::string room_id);

// The root and the replies of one thread, oldest first. The homeserver is asked for a page of the
// thread only when the cache holds no reply yet or `older_from` is given (the token the previous
// page ended at); `older_history` is where the next older page starts, none at the thread's start.
QCoro::Task<Result<TimelinePage>> load_thread_events(ClientPtr client, std::string room_id, std::string root_event_id,
                                                     std::optional<std::string> older_from);
QCoro::Task<Result<TimelinePage>> load_thread_task(ClientPtr client, std::string room_id, std::string root_event_id,
                                                   std::optional<std::string> older_from);

// The reply's content sent as "m.room.message" with the outbox entry's transaction id; the event id.
QCoro::Task<Result<std::string>> send_thread_reply(ClientPtr client, std::string room_id, nlohmann::json content,
                                                   std::string transaction_id);
QCoro::Task<Result<std::string>> send_thread_reply_task(ClientPtr client, std::string room_id, nlohmann::json content,
                                                        std::string transaction_id);

// Whether the user follows the thread (a not-found answer: no); follows it as a manual
// subscription, or stops following it.
QCoro::Task<Result<bool>> fetch_thread_subscription(ClientPtr client, std::string room_id, std::string root_event_id);
QCoro::Task<Result<bool>> fetch_thread_subscription_task(ClientPtr client, std::string room_id, std::string root_event_id);
QCoro::Task<Status> update_thread_subscription(ClientPtr client, std::string room_id, std::string root_event_id, bool subscribe);
QCoro::Task<Status> update_thread_subscription_task(ClientPtr client, std::string room_id, std::string root_event_id,
                                                    bool subscribe);

// UI-side entries: ids are parsed before anything is spawned; a spawned task that does not complete
// gives the operation's own text.
QCoro::Task<Result<TimelinePage>> list_room_threads(SessionPtr session, std::string room_id, std::optional<std::string> from);
QCoro::Task<Result<TimelinePage>> load_thread(SessionPtr session, std::string room_id, std::string root_event_id,
                                              std::optional<std::string> older_from);
// The reply text's content (answering `answered` when given, else falling back to the root) sent
// with the transaction id.
QCoro::Task<Result<std::string>> submit_thread_reply(SessionPtr session, std::string room_id, std::string root_event_id,
                                                     std::string text, std::optional<std::string> answered,
                                                     std::string transaction_id);
QCoro::Task<Result<bool>> check_thread_subscription(SessionPtr session, std::string room_id, std::string root_event_id);
QCoro::Task<Status> change_thread_subscription(SessionPtr session, std::string room_id, std::string root_event_id,
                                               bool subscribe);

}  // namespace tovren::matrix
