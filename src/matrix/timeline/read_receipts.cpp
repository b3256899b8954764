#include "matrix/timeline/read_receipts.h"

#include "matrix/timeline/timeline_tasks.h"

namespace tovren::matrix {

namespace {

QCoro::Task<> run_one(RoomReadRequest request, RoomSummary room, Sender<RoomReadOutcome> done) {
  auto pending = request(room);
  Status result = co_await std::move(pending);
  done.send(RoomReadOutcome{std::move(result), std::move(room)});
}

QCoro::Task<> schedule(std::vector<RoomSummary> rooms, RoomReadRequest request, Sender<RoomReadOutcome> out) {
  auto [done_tx, done_rx] = make_channel<RoomReadOutcome>();
  std::size_t next = 0;
  std::size_t running = 0;
  auto start_next = [&]() {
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
  return std::move(rx);
}

Receiver<RoomReadOutcome> mark_rooms_read(SessionPtr session, std::vector<RoomSummary> rooms, bool unread) {
  RoomReadRequest request = [session, unread](const RoomSummary& room) {
    return mark_read(session, room.id, room.latest_event_id, unread);
  };
  return mark_rooms_read_with(std::move(rooms), std::move(request));
}

}  // namespace tovren::matrix
