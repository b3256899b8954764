#include "ui/composer/attachment_tasks.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <span>
#include <utility>

#include "drafts/attachment_copies.h"
#include "ui/composer/attachment_actions.h"
#include "ui/composer/file_chooser.h"
#include "ui/app/root_update.h"

namespace tovren::ui {
namespace {

// The drafts file written after a change of attachments, its outcome shown while the root lives.
QCoro::Task<> save_and_record(RootLink root, std::shared_ptr<DraftStore> store) {
  QFuture<Status> saving = QtConcurrent::run([store] { return store->save(); });
  Status saved = co_await saving;
  root.update([&](RootUpdate& u) { composer::record_attachment_save_result(u, store, saved); });
}

}  // namespace

QCoro::Task<> copy_attachments_task(RootLink root, std::shared_ptr<DraftStore> store, std::string key,
                                    std::vector<std::filesystem::path> paths, std::string job) {
  // One failure does not stop the other files; the results keep the files' order.
  // (The futures are named: a temporary in a co_await expression is not safe with this compiler.)
  QFuture<std::vector<Result<PendingAttachment>>> copying = QtConcurrent::run([store, paths] {
    std::vector<Result<PendingAttachment>> copied;
    copied.reserve(paths.size());
    for (const std::filesystem::path& path : paths) copied.push_back(copy_attachment(*store, path));
    return copied;
  });
  std::vector<Result<PendingAttachment>> results = co_await copying;
  if (root) {
    root.update([&](RootUpdate& u) { composer::finish_attachment_copy(u, store, key, std::move(results), job); });
  } else {
    // The window is gone: the copies still join the draft they were made for, so none is orphaned.
    std::vector<PendingAttachment> added;
    for (auto& result : results)
      if (result) added.push_back(std::move(*result));
    if (!added.empty()) add_draft_attachments(*store, key, std::move(added));
  }
  QCoro::Task<> saved = save_and_record(root, store);
  co_await saved;
}

QCoro::Task<> paste_image_task(RootLink root, std::shared_ptr<DraftStore> store, std::string key,
                               composer::ClipboardImage image, std::string job) {
  QFuture<Result<PendingAttachment>> saving = QtConcurrent::run([store, image]() -> Result<PendingAttachment> {
    Result<composer::PastedImageFile> file = composer::pasted_image_file(image);
    if (!file) return std::unexpected(file.error());
    return save_pasted_image(*store, std::span<const char>(file->bytes.constData(), static_cast<std::size_t>(file->bytes.size())),
                             file->extension);
  });
  Result<PendingAttachment> saved = co_await saving;
  std::vector<Result<PendingAttachment>> results;
  results.push_back(std::move(saved));
  if (root) {
    root.update([&](RootUpdate& u) { composer::finish_attachment_copy(u, store, key, std::move(results), job); });
  } else if (results.front()) {
    add_draft_attachments(*store, key, {std::move(*results.front())});
  }
  QCoro::Task<> written = save_and_record(root, store);
  co_await written;
}

QCoro::Task<> discard_attachment_copy_task(RootLink root, std::shared_ptr<DraftStore> store, std::filesystem::path path) {
  QFuture<Status> saving = QtConcurrent::run([store] { return store->save(); });
  Status saved = co_await saving;
  // A failed save may leave the file naming the copy: it stays.
  if (saved) {
    QFuture<void> removing = QtConcurrent::run([store, path] { (void)remove_unreferenced_attachment(*store, path); });
    co_await removing;
  }
  root.update([&](RootUpdate& u) { composer::record_attachment_save_result(u, store, saved); });
}

QCoro::Task<> attachment_picker_task(RootLink root, std::string key, SessionHandle session) {
  QCoro::Task<ChosenFiles> choosing = choose_files(QStringLiteral("Add files"));
  ChosenFiles chosen = co_await choosing;
  if (!root) co_return;
  if (chosen.outcome == ChosenFiles::Outcome::Failed) {
    root.update([&](RootUpdate& u) {
      if (u.state.session == session) u.state.status_text = "Could not open the file chooser: " + chosen.error;
    });
    co_return;
  }
  if (chosen.outcome != ChosenFiles::Outcome::Chosen) co_return;
  root.update([&](RootUpdate& u) {
    // Files chosen for a session that has ended since are dropped.
    if (u.state.session == session) composer::attach_files_to_draft(u, key, std::move(chosen.paths));
  });
}

}  // namespace tovren::ui
