// Queued corrections in the draft store: when one is ready, which attempt (text and transaction id) it
// goes with, and what each outcome leaves.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drafts/drafts_file.h"
#include "drafts/outbox.h"
#include "drafts/queued_edits.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;

const std::string room = "!r:x";

// The id looks like that of a message not yet accepted. queue_edit must not take it for a real
// event id: the first test expects the edit's event id to stay empty although this message was
// passed.
ChatMessage message_in_thread(const std::optional<std::string>& root) {
  ChatMessage m;
  m.event_id = "local:tovren-1";
  m.thread.root = root;
  return m;
}

// A store whose room has one message queued under `original`, claimed (sending) or not.
OutboxEntry queue_message(DraftStore& store, const std::string& body) {
  // The entry is queued unclaimed; a test that needs a send in progress claims it by the returned
  // entry's id.
  ComposerDraft draft;
  draft.body = body;
  OutboxEntry entry = outbox_entry_from_draft(draft);
  enqueue_outbox_entry(store, room, entry);
  return entry;
}

// The list is copied out, because the snapshot is a temporary; call again after each change to the
// store. EXPECT_EQ does not stop the test, so at() is what turns a missing room or an empty list
// into an exception instead of a bad read.
QueuedEdit only_edit(const DraftStore& store) {
  const auto edits = snapshot_drafts(store).edits.at(room);
  EXPECT_EQ(edits.size(), 1u);
  return edits.at(0);
}

TEST(QueuedEdits, CorrectionsOfAMessageStillSendingGoOnceItIsAccepted) {
  DraftStore store("/nowhere", DraftArchive{});
  const OutboxEntry sent = queue_message(store, "helo");
  // From the claim until finish_outbox_send the message counts as sending, which is what holds its
  // corrections back.
  ASSERT_TRUE(claim_outbox_entry(store, room, sent.id));
  queue_edit(store, sent.id, "hello", std::nullopt, room, message_in_thread("$t"));
  // Same original id, so this replaces the queued text instead of adding a second edit.
  queue_edit(store, sent.id, "hello!", std::nullopt, room, message_in_thread("$t"));
  QueuedEdit edit = only_edit(store);
  EXPECT_EQ(edit.body, "hello!");
  EXPECT_FALSE(edit.attempt);
  EXPECT_FALSE(edit.event_id);
  EXPECT_EQ(edit.thread_root, "$t");
  EXPECT_TRUE(take_ready_queued_edits(store).empty());  // no event id yet

  // Accepted while the entry is still sending: the event id is known, but the send has not ended.
  record_outbox_entry_accepted(store, room, sent, "$sent");
  EXPECT_TRUE(take_ready_queued_edits(store).empty());
  // A default Status is success. Only now do both conditions hold: the event id is known and the
  // send has ended.
  finish_outbox_send(store, room, sent.id, Status{});
  const auto ready = take_ready_queued_edits(store);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].room_id, room);
  EXPECT_EQ(ready[0].original_transaction_id, sent.id);
  EXPECT_EQ(ready[0].event_id, "$sent");
  EXPECT_EQ(ready[0].body, "hello!");  // only the second text goes
  // The correction is a request of its own. Under the message's transaction id the homeserver
  // would take it for a repeat of that send.
  EXPECT_TRUE(ready[0].transaction_id.starts_with("tovren-"));
  EXPECT_NE(ready[0].transaction_id, sent.id);
  EXPECT_TRUE(take_ready_queued_edits(store).empty());  // held by its one task
  // No error and the same text as the one queued: the correction is done and leaves the list. The
  // room keeps its now empty list, so at(room) below does not throw.
  record_edit_outcome(store, room, sent.id, std::nullopt, "hello!");
  EXPECT_TRUE(snapshot_drafts(store).edits.at(room).empty());
}

