/*
 * Marks rooms read, either a group at once or a single conversation. For a group, schedule starts
 * run_one coroutines that report over an inner channel; each outcome received there is passed to
 * the caller's channel and frees a place for the next room. For a conversation, the ids are
 * checked first, then a time-limited body sends the receipt if it is needed and clears the
 * marked-unread flag.
 */
#include "matrix/timeline/read_receipts.h"

#include <chrono>

#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"
#include "mx/base/ids.h"

namespace tovren::matrix {

namespace {

// The request is given a reference to `room`, so the room stays in this frame and is moved into
// the outcome only once the request has finished.
QCoro::Task<> run_one(RoomReadRequest request, RoomSummary room, Sender<RoomReadOutcome> done) {
  auto pending = request(room);
  Status result = co_await std::move(pending);
  done.send(RoomReadOutcome{std::move(result), std::move(room)});
}

// With 8 rooms and a limit of 6, six start at once; the first two outcomes start the seventh and
// eighth, and the later ones only bring `running` down to 0. That count ends the loop, because
// `done_tx` is held here and the inner channel does not close by itself.
QCoro::Task<> schedule(std::vector<RoomSummary> rooms, RoomReadRequest request, Sender<RoomReadOutcome> out) {
  auto [done_tx, done_rx] = make_channel<RoomReadOutcome>();
  std::size_t next = 0;
  std::size_t running = 0;
  auto start_next = [&]() {
    // The task is not awaited: a QCoro task starts when called and runs on after its Task object
    // is gone. The moved-from room is not read again, as `next` moves past it.
    run_one(request, std::move(rooms[next]), done_tx);
    ++next;
    ++running;
  };
  while (running < mark_read_in_flight_limit && next < rooms.size()) start_next();
  while (running > 0) {
    auto finished = co_await done_rx.receive();
    if (finished.outcome != Receiver<RoomReadOutcome>::Outcome::value) break;
    --running;
    // A consumer that stopped reading gets no further requests.
    if (!out.send(std::move(*finished.value))) co_return;
    if (next < rooms.size()) start_next();
  }
}

}  // namespace

Receiver<RoomReadOutcome> mark_rooms_read_with(std::vector<RoomSummary> rooms, RoomReadRequest request) {
  auto [tx, rx] = make_channel<RoomReadOutcome>();
  schedule(std::move(rooms), std::move(request), std::move(tx));
  // `rx` is a structured binding, which a return statement does not move implicitly.
  return std::move(rx);
}

Receiver<RoomReadOutcome> mark_rooms_read(SessionPtr session, std::vector<RoomSummary> rooms, bool unread) {
  RoomReadRequest request = [session, unread](const RoomSummary& room) {
    // mark_read looks for the newest event itself only when no event id is given.
    return mark_read(session, room.id, room.latest_event_id, unread);
  };
  return mark_rooms_read_with(std::move(rooms), std::move(request));
}

namespace {

// The receipt, then (for the main timeline) the marked-unread flag. A receipt the store already
// holds from the homeserver is not sent again (a restart evaluates the same newest message anew).
QCoro::Task<Status> save_read_state_body(ClientPtr client, std::string room_id, std::string receipt_thread,
                                         std::string event_id) {
  auto room = co_await client->room(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  // A failed lookup was handled above; an empty value here means the client does not hold the
  // room.
  if (!*room) co_return fail(conversation_not_joined);
  auto held = co_await client->holds_own_read_receipt(room_id, event_id, receipt_thread);
  if (!held) co_return std::unexpected(to_error(held.error()));
  if (!*held) {
    auto sent = co_await client->send_receipt(room_id, event_id, "m.read", receipt_thread);
    if (!sent) co_return std::unexpected(to_error(sent.error()));
  }
  // The flag belongs to the room, so a receipt in another thread leaves it alone. This step also
  // runs when the receipt was already held, but not after a failed send.
  if (receipt_thread == main_receipt_thread) {
    auto cleared = co_await client->clear_marked_unread(room_id);
    if (!cleared) co_return std::unexpected(to_error(cleared.error()));
  }
  co_return Status{};
}

}  // namespace

QCoro::Task<Status> save_conversation_read_state_task(ClientPtr client, std::string room_id,
                                                      std::optional<std::string> thread_root, std::string event_id) {
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  if (auto parsed = mx::parse_event_id(event_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  if (thread_root) {
    if (auto parsed = mx::parse_event_id(*thread_root); !parsed) co_return std::unexpected(to_error(parsed.error()));
  }
  // Without a thread root the receipt goes to "main", the value save_read_state_body compares with
  // to decide on clearing the flag.
  auto request = [client, room_id, thread = thread_root.value_or(std::string(main_receipt_thread)), event_id]() {
    return save_read_state_body(client, room_id, thread, event_id);
  };
  auto bounded = within(read_state_limit, std::move(request));
  auto done = co_await std::move(bounded);
  if (!done) co_return fail(read_state_timed_out);
  co_return *done;
}

QCoro::Task<Status> save_conversation_read_state(SessionPtr session, std::string room_id,
                                                 std::optional<std::string> thread_root, std::string event_id) {
  auto client = session->client.get();
  auto body = [client, room_id, thread_root, event_id]() {
    return save_conversation_read_state_task(client, room_id, thread_root, event_id);
  };
  auto task = run_matrix_task(*session->runtime, task_failed::conversation_receipt, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
