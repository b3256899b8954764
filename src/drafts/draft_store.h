// One account's unsent work in memory: the composer drafts, the outbox, the queued corrections and the
// accepted sends, exactly the contents of its "drafts.json". Shared (by reference counting) between
// the root view, the registry and background tasks. Two locks: the write lock serialises every write
// of the file and every deletion of an attachment copy; the state lock guards the four maps and is held
// for in-memory work only. The write lock is always taken first. A lock whose holder ended abnormally
// ends the process when it is taken again ("draft state lock poisoned", "draft write lock poisoned").
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "drafts/checked_mutex.h"
#include "drafts/draft_records.h"

namespace tovren {

class DraftStore {
 public:
  DraftStore(std::filesystem::path account_dir, DraftArchive archive);
  DraftStore(const DraftStore&) = delete;
  DraftStore& operator=(const DraftStore&) = delete;

  // The account's drafts folder: it holds "drafts.json" and "attachments". Never changes.
  const std::filesystem::path& account_dir() const { return account_dir_; }
  std::filesystem::path attachments_dir() const { return account_dir_ / "attachments"; }

  // Runs `work` on the four maps under the state lock. No file or network work inside.
  template <typename Work>
  decltype(auto) with_state(Work&& work) {
    auto held = state_lock_.lock();
    return std::forward<Work>(work)(state_);
  }
  template <typename Work>
  decltype(auto) with_state(Work&& work) const {
    auto held = state_lock_.lock();
    return std::forward<Work>(work)(static_cast<const DraftArchive&>(state_));
  }
  // Runs `work` under the write lock (the state lock may be taken inside, never the other way round).
  template <typename Work>
  decltype(auto) with_write_lock(Work&& work) const {
    auto held = write_lock_.lock();
    return std::forward<Work>(work)();
  }

  // Earlier forms, kept for their callers: snapshot_drafts; save_drafts_file.
  DraftArchive snapshot() const;
  Status save() const;

 private:
  std::filesystem::path account_dir_;
  DraftArchive state_;
  mutable CheckedMutex state_lock_{"draft state lock poisoned"};
  mutable CheckedMutex write_lock_{"draft write lock poisoned"};
};

// A complete, independent copy of the four maps.
DraftArchive snapshot_drafts(const DraftStore& store);
// Stores the draft under the key, replacing what was there; an empty draft removes the key instead.
void set_composer_draft(DraftStore& store, const std::string& key, ComposerDraft draft);
// Appends the attachments to the key's draft (an empty one made first when there is none), sets its
// thread root from the key (the text after the first NUL, none without a NUL) and returns a copy.
ComposerDraft add_draft_attachments(DraftStore& store, const std::string& key, std::vector<PendingAttachment> attachments);

}  // namespace tovren

// The registry, load and save, which every user of the store needs as well.
#include "drafts/drafts_file.h"
