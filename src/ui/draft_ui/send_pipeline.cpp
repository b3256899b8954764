#include "ui/draft_ui/send_pipeline.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "drafts/attachment_copies.h"
#include "drafts/outbox.h"
#include "base/logging.h"
#include "ui/draft_ui/pending_rows_sync.h"
#include "ui/draft_ui/queued_edit_sends.h"
#include "ui/app/root_access.h"
#include "ui/app/root_update.h"
#include "ui/session_port/composer_sends.h"
#include "ui/session_port/threads.h"

namespace tovren::ui::draft_ui {

namespace {

struct MimeRow {
  std::string_view extension;
  std::string_view mime_type;
};
constexpr std::array<MimeRow, 12> mime_table{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"mov", "video/quicktime"},
    {"mkv", "video/x-matroska"},
    {"avi", "video/x-msvideo"},
}};

// A file's bytes, or why they could not be read (a plain record: an expected of a byte array trips
// the compiler's comparison lookup inside the coroutine's task type).
struct ReadFile {
  QByteArray bytes;
  std::optional<Error> error;
};

// The whole file, read on the pool for blocking work.
QCoro::Task<ReadFile> read_attachment(std::filesystem::path path) {
  QFuture<ReadFile> reading = QtConcurrent::run([path]() -> ReadFile {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {{}, Error(file.errorString().toStdString())};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {{}, Error(file.errorString().toStdString())};
    return {std::move(bytes), std::nullopt};
  });
  co_return co_await reading;
}

QCoro::Task<> remove_copy(std::shared_ptr<DraftStore> store, std::filesystem::path path) {
  QFuture<Status> removing = QtConcurrent::run([store, path] { return remove_unreferenced_attachment(*store, path); });
  (void)co_await removing;  // a copy left behind is removed with the next one that goes
}

}  // namespace

std::string mime_type_for_path(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "application/octet-stream";
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const MimeRow& row : mime_table)
    if (row.extension == extension) return std::string(row.mime_type);
  return "application/octet-stream";
}

QCoro::Task<Status> save_drafts_async(std::shared_ptr<DraftStore> store, DraftsSaver saver) {
  QFuture<Status> saving = QtConcurrent::run([store = std::move(store), saver = std::move(saver)] {
    return saver ? saver(*store) : save_drafts_file(*store);
  });
  co_return co_await saving;
}

namespace {

// The save of a claimed entry before its send. It answers once the file is on the disk: a message
// the homeserver may take is never one that a power cut or a failing disk could take from the outbox.
QCoro::Task<Status> save_claim_async(std::shared_ptr<DraftStore> store, DraftsSaver saver) {
  co_return co_await save_drafts_async(std::move(store), std::move(saver));
}

}  // namespace

