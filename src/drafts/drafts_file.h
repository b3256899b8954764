// Opening an account's draft store from its "drafts.json" and writing the store back. Opening goes
// through a registry that keeps one store per account for the life of the process; loading makes the
// account's folders owner-only, keeps an unreadable file untouched and turns sends a previous run left
// half done into failed sends. Saving replaces the file through a synced temporary file, so the file
// is always the old or the new whole. All of it blocks on files: never on the UI thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "drafts/checked_mutex.h"
#include "drafts/draft_store.h"

namespace tovren {

// The error an interrupted send carries after the next load.
inline constexpr const char* kInterruptedSendError = "Sending was interrupted. Retry to check or complete the same send.";

// One store per account id; no entry is ever removed, so a later session of the same account in the
// same run gets the same store, saved or not.
class DraftStoreRegistry {
 public:
  // Finds the drafts folder ("drafts" under the application's local data folder) at each open.
  DraftStoreRegistry() = default;
  // Uses `base` as the drafts folder.
  explicit DraftStoreRegistry(std::filesystem::path base) : base_(std::move(base)) {}

  // Earlier form of open_draft_store.
  Result<std::shared_ptr<DraftStore>> open(const std::string& account_id);

 private:
  friend Result<std::shared_ptr<DraftStore>> open_draft_store(DraftStoreRegistry& registry, const std::string& account_id);
  std::optional<std::filesystem::path> base_;
  CheckedMutex lock_{"draft registry lock failed"};
  std::map<std::string, std::shared_ptr<DraftStore>> stores_;
};

// The registered store of the account, or the one loaded from its file and registered; a failed load
// registers nothing, so the next open reads the file again. The registry lock is held throughout, so
// one account is never loaded twice. Fails with "draft registry lock failed" on a broken lock and
// "local data directory is unavailable" when there is no data folder.
Result<std::shared_ptr<DraftStore>> open_draft_store(DraftStoreRegistry& registry, const std::string& account_id);

// "drafts" under the application's local data folder.
Result<std::filesystem::path> drafts_base_dir();

// Reads `base`/<account id>/drafts.json (missing: an empty store). The id must be 64 hexadecimal
// digits ("invalid draft account identifier", nothing created), as it names a folder. The account
// folder and its "attachments" folder are made and set to 0700. A file that cannot be read fails with
// "saved drafts could not be opened", one that cannot be parsed with "saved drafts could not be read;
// the original file has been preserved"; either way the file is left as it is. Outbox entries read
// as sending become failed sends with kInterruptedSendError.
Result<std::shared_ptr<DraftStore>> load_drafts_file(const std::filesystem::path& base, const std::string& account_id);

// Writes the store's current contents to account_dir/"drafts.json": a new ".tmp" + 6 random
// characters file (exclusive, 0600) is written, synced and renamed over the old file. The write
// lock is held for the snapshot, the write and the rename, not for the syncs, so that one save never
// waits for another's disk; saves take their places in the order they took their snapshots (one
// overtaken by a newer one leaves the file to it). Returns once the file in place is on the disk. On
// any failure no temporary file is left and the old file stays; a failed rename reads "could not
// save drafts" with the system's cause.
Status save_drafts_file(const DraftStore& store);
// The same save, which calls `in_place` as soon as the new file has taken the old one's place and
// only then brings it to the disk (file and folder synced). From `in_place` on, every later reader
// reads the new contents, another process after this one was killed included; only a failure of the
// machine itself before the sync ends can lose them. A send waits for that point, not for the disk.
// A write that fails before it returns that failure without calling `in_place`.
Status save_drafts_file(const DraftStore& store, const std::function<void()>& in_place);

}  // namespace tovren
