// The send of an outbox entry against the test homeserver: the entry is saved as sending before
// anything leaves, what the homeserver accepted is recorded in the store, a refused or unsaved send
// stays as a failed entry, and sending it again under its transaction id never makes a second event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>

#include "drafts/outbox.h"
#include "drafts/test_seams.h"
#include "matrix_session/session_fixture.h"
#include "ui/draft_ui/send_pipeline.h"

using namespace tovren;
using tovren::ui::draft_ui::DraftsSaver;
using tovren::ui::draft_ui::SendOutcome;

namespace {

// Signs the same user in twice: `session` is the client under test, `alice` a separate login at
// the homeserver. Tests count events through that second login, so a message counts only if the
// homeserver holds it, whatever the client believes. The store starts from an empty archive in the
// test's own home directory, and the helpers below take an entry through the same steps each time:
// queue, claim, send, then look at the outbox.
class SendPipeline : public matrix::SessionTest {
 protected:
  void SetUp() override {
    matrix::SessionTest::SetUp();
    // A skip in the base class only returns from the base's SetUp, so it has to be asked for here
    // before anything uses the homeserver.
    if (IsSkipped()) return;
    session = signed_in("alice");
    ASSERT_TRUE(session);
    alice = hs_.login("alice", "pw-alice");
    room = hs_.create_room(alice, {{"name", "Lobby"}});
    // The room was made by the other login; the client has to sync to learn of it before a test
    // sends there.
    sync(session);
    // An ofstream does not create directories, so this one has to exist before file_with writes
    // into it.
    std::filesystem::create_directories(account_dir() / "attachments");
    store = std::make_shared<DraftStore>(account_dir(), DraftArchive{});
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early with its fault still set, so faults are cleared here,
    // ahead of the base's own teardown.
    hs_.clear_faults();
    matrix::SessionTest::TearDown();
  }

  std::filesystem::path account_dir() const { return home_.path() / "drafts" / "account"; }

  // Queues the draft as an entry of the room and claims it, as the composer's send does.
  OutboxEntry claimed(ComposerDraft draft) {
    OutboxEntry entry = outbox_entry_from_draft(std::move(draft));
    // The id is copied first because the entry is moved into the store on the next line.
    const std::string id = entry.id;
    enqueue_outbox_entry(*store, room, std::move(entry));
    std::optional<OutboxEntry> claim = claim_outbox_entry(*store, room, id);
    EXPECT_TRUE(claim);
    // EXPECT does not leave the function, so a refused claim yields an empty entry here and the
    // test goes on, already marked as failed.
    return claim.value_or(OutboxEntry{});
  }

  // Runs the send to its end before returning, so savers may capture a test's locals by reference.
  // With no saver given, the pipeline uses its own save, which is what the disk test below relies
  // on.
  SendOutcome send(OutboxEntry entry, DraftsSaver saver = {}) {
    return test::run(ui::draft_ui::send_claimed_entry(session, store, room, std::move(entry), std::move(saver)));
  }

  // The room's events of this type with this body as the homeserver holds them.
  std::size_t events_with_body(const std::string& body) {
    // `sync` is deliberately a non-const value: a key missing on the way down becomes null, and
    // looping over null gives a count of 0 rather than an error.
    nlohmann::json sync = hs_.sync(alice);
    std::size_t count = 0;
    for (const auto& event : sync["rooms"]["join"][room]["timeline"]["events"])
      if (event["type"] == "m.room.message" && event["content"].value("body", "") == body) ++count;
    return count;
  }

  // Copies the room's entries while the store's state is held, so later changes do not reach the
  // result. A room with no key and a room with an empty list both come back as an empty vector.
  std::vector<OutboxEntry> outbox() const {
    return store->with_state([&](const DraftArchive& d) {
      auto found = d.outbox.find(room);
      return found == d.outbox.end() ? std::vector<OutboxEntry>{} : found->second;
    });
  }

