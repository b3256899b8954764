/*
 * Sends corrections queued for the user's own messages once the store gives them out as ready.
 * Each edit runs as a task that saves the drafts, sends the edit and returns an outcome, which is
 * then recorded in the store the edit came from. Recording starts another save and, if that store
 * is still the current one, refreshes the rows and flushes again, so edits that became ready
 * meanwhile go out without another trigger.
 */
#include "ui/draft_ui/queued_edit_sends.h"

#include <QPointer>
#include <utility>

#include "ui/draft_ui/pending_rows_sync.h"
#include "ui/draft_ui/send_pipeline.h"
#include "ui/app/root_update.h"
#include "ui/session_port/message_changes.h"

namespace tovren::ui::draft_ui {

void flush_queued_edits(RootUpdate& u) {
  std::shared_ptr<DraftStore> store = u.state.timeline.drafts.store;
  // The session is checked before edits are taken, so none leaves the store without a task to send
  // it.
  if (!store || !u.state.session) return;
  for (ReadyEdit& edit : take_ready_queued_edits(*store)) {
    u.start("send_queued_edit", [session = u.state.session, store, edit = std::move(edit)] { return send_queued_edit(session, store, edit); },
            [](RootUpdate& next, QueuedEditOutcome&& outcome, std::uint64_t) { apply_queued_edit_outcome(next, std::move(outcome)); });
  }
}

// The parameters are taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<Outcome<QueuedEditOutcome>> send_queued_edit(SessionHandle session, std::shared_ptr<DraftStore> store, ReadyEdit edit) {
  QueuedEditOutcome outcome{store, edit, std::nullopt};
  // Nothing is sent unless this save succeeds; a failed save becomes the edit's failure, just like
  // a refused send.
  if (Status saved = co_await save_drafts_async(store); !saved) {
    outcome.failure = saved.error().context("The edit was not sent because its recovery data could not be saved");
  } else {
    Outcome<port::MessageChange> change =
        co_await port::edit_message(session, edit.room_id, edit.event_id, edit.body, edit.transaction_id, 0);
    if (!change.value.result) outcome.failure = change.value.result.error();
  }
  co_return Outcome<QueuedEditOutcome>{std::move(session), 0, std::move(outcome)};
}

namespace {

// A failed save travels as an ordinary value, so the completion can drop it when another store has
// become current.
QCoro::Task<Outcome<std::optional<Error>>> save_edit_progress(SessionHandle session, std::shared_ptr<DraftStore> store) {
  Status saved = co_await save_drafts_async(store);
  co_return Outcome<std::optional<Error>>{std::move(session), 0, saved ? std::nullopt : std::optional(saved.error())};
}

}  // namespace

void apply_queued_edit_outcome(RootUpdate& u, QueuedEditOutcome outcome) {
  RootState& state = u.state;
  if (!outcome.store) return;
  // The outcome goes to the store it was taken from, even if the UI has since switched to another;
  // an empty failure means the edit was sent.
  record_edit_outcome(*outcome.store, outcome.edit.room_id, outcome.edit.original_transaction_id, outcome.failure, outcome.edit.body);
  // The outcome reaches the file too.
  u.start("save_edit_progress", [session = state.session, store = outcome.store] { return save_edit_progress(session, store); },
          [store = outcome.store](RootUpdate& next, std::optional<Error>&& failure, std::uint64_t) {
            if (failure && next.state.timeline.drafts.store == store)
              next.state.timeline.drafts.error = "Could not save edit progress: " + failure->full_text();
          });
  // From here on the rows on screen are touched, and those belong to the current store.
  if (state.timeline.drafts.store != outcome.store) return;
  // Set directly because sync_pending_rows rebuilds only rows whose entry is still in the outbox,
  // not those just waiting for their echo.
  if (!outcome.failure) {
    // The corrected text shows on the message's row until the sync brings the correction.
    if (auto rows = state.timeline.pending_rows.find(outcome.edit.room_id); rows != state.timeline.pending_rows.end())
      for (ChatMessage& row : rows->second)
        if (row.transaction_id == outcome.edit.original_transaction_id) row.body = outcome.edit.body;
  }
  sync_pending_rows(state);
  flush_queued_edits(u);
}

}  // namespace tovren::ui::draft_ui
