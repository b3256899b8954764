/*
 * Carries a message from composer draft to accepted send inside the store's archive. A draft
 * becomes an entry without touching the store, is then queued, claimed for one sending attempt,
 * and at the end either removed or released with an error. Acceptance is recorded apart from that
 * end, so the event id outlives the entry and also reaches corrections queued for it. Each change
 * to the store runs in a single locked step; the row builders only read the entry they are given.
 */
#include "drafts/outbox.h"

#include <algorithm>

#include "base/short_texts.h"

namespace tovren {

namespace {

// The code point of the UTF-8 sequence starting at `i` and its length; a stray byte counts as itself.
std::pair<char32_t, std::size_t> decode_at(const std::string& s, std::size_t i) {
  // Without the cast a signed char of 0x80 or above would be negative and pass for ASCII below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the string yields its first byte with length 1, so nothing is
  // read past the end and the caller still advances.
  if (i + length > s.size()) return {c, 1};
  // The first byte gives its low bits, each continuation byte six more: for C2 A0, 0xC2 & 0x1F is
  // 0x02, and (0x02 << 6) | 0x20 is 0xA0, the no-break space.
  char32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {c, 1};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  return {code, length};
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trimmed_white_space(const std::string& s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto [code, length] = decode_at(s, begin);
    if (!is_white_space(code)) break;
    begin += length;
  }
  // From the end: walk back to each sequence's first byte.
  std::size_t end = s.size();
  // For "a" followed by E2 80 89, `start` walks from 3 to 1, the three bytes decode to U+2009, and
  // `end` drops from 4 to 1. The bound at `begin` makes a text of white space alone come out
  // empty.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    auto [code, length] = decode_at(s, start);
    // The sequence must reach exactly to `end`. With a space followed by a lone 0x80, the walk
    // stops on the space, whose length 1 falls short of `end`, so nothing is cut.
    if (start + length != end || !is_white_space(code)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Looks up without creating an empty list for an unknown room. The pointer leads into the archive,
// so it is good only within the with_state call that obtained it.
std::vector<OutboxEntry>* room_outbox(DraftArchive& state, const std::string& room_id) {
  auto found = state.outbox.find(room_id);
  return found == state.outbox.end() ? nullptr : &found->second;
}

// Runs inside the caller's with_state call. Handing the event id to waiting corrections is what
// releases them: take_ready_queued_edits skips a correction that has none.
void record_accepted_locked(DraftArchive& state, const std::string& key, const std::string& transaction_id,
                            const std::string& event_id) {
  state.accepted_sends[key][transaction_id] = event_id;
  if (auto edits = state.edits.find(key); edits != state.edits.end())
    for (QueuedEdit& edit : edits->second)
      if (edit.original_transaction_id == transaction_id) edit.event_id = event_id;
}

}  // namespace

OutboxEntry outbox_entry_from_draft(ComposerDraft draft) {
  OutboxEntry entry;
  draft.body = trimmed_white_space(draft.body);
  entry.id = new_transaction_id();
  // Fixed here, while the attachments are complete: accepted ones leave the draft later, and an
  // emptied batch must not turn into a plain message.
  entry.attachment_batch = !draft.attachments.empty();
  entry.created_at = current_time_millis();
  entry.draft = std::move(draft);
  return entry;
}

void enqueue_outbox_entry(DraftStore& store, const std::string& room_id, OutboxEntry entry) {
  store.with_state([&](DraftArchive& state) {
    // The key is read from the entry before the next line moves it away.
    state.drafts.erase(composer_draft_key(room_id, entry.draft.thread_root));
    state.outbox[room_id].push_back(std::move(entry));
  });
}

std::optional<OutboxEntry> claim_outbox_entry(DraftStore& store, const std::string& room_id, const std::string& entry_id) {
  return store.with_state([&](DraftArchive& state) -> std::optional<OutboxEntry> {
    auto* entries = room_outbox(state, room_id);
    if (!entries) return std::nullopt;
    for (OutboxEntry& entry : *entries)
      if (entry.id == entry_id && !entry.sending) {
        entry.sending = true;
        entry.error.clear();
        return entry;
      }
    return std::nullopt;
  });
}

void finish_outbox_send(DraftStore& store, const std::string& room_id, const std::string& entry_id, const Status& result) {
  store.with_state([&](DraftArchive& state) {
    auto* entries = room_outbox(state, room_id);
    if (!entries) return;
    if (result) {
      std::erase_if(*entries, [&](const OutboxEntry& e) { return e.id == entry_id; });
      return;
    }
    auto found = std::find_if(entries->begin(), entries->end(), [&](const OutboxEntry& e) { return e.id == entry_id; });
    if (found == entries->end()) return;
    // The entry keeps its id, so a later claim sends it under the same transaction id.
    found->sending = false;
    found->error = result.error().full_text();
  });
}

void record_outbox_entry_accepted(DraftStore& store, const std::string& room_id, const OutboxEntry& entry,
                                  const std::string& event_id) {
  store.with_state([&](DraftArchive& state) { record_accepted_locked(state, room_id, entry.id, event_id); });
}

void record_batch_attachment_accepted(DraftStore& store, const std::string& room_id, const PendingAttachment& attachment,
                                      const OutboxEntry& entry, const std::string& event_id, std::size_t position) {
  store.with_state([&](DraftArchive& state) {
    // Recorded before the entry is looked up, so the event id is kept even if the entry has gone
    // meanwhile.
    record_accepted_locked(state, room_id, attachment.transaction_id, event_id);
    auto* entries = room_outbox(state, room_id);
    if (!entries) return;
    auto found = std::find_if(entries->begin(), entries->end(), [&](const OutboxEntry& e) { return e.id == entry.id; });
    if (found == entries->end()) return;
    // Matched by transaction id, since earlier removals shift the indexes. If two of three files
    // are accepted and the third fails, the stored draft holds just the third, and a retry sends
    // neither the first two nor the text again.
    std::erase_if(found->draft.attachments,
                  [&](const PendingAttachment& a) { return a.transaction_id == attachment.transaction_id; });
    if (position == 0) {
      found->draft.body.clear();
      found->draft.reply.reset();
    }
  });
}

void record_accepted_send(DraftStore& store, const std::string& key, const std::string& transaction_id,
                          const std::string& event_id) {
  store.with_state([&](DraftArchive& state) { record_accepted_locked(state, key, transaction_id, event_id); });
}

void prune_accepted_sends(DraftStore& store, const std::string& key, const std::vector<ChatMessage>& messages) {
  store.with_state([&](DraftArchive& state) {
    auto found = state.accepted_sends.find(key);
    if (found == state.accepted_sends.end()) return;
    // Matches on the event id, the mapped value, not on the transaction id; an empty message list
    // therefore removes nothing.
    std::erase_if(found->second, [&](const auto& send) {
      return std::any_of(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == send.second; });
    });
    if (found->second.empty()) state.accepted_sends.erase(found);
  });
}

void remove_queued_edits_for_sends(DraftStore& store, const std::string& key, const std::vector<std::string>& transaction_ids) {
  store.with_state([&](DraftArchive& state) {
    auto found = state.edits.find(key);
    if (found == state.edits.end()) return;
    // A correction in flight is dropped too; record_edit_outcome then finds nothing and changes
    // nothing.
    std::erase_if(found->second, [&](const QueuedEdit& e) {
      return std::find(transaction_ids.begin(), transaction_ids.end(), e.original_transaction_id) != transaction_ids.end();
    });
  });
}

void clear_queued_edit_error(DraftStore& store, const std::string& key, const std::string& original_transaction_id) {
  store.with_state([&](DraftArchive& state) {
    auto found = state.edits.find(key);
    if (found == state.edits.end()) return;
    for (QueuedEdit& e : found->second)
      if (e.original_transaction_id == original_transaction_id) {
        // A correction with an error is passed over by take_ready_queued_edits, so this makes it
        // eligible again. Its attempt stays, and the retry repeats the same text and transaction
        // id.
        e.error.clear();
        return;
      }
  });
}

ChatMessage local_echo_row(const OutboxEntry& entry, const PendingAttachment* attachment, std::size_t position,
                           const std::string& sender, const MarkdownFormatter& format) {
  ChatMessage row;
  row.event_type = "m.room.message";
  row.sender = sender;
  if (position == 0) {
    row.body = entry.draft.body;
    // The formatter may be empty, and calling an empty std::function throws.
    if (format) row.formatted_body = format(row.body);
    if (entry.draft.reply) row.reply_to = entry.draft.reply->event_id;
  }
  const std::string& transaction_id = attachment ? attachment->transaction_id : entry.id;
  // Transaction id "t1" gives "local:t1"; the prefix tells the row from a homeserver event, whose
  // id starts with "$".
  row.event_id = "local:" + transaction_id;
  row.transaction_id = transaction_id;
  row.timestamp = std::to_string(entry.created_at);
  row.thread.root = entry.draft.thread_root;
  row.pending = true;
  if (attachment) {
    row.media_kind = attachment->image ? "image" : "file";
    row.media_filename = attachment->name;
    row.media_dimensions = attachment->dimensions;
  }
  return row;
}

std::vector<ChatMessage> outbox_entry_rows(const OutboxEntry& entry, const std::string& sender, const MarkdownFormatter& format) {
  std::vector<ChatMessage> rows;
  if (!entry.attachment_batch) {
    rows.push_back(local_echo_row(entry, nullptr, 0, sender, format));
    return rows;
  }
  // Positions count the attachments still left, so once the first is accepted the next takes
  // position 0, with the body already cleared. A batch with none left shows no rows.
  for (std::size_t i = 0; i < entry.draft.attachments.size(); ++i)
    rows.push_back(local_echo_row(entry, &entry.draft.attachments[i], i, sender, format));
  return rows;
}

}  // namespace tovren
