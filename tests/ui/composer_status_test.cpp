// The composer's status: the typing line's names (who, in which order, how many), the status
// area's notices and its drafts-storage retry (a second click inside the pause writes once, a result
// for a replaced store is dropped), the own typing notice the composer's text asks for, and Enter.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

#include "drafts/draft_store.h"
#include "root_fixtures.h"
#include "ui/composer/attachment_actions.h"
#include "ui/composer/composer_status.h"
#include "ui/composer/composer_status_handlers.h"
#include "ui/composer/composer_typing.h"
#include "ui/app/root_update.h"

namespace tovren::ui::composer_status_test {
namespace {

const std::string room_id = "!room:example.org";
const std::string me = "@me:example.org";

MemberSummary member(std::string id, std::string name) {
  MemberSummary m;
  m.user_id = std::move(id);
  m.name = std::move(name);
  return m;
}

// Each case pairs a set of typing ids with the line expected for it. Names come from the member
// list, falling back to the part of the id between "@" and ":"; the user's own id is dropped
// before counting, so {me, zed} reads as one person.
TEST(ComposerTypingLine, NamesWhoElseTypesInTheRoomInIdOrder) {
  struct Case {
    const char* what;
    // A std::set sorts the ids by their bytes, so the order written in a case has no effect.
    // "@bob:example.org" comes before "@bobby:example.org" because ":" (0x3A) sorts below "b"
    // (0x62).
    std::set<std::string> typing;
    std::string typing_room;
    // Empty when no typing line is expected.
    std::optional<composer::TypingLine> line;
  };
  const Case cases[] = {
      {"one member, by display name", {"@bob:example.org"}, room_id, composer::TypingLine{"Bob Stone", "is typing…"}},
      {"not in the member list: the local part", {"@zed:other.org"}, room_id, composer::TypingLine{"zed", "is typing…"}},
      {"the user alone", {me}, room_id, std::nullopt},
      {"the user is never named", {me, "@zed:other.org"}, room_id, composer::TypingLine{"zed", "is typing…"}},
      {"another room's typists", {"@bob:example.org"}, "!elsewhere:example.org", std::nullopt},
      {"two, a prefix first", {"@bobby:example.org", "@bob:example.org"}, room_id,
       composer::TypingLine{"Bob Stone and bobby", "are typing…"}},
      {"three, in id order", {"@carol:example.org", "@amy:example.org", "@bob:example.org"}, room_id,
       composer::TypingLine{"Amy, Bob Stone and carol", "are typing…"}},
      {"four", {"@a:x", "@b:x", "@c:x", "@d:x"}, room_id, composer::TypingLine{"Several people", "are typing…"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectedRoomRoot root(room_id, me, {});
    // The members go on a copy and the state's own summary stays as it was, so the display names
    // expected here are those of the room passed in.
    RoomSummary room = root.state.rooms.front();
    room.members = {member("@bob:example.org", "Bob Stone"), member("@amy:example.org", "Amy"), member(me, "Me")};
    root.state.typing.typing_members = c.typing;
    // The typing ids count only for the room recorded with them; when it differs from the room
    // asked about, there is no line even though the set is filled.
    root.state.typing.typing_members_room = c.typing_room;
    EXPECT_EQ(composer::typing_line(root.state, room), c.line);
  }
}

// The state is built up step by step, so each check also relies on what earlier steps left in
// place.
TEST(ComposerStatusArea, ShowsTheNoticesOfItsConversationAndTheRetryThatFitsTheStore) {
  SelectedRoomRoot root(room_id, me, {});
  RootState& state = root.state;
  EXPECT_EQ(composer::composer_status(state, room_id), composer::ComposerStatus{}) << "nothing to tell";

  state.composer.drafts_loading = true;
  // The NUL is appended as a single char, which std::string keeps. Put at the start of the literal
  // instead, it would end the C string there and "$thread" would be lost, leaving the plain room
  // id as the key.
  composer::begin_copy_job(state, room_id + '\0' + "$thread");  // a thread's copies
  composer::begin_copy_job(state, "!other:example.org");
  composer::ComposerStatus s = composer::composer_status(state, room_id);
  EXPECT_EQ(s.notice_loading, "Loading saved drafts…");
  EXPECT_FALSE(s.notice_copying) << "copies of other conversations";
  // Only a job under exactly this conversation's key raises the notice; the thread's key begins
  // with the same room id and still did not.
  composer::begin_copy_job(state, room_id);
  EXPECT_EQ(composer::composer_status(state, room_id).notice_copying, "Copying attachments into this draft…");

  state.timeline.drafts.error = "Could not load drafts: broken";
  s = composer::composer_status(state, room_id);
  EXPECT_EQ(s.drafts_error, "Could not load drafts: broken");
  EXPECT_EQ(s.retry_label, "Retry loading drafts");
  // The error text stays the same and only the store is added: the label depends on whether a
  // store is held, not on what the error says.
  state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), DraftArchive{});
  EXPECT_EQ(composer::composer_status(state, room_id).retry_label, "Retry saving drafts");
  EXPECT_FALSE(composer::composer_status(state, room_id).close_without_saving);
  // The error alone does not offer closing without saving; a refused close has to come with it.
  state.composer.close_refused = true;
  EXPECT_TRUE(composer::composer_status(state, room_id).close_without_saving);
}

// An empty event id means the original message has not been sent yet, and an empty error string
// means that nothing has failed.
QueuedEdit correction(std::string id, std::string body, std::optional<std::string> event_id, std::string error,
                      bool in_flight = false, std::optional<std::string> thread_root = std::nullopt) {
  QueuedEdit e;
  e.original_transaction_id = std::move(id);
  e.body = std::move(body);
  e.event_id = std::move(event_id);
  e.error = std::move(error);
  e.in_flight = in_flight;
  e.thread_root = std::move(thread_root);
  return e;
}

// The cards of the queued corrections: the conversation's own, in queue order, each saying where it
// stands; the retry only on a failed one no send holds; the body cut after 160 characters.
TEST(ComposerStatusArea, CorrectionCardsListTheConversationsQueueWithTheirState) {
  SelectedRoomRoot root(room_id, me, {});
  RootState& state = root.state;
  const std::string waiting = "Correction saved. Waiting for the original message to send; retry the original if sending failed.";
  std::string long_body;
  for (int i = 0; i < 200; ++i) long_body += "é";  // two bytes each
  DraftArchive archive;
  // One entry for each state a card can show: no event id waits for the original, an event id
  // without an error is being sent, an error offers a retry, and an error on an entry in flight
  // shows its text without one. The last belongs to a thread and must stay out of the room's list.
  archive.edits[room_id] = {correction("tovren-w", "waits", std::nullopt, ""),
                            correction("tovren-s", long_body, "$sent", ""),
                            correction("tovren-f", "failed", "$sent2", "Original message sent, but the correction failed: M_FORBIDDEN"),
                            correction("tovren-r", "retrying", "$sent3", "timed out", true),
                            correction("tovren-t", "in a thread", "$sent4", "", false, "$root")};
  archive.edits["!other:example.org"] = {correction("tovren-o", "elsewhere", "$o", "")};
  EXPECT_TRUE(composer::correction_cards(state, room_id, std::nullopt).empty()) << "no store, no cards";
  state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), archive);

