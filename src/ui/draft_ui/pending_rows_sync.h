// The local echo rows kept in step with the outbox of the drafts store: every entry shows as a row
// of its room ("local:" + its transaction id, one row per file of an attachment batch) that reads
// "Sending…" while it is queued or sending and "Not sent" once it failed, until the homeserver's copy
// of the event replaces it. The failed entry is the one copy of what the user wrote: Retry sends it
// again under the same transaction ids, Remove drops it from the outbox.
#pragma once

#include <optional>
#include <string>

#include "drafts/draft_store.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace draft_ui {

// Rebuilds the rows of every room from the store's outbox. Rows whose entry left the outbox (sent,
// waiting for their echo) stay; a row keeps its place when its entry changes.
void sync_pending_rows(RootState& state);

// The homeserver accepted the send of this transaction: the store remembers its event (queued
// corrections of it learn the event id) and its row stops being greyed until the echo comes.
void record_send_accepted(RootState& state, const std::string& room_id, const std::string& transaction_id,
                          const std::string& event_id);

// The entry of the room's outbox that shows the row of this transaction id (its own id, or that of
// one of its files); none when it left the outbox.
std::optional<OutboxEntry> outbox_entry_of_row(const RootState& state, const std::string& room_id,
                                               const std::string& transaction_id);

// Takes the room's entry out of the outbox unless it is being sent; the removed entry, or none.
std::optional<OutboxEntry> remove_outbox_entry(DraftStore& store, const std::string& room_id, const std::string& entry_id);

// "Retry" and "Remove" of a failed row of the open room, by row key.
void retry_failed_send(RootUpdate& u, const std::string& row_key);
void remove_failed_send(RootUpdate& u, const std::string& row_key);

// The session's store has been installed: the outbox it holds shows (sends a kill interrupted come
// back as failed sends) and corrections ready to go are sent.
void drafts_store_installed(RootUpdate& u);

}  // namespace draft_ui
}  // namespace tovren::ui