TEST(QueuedEdits, ACorrectionWaitsWhileAFileOfItsMessageIsSending) {
  DraftStore store("/nowhere", DraftArchive{});
  ComposerDraft with_file;
  with_file.attachments.push_back(PendingAttachment{"/copies/a", "a", false, std::nullopt, "tovren-file-a"});
  OutboxEntry batch = outbox_entry_from_draft(with_file);
  enqueue_outbox_entry(store, room, batch);
  ASSERT_TRUE(claim_outbox_entry(store, room, batch.id));
  // The edit is queued under the file's own transaction id, not the batch's, and its event id is
  // already known. So the batch still sending is the one thing that makes it wait.
  queue_edit(store, "tovren-file-a", "caption fixed", std::string("$a"), room, message_in_thread(std::nullopt));
  EXPECT_TRUE(take_ready_queued_edits(store).empty());
  // A failed send ends the wait as well as a successful one, since the file itself has its event
  // id.
  finish_outbox_send(store, room, batch.id, std::unexpected(Error("Sending timed out.")));
  EXPECT_EQ(take_ready_queued_edits(store).size(), 1u);  // the send ended: it goes at the next flush
}

TEST(QueuedEdits, ChangedWhileInFlightItGoesAgainWithANewAttempt) {
  DraftStore store("/nowhere", DraftArchive{});
  // No outbox entry has this id and the event id is given, so the edit is ready at once.
  queue_edit(store, "tovren-1", "first fix", std::string("$m"), room, message_in_thread(std::nullopt));
  const auto first = take_ready_queued_edits(store);
  ASSERT_EQ(first.size(), 1u);
  queue_edit(store, "tovren-1", "second fix", std::string("$m"), room, message_in_thread(std::nullopt));
  EXPECT_TRUE(only_edit(store).in_flight);  // still held by the first task
  EXPECT_TRUE(take_ready_queued_edits(store).empty());
  // The outcome names the text that was sent. "first fix" is no longer the queued text, so the
  // edit stays, free of its attempt and of the task that held it.
  record_edit_outcome(store, room, "tovren-1", std::nullopt, first[0].body);
  QueuedEdit left = only_edit(store);
  EXPECT_EQ(left.body, "second fix");
  EXPECT_FALSE(left.attempt);
  EXPECT_FALSE(left.in_flight);
  const auto second = take_ready_queued_edits(store);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].body, "second fix");
  EXPECT_NE(second[0].transaction_id, first[0].transaction_id);
}

TEST(QueuedEdits, AFailedCorrectionWaitsForTheUserAndKeepsItsAttempt) {
  DraftStore store("/nowhere", DraftArchive{});
  queue_edit(store, "tovren-1", "old fix", std::string("$m"), room, message_in_thread(std::nullopt));
  const auto first = take_ready_queued_edits(store);
  ASSERT_EQ(first.size(), 1u);
  record_edit_outcome(store, room, "tovren-1", Error("Editing timed out.", {"connection refused"}), first[0].body);
  QueuedEdit failed = only_edit(store);
  // The stored text is a fixed opening, then the error's message, then its detail after a colon.
  EXPECT_EQ(failed.error, "Original message sent, but the correction failed: Editing timed out.: connection refused");
  EXPECT_FALSE(failed.in_flight);
  // After a timeout the homeserver may or may not have applied the request, so its text and
  // transaction id are kept for an exact repeat.
  EXPECT_EQ(failed.attempt, (EditAttempt{"old fix", first[0].transaction_id}));
  EXPECT_TRUE(take_ready_queued_edits(store).empty());  // later flushes leave it
  EXPECT_TRUE(take_ready_queued_edits(store).empty());

  // Corrected again: ready, but the retry repeats the first request exactly.
  queue_edit(store, "tovren-1", "new fix", std::nullopt, room, message_in_thread(std::nullopt));
  EXPECT_EQ(only_edit(store).event_id, "$m");  // a known event id is never cleared
  const auto retry = take_ready_queued_edits(store);
  ASSERT_EQ(retry.size(), 1u);
  // The queued text is already "new fix", but the kept attempt goes first. Sending the new text
  // under the old transaction id could get it dropped as a repeat.
  EXPECT_EQ(retry[0].body, "old fix");
  EXPECT_EQ(retry[0].transaction_id, first[0].transaction_id);
  // Success for "old fix" settles that attempt only; "new fix" stays queued and gets its own
  // transaction id at the next take.
  record_edit_outcome(store, room, "tovren-1", std::nullopt, retry[0].body);
  const auto then = take_ready_queued_edits(store);
  ASSERT_EQ(then.size(), 1u);
  EXPECT_EQ(then[0].body, "new fix");
  EXPECT_NE(then[0].transaction_id, first[0].transaction_id);

  // "Retry correction" clears the error without the text changing.
  record_edit_outcome(store, room, "tovren-1", Error("Editing timed out."), then[0].body);
  EXPECT_TRUE(take_ready_queued_edits(store).empty());
  clear_queued_edit_error(store, room, "tovren-1");
  EXPECT_EQ(take_ready_queued_edits(store).size(), 1u);
}

