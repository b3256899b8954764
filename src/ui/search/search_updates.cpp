/*
 * Brings the search index up to date from session notices. They are merged by room into a plan,
 * and each room gets a task whose callback starts the next. A task holds the history lock it
 * shares with the panel's history jobs while it records redactions, reads messages through the
 * function it was given and indexes them. The store's closed mark and the panel's
 * update_generation end the chain once the store is replaced.
 */
#include "ui/search/search_updates.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

#include "search/maintenance.h"
#include "ui/app/room_rules.h"
#include "ui/search/search_handlers.h"
#include "ui/session_port/timeline_pages.h"

namespace tovren::ui::search {

namespace index = ::tovren::search;

namespace {

struct PlannedRoom {
  std::string room_id;
  std::string name;
  RoomUpdate update;
};
using UpdatePlan = std::vector<PlannedRoom>;

// Listed events go through update_search_history; without them, as when a notice only redacts, the
// history held on the device is read instead.
QCoro::Task<Result<std::vector<ChatMessage>>> read_for_update(SessionHandle session, std::string room_id,
                                                              RoomUpdate update) {
  if (!update.listed.empty()) {
    auto fetching = update_search_history(session, room_id, std::move(update.listed));
    auto page = co_await std::move(fetching);
    if (!page.value) co_return std::unexpected(page.value.error());
    co_return std::move(page.value->messages);
  }
  auto reading = read_cached_history(session, room_id);
  auto page = co_await std::move(reading);
  if (!page.value) co_return std::unexpected(page.value.error());
  co_return std::move(page.value->messages);
}

QCoro::Task<Outcome<RoomUpdateOutcome>> run_room_update(SessionHandle session, index::SearchStoreHandle store,
                                                        AsyncLock lock, PlannedRoom room) {
  ReadRoomUpdate read = [session](std::string room_id, RoomUpdate update) {
    return read_for_update(session, std::move(room_id), std::move(update));
  };
  auto updating = update_room_index(std::move(store), std::move(lock), room.room_id, room.name, std::move(room.update),
                                    std::move(read));
  RoomUpdateOutcome done = co_await std::move(updating);
  co_return Outcome<RoomUpdateOutcome>{std::move(session), 0, std::move(done)};
}

// A room that failed leaves a notice and the chain goes on. The generation is the one from the
// queueing, so a store replaced midway ends the rest of the plan.
void update_next_room(RootUpdate& u, std::uint64_t generation, std::shared_ptr<const UpdatePlan> plan, std::size_t at) {
  SearchPanelState& panel = u.state.search_panel;
  if (at >= plan->size() || !panel.store || !u.state.session) return;
  u.start("search_update",
          [session = u.state.session, store = panel.store, lock = panel.search_history_lock, room = (*plan)[at]] {
            return run_room_update(session, store, lock, room);
          },
          [generation, plan, at](RootUpdate& next, RoomUpdateOutcome&& done, std::uint64_t) {
            SearchPanelState& p = next.state.search_panel;
            // A store opening or a rebuild since the start: this update and the rooms after it are
            // the old store's.
            if (p.update_generation != generation || done.stale) return;
            start_message_search(next);
            if (!done.status) p.notice = update_failed_prefix + done.status.error().full_text() + update_failed_suffix;
            update_next_room(next, generation, plan, at + 1);
          });
}

}  // namespace

// Merges the entries of a room: if one lists e1 and another lists e2 and redacts e0, the room gets
// listed e1, e2 and redacted e0. Entries without a room are skipped.
SearchUpdateSet search_update_set(const std::vector<SessionNotice>& entries) {
  SearchUpdateSet out;
  for (const SessionNotice& entry : entries) {
    if (entry.room_id.empty()) continue;
    RoomUpdate& room = out[entry.room_id];
    room.listed.insert(room.listed.end(), entry.event_ids.begin(), entry.event_ids.end());
    if (entry.redacts) room.redacted.push_back(*entry.redacts);
  }
  return out;
}

QCoro::Task<RoomUpdateOutcome> update_room_index(index::SearchStoreHandle store, AsyncLock lock, std::string room_id,
                                                 std::string room_name, RoomUpdate update, ReadRoomUpdate read) {
  auto locking = lock.lock();
  AsyncLock::Guard held = co_await std::move(locking);
  if (store->closed) co_return RoomUpdateOutcome{true, {}};
  // Starts as success. A failed recording does not stop the reading, but it keeps the page from
  // being indexed and is reported ahead of a reading error.
  Status failed;
  if (!update.redacted.empty()) {
    // The ids are copied because update is moved into the reading below.
    QFuture<Status> recording = QtConcurrent::run(
        [store, room_id, ids = update.redacted] { return index::record_redactions(*store, room_id, ids); });
    failed = co_await recording;
  }
  auto reading = read(room_id, std::move(update));
  Result<std::vector<ChatMessage>> messages = co_await std::move(reading);
  // The store may have closed during the reading. This comes before the errors, since a stale
  // outcome is dropped without a notice.
  if (store->closed) co_return RoomUpdateOutcome{true, {}};
  if (!failed) co_return RoomUpdateOutcome{false, std::move(failed)};
  if (!messages) co_return RoomUpdateOutcome{false, std::unexpected(messages.error())};
  QFuture<Status> indexing = QtConcurrent::run([store, room_id, room_name, page = std::move(*messages)] {
    return index::index_messages(*store, room_id, room_name, page, false);
  });
  Status indexed = co_await indexing;
  co_return RoomUpdateOutcome{false, std::move(indexed)};
}

void queue_search_update(RootUpdate& u, const std::vector<SessionNotice>& entries) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  if (!panel.store || !state.session) return;
  SearchUpdateSet set = search_update_set(entries);
  auto plan = std::make_shared<UpdatePlan>();
  for (auto& [room_id, update] : set) {
    const RoomSummary* room = state.room_by_id(room_id);
    if (room && (room->kind == RoomKind::Space || room->kind == RoomKind::Invite)) continue;
    plan->push_back({room_id, room ? room_display_name(state, *room) : room_id, std::move(update)});
  }
  // The generation is not raised, so plans queued earlier go on beside this one, and the history
  // lock keeps their rooms from overlapping. An empty plan starts nothing.
  update_next_room(u, panel.update_generation, std::move(plan), 0);
}

}  // namespace tovren::ui::search
