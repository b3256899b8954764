/*
 * Keeps the sender's own message rows in step with the drafts store's outbox, and handles
 * acceptance, retry and removal of sends. The outbox is the source: sync_pending_rows works on a
 * snapshot of it and rewrites the matching rows and send states, which other code here finds by
 * transaction id. A row outlives its outbox entry until its echo is loaded, so whoever removes an
 * entry for good must also erase its rows and send states, as remove_failed_send does. Retry and
 * Remove both go from row key to transaction id to the entry holding it, then act on that whole
 * entry.
 */
#include "ui/draft_ui/pending_rows_sync.h"

#include <algorithm>
#include <utility>

#include "drafts/attachment_copies.h"
#include "drafts/outbox.h"
#include "ui/draft_ui/draft_tasks.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/draft_ui/queued_edit_sends.h"
#include "ui/draft_ui/send_pipeline.h"
#include "ui/app/root_update.h"
#include "ui/session_port/formatting.h"

namespace tovren::ui::draft_ui {

namespace {

bool shows_row(const OutboxEntry& entry, const std::string& transaction_id) {
  if (entry.id == transaction_id) return true;
  return std::any_of(entry.draft.attachments.begin(), entry.draft.attachments.end(),
                     [&](const PendingAttachment& a) { return a.transaction_id == transaction_id; });
}

// The user id is left empty because only the transaction ids are read from these rows. The entry's
// own id is added as well, since the rows of an attachment batch carry their files' ids; a
// duplicate does no harm, as callers only look up and erase by these ids.
std::vector<std::string> row_transaction_ids(const OutboxEntry& entry) {
  std::vector<std::string> ids;
  for (const ChatMessage& row : outbox_entry_rows(entry, {}))
    if (row.transaction_id) ids.push_back(*row.transaction_id);
  ids.push_back(entry.id);
  return ids;
}

// The transaction id of a row key; none for a row the homeserver sent.
std::optional<std::string> transaction_of_key(const std::string& row_key) {
  // The prefix is six characters long: "local:abc" gives "abc", while a bare "local:" gives none
  // rather than an empty id.
  if (!row_key.starts_with("local:") || row_key.size() == 6) return std::nullopt;
  return row_key.substr(6);
}

}  // namespace

void sync_pending_rows(RootState& state) {
  std::shared_ptr<DraftStore> store = state.timeline.drafts.store;
  if (!store) return;
  const DraftArchive drafts = snapshot_drafts(*store);
  for (const auto& [room_id, entries] : drafts.outbox) {
    if (entries.empty()) continue;
    // This creates the room's list when it is missing, so the check after the loop erases it again
    // if no row was put in.
    std::vector<ChatMessage>& rows = state.timeline.pending_rows[room_id];
    const auto accepted = drafts.accepted_sends.find(room_id);
    for (const OutboxEntry& entry : entries) {
      // An entry that is neither sending nor has an error is still queued, so its row stays greyed
      // rather than reading as failed.
      const bool failed = !entry.sending && !entry.error.empty();
      // The rows show their text formatted as the message will be, before the echo comes back.
      for (ChatMessage row : outbox_entry_rows(entry, state.own_user_id, port::local_formatted_body)) {
        // Relies on each row made from an outbox entry carrying a transaction id.
        const std::string transaction_id = *row.transaction_id;
        if (!state.own_display_name.empty()) row.sender_display_name = state.own_display_name;
        row.sender_avatar_url = state.own_avatar_url;
        // A row shows the newest correction queued for it, before that correction is sent.
        if (auto edits = drafts.edits.find(room_id); edits != drafts.edits.end())
          for (const QueuedEdit& edit : edits->second)
            if (edit.original_transaction_id == transaction_id) {
              // The loop runs on after a match, so of two edits "a" and then "b" for this row, "b"
              // is what shows.
              row.body = edit.body;
              row.formatted_body = port::local_formatted_body(edit.body);
            }
        SendState& send = state.timeline.send_states[transaction_id];
        send.room_id = room_id;
        send.error = failed ? std::optional(entry.error) : std::nullopt;
        // An event id is only ever set here, not cleared: one already noted in the send state
        // survives a rebuild in which the store lists none, and the row stays ungreyed.
        if (accepted != drafts.accepted_sends.end())
          if (auto event = accepted->second.find(transaction_id); event != accepted->second.end()) send.event_id = event->second;
        row.pending = !failed && !send.event_id;
        // Matching by transaction id and overwriting in place makes repeated syncs harmless: the
        // row neither doubles nor moves.
        auto same = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& r) { return r.transaction_id == transaction_id; });
        if (same != rows.end()) *same = std::move(row);
        else rows.push_back(std::move(row));
      }
    }
    if (rows.empty()) state.timeline.pending_rows.erase(room_id);
  }
  // Must come after the loop, which adds a row for an entry still in the outbox even when its echo
  // is already loaded.
  drop_echoed_pending_rows(state);
}

