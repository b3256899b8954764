// Rows of sends not yet echoed, made from the drafts outbox: shown at once under "local:" +
// transaction id, kept in time order among the loaded messages, settled by the send (accepted /
// "Not sent"), replaced by their echo, and the failed ones retried or removed.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/app/root_update.h"
#include "ui/composer/composer_actions.h"

#include <QTemporaryDir>

#include "drafts/outbox.h"
#include "drafts/queued_edits.h"
#include "ui/draft_ui/pending_rows_sync.h"
#include "ui/draft_ui/message_editing.h"
#include "ui/draft_ui/queued_edit_sends.h"
#include "ui/draft_ui/send_pipeline.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/timeline/timeline_view.h"
#include "ui/app/timeline_rows.h"
#include "ui/test_seams.h"

namespace tovren::ui::pending_rows_test {
namespace {

const std::string room_id = "!room:example.org";
const std::string me = "@me:example.org";

ChatMessage message(std::string event_id, std::string timestamp, std::string body = "hello") {
  ChatMessage m;
  m.event_id = std::move(event_id);
  m.sender = "@bob:example.org";
  m.body = std::move(body);
  m.timestamp = std::move(timestamp);
  m.event_type = "m.room.message";
  return m;
}

ChatMessage local_row(std::string transaction_id, std::string timestamp, std::string body = "on my way") {
  ChatMessage m = message("", std::move(timestamp), std::move(body));
  m.sender = me;
  m.pending = true;
  m.transaction_id = std::move(transaction_id);
  return m;
}

std::vector<std::string> keys(const TimelineSnapshot& s) {
  std::vector<std::string> out;
  for (const ChatMessage& m : *s.messages) out.push_back(message_row_key(m));
  return out;
}

// A root with an open room and the account's drafts store on a fresh folder.
struct OutboxRoot : SelectedRoomRoot {
  explicit OutboxRoot(std::vector<ChatMessage> messages) : SelectedRoomRoot(room_id, me, std::move(messages)) {
    state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path(dir.path().toStdString()), DraftArchive{});
  }
  DraftStore& store() { return *state.timeline.drafts.store; }
  // Puts an entry of this body into the room's outbox, as it was at `created_at`.
  std::string queue(const std::string& body, std::int64_t created_at) {
    OutboxEntry entry = outbox_entry_from_draft({.body = body});
    entry.created_at = created_at;
    const std::string id = entry.id;
    enqueue_outbox_entry(store(), room_id, std::move(entry));
    return id;
  }
  void fail(const std::string& id, const std::string& error) {
    claim_outbox_entry(store(), room_id, id);
    finish_outbox_send(store(), room_id, id, std::unexpected(Error(error)));
  }
  std::size_t outbox_size() {
    DraftArchive d = snapshot_drafts(store());
    return d.outbox.contains(room_id) ? d.outbox.at(room_id).size() : 0;
  }
  QTemporaryDir dir;
};

ui::draft_ui::SendOutcome accepted_outcome(OutboxRoot& root, const std::string& id, const std::string& event_id) {
  finish_outbox_send(root.store(), room_id, id, {});
  ui::draft_ui::SendOutcome outcome{root.state.timeline.drafts.store, room_id, id, ui::draft_ui::SendOutcome::Kind::Accepted, event_id};
  return outcome;
}

// The sent message's transaction id, as the composer made it.
std::string only_transaction_id(const RootState& state) {
  const auto& rows = state.timeline.pending_rows.at(room_id);
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? std::string() : rows.front().transaction_id.value_or("");
}

TEST(PendingRows, EnterShowsTheTextAtOnceAndItsEchoTakesItsPlaceOnce) {
  OutboxRoot root({message("$a", "1000", "Games at eight")});
  root.state.own_display_name = "Me";
  RootUpdate u(root.state);
  composer::send_composer_message(u, "on my way");
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "send_message");
  const std::string txn = only_transaction_id(root.state);
  ASSERT_FALSE(txn.empty());

  TimelineSnapshot sending = build_timeline_snapshot(root.state);
  EXPECT_EQ(keys(sending), (std::vector<std::string>{"$a", "local:" + txn})) << "the row shows before any answer";
  const ChatMessage& row = sending.messages->back();
  EXPECT_TRUE(row.pending);
  EXPECT_EQ(row.sender, me);
  EXPECT_EQ(row.sender_display_name, "Me");
  EXPECT_EQ(row.body, "on my way");
  EXPECT_TRUE(sending.failed_sends.empty());

