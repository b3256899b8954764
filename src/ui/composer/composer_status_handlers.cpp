/*
 * Carries out the actions of the composer's status area against the root state. A storage retry
 * goes one of two ways: without an open store it starts the load again, and with one it runs as a
 * chain of started tasks, first a pause, then the write, then the result. Each step carries the
 * store it began with and stops if the root has since taken another. The generation counter ties a
 * pause to its click, so that the newest retry is the one that writes.
 */
#include "ui/composer/composer_status_handlers.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <utility>

#include "drafts/draft_store.h"
#include "ui/composer/composer_drafts.h"
#include "drafts/outbox.h"
#include "ui/draft_ui/draft_tasks.h"
#include "ui/draft_ui/queued_edit_sends.h"
#include "ui/draft_ui/send_pipeline.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui::composer {

namespace {

// A second click within the debounced save's pause writes once.
QCoro::Task<Outcome<std::uint64_t>> pause_before_save(SessionHandle session, std::uint64_t generation) {
  // The generation goes through the pause unchanged and comes back as the outcome's value, for
  // retried_save_pause_over to compare with the current one.
  co_await QCoro::sleepFor(draft_ui::draft_save_delay);
  co_return Outcome<std::uint64_t>{std::move(session), 0, generation};
}

// The write runs on the pool: the file is synced before it replaces the old one.
QCoro::Task<Outcome<Status>> save_drafts(SessionHandle session, std::shared_ptr<DraftStore> store) {
  Status saved = co_await draft_ui::save_drafts_async(store);
  co_return Outcome<Status>{std::move(session), 0, std::move(saved)};
}

}  // namespace

// Clears the stored error before the flush, which then goes over the queued corrections of the
// whole root, not just this one.
void retry_queued_edit(RootUpdate& u, const std::string& room_id, const std::string& original_transaction_id) {
  std::shared_ptr<DraftStore> store = u.state.timeline.drafts.store;
  if (!store) return;
  clear_queued_edit_error(*store, room_id, original_transaction_id);
  draft_ui::flush_queued_edits(u);
}

void start_loading_drafts(RootUpdate& u) {
  SessionHandle session = u.state.session;
  // Returning before drafts_loading is set matters: without a session no load would be requested
  // to end the loading state.
  if (!session) return;
  u.state.composer.drafts_loading = true;
  u.state.timeline.drafts.error.reset();
  u.request(effect::OpenDraftsStore{std::move(session)});
}

void retry_draft_storage(RootUpdate& u) {
  std::shared_ptr<DraftStore> store = u.state.timeline.drafts.store;
  if (!store) {
    start_loading_drafts(u);
    return;
  }
  // The text typed since the last save goes into the store before the write.
  u.request(effect::KeepComposerDraft{});
  // Two quick clicks take, say, generations 5 and 6; when the pause of 5 ends it finds 6 in the
  // state and writes nothing.
  const std::uint64_t generation = ++u.state.composer.drafts_save_generation;
  u.start("drafts_retry_pause", [session = u.state.session, generation] { return pause_before_save(session, generation); },
          [store](RootUpdate& next, std::uint64_t g, std::uint64_t) { retried_save_pause_over(next, store, g); });
}

void retried_save_pause_over(RootUpdate& u, const std::shared_ptr<DraftStore>& store, std::uint64_t generation) {
  if (generation != u.state.composer.drafts_save_generation || u.state.timeline.drafts.store != store) return;
  u.start("save_drafts", [session = u.state.session, store] { return save_drafts(session, store); },
          [store](RootUpdate& next, Status saved, std::uint64_t) { apply_retried_drafts_save(next, store, saved); });
}

void apply_retried_drafts_save(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const Status& saved) {
  if (!u.state.timeline.drafts.store || u.state.timeline.drafts.store != store) return;  // a result for a store since replaced
  draft_ui::apply_debounced_drafts_save_result(u.state, store.get(), saved ? std::nullopt : std::optional(saved.error()));
}

void close_without_draft_save(RootUpdate& u) {
  u.request(effect::CloseWindow{});
}

}  // namespace tovren::ui::composer
