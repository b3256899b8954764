// The send of one outbox entry, from the drafts store to the homeserver and back. The entry is
// claimed (marked sending) and made durable in "drafts.json" before anything leaves, so a crash or a
// kill during the send leaves an entry the next start shows as a failed send; a retry repeats the
// same transaction ids, so the homeserver answers a repeated request with the event it already made.
#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "drafts/draft_store.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

class RootUpdate;

namespace draft_ui {

// The MIME type of an upload by the file's extension (any case); "application/octet-stream" for
// what the table does not know, a name without an extension and a name whose only dot is its first.
std::string mime_type_for_path(const std::filesystem::path& path);

// What writes a store's drafts file: save_drafts_file, or a test's stand-in that fails on purpose.
using DraftsSaver = std::function<Status(const DraftStore&)>;

// Writes the store's drafts file on the pool for blocking work and waits for it there.
QCoro::Task<Status> save_drafts_async(std::shared_ptr<DraftStore> store, DraftsSaver saver = {});

// How a send ended: one event accepted (text or reply), every attachment accepted, or failed.
struct SendOutcome {
  enum class Kind { Accepted, Completed, Failed };
  std::shared_ptr<DraftStore> store;
  std::string room_id;
  std::string entry_id;
  Kind kind = Kind::Failed;
  std::string event_id;                                      // Accepted
  std::optional<Error> error;                                // Failed
  std::vector<std::pair<std::string, std::string>> accepted_attachments;  // transaction id, event id
  std::optional<Error> progress_save_error;                  // the save after the send
};

// Told of each attachment the homeserver accepted (its transaction id and event id), as it is
// accepted, while the rest of the batch is still on its way.
using AcceptedAttachment = std::function<void(const std::string& transaction_id, const std::string& event_id)>;

// The whole send of a claimed entry: save, send, record what was accepted, settle the entry, save
// again. Every change lands in the store and its file; the outcome is for the root view. An
// accepted attachment counts as sent even when the save after it fails: that failure is the
// outcome's progress-save error, and its copy stays until a later save no longer names it.
QCoro::Task<SendOutcome> send_claimed_entry(SessionHandle session, std::shared_ptr<DraftStore> store, std::string room_id,
                                            OutboxEntry entry, DraftsSaver saver = {}, AcceptedAttachment accepted = {});

// Claims the room's entry and starts its send (also the retry of a failed send). Nothing without a
// store or a session, or when the entry is gone or already sending.
void start_outbox_send(RootUpdate& u, const std::string& room_id, const std::string& entry_id);

// The send's outcome in the root view; nothing when the root's store is no longer the send's.
void apply_send_outcome(RootUpdate& u, SendOutcome outcome);
// One attachment of a batch accepted: its row is sent, unless the root's store is no longer the send's.
void apply_accepted_attachment(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const std::string& room_id,
                               const std::string& transaction_id, const std::string& event_id);

}  // namespace draft_ui
}  // namespace tovren::ui