QCoro::Task<SendOutcome> send_claimed_entry(SessionHandle session, std::shared_ptr<DraftStore> store, std::string room_id,
                                            OutboxEntry entry, DraftsSaver saver, AcceptedAttachment accepted) {
  SendOutcome outcome{store, room_id, entry.id};
  std::optional<Error> attachment_save_error;
  // The claim reaches the file before anything is sent.
  if (Status saved = co_await save_claim_async(store, saver); !saved) {
    outcome.error = saved.error().context("The send was not started because its recovery data could not be saved");
  } else if (entry.attachment_batch && entry.draft.attachments.empty()) {
    outcome.kind = SendOutcome::Kind::Completed;
  } else if (!entry.draft.attachments.empty()) {
    std::vector<std::string> failures;
    for (std::size_t position = 0; position < entry.draft.attachments.size(); ++position) {
      const PendingAttachment& attachment = entry.draft.attachments[position];
      ReadFile file = co_await read_attachment(attachment.path);
      if (file.error) {
        failures.push_back(attachment.name + ": " + file.error->full_text());
        continue;
      }
      AttachmentSend upload;
      upload.room_id = room_id;
      upload.file_name = attachment.name;
      upload.mime_type = mime_type_for_path(attachment.path);
      upload.data = std::move(file.bytes);
      upload.transaction_id = attachment.transaction_id;
      // The caption and the reply travel with the first file only.
      if (position == 0 && !entry.draft.body.empty()) upload.caption = entry.draft.body;
      if (position == 0 && entry.draft.reply) upload.reply_to = entry.draft.reply->event_id;
      upload.thread_root = entry.draft.thread_root;
      Result<std::string> event_id = co_await port::send_entry_attachment(session, std::move(upload));
      if (!event_id) {
        failures.push_back(attachment.name + ": " + event_id.error().full_text());
        continue;
      }
      record_batch_attachment_accepted(*store, room_id, attachment, entry, *event_id, position);
      outcome.accepted_attachments.emplace_back(attachment.transaction_id, *event_id);
      if (accepted) accepted(attachment.transaction_id, *event_id);
      // Accepted counts as sent even when this save fails: the failure is reported as unsaved send
      // progress, and the file stays until a later save no longer names it.
      if (Status saved = co_await save_drafts_async(store, saver); !saved) {
        if (!attachment_save_error) attachment_save_error = saved.error();
        continue;
      }
      co_await remove_copy(store, attachment.path);
    }
    if (failures.empty()) {
      outcome.kind = SendOutcome::Kind::Completed;
    } else {
      std::string joined;
      for (const std::string& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
      outcome.error = Error(joined);
    }
  } else {
    std::optional<std::string> reply_to;
    if (entry.draft.reply) reply_to = entry.draft.reply->event_id;
    // A reply in a thread goes out with its thread relation; the entry's id is its transaction id.
    // (Each send is awaited in a statement of its own: g++ 12 mishandles co_await inside ?:.)
    Result<std::string> event_id = std::unexpected(Error("not sent"));
    if (entry.draft.thread_root) {
      auto sending = port::submit_thread_reply(session, room_id, *entry.draft.thread_root, entry.draft.body, reply_to, entry.id);
      event_id = co_await std::move(sending);
    } else {
      auto sending = port::send_entry_text(session, room_id, entry.draft.body, reply_to, entry.id);
      event_id = co_await std::move(sending);
    }
    if (event_id) {
      record_outbox_entry_accepted(*store, room_id, entry, *event_id);
      outcome.kind = SendOutcome::Kind::Accepted;
      outcome.event_id = *event_id;
    } else {
      outcome.error = event_id.error();
    }
  }
  const Status result = outcome.kind == SendOutcome::Kind::Failed ? Status(std::unexpected(*outcome.error)) : Status();
  finish_outbox_send(*store, room_id, entry.id, result);
  if (Status saved = co_await save_drafts_async(store, saver); !saved) outcome.progress_save_error = saved.error();
  else outcome.progress_save_error = std::move(attachment_save_error);
  co_return outcome;
}

void start_outbox_send(RootUpdate& u, const std::string& room_id, const std::string& entry_id) {
  RootState& state = u.state;
  std::shared_ptr<DraftStore> store = state.timeline.drafts.store;
  if (!store || !state.session) return;
  std::optional<OutboxEntry> claimed = claim_outbox_entry(*store, room_id, entry_id);
  if (!claimed) return;
  sync_pending_rows(state);
  // Each file of a batch reaches the window as the homeserver accepts it, through the root's link,
  // which the step hands over right after the send has started (before any file can be accepted).
  auto link = std::make_shared<RootLink>();
  if (claimed->draft.attachments.size() > 1)
    u.request(effect::StartWork{"receive_accepted_sends", [link](RootLink root) { *link = std::move(root); }});
  u.start("send_message",
          [session = state.session, store, room_id, entry = std::move(*claimed), link]() mutable {
            AcceptedAttachment accepted = [link, store, room_id](const std::string& transaction_id, const std::string& event_id) {
              link->update([&](RootUpdate& next) { apply_accepted_attachment(next, store, room_id, transaction_id, event_id); });
            };
            return [](SessionHandle s, std::shared_ptr<DraftStore> st, std::string room, OutboxEntry e,
                      AcceptedAttachment on_accepted) -> QCoro::Task<Outcome<SendOutcome>> {
              auto sending = send_claimed_entry(s, st, room, std::move(e), DraftsSaver(), std::move(on_accepted));
              SendOutcome done = co_await std::move(sending);
              co_return Outcome<SendOutcome>{std::move(s), 0, std::move(done)};
            }(session, store, room_id, std::move(entry), std::move(accepted));
          },
          [](RootUpdate& next, SendOutcome&& outcome, std::uint64_t) { apply_send_outcome(next, std::move(outcome)); });
}

void apply_accepted_attachment(RootUpdate& u, const std::shared_ptr<DraftStore>& store, const std::string& room_id,
                               const std::string& transaction_id, const std::string& event_id) {
  if (!store || u.state.timeline.drafts.store != store) return;
  record_send_accepted(u.state, room_id, transaction_id, event_id);
  sync_pending_rows(u.state);
}

void apply_send_outcome(RootUpdate& u, SendOutcome outcome) {
  RootState& state = u.state;
  // An account switch or a reload replaced the store: the outcome lives in the old store and its file.
  if (!outcome.store || state.timeline.drafts.store != outcome.store) return;
  for (const auto& [transaction_id, event_id] : outcome.accepted_attachments)
    record_send_accepted(state, outcome.room_id, transaction_id, event_id);
  if (outcome.kind == SendOutcome::Kind::Accepted) record_send_accepted(state, outcome.room_id, outcome.entry_id, outcome.event_id);
  if (outcome.kind == SendOutcome::Kind::Failed && outcome.error)
    report_room_status(state, "Could not send message: " + outcome.error->full_text(), outcome.room_id, StatusTopic::Sending);
  else if (outcome.kind != SendOutcome::Kind::Failed)
    end_send_report(state, outcome.room_id);  // the room's sends go through again
  if (outcome.progress_save_error)
    state.timeline.drafts.error =
        "Could not save send progress: " + outcome.progress_save_error->full_text() + ". Retry saving drafts before closing.";
  sync_pending_rows(state);
  flush_queued_edits(u);
}

}  // namespace tovren::ui::draft_ui
