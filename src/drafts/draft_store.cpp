/*
 * Changes and copies the shared draft state inside with_state, so an edit and the copy it returns
 * happen under one hold of the state lock, while saving is left to save_drafts_file.
 */
#include "drafts/draft_store.h"

namespace tovren {

namespace fs = std::filesystem;

DraftStore::DraftStore(fs::path account_dir, DraftArchive archive)
    : account_dir_(std::move(account_dir)), state_(std::move(archive)) {}

DraftArchive snapshot_drafts(const DraftStore& store) {
  return store.with_state([](const DraftArchive& state) { return state; });
}

void set_composer_draft(DraftStore& store, const std::string& key, ComposerDraft draft) {
  store.with_state([&](DraftArchive& state) {
    if (draft.empty())
      state.drafts.erase(key);
    else
      state.drafts.insert_or_assign(key, std::move(draft));
  });
}

ComposerDraft add_draft_attachments(DraftStore& store, const std::string& key, std::vector<PendingAttachment> attachments) {
  return store.with_state([&](DraftArchive& state) {
    ComposerDraft& draft = state.drafts[key];
    if (auto nul = key.find('\0'); nul != std::string::npos)
      draft.thread_root = key.substr(nul + 1);
    else
      draft.thread_root.reset();
    for (PendingAttachment& a : attachments) draft.attachments.push_back(std::move(a));
    // The lambda's deduced return type is a plain ComposerDraft, so this copies while the lock is
    // held; a reference into the map could change once it is released.
    return draft;
  });
}

DraftArchive DraftStore::snapshot() const { return snapshot_drafts(*this); }

Status DraftStore::save() const { return save_drafts_file(*this); }

}  // namespace tovren
