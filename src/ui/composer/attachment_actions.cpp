/*
 * Brings files and pasted pictures into a conversation's draft in two halves around a background
 * task. The starting half checks the state, registers a job in attachments_in_progress and
 * requests the work; finish_attachment_copy removes the job and adds the results to the draft. The
 * copy and paste tasks capture the store and key at the start, so a change of room or account
 * meanwhile does not redirect their files. Removal runs the other way: first the draft entry goes,
 * then a task discards the copy.
 */
#include "ui/composer/attachment_actions.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "ui/composer/attachment_tasks.h"
#include "ui/app/overlay_layers.h"
#include "ui/app/root_update.h"

namespace tovren::ui::composer {
namespace {

// The jobs of a key are named "attachment-copy", the key and a number, each part ended by U+001F, in
// the root's attachments in progress (which holds the window close and an account switch while copies
// run), beside the key itself while one of them runs; the composer counts its key's.
std::string job_prefix(const std::string& key) { return "attachment-copy\x1f" + key + "\x1f"; }

}  // namespace

std::string begin_copy_job(RootState& state, const std::string& key) {
  // One counter serves all keys, so two jobs for the same key get different names and the end of
  // one does not remove the other.
  static std::atomic<std::uint64_t> next_job{0};
  std::string job = job_prefix(key) + std::to_string(++next_job);
  state.attachments_in_progress.insert(job);
  // The key itself stays there while any of its jobs runs: the send asks for it.
  state.attachments_in_progress.insert(key);
  return job;
}

unsigned attachment_copies_running(const RootState& state, const std::string& key) {
  // Names sharing a prefix lie next to each other in sorted order, so the walk starts at the first
  // and stops at the first foreign name. The separator ending the prefix keeps key "room1" from
  // counting the jobs of "room12", and the bare key entry does not match either.
  const std::string prefix = job_prefix(key);
  unsigned count = 0;
  for (auto it = state.attachments_in_progress.lower_bound(prefix); it != state.attachments_in_progress.end() && it->starts_with(prefix); ++it)
    ++count;
  return count;
}

bool composer_work_allowed(const RootState& state) {
  return !state.auth.transition_busy && !state.window_close.close_in_progress && !state.window_close.finished;
}

bool composer_input_allowed(const RootState& state) {
  return composer_work_allowed(state) && (state.demo_mode || state.timeline.drafts.store != nullptr);
}

bool attaching_allowed(const RootState& state) {
  return !state.demo_mode && composer_work_allowed(state) && state.timeline.drafts.store != nullptr;
}

std::optional<std::string> active_conversation(const RootState& state) {
  if (!state.selected_room()) return std::nullopt;
  return state.timeline.drafts.conversation;
}

std::vector<PendingAttachment> active_attachments(const RootState& state) {
  const std::shared_ptr<DraftStore>& store = state.timeline.drafts.store;
  std::optional<std::string> key = active_conversation(state);
  if (!store || !key) return {};
  // The list is returned as a copy, so the caller keeps no reference into the archive once the
  // callback ends.
  return store->with_state([&](const DraftArchive& archive) {
    auto found = archive.drafts.find(*key);
    return found == archive.drafts.end() ? std::vector<PendingAttachment>{} : found->second.attachments;
  });
}

void choose_attachment_files(RootUpdate& u) {
  std::optional<std::string> key = active_conversation(u.state);
  if (!attaching_allowed(u.state) || !u.state.session || !key) return;
  // No job is registered here, so an open file chooser does not count as a running copy.
  u.request(effect::StartWork{"attachment_picker", [key = *key, session = u.state.session](RootLink root) {
                                QCoro::connect(attachment_picker_task(root, key, session), root.context(), [] {});
                              }});
}

void handle_file_drop(RootUpdate& u, std::vector<std::filesystem::path> paths) {
  if (paths.empty()) return;
  if (topmost_overlay_layer(u.state.layers)) return;
  attach_paths_to_active_draft(u, std::move(paths));
}

void attach_paths_to_active_draft(RootUpdate& u, std::vector<std::filesystem::path> paths) {
  std::optional<std::string> key = active_conversation(u.state);
  if (!key) return;
  attach_files_to_draft(u, *key, std::move(paths));
  u.focus(u.state.timeline.thread_pane.action_marker ? "thread-composer-input" : "composer-input");
}

void attach_files_to_draft(RootUpdate& u, const std::string& key, std::vector<std::filesystem::path> paths) {
  if (!attaching_allowed(u.state) || paths.empty()) return;
  // Registered before the work is requested, so the copy counts as running from this update on,
  // with no gap before the task starts.
  std::string job = begin_copy_job(u.state, key);
  u.request(effect::StartWork{"copy_attachments", [store = u.state.timeline.drafts.store, key, paths = std::move(paths), job](RootLink root) {
                                QCoro::connect(copy_attachments_task(root, store, key, paths, job), root.context(), [] {});
                              }});
}

bool paste_image_into_draft(RootUpdate& u, std::optional<ClipboardImage> image) {
  std::optional<std::string> key = active_conversation(u.state);
  // A picture that may not be attached now also gives false, so the paste then falls to the text
  // input.
  if (!attaching_allowed(u.state) || !key || !image) return false;
  std::string job = begin_copy_job(u.state, *key);
  u.request(effect::StartWork{"paste_image", [store = u.state.timeline.drafts.store, key = *key, image = std::move(*image), job](RootLink root) {
                                QCoro::connect(paste_image_task(root, store, key, image, job), root.context(), [] {});
                              }});
  return true;
}

void remove_pending_attachment(RootUpdate& u, std::size_t index) {
  std::shared_ptr<DraftStore> store = u.state.timeline.drafts.store;
  std::optional<std::string> key = active_conversation(u.state);
  if (!store || !key) return;
  // The index is checked in the same callback that erases, against the list as it is at that
  // moment. The entry is moved out first because its path is needed to discard the copy.
  std::optional<PendingAttachment> removed = store->with_state([&](DraftArchive& archive) -> std::optional<PendingAttachment> {
    auto found = archive.drafts.find(*key);
    if (found == archive.drafts.end() || index >= found->second.attachments.size()) return std::nullopt;
    std::vector<PendingAttachment>& list = found->second.attachments;
    PendingAttachment taken = std::move(list[index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    // The draft's entry is dropped only when nothing else in it remains.
    if (found->second.empty()) archive.drafts.erase(found);
    return taken;
  });
  if (!removed) return;
  u.request(effect::StartWork{"discard_attachment_copy", [store, path = removed->path](RootLink root) {
                                QCoro::connect(discard_attachment_copy_task(root, store, path), root.context(), [] {});
                              }});
}

void finish_attachment_copy(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const std::string& key,
                            std::vector<Result<PendingAttachment>> results, const std::string& job) {
  // A finished job holds nothing any more, also when its store was replaced meanwhile.
  u.state.attachments_in_progress.erase(job);
  // The job must be erased before this count, or it would count itself and the key would stay.
  // With two jobs running, the first to end leaves a count of 1 and the key in place; the second
  // brings it to 0 and removes the key.
  if (attachment_copies_running(u.state, key) == 0) u.state.attachments_in_progress.erase(key);
  const bool current = store && u.state.timeline.drafts.store == store;
  std::vector<PendingAttachment> added;
  std::string failures;
  // One failure does not hold back the rest: of three files with one failing, two join the draft
  // and one error is reported.
  for (Result<PendingAttachment>& result : results) {
    if (result) {
      added.push_back(std::move(*result));
      continue;
    }
    if (!failures.empty()) failures += "; ";
    failures += result.error().full_text();
  }
  if (store && !added.empty()) add_draft_attachments(*store, key, std::move(added));
  if (current && !failures.empty()) u.state.status_text = "Could not attach files: " + failures;
}

void record_attachment_save_result(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const Status& saved) {
  ComposerDrafts& drafts = u.state.timeline.drafts;
  // A late result for a replaced store must neither clear nor overwrite the error of the store now
  // open.
  if (!store || drafts.store != store) return;
  if (saved) {
    drafts.error.reset();
    return;
  }
  drafts.error = "Drafts could not be saved: " + saved.error().full_text() + ". Check free space and retry.";
  u.state.status_text = *drafts.error;
}

}  // namespace tovren::ui::composer
