// The outbox of a draft store and the sends the homeserver accepted. A message leaves the composer as
// an outbox entry and stays in the store until the homeserver has accepted it, so an interrupted send
// is retried with its text and attachments, and never sent twice. Every operation but the two pure
// ones runs under the store's state lock; none fails, and where nothing matches nothing changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "drafts/draft_store.h"
#include "records/records.h"

namespace tovren {

// The draft as an entry: its body trimmed of Unicode white space at both ends, a new transaction id,
// no error, not sending, a batch when it has attachments, made now.
OutboxEntry outbox_entry_from_draft(ComposerDraft draft);

// Drops the conversation's stored draft (which the entry replaces) and appends the entry to the room's
// outbox.
void enqueue_outbox_entry(DraftStore& store, const std::string& room_id, OutboxEntry entry);

// Marks the room's entry with that id as sending, clears its error and returns a copy of it; none when
// it is gone or already claimed.
std::optional<OutboxEntry> claim_outbox_entry(DraftStore& store, const std::string& room_id, const std::string& entry_id);

// The end of a send: success removes the entry (an emptied list stays); a failure sets it back to not
// sending with the error's full text.
void finish_outbox_send(DraftStore& store, const std::string& room_id, const std::string& entry_id, const Status& result);

// A plain entry accepted: its id maps to the event id in the accepted sends.
void record_outbox_entry_accepted(DraftStore& store, const std::string& room_id, const OutboxEntry& entry,
                                  const std::string& event_id);

// One attachment of a batch accepted: its transaction id maps to the event id and it leaves the
// entry's draft; at position 0 the draft's body and reply go too (they travelled with that one).
void record_batch_attachment_accepted(DraftStore& store, const std::string& room_id, const PendingAttachment& attachment,
                                      const OutboxEntry& entry, const std::string& event_id, std::size_t position);

// transaction id → event id under the key (a later event id replaces the earlier); queued corrections
// of that transaction learn the event id.
void record_accepted_send(DraftStore& store, const std::string& key, const std::string& transaction_id,
                          const std::string& event_id);

// Forgets the accepted sends whose event is among the messages; an emptied key goes.
void prune_accepted_sends(DraftStore& store, const std::string& key, const std::vector<ChatMessage>& messages);

// Drops the queued corrections of those transactions (the sends the user removed).
void remove_queued_edits_for_sends(DraftStore& store, const std::string& key, const std::vector<std::string>& transaction_ids);

// Empties the error of the first queued correction of that transaction, before its retry.
void clear_queued_edit_error(DraftStore& store, const std::string& key, const std::string& original_transaction_id);

// The formatted body of a text when its Markdown rendering adds formatting, else none.
using MarkdownFormatter = std::function<std::optional<std::string>(const std::string& body)>;

// One local echo row of an entry: the body (and its formatting, reply and thread) on
// position 0 only; event id "local:" + the row's transaction id (the attachment's, or the entry's for
// a plain entry); the entry's time; pending.
ChatMessage local_echo_row(const OutboxEntry& entry, const PendingAttachment* attachment, std::size_t position,
                           const std::string& sender, const MarkdownFormatter& format = {});

// The rows an entry shows: one per attachment still in a batch's draft, else exactly one.
std::vector<ChatMessage> outbox_entry_rows(const OutboxEntry& entry, const std::string& sender,
                                           const MarkdownFormatter& format = {});

}  // namespace tovren