  // The homeserver took it: the row stays, no longer greyed, until the sync brings the event.
  ui::draft_ui::apply_send_outcome(u, accepted_outcome(root, txn, "$mine"));
  TimelineSnapshot accepted = build_timeline_snapshot(root.state);
  EXPECT_EQ(keys(accepted), (std::vector<std::string>{"$a", "local:" + txn}));
  EXPECT_FALSE(accepted.messages->back().pending);
  EXPECT_EQ(root.outbox_size(), 0u) << "the entry left the outbox";

  // The echo, found by the event id the send was given (an echo without its transaction id).
  ChatMessage echo = message("$mine", "1500", "on my way");
  echo.sender = me;
  root.state.timeline.replace_messages({message("$a", "1000", "Games at eight"), echo});
  draft_ui::drop_echoed_pending_rows(root.state);
  TimelineSnapshot echoed = build_timeline_snapshot(root.state);
  EXPECT_EQ(keys(echoed), (std::vector<std::string>{"$a", "$mine"})) << "one row of the text, the event's";
  EXPECT_FALSE(root.state.timeline.pending_rows.contains(room_id)) << "the room's last row leaves no entry";
  EXPECT_TRUE(root.state.timeline.send_states.empty());
}

TEST(PendingRows, TheOutboxGivesEveryEntryItsRowsAndARebuildKeepsThem) {
  OutboxRoot root({message("$a", "1000")});
  const std::string first = root.queue("first", 2000);
  // A batch of two files: a row per file, the caption on the first.
  OutboxEntry batch = outbox_entry_from_draft({.body = "two files",
                                               .attachments = {{"/x/a.png", "a.png", true, std::nullopt, "tovren-a"},
                                                               {"/x/b.txt", "b.txt", false, std::nullopt, "tovren-b"}}});
  batch.created_at = 3000;
  enqueue_outbox_entry(root.store(), room_id, batch);
  root.fail(first, "M_FORBIDDEN");
  ui::draft_ui::sync_pending_rows(root.state);
  TimelineSnapshot shown = build_timeline_snapshot(root.state);
  EXPECT_EQ(keys(shown), (std::vector<std::string>{"$a", "local:" + first, "local:tovren-a", "local:tovren-b"}));
  EXPECT_EQ(shown.failed_sends, (std::map<std::string, std::string>{{"local:" + first, "M_FORBIDDEN"}}));
  EXPECT_EQ(shown.messages->at(2).body, "two files");
  EXPECT_EQ(shown.messages->at(3).media_filename, std::optional<std::string>("b.txt"));

  // A rebuild after the outbox changed: the rows stay in their places, the retried one sending.
  ASSERT_TRUE(claim_outbox_entry(root.store(), room_id, first));
  ui::draft_ui::sync_pending_rows(root.state);
  ui::draft_ui::sync_pending_rows(root.state);
  TimelineSnapshot again = build_timeline_snapshot(root.state);
  EXPECT_EQ(keys(again), keys(shown));
  EXPECT_TRUE(again.failed_sends.empty());
  EXPECT_TRUE(again.messages->at(1).pending);
  EXPECT_EQ(root.state.timeline.pending_rows.at(room_id).size(), 3u);
}

