/*
 * Keeps typed text as a draft in memory at once and writes the drafts file only after a pause in
 * the typing. Each change event stores the text, takes a new generation and starts a task that
 * sleeps; a task whose generation or store is no longer current ends without writing. Both the
 * room's composer and the thread's reply field feed this one save.
 */
#include "ui/composer/draft_saving.h"

#include <qcoro/qcorotimer.h>

#include <memory>
#include <optional>

#include "ui/app/root_access.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"
#include "ui/composer/composer_drafts.h"
#include "ui/composer/thread_composer.h"
#include "ui/draft_ui/draft_tasks.h"
#include "ui/draft_ui/send_pipeline.h"

namespace tovren::ui::composer {
namespace {

QCoro::Task<> debounced_drafts_save(RootLink root, std::shared_ptr<DraftStore> store, std::uint64_t generation) {
  co_await QCoro::sleepFor(draft_ui::draft_save_delay);
  // The root may be gone or the store replaced after the sleep, so both are checked before the
  // write, and the root again after it.
  if (!root || !draft_ui::drafts_save_still_wanted(root.state(), generation, store.get())) co_return;
  Status saved = co_await draft_ui::save_drafts_async(store);
  if (!root) co_return;
  std::optional<Error> failure = saved ? std::nullopt : std::optional(saved.error());
  root.update([&](RootUpdate& u) { draft_ui::apply_debounced_drafts_save_result(u.state, store.get(), failure); });
}

}  // namespace

void schedule_draft_save(RootAccess& root) {
  RootState& state = root.root_state();
  ComposerDrafts& drafts = state.timeline.drafts;
  TextInputState* input = root.input(InputName::Composer);
  if (!drafts.store || !input) return;
  keep_active_draft(state, input->text().toStdString());
  // Three keystrokes within the pause start three tasks, with generations 1, 2 and 3 for example,
  // and the last is the one still wanted.
  const std::uint64_t generation = ++state.draft_ui.save_generation;
  QCoro::connect(debounced_drafts_save(RootLink(root), drafts.store, generation), root.root_object(), [] {});
}

void watch_composer_drafts(RootAccess& root) {
  TextInputState* input = root.input(InputName::Composer);
  if (!input) return;
  QObject::connect(input, &TextInputState::changeEvent, root.root_object(), [root = &root] { schedule_draft_save(*root); });
  // The thread pane's reply field keeps its text as the open thread's draft the same way.
  TextInputState* reply = root.input(InputName::ThreadComposer);
  if (!reply) return;
  QObject::connect(reply, &TextInputState::changeEvent, root.root_object(), [root = &root, reply] {
    // The reply is stored first because schedule_draft_save itself reads only the room composer's
    // text.
    keep_thread_draft(root->root_state(), reply->text().toStdString());
    schedule_draft_save(*root);
  });
}

}  // namespace tovren::ui::composer