  // The limit counts characters, not bytes: 160 of these take 320 bytes, while a cut at 160 bytes
  // would leave only 80 of them.
  std::string first_160;
  for (int i = 0; i < 160; ++i) first_160 += "é";
  const std::vector<composer::CorrectionCard> main_cards{
      {"tovren-w", waiting, "waits", false},
      {"tovren-s", "Sending correction…", first_160, false},
      {"tovren-f", "Original message sent, but the correction failed: M_FORBIDDEN", "failed", true},
      {"tovren-r", "timed out", "retrying", false},
  };
  EXPECT_EQ(composer::composer_status(state, room_id).corrections, main_cards);
  // The thread's composer shows only its thread's correction.
  state.timeline.composer_thread_root = "$root";
  EXPECT_EQ(composer::composer_status(state, room_id).corrections,
            (std::vector<composer::CorrectionCard>{{"tovren-t", "Sending correction…", "in a thread", false}}));
  state.timeline.composer_thread_root.reset();

  // The retry clears that correction's error: its card says it is being sent and offers no retry.
  RootUpdate u(state);
  // The entry is changed in place, so four cards remain and the retried one is still at index 2.
  composer::retry_queued_edit(u, room_id, "tovren-f");
  const std::vector<composer::CorrectionCard> after = composer::composer_status(state, room_id).corrections;
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[2].state, "Sending correction…");
  EXPECT_FALSE(after[2].retry);
  EXPECT_EQ(after[3], main_cards[3]) << "another correction is left as it was";
}

