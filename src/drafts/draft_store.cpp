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
    return draft;
  });
}

DraftArchive DraftStore::snapshot() const { return snapshot_drafts(*this); }

std::map<std::string, std::string> DraftStore::draft_bodies() const {
  return with_state([](const DraftArchive& state) {
    std::map<std::string, std::string> bodies;
    for (const auto& [key, d] : state.drafts) bodies[key] = d.body;
    return bodies;
  });
}

void DraftStore::set_draft_body(const std::string& conversation, const std::string& body) {
  with_state([&](DraftArchive& state) {
    auto found = state.drafts.find(conversation);
    if (found == state.drafts.end()) {
      if (!body.empty()) state.drafts[conversation].body = body;
      return;
    }
    found->second.body = body;
    if (found->second.empty()) state.drafts.erase(found);
  });
}

Status DraftStore::save() const { return save_drafts_file(*this); }

}  // namespace tovren