  std::filesystem::path file_with(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = account_dir() / "attachments" / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are
    // complete in the file before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  matrix::SessionPtr session;
  tovren::testing::TestUser alice;
  std::string room;
  std::shared_ptr<DraftStore> store;
};

TEST(SendPipelineMime, TheUploadTypeFollowsTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* mime;
  };
  // Only the last extension of the file name counts. "archive.tar.gz" is looked up as gz, ".png"
  // is a name with no extension, and the dot in "dir.png/notes" belongs to the directory; all
  // three get the general binary type.
  const Case cases[] = {
      {"/a/photo.JPG", "image/jpeg"},   {"photo.jpeg", "image/jpeg"},     {"clip.M4V", "video/mp4"},
      {"shot.png", "image/png"},        {"anim.gif", "image/gif"},        {"x.webp", "image/webp"},
      {"x.bmp", "image/bmp"},           {"x.webm", "video/webm"},         {"x.mov", "video/quicktime"},
      {"x.mkv", "video/x-matroska"},    {"x.avi", "video/x-msvideo"},     {"x.mp4", "video/mp4"},
      {"archive.tar.gz", "application/octet-stream"}, {"README", "application/octet-stream"},
      {".png", "application/octet-stream"},           {"dir.png/notes", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::draft_ui::mime_type_for_path(c.path), c.mime) << c.path;
}

TEST_F(SendPipeline, TheEntryIsOnDiskAsSendingBeforeTheSendAndIsAcceptedOnce) {
  // One element is added per save, in order, so the length of these vectors also checks how many
  // saves a plain text send makes: two.
  std::vector<bool> sending_at_save;
  std::vector<bool> on_ui_thread;
  DraftsSaver saver = [&](const DraftStore& s) {
    on_ui_thread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    const std::vector<OutboxEntry> entries = s.with_state([&](const DraftArchive& d) {
      auto found = d.outbox.find(room);
      return found == d.outbox.end() ? std::vector<OutboxEntry>{} : found->second;
    });
    // True at the first save, where the claimed entry is still queued. At the second the accepted
    // entry has left the outbox, so the list is empty and this records false.
    sending_at_save.push_back(!entries.empty() && entries.front().sending);
    return save_drafts_file(s);
  };
  OutboxEntry entry = claimed({.body = "  On my way  "});
  SendOutcome outcome = send(entry, saver);
  ASSERT_EQ(outcome.kind, SendOutcome::Kind::Accepted) << (outcome.error ? outcome.error->full_text() : "");
  EXPECT_EQ(sending_at_save, (std::vector<bool>{true, false})) << "saved as sending before, without the entry after";
  EXPECT_EQ(on_ui_thread, (std::vector<bool>{false, false})) << "the file is written on the pool, never on the UI thread";
  EXPECT_TRUE(outbox().empty());
  const DraftArchive drafts = snapshot_drafts(*store);
  // Accepted sends are kept by room and then by transaction id. For a text entry that key is the
  // entry's own id, and the value is the event id from the homeserver.
  EXPECT_EQ(drafts.accepted_sends.at(room).at(entry.id), outcome.event_id);
  EXPECT_FALSE(outcome.progress_save_error);
  EXPECT_EQ(events_with_body("On my way"), 1u) << "the body goes trimmed";

  // The same entry sent again (a retry after a lost answer) makes no second event.
  OutboxEntry again = entry;
  // `entry` was copied from a claim and is marked as sending; an entry in that state cannot be
  // claimed, so the mark has to go before it is queued again. The id stays the same, and the equal
  // event id below depends on that.
  again.sending = false;
  enqueue_outbox_entry(*store, room, again);
  ASSERT_TRUE(claim_outbox_entry(*store, room, entry.id));
  SendOutcome repeated = send(again);
  ASSERT_EQ(repeated.kind, SendOutcome::Kind::Accepted);
  EXPECT_EQ(repeated.event_id, outcome.event_id);
  EXPECT_EQ(events_with_body("On my way"), 1u);
}

TEST_F(SendPipeline, WithoutItsRecoveryDataSavedNothingIsSent) {
  // Fails at the first save, the one that must succeed before anything may leave. Its text ends up
  // behind the fixed prefix in the outcome's error.
  DraftsSaver failing = [](const DraftStore&) -> Status { return std::unexpected(Error("No space left on device")); };
  SendOutcome outcome = send(claimed({.body = "Unsaved"}), failing);
  ASSERT_EQ(outcome.kind, SendOutcome::Kind::Failed);
  EXPECT_EQ(outcome.error->full_text(), "The send was not started because its recovery data could not be saved: No space left on device");
  ASSERT_EQ(outbox().size(), 1u);
  // Releasing the entry matters as much as keeping it: left as sending, it could not be claimed
  // for another try.
  EXPECT_FALSE(outbox()[0].sending);
  EXPECT_TRUE(outbox()[0].error.starts_with("The send was not started because its recovery data could not be saved"));
  EXPECT_EQ(events_with_body("Unsaved"), 0u);
}

// The real save, with the disk's flush held up for a moment or failing: the message reaches the
// homeserver only after its entry is on the disk, and not at all when the disk fails.
TEST_F(SendPipeline, TheMessageLeavesOnlyOnceItsEntryIsOnTheDisk) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    int fails_with;  // errno of every flush; 0: each flush takes 300 ms and succeeds
  };
  for (const Case& c : {Case{"slow disk", 0}, Case{"failing disk", EIO}}) {
    SCOPED_TRACE(c.name);
    // Atomic because the flush runs on a pool thread while the test thread reads the value
    // afterwards.
    std::atomic<long long> first_flushed_ns{0};
    // The hook is global and captures this round's locals by reference. It is therefore taken out
    // right after the send, before any ASSERT below can leave the function with the hook still in
    // place.
    set_drafts_disk_sync([&](int) {
      if (c.fails_with != 0) return c.fails_with;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      long long none = 0;
      // The exchange succeeds only while the value is still 0, so later flushes leave the first
      // one's time alone. The time is taken after the sleep and so marks the end of the flush, not
      // its start.
      first_flushed_ns.compare_exchange_strong(
          none, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
      return 0;
    });
    // Arrivals add up over the rounds of the loop, so each round compares with the count from
    // before its own send.
    const std::size_t before = hs_.send_arrivals().size();
    const std::string body = std::string("On the disk first, ") + c.name;
    SendOutcome outcome = send(claimed({.body = body}));
    const long long flushed_first = first_flushed_ns;
    set_drafts_disk_sync({});
    const nlohmann::json arrivals = hs_.send_arrivals();
    if (c.fails_with != 0) {
      ASSERT_EQ(outcome.kind, SendOutcome::Kind::Failed);
      EXPECT_EQ(outcome.error->full_text(),
                "The send was not started because its recovery data could not be saved: Input/output error");
      EXPECT_EQ(arrivals.size(), before);
      EXPECT_EQ(events_with_body(body), 0u);
      ASSERT_FALSE(outbox().empty());
      EXPECT_EQ(outbox().back().draft.body, body);  // the words stay, to be sent again
    } else {
      ASSERT_EQ(outcome.kind, SendOutcome::Kind::Accepted) << (outcome.error ? outcome.error->full_text() : "");
      // An ASSERT, because back() below needs at least one arrival.
      ASSERT_EQ(arrivals.size(), before + 1);
      // The claim's first flush had ended when the PUT was read.
      EXPECT_GT(flushed_first, 0);
      // The comparison needs both times from the same monotonic clock. An arrival without a time
      // reads as 0, which fails the check instead of passing it unnoticed.
      EXPECT_LT(flushed_first, arrivals.back().value("arrived_ns", 0LL)) << "the PUT came before the entry was on the disk";
      EXPECT_EQ(events_with_body(body), 1u);
    }
  }
}

TEST_F(SendPipeline, ARefusedSendStaysFailedAndItsRetrySendsItOnce) {
  // The fault is used up by one refusal, so the retry further down gets through without clearing
  // it.
  hs_.set_fault({{"fail_count", 1}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}});
  OutboxEntry entry = claimed({.body = "Let me speak"});
  SendOutcome refused = send(entry);
  ASSERT_EQ(refused.kind, SendOutcome::Kind::Failed);
  ASSERT_EQ(outbox().size(), 1u);
  EXPECT_FALSE(outbox()[0].sending);
  EXPECT_FALSE(outbox()[0].error.empty());
  EXPECT_EQ(outbox()[0].draft.body, "Let me speak") << "the failed entry is the one copy of the text";
  EXPECT_EQ(events_with_body("Let me speak"), 0u);

