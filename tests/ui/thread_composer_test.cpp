// The thread composer bracket: the exchange is its own inverse, an action in the bracket changes
// the thread composer's fields only, and a pane without its thread or its reply input runs nothing.
// The reply field's drafts: each thread keeps what was typed in it across closing, other threads
// and a store that arrives later.
#include <filesystem>

#include <gtest/gtest.h>

#include "drafts/draft_store.h"
#include "root_fixtures.h"
#include "ui/composer/composer_drafts.h"
#include "ui/composer/thread_composer.h"
#include "ui/app/root_update.h"

namespace tovren::ui::thread_composer_test {
namespace {

// The fixture selects this room and names it as the drafts' conversation, and every thread key
// here is built from it, so a test can work out the key it expects without reading it from the
// state.
const std::string room_id = "!room:example.org";

// Meets the three conditions the bracket needs: a selected room, an open thread and a ready reply
// input. The two reply targets differ in event, sender and text, so a swap that misses one or
// mixes them up is noticed.
struct ThreadRoot : SelectedRoomRoot {
  ThreadRoot() : SelectedRoomRoot(room_id, "@me:example.org", {}) {
    state.reply_target = ReplyTarget{"$main", "@bob:example.org", "in the room"};
    state.timeline.drafts.conversation = room_id;
    state.timeline.thread_pane.thread_root = "$root";
    state.timeline.thread_pane.reply_target = ReplyTarget{"$threaded", "@amy:example.org", "in the thread"};
    state.composer.thread_input_ready = true;
  }
};

// Without a root the key is the plain room id, so the room's own draft and the drafts of its
// threads have different keys.
TEST(ThreadComposer, TheConversationKeyOfAThreadJoinsRoomAndRootWithOneNul) {
  EXPECT_EQ(composer::thread_conversation_key(room_id, std::nullopt), room_id);
  // The NUL is built as a counted string because adding the literal "\0" would append nothing: a C
  // string ends at its first NUL.
  EXPECT_EQ(composer::thread_conversation_key(room_id, "$root"), room_id + std::string(1, '\0') + "$root");
}

TEST(ThreadComposer, TwoExchangesRestoreEveryField) {
  ThreadRoot root;
  const auto main_reply = root.state.reply_target;
  const auto thread_reply = root.state.timeline.thread_pane.reply_target;
  // The popup's room_id is used as a free text marker here; all that matters is that the two
  // popups hold different values.
  root.state.composer_completion.room_id = "typed in the room";
  root.state.thread_composer_completion.room_id = "typed in the thread";
  composer::swap_thread_composer(root.state);
  // The state between the two exchanges is checked crosswise, because a swap that did nothing at
  // all would also pass the checks after the second one.
  EXPECT_EQ(root.state.reply_target, thread_reply);
  EXPECT_EQ(root.state.timeline.thread_pane.reply_target, main_reply);
  EXPECT_EQ(root.state.composer_completion.room_id, "typed in the thread") << "each composer has its own \"@name\" popup";
  composer::swap_thread_composer(root.state);
  EXPECT_EQ(root.state.reply_target, main_reply);
  EXPECT_EQ(root.state.timeline.thread_pane.reply_target, thread_reply);
  EXPECT_EQ(root.state.composer_completion.room_id, "typed in the room");
  EXPECT_EQ(root.state.thread_composer_completion.room_id, "typed in the thread");
  EXPECT_EQ(root.state.timeline.drafts.conversation, room_id);
}

TEST(ThreadComposer, AnActionInTheBracketChangesOnlyTheThreadComposer) {
  ThreadRoot root;
  const auto main_reply = root.state.reply_target;
  RootUpdate u(root.state);
  // The values are copied out of the action and compared after it, because the marker and the send
  // root exist only inside the bracket and are empty again once it returns.
  std::optional<std::string> seen_key, seen_marker, seen_send_root;
  ASSERT_TRUE(composer::with_thread_composer(u, [&](RootUpdate& inner) {
    seen_key = inner.state.timeline.drafts.conversation;
    seen_marker = inner.state.timeline.thread_pane.action_marker;
    seen_send_root = inner.state.timeline.composer_thread_root;
    EXPECT_EQ(inner.state.reply_target->event_id, "$threaded");
    // Inside the bracket state.reply_target holds the thread's target, so this reset reaches
    // thread_pane.reply_target when the fields are exchanged back, and the room's "$main" returns
    // untouched.
    inner.state.reply_target.reset();  // the thread composer's reply is cancelled
    // A nested bracket runs directly, on the same composer.
    EXPECT_TRUE(composer::with_thread_composer(inner, [&](RootUpdate& nested) { EXPECT_FALSE(nested.state.reply_target); }));
  }));
  EXPECT_EQ(seen_key, composer::thread_conversation_key(room_id, "$root"));
  EXPECT_EQ(seen_marker, "$root");
  EXPECT_EQ(seen_send_root, "$root") << "a send in the bracket goes into the thread";
  EXPECT_FALSE(root.state.timeline.composer_thread_root) << "and the room's sends go to the room again";
  EXPECT_EQ(root.state.reply_target, main_reply) << "the room's composer is untouched";
  EXPECT_FALSE(root.state.timeline.thread_pane.reply_target);
  EXPECT_FALSE(root.state.timeline.thread_pane.action_marker);
  EXPECT_EQ(root.state.timeline.drafts.conversation, room_id);
}

TEST(ThreadComposer, AnIncompletePaneRunsNothing) {
  // Each case removes exactly one of the conditions that ThreadRoot sets up, so a bracket that
  // forgets one check fails in the case named after it.
  struct Case {
    const char* what;
    std::function<void(RootState&)> take_away;
  };
  const Case cases[] = {
      {"no thread open", [](RootState& s) { s.timeline.thread_pane.thread_root.reset(); }},
      {"no reply input yet", [](RootState& s) { s.composer.thread_input_ready = false; }},
      {"no room selected", [](RootState& s) { s.selected_room_id.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThreadRoot root;
    c.take_away(root.state);
    // Read after take_away, so the comparison at the end shows only what the refused bracket did
    // to the state.
    const auto main_reply = root.state.reply_target;
    RootUpdate u(root.state);
    bool ran = false;
    // The result and the flag are checked apart: a bracket that reports false must also not have
    // called the action.
    EXPECT_FALSE(composer::with_thread_composer(u, [&](RootUpdate&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(root.state.reply_target, main_reply);
  }
}

// Opens `root` in the pane (none: closes it), as opening a thread or switching rooms leaves it.
void show_thread(RootState& state, std::optional<std::string> root) {
  // The pane is replaced whole, so a reply target that shows up after a switch has to come from
  // the thread's draft and not from the pane before it.
  state.timeline.thread_pane = new_thread_pane_state();
  state.timeline.thread_pane.thread_root = root;
  if (root) state.timeline.thread_pane.thread_room_id = room_id;
}

TEST(ThreadComposer, EachThreadKeepsItsReplyDraftAcrossClosingAndOtherThreads) {
  ThreadRoot root;
  RootState& state = root.state;
  const std::string a = composer::thread_conversation_key(room_id, "$a");
  const std::string b = composer::thread_conversation_key(room_id, "$b");
  DraftArchive saved;
  PendingAttachment file{.path = "/nonexistent/x.png", .name = "x.png", .image = true, .dimensions = {}, .transaction_id = "tovren-1"};
  // b's draft has an attachment that the text field knows nothing about. Later steps save b's text
  // from the field, and the attachment must survive that.
  saved.drafts[b] = ComposerDraft{.body = "saved for b", .attachments = {file}, .reply = std::nullopt, .thread_root = "$b"};
  // The archive passed in is the store's starting content, which gives b a draft before anything
  // is typed.
  state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), saved);
  show_thread(state, std::nullopt);
  EXPECT_EQ(composer::follow_thread_pane(state, ""), std::nullopt) << "nothing open, nothing shown";

  // Each step: the pane's thread, the field's text at the push, what the field shows afterwards.
  struct Step {
    const char* what;
    std::optional<std::string> thread;
    std::string field;
    // Empty optional and empty string differ: nullopt leaves the field as it is, while "" tells it
    // to become empty. Mixing them up would either wipe text being typed or leave one thread's
    // text in another.
    std::optional<std::string> shown;
  };
  const Step steps[] = {
      {"a opens empty", "$a", "", ""},
      {"typing in a changes nothing shown", "$a", "half a thought", std::nullopt},
      {"closing keeps a's text", std::nullopt, "half a thought", ""},
      {"b shows its saved draft", "$b", "", "saved for b"},
      {"a again", "$a", "saved for b", "half a thought"},
      {"a's text is cleared, then a room switch closes it", std::nullopt, "", ""},
      {"a has nothing left", "$a", "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A step that changes the thread only replaces the pane; the field still holds the old
    // thread's text. follow_thread_pane gets that text and must file it under the thread shown
    // before. The sixth step depends on this: it closes a with an empty field and no change event,
    // and the seventh step finds a's "half a thought" gone.
    if (step.thread != state.timeline.thread_pane.thread_root) show_thread(state, step.thread);
    else composer::keep_thread_draft(state, step.field);  // the field's change event
    EXPECT_EQ(composer::follow_thread_pane(state, step.field), step.shown);
  }
  EXPECT_EQ(composer::shown_thread_draft(state), "");
  // Read back from the store itself, so the checks cover what was kept and not just what the pane
  // shows.
  const DraftArchive stored = snapshot_drafts(*state.timeline.drafts.store);
  EXPECT_FALSE(stored.drafts.contains(a)) << "an emptied draft goes";
  ASSERT_TRUE(stored.drafts.contains(b));
  EXPECT_EQ(stored.drafts.at(b).body, "saved for b");
  EXPECT_EQ(stored.drafts.at(b).attachments, std::vector<PendingAttachment>{file}) << "the text never drops the attachments";
  EXPECT_FALSE(state.timeline.drafts.by_room.contains(room_id)) << "the room's own draft is untouched";
}

TEST(ThreadComposer, AThreadsDraftKeepsItsReplyTargetWhileThePaneShowsOtherThreads) {
  ThreadRoot root;
  RootState& state = root.state;
  state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), DraftArchive{});
  const std::string a = composer::thread_conversation_key(room_id, "$a");
  show_thread(state, "$a");
  // Makes "$a" the thread the pane follows before anything is kept for it; with no draft yet the
  // field is emptied.
  EXPECT_EQ(composer::follow_thread_pane(state, ""), "");
  state.timeline.thread_pane.reply_target = ReplyTarget{"$chairs", "@bob:example.org", "I bring chairs"};
  // The call takes no target: it reads the one in the pane, so the pane must be set first. The
  // text is kept afterwards in a call of its own, which must not drop the reply just stored.
  composer::keep_thread_reply(state);
  composer::keep_thread_draft(state, "Great");
  ASSERT_TRUE(snapshot_drafts(*state.timeline.drafts.store).drafts.contains(a));
  EXPECT_EQ(snapshot_drafts(*state.timeline.drafts.store).drafts.at(a).reply->event_id, "$chairs");

  // Another thread replies to nothing; back in the first, its reply target is back with its text.
  show_thread(state, "$b");
  // "Great" is still in the field from "$a". It must be answered with an empty field for "$b", and
  // the reply target must not come along either.
  EXPECT_EQ(composer::follow_thread_pane(state, "Great"), "");
  EXPECT_FALSE(state.timeline.thread_pane.reply_target);
  show_thread(state, "$a");
  EXPECT_EQ(composer::follow_thread_pane(state, ""), "Great");
  ASSERT_TRUE(state.timeline.thread_pane.reply_target);
  EXPECT_EQ(state.timeline.thread_pane.reply_target->event_id, "$chairs");

  // Cancelled, the reply goes from the saved draft too; the text stays.
  state.timeline.thread_pane.reply_target.reset();
  // The same call that stores a target removes it when the pane has none, so cancelling needs no
  // separate path but does need this call after the reset.
  composer::keep_thread_reply(state);
  const DraftArchive stored = snapshot_drafts(*state.timeline.drafts.store);
  EXPECT_FALSE(stored.drafts.at(a).reply);
  EXPECT_EQ(stored.drafts.at(a).body, "Great");
}

TEST(ThreadComposer, AThreadDraftTypedBeforeTheStoreArrivesIsStoredUnderItsThread) {
  ThreadRoot root;
  RootState& state = root.state;
  const std::string a = composer::thread_conversation_key(room_id, "$a");
  show_thread(state, "$a");
  composer::follow_thread_pane(state, "");
  composer::keep_thread_draft(state, "before the file is read");
  EXPECT_EQ(composer::shown_thread_draft(state), "before the file is read");
  // The thread is closed before the store comes, so the draft must wait somewhere other than the
  // open pane until it can be handed over.
  show_thread(state, std::nullopt);
  composer::follow_thread_pane(state, "before the file is read");

  auto store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), DraftArchive{});
  // Hands the waiting drafts to the store. The thread's draft must arrive under the joined key,
  // not under the plain room id.
  composer::take_drafts_store(state.timeline.drafts, store);
  const DraftArchive stored = snapshot_drafts(*store);
  ASSERT_TRUE(stored.drafts.contains(a));
  EXPECT_EQ(stored.drafts.at(a).body, "before the file is read");
  // The root is stored in the draft as well as in its key, so the draft can name its thread
  // without the key being split.
  EXPECT_EQ(stored.drafts.at(a).thread_root, "$a");
}

}  // namespace
}  // namespace tovren::ui::thread_composer_test
