/*
 * Removes the copied files of a discarded send and records in the root state how a drafts save
 * ended. start_discarding_copies starts a coroutine that saves the store, then deletes the copies
 * on a pool thread; its outcome comes back with a RootUpdate and sets or clears the drafts error.
 * A result counts only for the store now loaded, so one from a replaced store changes nothing.
 */
#include "ui/draft_ui/draft_tasks.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <utility>

#include "drafts/attachment_copies.h"
#include "ui/draft_ui/send_pipeline.h"
#include "ui/app/root_update.h"

namespace tovren::ui::draft_ui {

namespace {

// The parameters are taken by value because a coroutine keeps them in its frame across both
// awaits; references could dangle once the caller returns.
QCoro::Task<Outcome<std::optional<Error>>> discard_copies(SessionHandle session, std::shared_ptr<DraftStore> store,
                                                          std::vector<PendingAttachment> attachments) {
  Status saved = co_await save_drafts_async(store);
  if (!saved) co_return Outcome<std::optional<Error>>{std::move(session), 0, saved.error()};
  // Only once the file no longer names them do the copies go; each failure is left for later.
  QFuture<void> removing = QtConcurrent::run([store, attachments] {
    for (const PendingAttachment& a : attachments) (void)remove_unreferenced_attachment(*store, a.path);
  });
  co_await removing;
  co_return Outcome<std::optional<Error>>{std::move(session), 0, std::nullopt};
}

}  // namespace

// The store is compared by address and never dereferenced, so a pointer to a replaced store does
// no harm here.
bool drafts_save_still_wanted(const RootState& state, std::uint64_t generation, const DraftStore* store) {
  return state.draft_ui.save_generation == generation && state.timeline.drafts.store.get() == store;
}

// Without the null test, a null store would match a state that has none loaded, and the result
// would be recorded there.
void record_drafts_save_result(RootState& state, const DraftStore* store, const std::optional<Error>& failure) {
  if (!store || state.timeline.drafts.store.get() != store) return;
  if (failure) state.timeline.drafts.error = "Drafts could not be saved: " + failure->full_text() + ". Check free space and retry.";
  else state.timeline.drafts.error.reset();
}

void apply_debounced_drafts_save_result(RootState& state, const DraftStore* store, const std::optional<Error>& failure) {
  if (!store || state.timeline.drafts.store.get() != store) return;
  if (failure) {
    state.timeline.drafts.error = "Drafts could not be saved: " + failure->full_text() + ". Free space or restore access, then retry.";
    return;
  }
  state.timeline.drafts.error.reset();
  state.composer.close_refused = false;
}

void start_discarding_copies(RootUpdate& u, std::shared_ptr<DraftStore> store, std::vector<PendingAttachment> attachments) {
  if (!store) return;
  u.start("discard_outbox_entry_copies",
          [session = u.state.session, store, attachments = std::move(attachments)] { return discard_copies(session, store, attachments); },
          [store](RootUpdate& next, std::optional<Error>&& failure, std::uint64_t) {
            record_drafts_save_result(next.state, store.get(), failure);
          });
}

}  // namespace tovren::ui::draft_ui
