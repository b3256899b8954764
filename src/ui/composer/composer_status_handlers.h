// The actions of the composer's status area: a failed correction's retry, the drafts-storage retry (a save again when the store
// is open, the load again when it is not) and closing the window without saving the drafts after
// a close was refused because they could not be written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"

namespace tovren {
class DraftStore;
}

namespace tovren::ui {

class RootUpdate;

namespace composer {

// "Retry correction" on the card of the correction of `original_transaction_id` in `room_id`: its
// error goes and the ready corrections are sent (this one among them once its message is known).
void retry_queued_edit(RootUpdate& u, const std::string& room_id, const std::string& original_transaction_id);
// "retry-draft-storage": with a store, keeps the composer's text in it and writes the file after the
// pause unless another retry came meanwhile; without one, opens the drafts again.
void retry_draft_storage(RootUpdate& u);
// A retried save's result, applied only for the store the root still has.
void apply_retried_drafts_save(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const Status& saved);
// The pause of the retry with this generation is over: the latest one writes.
void retried_save_pause_over(RootUpdate& u, const std::shared_ptr<DraftStore>& store, std::uint64_t generation);
// Opens the drafts store of the root's session (at session start, and by the retry): the load shows
// until it reports, and an earlier failure gives way to it.
void start_loading_drafts(RootUpdate& u);
// "close-without-draft-save": the window goes at once, without asking the close handler again.
void close_without_draft_save(RootUpdate& u);

}  // namespace composer
}  // namespace tovren::ui
