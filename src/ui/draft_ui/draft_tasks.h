// The drafts' file work, off the UI thread: the debounced save after the composer changed (a burst
// of keystrokes ends in one write 350 ms after the last) and the save that lets the copies of a
// removed send's files go. The store is changed on the UI thread at once; only the file waits.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "drafts/draft_store.h"

namespace tovren::ui {

class RootAccess;
class RootUpdate;
struct RootState;

namespace draft_ui {

inline constexpr std::chrono::milliseconds draft_save_delay{350};


// Whether a debounced save of this number for this store is still the newest one wanted.
bool drafts_save_still_wanted(const RootState& state, std::uint64_t generation, const DraftStore* store);
// The result of a drafts save for this store: its failure shown with the composer, a success clears it.
void record_drafts_save_result(RootState& state, const DraftStore* store, const std::optional<Error>& failure);
// The same for the debounced save after an edit (and the retry, which is one): a success also ends
// the offer to close without saving, the failure asks for space or access.
void apply_debounced_drafts_save_result(RootState& state, const DraftStore* store, const std::optional<Error>& failure);

// Saves the store (which no longer names the files), then deletes the copies no draft or entry names.
void start_discarding_copies(RootUpdate& u, std::shared_ptr<DraftStore> store, std::vector<PendingAttachment> attachments);

}  // namespace draft_ui
}  // namespace tovren::ui