TEST(PendingRows, TheEchoIsAnEventWithTheTransactionIdOrTheAcceptedEventId) {
  ChatMessage by_txn = message("$e1", "1");
  by_txn.transaction_id = "t1";
  ChatMessage other_txn = message("$e2", "1");
  other_txn.transaction_id = "t2";
  ChatMessage local_copy = message("local:t1", "1");
  local_copy.transaction_id = "t1";
  ChatMessage no_id = message("", "1");
  no_id.transaction_id = "t1";
  struct Case {
    const char* what;
    std::vector<ChatMessage> messages;
    std::optional<std::string> accepted;
    bool echoed;
  };
  const Case cases[] = {
      {"an event with the row's transaction id", {message("$x", "1"), by_txn}, std::nullopt, true},
      {"another send's event", {other_txn}, std::nullopt, false},
      {"the event the send was given, without a transaction id", {message("$mine", "1")}, "$mine", true},
      {"an accepted send whose event has not come", {message("$x", "1")}, "$mine", false},
      {"a local row is never the echo", {local_copy}, std::nullopt, false},
      {"a message without event id is never the echo", {no_id}, std::nullopt, false},
      {"an empty accepted event id matches nothing", {message("", "1")}, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(draft_ui::timeline_has_echo(local_row("t1", "5"), c.accepted, c.messages), c.echoed) << c.what;
}

TEST(PendingRows, RowsGoInTimeOrderAfterMessagesOfTheSameTime) {
  struct Case {
    const char* what;
    std::vector<ChatMessage> messages;
    std::vector<ChatMessage> rows;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"after an older message, before a newer one",
       {message("$old", "100"), message("$new", "300")},
       {local_row("t1", "200")},
       {"$old", "local:t1", "$new"}},
      {"two rows of one time come after the message of that time, in row order",
       {message("$same", "200"), message("$new", "300")},
       {local_row("t1", "200"), local_row("t2", "200")},
       {"$same", "local:t1", "local:t2", "$new"}},
      {"a row whose time cannot be read goes last",
       {message("$a", "100"), message("$b", "999999")},
       {local_row("t1", "abc")},
       {"$a", "$b", "local:t1"}},
      {"a listed message whose time cannot be read counts as the earliest",
       {message("$odd", "+-3"), message("$b", "50")},
       {local_row("t1", "10")},
       {"$odd", "local:t1", "$b"}},
      {"a sign and digits read as a time", {message("$a", "+400")}, {local_row("t1", "-5")}, {"local:t1", "$a"}},
  };
  for (const Case& c : cases) {
    std::vector<ChatMessage> list = c.messages;
    for (const ChatMessage& row : c.rows) draft_ui::insert_message_by_timestamp(list, row);
    std::vector<std::string> order;
    for (const ChatMessage& m : list) order.push_back(message_row_key(m));
    EXPECT_EQ(order, c.order) << c.what;
  }
}

TEST(PendingRows, AFailedSendIsMarkedAndCanBeRetriedOrRemovedButARowSendingCannot) {
  OutboxRoot root({message("$a", "1000")});
  const std::string t1 = root.queue("first", 2000);
  const std::string t2 = root.queue("second", 3000);
  ASSERT_TRUE(claim_outbox_entry(root.store(), room_id, t2));
  root.fail(t1, "M_FORBIDDEN: You cannot send here");
  // A correction queued for the failed message goes when the send is removed.
  queue_edit(root.store(), t1, "first, corrected", std::nullopt, room_id, ChatMessage{});
  ui::draft_ui::sync_pending_rows(root.state);

  TimelineSnapshot failed = build_timeline_snapshot(root.state);
  EXPECT_EQ(keys(failed), (std::vector<std::string>{"$a", "local:" + t1, "local:" + t2})) << "a failed row stays";
  // The row says the refusal in words; the server's code is not for the reader.
  EXPECT_EQ(failed.failed_sends, (std::map<std::string, std::string>{{"local:" + t1, "You cannot send here"}}));
  std::vector<MessageRowData> rows = build_message_rows(*failed.messages, failed);
  EXPECT_TRUE(rows[1].send_failed);
  EXPECT_EQ(rows[1].send_error, "You cannot send here") << "the retry's tooltip";
  EXPECT_FALSE(rows[1].message.pending);
  EXPECT_EQ(rows[1].message.body, "first, corrected") << "the row shows its queued correction";
  EXPECT_FALSE(rows[2].send_failed) << "the other row is still sending";
  EXPECT_TRUE(rows[2].message.pending);

  // A row still sending offers neither: its send is in progress.
  RootUpdate v(root.state);
  draft_ui::retry_failed_send(v, "local:" + t2);
  draft_ui::remove_failed_send(v, "local:" + t2);
  EXPECT_TRUE(v.tasks.empty());
  EXPECT_EQ(root.state.timeline.pending_rows.at(room_id).size(), 2u);
  EXPECT_EQ(root.outbox_size(), 2u);

  // Retry sends it again under the same transaction id, greyed again.
  draft_ui::retry_failed_send(v, "local:" + t1);
  ASSERT_EQ(v.tasks.size(), 1u);
  EXPECT_EQ(v.tasks[0].name, "send_message");
  TimelineSnapshot retried = build_timeline_snapshot(root.state);
  EXPECT_TRUE(retried.failed_sends.empty());
  EXPECT_TRUE(retried.messages->at(1).pending);
  draft_ui::retry_failed_send(v, "local:" + t1);
  EXPECT_EQ(v.tasks.size(), 1u) << "a second press while it sends starts nothing";

  // It fails again, and Remove takes the row, the entry and its correction away; the other stays.
  root.fail(t1, "M_FORBIDDEN");
  ui::draft_ui::sync_pending_rows(root.state);
  RootUpdate w(root.state);
  draft_ui::remove_failed_send(w, "local:" + t1);
  EXPECT_EQ(keys(build_timeline_snapshot(root.state)), (std::vector<std::string>{"$a", "local:" + t2}));
  EXPECT_FALSE(root.state.timeline.send_states.contains(t1));
  EXPECT_EQ(root.outbox_size(), 1u);
  EXPECT_FALSE(snapshot_drafts(root.store()).edits.contains(room_id) && !snapshot_drafts(root.store()).edits.at(room_id).empty());
  EXPECT_EQ(w.focus_target, "composer-input");
  ASSERT_EQ(w.tasks.size(), 1u);
  EXPECT_EQ(w.tasks[0].name, "discard_outbox_entry_copies") << "the removal is saved";
}

TEST(PendingRows, TheListStaysTheSameObjectUntilItsMessagesOrRowsChange) {
  SelectedRoomRoot root(room_id, me, {message("$a", "1000")});
  EXPECT_EQ(build_timeline_snapshot(root.state).messages, root.state.timeline.messages) << "no rows: the loaded list itself";
  draft_ui::add_pending_row(root.state, room_id, local_row("t1", "2000"));
  auto first = build_timeline_snapshot(root.state).messages;
  auto second = build_timeline_snapshot(root.state).messages;
  EXPECT_EQ(first, second) << "a push that changed nothing rebuilds no rows";
  draft_ui::mark_send_accepted(root.state, room_id, "t1", "$t1");
  auto accepted = build_timeline_snapshot(root.state).messages;
  EXPECT_NE(accepted, second);
  EXPECT_FALSE(accepted->back().pending);
  root.state.timeline.replace_messages({message("$a", "1000"), message("$b", "1500")});
  auto refreshed = build_timeline_snapshot(root.state).messages;
  EXPECT_NE(refreshed, accepted);
  EXPECT_EQ(refreshed->size(), 3u);
}

TEST(PendingRows, RowsOfAThreadAnotherRoomOrAHistoryWindowStayOutOfTheList) {
  SelectedRoomRoot root(room_id, me, {message("$a", "1000")});
  ChatMessage threaded = local_row("t1", "2000");
  threaded.thread.root = "$a";
  root.state.timeline.pending_rows[room_id] = {threaded};
  root.state.timeline.pending_rows["!other:example.org"] = {local_row("t2", "2000")};
  EXPECT_EQ(keys(build_timeline_snapshot(root.state)), (std::vector<std::string>{"$a"}));

  root.state.timeline.pending_rows[room_id].push_back(local_row("t3", "2500"));
  EXPECT_EQ(keys(build_timeline_snapshot(root.state)), (std::vector<std::string>{"$a", "local:t3"}));
  root.state.timeline.history_window = HistoryWindow{room_id, "token", std::nullopt};
  EXPECT_EQ(keys(build_timeline_snapshot(root.state)), (std::vector<std::string>{"$a"})) << "old history shows no new sends";
}

// A reply sent in a thread is settled by the homeserver's acceptance: its echo never comes to the
// conversation's list, and a row kept waiting for it would stay for good.
TEST(PendingRows, AThreadReplysRowGoesOnceTheHomeserverAcceptsIt) {
  SelectedRoomRoot root(room_id, me, {message("$a", "1000")});
  ChatMessage threaded = local_row("t1", "2000");
  threaded.thread.root = "$a";
  root.state.timeline.pending_rows[room_id] = {threaded};
  root.state.timeline.send_states["t1"].room_id = room_id;
  draft_ui::drop_echoed_pending_rows(root.state);
  ASSERT_TRUE(root.state.timeline.pending_rows.contains(room_id)) << "still sending";
  draft_ui::mark_send_accepted(root.state, room_id, "t1", "$t1");
  draft_ui::drop_echoed_pending_rows(root.state);
  EXPECT_FALSE(root.state.timeline.pending_rows.contains(room_id));
  EXPECT_FALSE(root.state.timeline.send_states.contains("t1"));
}

// A reply sent into the thread the pane shows is a row of the pane's list (greyed, in time order)
// until the pane's own list brings its event, also after the homeserver took it; rows of another
// thread or of the conversation stay out. Once no list shows its thread, the acceptance settles it.
TEST(PendingRows, AReplySentIntoTheOpenThreadIsARowOfThePaneUntilThePaneBringsItsEvent) {
  SelectedRoomRoot root(room_id, me, {message("$a", "1000"), message("$b", "3000")});
  RootState& state = root.state;
  ThreadPaneState& pane = state.timeline.thread_pane;
  pane.thread_root = "$a";
  pane.thread_room_id = room_id;
  pane.messages = {message("$a", "1000"), message("$r1", "1200", "a reply"), message("$r2", "2500", "later")};
  auto reply = [](std::string txn, std::string root_id, std::string time) {
    ChatMessage row = local_row(std::move(txn), std::move(time));
    row.thread.root = std::move(root_id);
    return row;
  };
  draft_ui::add_pending_row(state, room_id, reply("t1", "$a", "2100"));
  draft_ui::add_pending_row(state, room_id, reply("t2", "$elsewhere", "2200"));
  draft_ui::add_pending_row(state, room_id, local_row("t3", "4000"));
  const auto shown_keys = [&] { return keys(build_thread_timeline_snapshot(state, nullptr)); };
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"$a", "$r1", "local:t1", "$r2"}));
  EXPECT_EQ(keys(build_timeline_snapshot(state)), (std::vector<std::string>{"$a", "$b", "local:t3"}));

  // Taken by the homeserver: no longer greyed, still shown until the thread's list has the event.
  draft_ui::mark_send_accepted(state, room_id, "t1", "$t1");
  draft_ui::drop_echoed_pending_rows(state);
  ASSERT_EQ(shown_keys(), (std::vector<std::string>{"$a", "$r1", "local:t1", "$r2"}));
  EXPECT_FALSE(build_thread_timeline_snapshot(state, nullptr).messages->at(2).pending);
  pane.messages.push_back(message("$t1", "2100", "on my way"));
  draft_ui::drop_echoed_pending_rows(state);
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"$a", "$r1", "$r2", "$t1"}));
  EXPECT_FALSE(state.timeline.send_states.contains("t1"));

  // The other thread's reply, taken while its thread is not shown, goes at once.
  draft_ui::mark_send_accepted(state, room_id, "t2", "$t2");
  draft_ui::drop_echoed_pending_rows(state);
  const auto& rows = state.timeline.pending_rows.at(room_id);
  EXPECT_EQ(rows.size(), 1u) << "only the conversation's row waits";
}