TEST(QueuedEdits, TheEventIdComesFromTheAcceptedSends) {
  DraftArchive start;
  // Stands for a message accepted earlier: its transaction id is mapped to its event id, and no
  // outbox entry is left.
  start.accepted_sends[room]["tovren-1"] = "$accepted";
  DraftStore store("/nowhere", start);
  queue_edit(store, "tovren-1", "fix", std::nullopt, room, message_in_thread(std::nullopt));
  EXPECT_EQ(only_edit(store).event_id, "$accepted");
  queue_edit(store, "tovren-2", "fix", std::string("$given"), room, message_in_thread(std::nullopt));
  // Two edits are queued by now, in the order they were added, so only_edit would not do here.
  EXPECT_EQ(snapshot_drafts(store).edits.at(room).at(1).event_id, "$given");
}

TEST(QueuedEdits, AnOutcomeForACorrectionRemovedMeanwhileChangesNothing) {
  DraftStore store("/nowhere", DraftArchive{});
  queue_edit(store, "tovren-1", "fix", std::string("$m"), room, message_in_thread(std::nullopt));
  ASSERT_EQ(take_ready_queued_edits(store).size(), 1u);
  remove_queued_edits_for_sends(store, room, {"tovren-1"});
  // Comparing the whole archive also catches an outcome that adds an empty list for the unknown
  // room.
  const DraftArchive before = snapshot_drafts(store);
  record_edit_outcome(store, room, "tovren-1", std::nullopt, "fix");
  record_edit_outcome(store, room, "tovren-1", Error("late"), "fix");
  record_edit_outcome(store, "!gone:x", "tovren-1", std::nullopt, "fix");
  EXPECT_EQ(snapshot_drafts(store), before);
}

TEST(QueuedEdits, AfterARestartACorrectionInFlightGoesWithItsSavedAttempt) {
  QTemporaryDir dir;
  const fs::path base(dir.path().toStdString());
  const std::string account(64, 'e');
  auto store = load_drafts_file(base, account);
  ASSERT_TRUE(store);
  queue_edit(**store, "tovren-1", "fix", std::string("$m"), room, message_in_thread(std::nullopt));
  // Taking the edit is what gives it an attempt and marks it in flight, so the save has to come
  // after this.
  const auto taken = take_ready_queued_edits(**store);
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_TRUE(save_drafts_file(**store));  // the recovery data, saved before the request leaves
  // The process ends before the outcome.
  auto restarted = load_drafts_file(base, account);
  ASSERT_TRUE(restarted) << restarted.error().full_text();
  // The task that held the edit ended with the process, so the loaded store must hand it out again
  // despite the saved attempt.
  const auto again = take_ready_queued_edits(**restarted);
  ASSERT_EQ(again.size(), 1u);
  // Text and transaction id are both equal, so a homeserver that did get the first request sees a
  // repeat, not a second edit.
  EXPECT_EQ(again[0], taken[0]);
}

}  // namespace
}  // namespace tovren
