// The outbox of a draft store: an entry's life from the draft to the accepted send, the rows it shows,
// and the accepted sends that fill in queued corrections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drafts/outbox.h"

namespace tovren {
namespace {

using namespace std::string_literals;

// The transaction id comes from the name, so "a.png" gives "tovren-file-a.png", which the row
// tests spell out; files in one draft need different names. Only an image gets dimensions.
PendingAttachment file_named(const std::string& name, bool image = false) {
  return PendingAttachment{"/copies/" + name, name, image, image ? std::optional(MediaDimensions{4, 3}) : std::nullopt,
                           "tovren-file-" + name};
}

ComposerDraft draft_of(std::string body, std::vector<PendingAttachment> attachments = {}) {
  ComposerDraft d;
  d.body = std::move(body);
  d.attachments = std::move(attachments);
  return d;
}

// The event id stays unset, as for a correction queued before its original send was accepted.
QueuedEdit edit_of(const std::string& original) {
  QueuedEdit e;
  e.original_transaction_id = original;
  e.body = "fixed";
  return e;
}

TEST(Outbox, AnEntryIsTheDraftWithItsBodyTrimmed) {
  // Each pair is the text typed and the text sent. "é" is two bytes in UTF-8, C3 A9, and must not
  // lose one of them to a trim that looks at single bytes.
  const std::pair<std::string, std::string> bodies[] = {
      {"  word\n", "word"},
      {"   ", ""},
      {"\t\r\n two words \u00a0\u3000", "two words"},  // no-break and ideographic spaces count too
      {"\u2028line\u2029", "line"},
      {"inner \n kept", "inner \n kept"},
      {"é", "é"},
  };
  for (const auto& [typed, sent] : bodies) {
    const OutboxEntry entry = outbox_entry_from_draft(draft_of(typed));
    EXPECT_EQ(entry.draft.body, sent) << typed;
    EXPECT_FALSE(entry.attachment_batch);
  }
  ComposerDraft full = draft_of(" caption ", {file_named("a"), file_named("b")});
  full.reply = ChatMessage{};
  full.reply->event_id = "$q";
  full.thread_root = "$root";
  const OutboxEntry entry = outbox_entry_from_draft(full);
  // The same draft again: the id is made anew for each entry, so two equal messages stay two
  // sends.
  const OutboxEntry again = outbox_entry_from_draft(full);
  EXPECT_TRUE(entry.id.starts_with("tovren-"));
  // Seven characters of "tovren-" and 32 more.
  EXPECT_EQ(entry.id.size(), 39u);
  EXPECT_NE(entry.id, again.id);
  EXPECT_TRUE(entry.attachment_batch);
  EXPECT_EQ(entry.error, "");
  EXPECT_FALSE(entry.sending);
  // Holds only for a time in milliseconds; the same time in seconds would be a thousand times
  // smaller.
  EXPECT_GT(entry.created_at, 1700000000000);
  // Apart from the body, the draft goes into the entry unchanged.
  EXPECT_EQ(entry.draft.attachments, full.attachments);
  EXPECT_EQ(entry.draft.reply, full.reply);
  EXPECT_EQ(entry.draft.thread_root, full.thread_root);
}

TEST(Outbox, QueuingTakesTheConversationsDraftOnly) {
  // Built straight from an empty archive; no test here saves, so the folder need not exist.
  DraftStore store("/nowhere", DraftArchive{});
  set_composer_draft(store, "!r:x", draft_of("room draft"));
  // A thread's draft is kept under the room id, a NUL and the thread root. The s suffix matters:
  // as a plain C string the key would end at the NUL and name the room's own draft.
  set_composer_draft(store, "!r:x\0$t"s, draft_of("thread draft"));
  ComposerDraft reply = draft_of("thread draft");
  reply.thread_root = "$t";
  const OutboxEntry first = outbox_entry_from_draft(reply);
  const OutboxEntry second = outbox_entry_from_draft(draft_of("next"));
  // The entry's thread root decides which draft goes, here the thread's one, while the entry
  // itself is queued under the plain room id.
  enqueue_outbox_entry(store, "!r:x", first);
  DraftArchive state = snapshot_drafts(store);
  EXPECT_EQ(state.drafts.count("!r:x\0$t"s), 0u);
  EXPECT_EQ(state.drafts.at("!r:x").body, "room draft");
  enqueue_outbox_entry(store, "!r:x", second);
  state = snapshot_drafts(store);
  EXPECT_EQ(state.drafts.count("!r:x"), 0u);
  // A thread's entry and a room's entry share the one list of their room.
  EXPECT_EQ(state.outbox.at("!r:x"), (std::vector<OutboxEntry>{first, second}));  // in queuing order
}

TEST(Outbox, ClaimingAndFinishing) {
  DraftStore store("/nowhere", DraftArchive{});
  OutboxEntry entry = outbox_entry_from_draft(draft_of("hello"));
  // An error from an earlier try, there to show that the claim clears it.
  entry.error = "Sending timed out. Retry the saved send when connected.";
  enqueue_outbox_entry(store, "!r:x", entry);

  // Room and id must both match; otherwise nothing is claimed.
  EXPECT_FALSE(claim_outbox_entry(store, "!other:x", entry.id));
  EXPECT_FALSE(claim_outbox_entry(store, "!r:x", "tovren-unknown"));
  auto claimed = claim_outbox_entry(store, "!r:x", entry.id);
  ASSERT_TRUE(claimed);
  EXPECT_TRUE(claimed->sending);
  EXPECT_EQ(claimed->error, "");  // a retry starts clean
  EXPECT_FALSE(claim_outbox_entry(store, "!r:x", entry.id));  // never two sends of one entry

  // A failure's full text, causes included, becomes the entry's error.
  const std::pair<Error, std::string> failures[] = {
      {Error("Sending timed out. Retry the saved send when connected."), "Sending timed out. Retry the saved send when connected."},
      {Error("could not save drafts", {"No space left on device"}), "could not save drafts: No space left on device"},
  };
  // Each round starts with the entry claimed, fails it, and claims it again. So a failure always
  // leaves the entry ready for a retry, and after the loop it is sending once more.
  for (const auto& [error, text] : failures) {
    finish_outbox_send(store, "!r:x", entry.id, std::unexpected(error));
    const OutboxEntry failed = snapshot_drafts(store).outbox.at("!r:x").at(0);
    EXPECT_FALSE(failed.sending);
    // The causes follow the text after a colon, so the second case reads "could not save drafts:
    // No space left on device".
    EXPECT_EQ(failed.error, text);
    EXPECT_EQ(failed.draft, entry.draft);
    ASSERT_TRUE(claim_outbox_entry(store, "!r:x", entry.id));
  }

  // Nothing matches: nothing changes.
  const DraftArchive before = snapshot_drafts(store);
  // First an unknown id in a known room, then a known id in an unknown room. Comparing the whole
  // archive also shows that no empty list was added for "!none:x".
  finish_outbox_send(store, "!r:x", "tovren-unknown", Status{});
  finish_outbox_send(store, "!none:x", entry.id, std::unexpected(Error("lost")));
  EXPECT_EQ(snapshot_drafts(store), before);

  // A success takes the entry out of the outbox, where a failure keeps it.
  finish_outbox_send(store, "!r:x", entry.id, Status{});
  const DraftArchive after = snapshot_drafts(store);
  ASSERT_EQ(after.outbox.count("!r:x"), 1u);  // the emptied list stays
  EXPECT_TRUE(after.outbox.at("!r:x").empty());
}

TEST(Outbox, TheRowsOfAnEntry) {
  OutboxEntry plain = outbox_entry_from_draft(draft_of("**hi**"));
  plain.draft.reply = ChatMessage{};
  plain.draft.reply->event_id = "$q";
  plain.draft.thread_root = "$t";
  // Stands in for the formatter, which the caller passes in. It gives nothing for an empty body,
  // and the batch rows below are made without one.
  auto bold = [](const std::string& body) -> std::optional<std::string> {
    if (body.empty()) return std::nullopt;
    return "<b>" + body + "</b>";
  };
  const auto rows = outbox_entry_rows(plain, "@me:x", bold);
  ASSERT_EQ(rows.size(), 1u);
  // The row has no event id from the server yet, so "local:" and the transaction id take its
  // place.
  EXPECT_EQ(rows[0].event_id, "local:" + plain.id);
  EXPECT_EQ(rows[0].transaction_id, plain.id);
  EXPECT_EQ(rows[0].sender, "@me:x");
  EXPECT_EQ(rows[0].body, "**hi**");
  EXPECT_EQ(rows[0].formatted_body, "<b>**hi**</b>");
  EXPECT_EQ(rows[0].reply_to, "$q");
  EXPECT_EQ(rows[0].thread.root, "$t");
  EXPECT_EQ(rows[0].timestamp, std::to_string(plain.created_at));
  EXPECT_EQ(rows[0].event_type, "m.room.message");
  EXPECT_TRUE(rows[0].pending);
  EXPECT_FALSE(rows[0].media_kind);

  DraftStore store("/nowhere", DraftArchive{});
  ComposerDraft with_files = draft_of("caption", {file_named("a.png", true), file_named("b.txt")});
  with_files.reply = plain.draft.reply;
  const OutboxEntry batch = outbox_entry_from_draft(with_files);
  enqueue_outbox_entry(store, "!r:x", batch);
  auto batch_rows = outbox_entry_rows(batch, "@me:x");
  // A batch gives one row for each file, under the file's own transaction id instead of the
  // entry's. The caption and the reply belong to the first row alone, or they would show twice.
  ASSERT_EQ(batch_rows.size(), 2u);
  EXPECT_EQ(batch_rows[0].body, "caption");
  EXPECT_EQ(batch_rows[0].reply_to, "$q");
  EXPECT_EQ(batch_rows[0].transaction_id, "tovren-file-a.png");
  EXPECT_EQ(batch_rows[0].event_id, "local:tovren-file-a.png");
  EXPECT_EQ(batch_rows[0].media_kind, "image");
  EXPECT_EQ(batch_rows[0].media_dimensions, (MediaDimensions{4, 3}));
  EXPECT_EQ(batch_rows[1].body, "");
  EXPECT_FALSE(batch_rows[1].reply_to);
  EXPECT_EQ(batch_rows[1].media_kind, "file");
  EXPECT_EQ(batch_rows[1].media_filename, "b.txt");
  EXPECT_TRUE(batch_rows[1].pending);

  // The first file accepted takes the caption and the reply with it; the rest shows neither.
  record_batch_attachment_accepted(store, "!r:x", batch.draft.attachments[0], batch, "$a", 0);
  // Read anew from the store, since the local batch still holds both files. With "a.png" gone,
  // "b.txt" is the first file left, yet it must not inherit the caption or the reply that were
  // already sent.
  const OutboxEntry rest = snapshot_drafts(store).outbox.at("!r:x").at(0);
  batch_rows = outbox_entry_rows(rest, "@me:x");
  ASSERT_EQ(batch_rows.size(), 1u);
  EXPECT_EQ(batch_rows[0].transaction_id, "tovren-file-b.txt");
  EXPECT_EQ(batch_rows[0].body, "");
  EXPECT_FALSE(batch_rows[0].reply_to);
  // Recorded under the file's transaction id, as each file is a send of its own.
  EXPECT_EQ(snapshot_drafts(store).accepted_sends.at("!r:x").at("tovren-file-a.png"), "$a");
  // A later file accepted keeps what the entry still says; once all went, no row is left.
  record_batch_attachment_accepted(store, "!r:x", batch.draft.attachments[1], batch, "$b", 1);
  // The entry is still in the outbox, without files and without a caption, and an entry like that
  // gives no row.
  EXPECT_TRUE(outbox_entry_rows(snapshot_drafts(store).outbox.at("!r:x").at(0), "@me:x").empty());
}

TEST(Outbox, AcceptedSendsFillInCorrectionsUntilTheTimelineShowsThem) {
  DraftArchive start;
  // Two corrections wait for the event ids of the sends they correct.
  start.edits["!r:x"] = {edit_of("tovren-1"), edit_of("tovren-2")};
  DraftStore store("/nowhere", start);
  record_accepted_send(store, "!r:x", "tovren-1", "$first");
  record_accepted_send(store, "!r:x", "tovren-1", "$again");  // the later event id holds
  DraftArchive state = snapshot_drafts(store);
  EXPECT_EQ(state.accepted_sends.at("!r:x").at("tovren-1"), "$again");
  // The correction is found by the transaction id of its original send; the one for "tovren-2"
  // stays without an event id.
  EXPECT_EQ(state.edits.at("!r:x")[0].event_id, "$again");
  EXPECT_FALSE(state.edits.at("!r:x")[1].event_id);
  // With no attachments, the entry's own id serves as the transaction id of the accepted send.
  OutboxEntry entry;
  entry.id = "tovren-2";
  record_outbox_entry_accepted(store, "!r:x", entry, "$second");
  EXPECT_EQ(snapshot_drafts(store).edits.at("!r:x")[1].event_id, "$second");

  ChatMessage unrelated;
  unrelated.event_id = "$other";
  // An accepted send is dropped only once a message with its event id is passed in. "$other"
  // matches neither of the two, so both stay.
  prune_accepted_sends(store, "!r:x", {unrelated});
  EXPECT_EQ(snapshot_drafts(store).accepted_sends.at("!r:x").size(), 2u);
  ChatMessage shown = unrelated;
  shown.event_id = "$again";
  // "$again" matches because it replaced "$first" as the event id of "tovren-1"; the record of
  // "tovren-2" is left.
  prune_accepted_sends(store, "!r:x", {unrelated, shown});
  EXPECT_EQ(snapshot_drafts(store).accepted_sends.at("!r:x"), (std::map<std::string, std::string>{{"tovren-2", "$second"}}));
  shown.event_id = "$second";
  prune_accepted_sends(store, "!r:x", {shown});
  EXPECT_EQ(snapshot_drafts(store).accepted_sends.count("!r:x"), 0u);  // an emptied key goes
}

TEST(Outbox, CorrectionsOfRemovedSendsGoToo) {
  DraftArchive start;
  start.edits["!r:x"] = {edit_of("tovren-1"), edit_of("tovren-2"), edit_of("tovren-3")};
  start.edits["!r:x"][2].error = "failed";
  DraftStore store("/nowhere", start);
  // No ids given means nothing is removed, not everything.
  remove_queued_edits_for_sends(store, "!r:x", {});
  EXPECT_EQ(snapshot_drafts(store), start);
  // "tovren-9" has no correction and is passed over, while the others keep their order.
  remove_queued_edits_for_sends(store, "!r:x", {"tovren-2", "tovren-9"});
  auto left = snapshot_drafts(store).edits.at("!r:x");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].original_transaction_id, "tovren-1");
  EXPECT_EQ(left[1].original_transaction_id, "tovren-3");
  // The correction is named by its original transaction id, not by its place, which moved from 2
  // to 1 with the removal.
  clear_queued_edit_error(store, "!r:x", "tovren-3");
  EXPECT_EQ(snapshot_drafts(store).edits.at("!r:x")[1].error, "");
  // Unlike accepted_sends, whose key goes with its last record, edits keeps an empty list for the
  // room.
  remove_queued_edits_for_sends(store, "!r:x", {"tovren-1", "tovren-3"});
  ASSERT_EQ(snapshot_drafts(store).edits.count("!r:x"), 1u);  // the emptied list stays
  EXPECT_TRUE(snapshot_drafts(store).edits.at("!r:x").empty());
}

}  // namespace
}  // namespace tovren