// The accepted sends the drafts file keeps are forgotten once the open room's list or its open
// thread's list shows their events; those of sends still on their way, or of another room, stay.
TEST(PendingRows, AcceptedSendsAreForgottenOnceTheirEventsShow) {
  OutboxRoot root({message("$a", "1000")});
  RootState& state = root.state;
  record_accepted_send(root.store(), room_id, "t-main", "$mine");
  record_accepted_send(root.store(), room_id, "t-thread", "$reply");
  record_accepted_send(root.store(), room_id, "t-later", "$later");
  record_accepted_send(root.store(), "!other:example.org", "t-other", "$mine");
  auto accepted_here = [&] {
    const DraftArchive drafts = snapshot_drafts(root.store());
    auto found = drafts.accepted_sends.find(room_id);
    return found == drafts.accepted_sends.end() ? std::map<std::string, std::string>{} : found->second;
  };
  state.timeline.replace_messages({message("$a", "1000"), message("$mine", "1100")});
  ThreadPaneState& pane = state.timeline.thread_pane;
  pane.thread_root = "$a";
  pane.thread_room_id = room_id;
  pane.messages = {message("$a", "1000"), message("$reply", "1200")};
  draft_ui::drop_echoed_pending_rows(state);
  EXPECT_EQ(accepted_here(), (std::map<std::string, std::string>{{"t-later", "$later"}}));
  EXPECT_TRUE(snapshot_drafts(root.store()).accepted_sends.contains("!other:example.org")) << "another room's stay";

  state.timeline.replace_messages({message("$a", "1000"), message("$mine", "1100"), message("$later", "1300")});
  draft_ui::drop_echoed_pending_rows(state);
  EXPECT_FALSE(snapshot_drafts(root.store()).accepted_sends.contains(room_id)) << "an emptied room goes";
}