// A retry with a store goes through three steps: the click starts a pause, the end of the pause
// starts the save, and the save's result updates the state. The last two are handed the store they
// began with, and do nothing once the state holds another.
TEST(ComposerStatusArea, RetriedSavesWriteOnceForTheStoreStillOpen) {
  SelectedRoomRoot root(room_id, me, {});
  RootState& state = root.state;
  {
    // Without a store the retry opens the drafts again: the load shows as running.
    state.timeline.drafts.error = "Could not load drafts: broken";
    RootUpdate u(state);
    composer::retry_draft_storage(u);
    EXPECT_TRUE(state.composer.drafts_loading);
    EXPECT_FALSE(state.timeline.drafts.error);
    EXPECT_FALSE(u.effects.empty());
  }
  auto store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), DraftArchive{});
  state.timeline.drafts.store = store;
  state.timeline.drafts.error = "Could not save drafts before closing: disk full";
  state.composer.close_refused = true;
  // Two updates over one state stand for two clicks. They share nothing but that state, so its
  // generation counter is what tells the first click's pause from the second's: if the second
  // click leaves it at 6, the first one's pause carries 5.
  RootUpdate first(state), second(state);
  composer::retry_draft_storage(first);
  composer::retry_draft_storage(second);
  ASSERT_EQ(first.tasks.size(), 1u);
  EXPECT_EQ(first.tasks[0].name, "drafts_retry_pause");
  {
    RootUpdate u(state);
    composer::retried_save_pause_over(u, store, state.composer.drafts_save_generation - 1);
    EXPECT_TRUE(u.tasks.empty()) << "the first click's pause ends without a write";
    composer::retried_save_pause_over(u, store, state.composer.drafts_save_generation);
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "save_drafts");
  }
  {
    RootUpdate u(state);
    // This store has the same path and an equally empty archive, so only its identity sets it
    // apart. The generation passed below is the current one, which leaves the store as the sole
    // reason for refusing.
    auto replaced = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), DraftArchive{});
    composer::retried_save_pause_over(u, replaced, state.composer.drafts_save_generation);
    EXPECT_TRUE(u.tasks.empty()) << "another store's pause";
    // The result passed is a success, which would clear the error if it were applied; the error
    // still standing shows that it was dropped.
    composer::apply_retried_drafts_save(u, replaced, {});
    EXPECT_EQ(state.timeline.drafts.error, "Could not save drafts before closing: disk full") << "another store's result";
  }
  RootUpdate u(state);
  // The context goes in front of the error's own text. A failed save replaces the earlier message
  // and leaves the close refused; only the success after it clears both.
  composer::apply_retried_drafts_save(u, store, std::unexpected(Error("no space left").context("could not save drafts")));
  EXPECT_EQ(state.timeline.drafts.error, "Drafts could not be saved: could not save drafts: no space left. Free space or restore access, then retry.");
  EXPECT_TRUE(state.composer.close_refused);
  composer::apply_retried_drafts_save(u, store, {});
  EXPECT_FALSE(state.timeline.drafts.error);
  EXPECT_FALSE(state.composer.close_refused);
}

TEST(ComposerTyping, TheComposersTextAsksForTypingExactlyWhenItIsNotBlank) {
  SelectedRoomRoot root(room_id, me, {});
  // Blank text still gives a value, with typing false, so that a notice already given can be
  // ended. No value at all is kept for when no room is open.
  const std::pair<std::string, bool> cases[] = {{"", false}, {" \n\t", false}, {"h", true}, {"  hi  ", true}};
  for (const auto& [text, typing] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(composer::own_typing_for_text(root.state, text), (composer::OwnTyping{room_id, typing}));
  }
  root.state.selected_room_id.reset();
  EXPECT_FALSE(composer::own_typing_for_text(root.state, "hi")) << "no open room";
}

TEST(ComposerTyping, EnterSendsAndEnterWithTheSecondaryModifierDoesNothing) {
  SelectedRoomRoot root(room_id, me, {});
  QTemporaryDir dir;  // a send goes through the account's drafts store
  // Without a store the send is refused and makes no task, so the last check needs one.
  root.state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path(dir.path().toStdString()), DraftArchive{});
  RootUpdate held(root.state);
  // Text and state are the same for both presses, so the modifier flag alone decides whether
  // anything is sent.
  composer::press_enter(held, "hello", true);
  EXPECT_TRUE(held.tasks.empty());
  EXPECT_TRUE(held.effects.empty());
  RootUpdate plain(root.state);
  composer::press_enter(plain, "hello", false);
  ASSERT_EQ(plain.tasks.size(), 1u);
  EXPECT_EQ(plain.tasks[0].name, "send_message");
}

}  // namespace
}  // namespace tovren::ui::composer_status_test
