/*
 * Bridges the session's sync loop, inboxes and room reads to the window's own types.
 * `start_sync_loop` wraps the loop's channels in a SyncLoopEnds, through which the window awaits
 * reports and sends wakes, while the take functions empty what the event handlers collected. The
 * loads await a matrix task, convert its value or error and return it together with the session.
 * Calls on a missing session that do not go through a load do nothing or return an empty value.
 */
#include "ui/session_port/loops.h"

#include <algorithm>
#include <utility>

#include "matrix/rooms/room_list.h"
#include "matrix/session/crypto_status.h"
#include "matrix/session/inboxes.h"
#include "matrix/session/session_handle.h"
#include "matrix/sync_loop/sync_loop.h"
#include "matrix/timeline/timeline_tasks.h"

namespace tovren::ui {

// Holds the receiving end of the status reports and the sending end of the wakes together, so both
// go when the last SyncLoopEnds copy does.
struct SyncLoopEnds::Ends {
  matrix::Receiver<matrix::SyncStatus> status;
  matrix::Sender<matrix::SyncWake> control;
};

namespace {

SyncReport report_of(const matrix::SyncStatus& status) {
  using K = matrix::SyncStatus::Kind;
  switch (status.kind) {
    case K::Connecting: return ConnectionStatus{ConnectionStatus::Kind::Syncing, {}};
    // An empty report means healthy, so a successful sync clears the banner.
    case K::Synced: return std::nullopt;
    case K::Failed: return ConnectionStatus{ConnectionStatus::Kind::Offline, status.text};
    case K::SessionRejected: return ConnectionStatus{ConnectionStatus::Kind::SignInRequired, {}};
  }
  // Reached only by a value outside the listed kinds, which then counts as healthy.
  return std::nullopt;
}

SessionNotice notice_of(matrix::PendingSessionItem item) {
  std::optional<std::string> request;
  // The request must be looked up before the return below moves the item's fields out.
  if (auto found = matrix::verification_request_of(item)) request = std::move(found->request_id);
  // The fields are filled by position, so their order has to match SessionNotice's declaration.
  return {std::move(item.room_id), std::move(item.sender), std::move(item.body), item.new_message, std::move(request),
          std::move(item.event_ids), std::move(item.redacts), item.filled_gap, std::move(item.thread_root)};
}

}  // namespace

QCoro::Task<std::optional<SyncReport>> SyncLoopEnds::next_report() const {
  if (!ends_) co_return std::nullopt;
  auto ends = ends_;  // the receiver outlives this wait
  auto received = co_await ends->status.receive();
  // No value from the receiver means the loop has ended, which is the outer empty optional.
  if (!received.value) co_return std::nullopt;
  // The outer optional is named explicitly to keep its two levels apart: a Synced status gives a
  // filled outer optional holding an empty report, which must not read as the loop's end.
  co_return std::optional<SyncReport>(report_of(*received.value));
}

void SyncLoopEnds::wake() const {
  if (ends_) ends_->control.send(matrix::SyncWake{});
}

SyncLoopEnds start_sync_loop(const SessionHandle& session) {
  // The default ends have no channels: `running()` is false, `wake()` does nothing and
  // `next_report()` returns nothing at once.
  if (!session) return {};
  matrix::SyncChannels channels = matrix::start_sync(*session);
  return SyncLoopEnds(std::make_shared<SyncLoopEnds::Ends>(
      SyncLoopEnds::Ends{std::move(channels.status), std::move(channels.control)}));
}

void stop_sync_loop(const SessionHandle& session) {
  if (session) matrix::stop_sync(*session);
}

SessionNotices take_session_notices(const SessionHandle& session) {
  SessionNotices out;
  if (!session) return out;
  // Each take empties its own inbox, so what is returned here is not delivered again and the
  // caller must handle all of it.
  for (auto& item : matrix::take_pending_session_items(*session)) out.items.push_back(notice_of(std::move(item)));
  for (auto& change : matrix::take_presence_changes(*session)) out.presence.push_back({change.user_id, change.presence});
  out.own_devices_changed = matrix::take_own_devices_changed(*session);
  return out;
}

void discard_room_notices(const SessionHandle& session) {
  if (!session) return;
  auto items = matrix::take_pending_session_items(*session);
  // The inbox can only be taken whole, so everything is removed first and the verification
  // requests are kept aside for putting back.
  std::erase_if(items, [](const matrix::PendingSessionItem& item) { return !matrix::verification_request_of(item); });
  // Put back what must survive, ahead of anything that arrived meanwhile.
  auto later = matrix::take_pending_session_items(*session);
  // Suppose a message and a request R were taken, and a message M arrived meanwhile: the inbox
  // gets R, M back. M is kept although it is no request, because it came after the discard began.
  items.insert(items.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
  session->inboxes.pending_items->push_all(items.begin(), items.end());
}

std::vector<std::string> room_typing_users(const SessionHandle& session, const std::string& room_id) {
  if (!session) return {};
  return matrix::typing_users(session->inboxes, room_id);
}

// `generation` is not interpreted here; it comes back unchanged so that the caller can match the
// answer to its request.
QCoro::Task<Outcome<Result<std::vector<RoomSummary>>>> load_rooms(SessionHandle session, std::uint64_t generation) {
  auto rooms = co_await matrix::load_room_list(session);
  co_return Outcome<Result<std::vector<RoomSummary>>>{std::move(session), generation, std::move(rooms)};
}

QCoro::Task<Outcome<Result<SharedRoomList>>> load_shared_rooms(SessionHandle session) {
  auto rooms = co_await matrix::load_shared_room_list(session);
  co_return Outcome<Result<SharedRoomList>>{std::move(session), 0, std::move(rooms)};
}

QCoro::Task<Outcome<Result<MessagePage>>> load_newest_messages(SessionHandle session, std::string room_id,
                                                              std::uint64_t generation) {
  auto page = co_await matrix::load_room_messages(session, room_id);
  // Both branches are spelled out as Result<MessagePage> because a conditional expression needs
  // one common type for the page and the error.
  Result<MessagePage> value = page ? Result<MessagePage>(MessagePage{room_id, std::move(page->messages),
                                                                     page->older_history.has_value(),
                                                                     page->undecryptable_count, page->older_history,
                                                                     page->gap_before})
                                   : Result<MessagePage>(std::unexpected(page.error()));
  co_return Outcome<Result<MessagePage>>{std::move(session), generation, std::move(value)};
}

QCoro::Task<Outcome<Result<EncryptionStatus>>> load_encryption_status(SessionHandle session) {
  auto read = co_await matrix::load_session_crypto_status(session);
  // Filled by position: the last three values are all bools, so reordering the fields of
  // EncryptionStatus would swap them without a compile error.
  Result<EncryptionStatus> value = read ? Result<EncryptionStatus>(EncryptionStatus{read->verification_state, read->problem,
                                                                                    read->cross_signing_ready, read->backup_exists,
                                                                                    read->backup_enabled})
                                        : Result<EncryptionStatus>(std::unexpected(read.error()));
  co_return Outcome<Result<EncryptionStatus>>{std::move(session), 0, std::move(value)};
}

std::optional<std::string> session_user(const SessionHandle& session) {
  if (!session) return std::nullopt;
  std::string id = session->client.get()->user_id();
  // An empty id counts as no user, so callers need not test for an empty string.
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace tovren::ui