void record_send_accepted(RootState& state, const std::string& room_id, const std::string& transaction_id,
                          const std::string& event_id) {
  // Without a store the acceptance is still shown on the row, but nothing remembers it beyond the
  // UI state.
  if (std::shared_ptr<DraftStore> store = state.timeline.drafts.store) record_accepted_send(*store, room_id, transaction_id, event_id);
  mark_send_accepted(state, room_id, transaction_id, event_id);
  // The editor open on the row now corrects the event itself.
  if (state.message_editor.editor && state.message_editor.editor->room_id == room_id &&
      state.message_editor.editor->message.transaction_id == transaction_id) {
    state.message_editor.editor->message.event_id = event_id;
    state.message_editor.editor->message.pending = false;
  }
}

std::optional<OutboxEntry> outbox_entry_of_row(const RootState& state, const std::string& room_id,
                                               const std::string& transaction_id) {
  std::shared_ptr<DraftStore> store = state.timeline.drafts.store;
  if (!store) return std::nullopt;
  // The entry is returned as a copy, so callers can keep using it after the outbox changes.
  return store->with_state([&](const DraftArchive& drafts) -> std::optional<OutboxEntry> {
    auto found = drafts.outbox.find(room_id);
    if (found == drafts.outbox.end()) return std::nullopt;
    for (const OutboxEntry& entry : found->second)
      if (shows_row(entry, transaction_id)) return entry;
    return std::nullopt;
  });
}

std::optional<OutboxEntry> remove_outbox_entry(DraftStore& store, const std::string& room_id, const std::string& entry_id) {
  return store.with_state([&](DraftArchive& drafts) -> std::optional<OutboxEntry> {
    auto found = drafts.outbox.find(room_id);
    if (found == drafts.outbox.end()) return std::nullopt;
    auto& entries = found->second;
    // Whether the entry is being sent is tested in the same with_state call that erases it,
    // because the copy a caller looked up earlier may be out of date.
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const OutboxEntry& e) { return e.id == entry_id && !e.sending; });
    if (entry == entries.end()) return std::nullopt;
    // Moved out first, since the erase destroys the element.
    OutboxEntry removed = std::move(*entry);
    entries.erase(entry);
    return removed;
  });
}

void retry_failed_send(RootUpdate& u, const std::string& row_key) {
  RootState& state = u.state;
  const std::optional<std::string> transaction_id = transaction_of_key(row_key);
  // Only a row of the open room that counts as a failed send passes, so a key left from another
  // state does nothing.
  if (!transaction_id || !state.selected_room_id || !failed_send_error(state, row_key)) return;
  std::optional<OutboxEntry> entry = outbox_entry_of_row(state, *state.selected_room_id, *transaction_id);
  if (!entry) return;
  // The same transaction ids: should the first attempt have reached the homeserver after all, it
  // answers with that event rather than making a second one.
  start_outbox_send(u, *state.selected_room_id, entry->id);
}

void remove_failed_send(RootUpdate& u, const std::string& row_key) {
  RootState& state = u.state;
  std::shared_ptr<DraftStore> store = state.timeline.drafts.store;
  const std::optional<std::string> transaction_id = transaction_of_key(row_key);
  if (!store || !transaction_id || !state.selected_room_id || !failed_send_error(state, row_key)) return;
  const std::string room_id = *state.selected_room_id;
  std::optional<OutboxEntry> entry = outbox_entry_of_row(state, room_id, *transaction_id);
  if (!entry) return;
  std::optional<OutboxEntry> removed = remove_outbox_entry(*store, room_id, entry->id);
  if (!removed) return;  // a send in progress is never removed
  end_send_report(state, room_id);
  // The ids come from the removed entry, so removing one file's row of a batch takes the rows of
  // its other files too.
  const std::vector<std::string> ids = row_transaction_ids(*removed);
  remove_queued_edits_for_sends(*store, room_id, ids);
  if (auto rows = state.timeline.pending_rows.find(room_id); rows != state.timeline.pending_rows.end()) {
    // Erased by hand because sync_pending_rows leaves rows alone once their entry has left the
    // outbox; they would otherwise stay in the list.
    std::erase_if(rows->second, [&](const ChatMessage& r) {
      return r.transaction_id && std::find(ids.begin(), ids.end(), *r.transaction_id) != ids.end();
    });
    if (rows->second.empty()) state.timeline.pending_rows.erase(rows);
  }
  for (const std::string& id : ids) state.timeline.send_states.erase(id);
  sync_pending_rows(state);
  u.focus(removed->draft.thread_root ? "thread-composer-input" : "composer-input");
  start_discarding_copies(u, store, removed->draft.attachments);
}

void drafts_store_installed(RootUpdate& u) {
  // The rows are built before any correction is sent, so an edit's outcome finds them in place.
  sync_pending_rows(u.state);
  flush_queued_edits(u);
}

}  // namespace tovren::ui::draft_ui
