// The background work of attaching: copying files, saving a pasted picture and deleting the copy
// of a removed attachment, each on the pool for blocking work, each followed by a drafts save; the
// results come back to the root in one update each, and a root that is gone drops them.
#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drafts/draft_store.h"
#include "ui/composer/attachment_paste.h"
#include "ui/app/root_access.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

QCoro::Task<> copy_attachments_task(RootLink root, std::shared_ptr<DraftStore> store, std::string key,
                                    std::vector<std::filesystem::path> paths, std::string job);
QCoro::Task<> paste_image_task(RootLink root, std::shared_ptr<DraftStore> store, std::string key,
                               composer::ClipboardImage image, std::string job);
// Deletes the copy only after a drafts save without it succeeded.
QCoro::Task<> discard_attachment_copy_task(RootLink root, std::shared_ptr<DraftStore> store, std::filesystem::path path);
// Waits for the file chooser; chosen files go to the key's draft while the root holds that session.
QCoro::Task<> attachment_picker_task(RootLink root, std::string key, SessionHandle session);

}  // namespace tovren::ui