  // Claims the entry under its old id, so the retry goes out under the transaction id of the
  // refused send.
  std::optional<OutboxEntry> retry = claim_outbox_entry(*store, room, entry.id);
  ASSERT_TRUE(retry);
  EXPECT_TRUE(retry->error.empty()) << "a claim clears the error";
  EXPECT_FALSE(claim_outbox_entry(*store, room, entry.id)) << "an entry being sent cannot be claimed twice";
  SendOutcome sent = send(*retry);
  ASSERT_EQ(sent.kind, SendOutcome::Kind::Accepted) << (sent.error ? sent.error->full_text() : "");
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(events_with_body("Let me speak"), 1u);
}

TEST_F(SendPipeline, AnAcceptedFileCountsAsSentWhenTheSaveAfterItFails) {
  // The copy on disk and the name shown to others differ on purpose: "t1.txt" is sent as
  // "notes.txt". Each attachment also has its own transaction id, so each file is recorded as
  // accepted by itself, apart from the entry's id.
  PendingAttachment first{file_with("t1.txt", "first file"), "notes.txt", false, std::nullopt, "tovren-file-1"};
  PendingAttachment second{file_with("t2.bin", "second file"), "data.bin", false, std::nullopt, "tovren-file-2"};
  OutboxEntry entry = claimed({.body = "Both files", .attachments = {first, second}});
  // Saves: before the send, after the first file (fails), after the second, at the end.
  std::atomic<int> saves = 0;
  DraftsSaver saver = [&](const DraftStore& s) -> Status {
    if (++saves == 2) return std::unexpected(Error("disk full"));
    return save_drafts_file(s);
  };
  // Each file is told of as the homeserver takes it, before the next one goes.
  std::vector<std::pair<std::string, int>> told;
  ui::draft_ui::AcceptedAttachment accepted = [&](const std::string& transaction_id, const std::string&) {
    // Storing the save count fixes the order of steps. File 1 is told of at count 1, when only the
    // save before the send has run; file 2 at count 2, after file 1's failed save and before its
    // own.
    told.emplace_back(transaction_id, saves.load());
  };
  // Called directly because the fixture's `send` has no parameter for the callback.
  SendOutcome outcome = test::run(ui::draft_ui::send_claimed_entry(session, store, room, entry, saver, accepted));
  ASSERT_EQ(outcome.kind, SendOutcome::Kind::Completed) << (outcome.error ? outcome.error->full_text() : "");
  EXPECT_FALSE(outcome.error) << "a delivered file is not a failed send";
  ASSERT_TRUE(outcome.progress_save_error);
  EXPECT_EQ(outcome.progress_save_error->full_text(), "disk full") << "reported as send progress not saved";
  EXPECT_EQ(told, (std::vector<std::pair<std::string, int>>{{"tovren-file-1", 1}, {"tovren-file-2", 2}}));
  ASSERT_EQ(outcome.accepted_attachments.size(), 2u) << "both files went, once each";
  // Save 2 failed, so the drafts file on disk could still name the first copy, and a restart would
  // need it. Save 3 succeeded without naming the second copy, so that one could go.
  EXPECT_TRUE(std::filesystem::exists(first.path)) << "the copy stays until a save no longer names it";
  EXPECT_FALSE(std::filesystem::exists(second.path)) << "the second copy went after its save";
  EXPECT_TRUE(outbox().empty()) << "nothing is left to send, so nothing invites a second copy";
  const DraftArchive drafts = snapshot_drafts(*store);
  EXPECT_TRUE(drafts.accepted_sends.at(room).contains("tovren-file-1"));
  EXPECT_TRUE(drafts.accepted_sends.at(room).contains("tovren-file-2"));
  // The event's body may be the file name or the caption; the sum is 1 in either case and would be
  // 2 if the caption had gone as a message of its own.
  EXPECT_EQ(events_with_body("notes.txt") + events_with_body("Both files"), 1u) << "the first file, with its caption";
  EXPECT_EQ(events_with_body("data.bin"), 1u);
}

