// The records of an account's "drafts.json": the composer draft of each conversation, the outbox of
// sends not yet confirmed, the queued corrections and the accepted sends. The same records are the
// draft store's state in memory and are copied into the composer and the send tasks as plain values.
//
// The file is compact JSON: every record an object with all its keys in a fixed order (absent values
// as null), the root always the four maps. The reader is strict about types and duplicate keys, skips
// keys it does not know, and names what is wrong with " at line L column C".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/records.h"

namespace tovren {

// One file attached to a draft. `path` is the copy in the account's "attachments" folder.
struct PendingAttachment {
  std::filesystem::path path;
  std::string name;
  bool image = false;
  std::optional<MediaDimensions> dimensions;
  std::string transaction_id;  // of this attachment's own send; drawn when the file leaves it out

  bool operator==(const PendingAttachment&) const = default;
};

// The unsent message of one conversation.
struct ComposerDraft {
  std::string body;
  std::vector<PendingAttachment> attachments;
  std::optional<ChatMessage> reply;        // the message answered, stored whole
  std::optional<std::string> thread_root;  // event id of the thread root for a reply in a thread

  // Nothing worth keeping: no text at all (a blank is text), no attachment and no reply target. The
  // thread root does not count.
  bool empty() const { return body.empty() && attachments.empty() && !reply; }

  bool operator==(const ComposerDraft&) const = default;
};

// One send the homeserver has not confirmed yet. Queued: not sending, no error; claimed: sending;
// failed: not sending, with the error's text.
struct OutboxEntry {
  std::string id;  // the send's transaction id
  ComposerDraft draft;
  std::string error;
  bool sending = false;
  bool attachment_batch = false;  // made from a draft that had attachments
  std::int64_t created_at = 0;    // milliseconds since the Unix epoch; the time of reading when absent

  bool operator==(const OutboxEntry&) const = default;
};

// One attempt at sending a correction: made at its first send and reused by every later one, so a
// retry repeats the same request.
struct EditAttempt {
  std::string body;
  std::string transaction_id;

  bool operator==(const EditAttempt&) const = default;
};

// A correction of a message the user sent, waiting for that message's event id or for its own send.
struct QueuedEdit {
  std::string original_transaction_id;
  std::optional<std::string> event_id;
  std::optional<std::string> thread_root;
  std::string body;
  std::optional<EditAttempt> attempt;
  std::string error;
  bool in_flight = false;  // a send task holds it; never written, false after a read

  bool operator==(const QueuedEdit&) const = default;
};

// The whole file. `drafts` is keyed by conversation key (composer_draft_key); the other three maps by
// room id, a thread's records naming their thread inside.
struct DraftArchive {
  std::map<std::string, ComposerDraft> drafts;
  std::map<std::string, std::vector<OutboxEntry>> outbox;
  std::map<std::string, std::vector<QueuedEdit>> edits;
  std::map<std::string, std::map<std::string, std::string>> accepted_sends;  // transaction id → event id

  bool operator==(const DraftArchive&) const = default;
};

// The room id for a room's own composer; the room id, one NUL and the thread root for a thread's.
std::string composer_draft_key(std::string_view room_id, const std::optional<std::string>& thread_root);

// The whole file's bytes as an archive. A failure is the reader's message, naming the problem and
// ending with " at line L column C". Draws a new transaction id for each attachment and the current
// time for each outbox entry that leaves them out.
Result<DraftArchive> parse_draft_archive(std::string_view bytes);
// The same, failing with "saved drafts could not be read; the original file has been preserved" and
// the reader's message as its cause, as the load reports it.
Result<DraftArchive> read_draft_archive(std::string_view bytes);

// Receives the written text in chunks; a failure stops the writing and is passed up unchanged.
using DraftTextSink = std::function<Status(std::string_view)>;
// Writes the archive as compact JSON into `sink`, without building the whole text first. Fails with
// "path contains invalid UTF-8 characters" for an attachment path that is not valid UTF-8 (any other
// text that is not valid UTF-8 is written with U+FFFD in place of its bad bytes, so the file stays
// readable).
Status write_draft_archive(const DraftArchive& archive, const DraftTextSink& sink);
// The same into one string.
Result<std::string> write_draft_archive(const DraftArchive& archive);

}  // namespace tovren