// The thread pane's list is built without merging the room's rows: it must be the list the main
// snapshot with the pane's fields would give, whatever rows wait, failed or belong to a thread.
TEST(PendingRows, TheThreadPanesSnapshotIsTheMainOneWithThePanesFieldsWhateverRowsWait) {
  struct Case {
    const char* name;
    bool waiting = false, failed = false, threaded = false, pane_open = false, action = false;
  };
  const Case cases[] = {
      {"nothing waits, pane closed"},
      {"a row waits, pane closed", true},
      {"a failed row, pane closed", true, true},
      {"a row of the thread waits, pane open", false, false, true, true},
      {"rows wait, pane open", true, false, true, true},
      {"a thread action runs", true, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectedRoomRoot root(room_id, me, {message("$a", "1000"), message("$b", "1500")});
    RootState& state = root.state;
    if (c.waiting) draft_ui::add_pending_row(state, room_id, local_row("t1", "2000"));
    if (c.failed) state.timeline.send_states["t1"].error = "M_FORBIDDEN: not allowed";
    if (c.threaded) {
      ChatMessage reply = local_row("t2", "2100", "in the thread");
      reply.thread.root = "$a";
      draft_ui::add_pending_row(state, room_id, reply);
    }
    if (c.pane_open) {
      state.timeline.thread_pane.thread_root = "$a";
      state.timeline.thread_pane.thread_room_id = room_id;
      state.timeline.thread_pane.messages = {message("$a", "1000"), message("$r1", "1200", "a reply")};
      state.timeline.thread_pane.older_token = "older";
    }
    if (c.action) state.timeline.thread_pane.action_marker = "$a";
    // The main list first, as the push builds it.
    const TimelineSnapshot main = build_timeline_snapshot(state);
    TimelineSnapshot expected = thread_timeline_snapshot(build_timeline_snapshot(state), state.timeline.thread_pane,
                                                         draft_ui::thread_messages_with_pending_rows(state));
    TimelineSnapshot built = build_thread_timeline_snapshot(state, nullptr);
    ASSERT_EQ(expected.messages == nullptr, built.messages == nullptr);
    if (expected.messages) EXPECT_EQ(*expected.messages, *built.messages);
    expected.messages = built.messages = nullptr;
    EXPECT_TRUE(expected == built);
    EXPECT_EQ(build_timeline_snapshot(state).messages, main.messages) << "the main list is kept as it was";
  }
}

TEST(PendingRows, ACorrectionOfARowStillSendingIsQueuedAndGoesOnceTheSendIsAccepted) {
  OutboxRoot root({message("$a", "1000")});
  RootUpdate u(root.state);
  composer::send_composer_message(u, "Im coming");
  const std::string txn = only_transaction_id(root.state);
  // The editor on the row still sending: the correction is queued and the editor closes.
  draft_ui::open_message_editor(u, "local:" + txn, false);
  ASSERT_TRUE(root.state.message_editor.editor);
  RootUpdate v(root.state);
  draft_ui::submit_message_editor(v, "  I'm coming ");
  EXPECT_FALSE(root.state.message_editor.editor) << "closed at once";
  EXPECT_TRUE(v.tasks.empty()) << "nothing goes while the original is sending";
  DraftArchive queued = snapshot_drafts(root.store());
  ASSERT_EQ(queued.edits.at(room_id).size(), 1u);
  EXPECT_EQ(queued.edits.at(room_id)[0].body, "I'm coming");
  EXPECT_FALSE(queued.edits.at(room_id)[0].event_id);
  EXPECT_EQ(build_timeline_snapshot(root.state).messages->back().body, "I'm coming") << "the row shows the correction";

  // A second correction before the send ends replaces the first.
  draft_ui::open_message_editor(v, "local:" + txn, false);
  draft_ui::submit_message_editor(v, "I'm coming now");
  EXPECT_EQ(snapshot_drafts(root.store()).edits.at(room_id).size(), 1u);

  // Accepted: the correction learns the event id and its one send starts, with one attempt.
  RootUpdate w(root.state);
  ui::draft_ui::apply_send_outcome(w, accepted_outcome(root, txn, "$orig"));
  ASSERT_EQ(w.tasks.size(), 1u);
  EXPECT_EQ(w.tasks[0].name, "send_queued_edit");
  const QueuedEdit edit = snapshot_drafts(root.store()).edits.at(room_id)[0];
  EXPECT_EQ(edit.event_id, std::optional<std::string>("$orig"));
  ASSERT_TRUE(edit.attempt);
  EXPECT_EQ(edit.attempt->body, "I'm coming now");
  EXPECT_TRUE(edit.in_flight);
  RootUpdate again(root.state);
  ui::draft_ui::flush_queued_edits(again);
  EXPECT_TRUE(again.tasks.empty()) << "a correction in flight is not sent twice";
}

}  // namespace
}  // namespace tovren::ui::pending_rows_test