TEST_F(SendPipeline, AFileThatCannotBeReadStaysWithTheCaptionWhileTheNextGoes) {
  // No file is written at this path, so reading it fails before an upload can start.
  PendingAttachment missing{account_dir() / "attachments" / "gone.txt", "gone.txt", false, std::nullopt, "tovren-file-3"};
  PendingAttachment present{file_with("t4.txt", "here"), "here.txt", false, std::nullopt, "tovren-file-4"};
  OutboxEntry entry = claimed({.body = "Caption", .attachments = {missing, present}});
  SendOutcome outcome = send(entry);
  ASSERT_EQ(outcome.kind, SendOutcome::Kind::Failed);
  EXPECT_TRUE(outcome.error->full_text().starts_with("gone.txt: ")) << outcome.error->full_text();
  ASSERT_EQ(outbox().size(), 1u);
  EXPECT_EQ(outbox()[0].draft.body, "Caption") << "the caption stays for the file that did not go";
  // The delivered file has been taken out of the entry, so a retry sends only the one that is
  // still missing.
  ASSERT_EQ(outbox()[0].draft.attachments.size(), 1u);
  EXPECT_EQ(outbox()[0].draft.attachments[0].name, "gone.txt");
  EXPECT_TRUE(outbox()[0].error.starts_with("gone.txt: "));
  EXPECT_EQ(events_with_body("here.txt"), 1u) << "the second file carries no caption";
}

}  // namespace
