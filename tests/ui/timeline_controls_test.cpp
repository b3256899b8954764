// The message list's own controls on a plain root state: the notice about messages this device
// cannot read, "Jump to present" and "Encryption settings".
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "root_fixtures.h"
#include "ui/settings/settings_window_handlers.h"
#include "ui/timeline/timeline_handlers.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui::timeline_controls_test {
namespace {

// Checks the texts, view state and handlers behind these controls without a window. The view tests
// hand a TimelineSnapshot to a Timeline and read its getters back. The handler tests wrap a root
// state in a RootUpdate, call the handler, then look at the state it changed and at the tasks or
// effects it queued. Queued recovery tasks are not run: a retry test takes the request with
// key_recovery_request, presses retry, and passes a made-up outcome to apply_key_recovery together
// with that request, which ties the outcome to the conversation it was asked for.
TEST(TimelineControls, TheNoticeCountsItsMessagesInTheRightNumber) {
  struct Case {
    std::uint64_t count;
    const char* title;
  };
  // 11 is here because it ends in 1 yet takes the plural, so a choice made by the last digit would
  // fail.
  for (const Case& c : {Case{1, "1 encrypted message is unavailable on this device"},
                        Case{2, "2 encrypted messages are unavailable on this device"},
                        Case{11, "11 encrypted messages are unavailable on this device"}})
    EXPECT_EQ(timeline::undecryptable_notice_title(c.count), c.title) << c.count;
  // The flag picks between two different texts; the one for false has to point the user to the
  // recovery key.
  EXPECT_NE(timeline::undecryptable_notice_explanation(true), timeline::undecryptable_notice_explanation(false));
  EXPECT_NE(timeline::undecryptable_notice_explanation(false).find("recovery key"), std::string::npos);
}

TEST(TimelineControls, TheViewShowsTheNoticeOnlyWithUnreadableMessagesAndTheRetryWhileNoneRuns) {
  Timeline view;
  // A view that has had no snapshot must answer too, with an empty title and not one that counts
  // zero messages.
  EXPECT_FALSE(view.undecryptable_shown());
  EXPECT_TRUE(view.undecryptable_title().isEmpty());
  TimelineSnapshot s;
  s.room_id = "!a:x";
  // The count alone brings the notice up; no messages are put in the snapshot.
  s.undecryptable_count = 1;
  view.set_snapshot(s);
  EXPECT_TRUE(view.undecryptable_shown());
  EXPECT_EQ(view.undecryptable_title(), QStringLiteral("1 encrypted message is unavailable on this device"));
  EXPECT_TRUE(view.retry_decryption_enabled());
  EXPECT_EQ(view.retry_decryption_label(), QStringLiteral("Retry decryption"));
  // Only this flag differs from the snapshot before, so the disabled button and the new label both
  // follow from it.
  s.checking_keys = true;
  view.set_snapshot(s);
  EXPECT_FALSE(view.retry_decryption_enabled());
  EXPECT_EQ(view.retry_decryption_label(), QString::fromUtf8("Checking keys…"));
}

TEST(TimelineControls, TheSpinnerShowsOnlyForAnEmptyMainConversationWhoseFirstPageLoads) {
  struct Case {
    bool loading;
    bool thread;
    bool has_message;
    bool spinner;
  };
  // A single default-made message is enough, since the spinner depends on whether there are
  // messages and not on what they hold.
  auto one = std::make_shared<std::vector<ChatMessage>>(1);
  // The first case is the one that spins. Each of the others changes one condition of it: nothing
  // loading, a thread open, or a message already there.
  for (const Case& c : {Case{true, false, false, true}, Case{false, false, false, false},
                        Case{true, true, false, false}, Case{true, false, true, false}}) {
    Timeline view;
    TimelineSnapshot s;
    s.room_id = "!a:x";
    s.loading = c.loading;
    if (c.thread) s.thread_root = "$root";
    if (c.has_message) s.messages = one;
    view.set_snapshot(s);
    EXPECT_EQ(view.first_page_loading(), c.spinner) << c.loading << c.thread << c.has_message;
  }
}

TEST(TimelineControls, JumpToPresentAsksForTheNewestRowEachTimeAndMarksTheEnd) {
  SignedInRoot root;
  RoomSummary room;
  room.id = "!a:x";
  room.membership = "join";
  root.state.replace_room_list({room});
  root.state.selected_room_id = room.id;
  // Start away from the end, so that the true flags checked below can only come from the handler.
  root.state.timeline.scroll = TimelineScroll{4, 12.5f, false};
  root.state.notifications.timeline_at_end = false;
  const std::uint64_t before = root.state.timeline.scroll_request.number;
  // Both presses ask for the same place, so the number is what makes the second a new request:
  // starting from 0 it goes to 1 and then 2.
  for (std::uint64_t press = 1; press <= 2; ++press) {
    RootUpdate u(root.state);
    timeline::jump_to_latest(u);
    EXPECT_EQ(root.state.timeline.scroll_request.number, before + press);
    EXPECT_TRUE(root.state.timeline.scroll_request.place.at_newest);
    EXPECT_TRUE(root.state.timeline.scroll.at_newest);
    EXPECT_TRUE(root.state.notifications.timeline_at_end);
  }
}

TEST(TimelineControls, JumpToPresentWithoutAnOpenRoomChangesNothing) {
  SignedInRoot root;
  // A copy taken before the call; comparing it whole covers the request's number as well as its
  // place.
  const TimelineScrollRequest before = root.state.timeline.scroll_request;
  RootUpdate u(root.state);
  timeline::jump_to_latest(u);
  EXPECT_EQ(root.state.timeline.scroll_request, before);
  EXPECT_TRUE(u.tasks.empty());
}

// The type decides how the retry sees the row: m.room.encrypted is a message still sealed,
// m.room.message one that can be read.
ChatMessage row(std::string id, std::string type) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:x";
  m.event_type = std::move(type);
  return m;
}

TEST(TimelineControls, TheRetrySentenceCountsWhatItReadAndSaysWhatIsLeft) {
  // The hint is joined straight onto the sentence in the cases below, so any space between the two
  // belongs to the constant.
  const std::string hint = timeline::still_need_keys_text;
  struct Case {
    std::size_t readable, requested;
    std::uint64_t still;
    std::optional<std::string> backup_error;
    std::string sentence;
  };
  // The hint appears when messages are left and no backup error is known. With 0 left it is
  // omitted, and with an error the backup's own text takes its place. The number left is given
  // separately from the number requested, so 0 of 0 with 4 left is a valid outcome.
  for (const Case& c : {
           Case{2, 3, 1, std::nullopt, "Recovered 2 of 3 messages. 1 still unavailable." + hint},
           Case{3, 3, 0, std::nullopt, "Recovered 3 of 3 messages. 0 still unavailable."},
           Case{0, 0, 4, std::nullopt, "Recovered 0 of 0 messages. 4 still unavailable." + hint},
           Case{0, 2, 2, "key backup download timed out",
                "Recovered 0 of 2 messages. 2 still unavailable. Backup: key backup download timed out."},
       })
    EXPECT_EQ(timeline::key_recovery_sentence(c.readable, c.requested, c.still, c.backup_error), c.sentence);
}

TEST(TimelineControls, RetryDecryptionAsksForTheSealedMessagesOnceWhilePressedTwice) {
  OpenRoomRoot root({row("$1", "m.room.message"), row("$2", "m.room.encrypted"), row("$3", "m.room.encrypted")});
  RootUpdate first(root.state);
  timeline::retry_decryption(first);
  // Two sealed messages make one task between them, not one each.
  ASSERT_EQ(first.tasks.size(), 1u);
  EXPECT_EQ(first.tasks.front().name, "recover_room_keys");
  // The flag is set by the press itself, before any task has run, and that is what lets a second
  // press be refused.
  EXPECT_TRUE(root.state.timeline.key_recovery_running);
  EXPECT_EQ(root.state.timeline.key_recovery_text, timeline::key_recovery_started_text);
  // A new update starts with an empty task list; the first one still holds its own task.
  RootUpdate second(root.state);
  timeline::retry_decryption(second);
  EXPECT_TRUE(second.tasks.empty()) << "a second press while one runs";
}

TEST(TimelineControls, RetryDecryptionWithoutASessionOrAnOpenRoomStartsNothing) {
  // Both roots hold a sealed message and lack just one thing, the session or the selected room, so
  // having nothing to recover cannot be the reason that no task starts.
  OpenRoomRoot no_session({row("$2", "m.room.encrypted")});
  no_session.state.session.reset();
  OpenRoomRoot no_room({row("$2", "m.room.encrypted")});
  no_room.state.selected_room_id.reset();
  for (RootState* state : {&no_session.state, &no_room.state}) {
    RootUpdate u(*state);
    timeline::retry_decryption(u);
    EXPECT_TRUE(u.tasks.empty());
    // With no task there would be no outcome to clear the flag, and later presses would be
    // refused.
    EXPECT_FALSE(state->timeline.key_recovery_running);
  }
}

TEST(TimelineControls, TheRetryOutcomeInstallsThePageAndCountsOnlyRequestedMessagesNowReadable) {
  OpenRoomRoot root({row("$1", "m.room.message"), row("$2", "m.room.encrypted"), row("$3", "m.room.encrypted"),
                 row("$4", "m.room.encrypted")});
  // The request fixes which ids are sealed at this moment. The outcome is counted against this
  // set, whatever rows the page brings later.
  const timeline::KeyRecoveryRequest request = timeline::key_recovery_request(root.state).value();
  EXPECT_EQ(request.requested, (std::set<std::string>{"$2", "$3", "$4"}));
  // No root here means that the retry is for the room's main conversation and not for a thread.
  EXPECT_EQ(request.thread_root, std::nullopt);
  RootUpdate start(root.state);
  timeline::retry_decryption(start);
  RecoveredPage recovered;
  // $1 was readable before; $4 is no longer in the page; $5 is new and sealed.
  recovered.page.messages = {row("$1", "m.room.message"), row("$2", "m.room.message"), row("$3", "m.room.encrypted"),
                             row("$5", "m.room.encrypted")};
  // Agrees with the two sealed rows above, $3 and $5, and with the undecryptable_count expected at
  // the end.
  recovered.page.event_count = 2;
  RootUpdate done(root.state);
  timeline::apply_key_recovery(done, request, recovered);
  EXPECT_FALSE(root.state.timeline.key_recovery_running);
  // The 1 is $2 alone: $1 was not requested, $3 is still sealed, and $4 has left the page, which
  // does not count as recovered. The 2 matches the sealed rows the page holds.
  EXPECT_EQ(root.state.timeline.key_recovery_text,
            "Recovered 1 of 3 messages. 2 still unavailable." + std::string(timeline::still_need_keys_text));
  EXPECT_EQ(root.state.status_text, root.state.timeline.key_recovery_text);
  ASSERT_EQ(root.state.timeline.messages->size(), 4u);
  EXPECT_EQ((*root.state.timeline.messages)[1].event_type, "m.room.message");
  EXPECT_EQ(root.state.undecryptable_count, 2u);
}

TEST(TimelineControls, ARetryFailureIsShownAndTheRowsStay) {
  OpenRoomRoot root({row("$2", "m.room.encrypted")});
  const timeline::KeyRecoveryRequest request = timeline::key_recovery_request(root.state).value();
  // The press sets the running flag, which the failure has to clear again.
  RootUpdate start(root.state);
  timeline::retry_decryption(start);
  RootUpdate done(root.state);
  // The outcome holds either a page or an error. An error brings no rows to install, so the list
  // stays, and its message follows a fixed opening in the text.
  timeline::apply_key_recovery(done, request, std::unexpected(Error{"Matrix redecryption task failed"}));
  EXPECT_FALSE(root.state.timeline.key_recovery_running);
  EXPECT_EQ(root.state.timeline.key_recovery_text, "Could not retry decryption: Matrix redecryption task failed");
  ASSERT_EQ(root.state.timeline.messages->size(), 1u);
  EXPECT_EQ(root.state.timeline.messages->front().event_id, "$2");
}

TEST(TimelineControls, ARetryOutcomeForAConversationLeftMeanwhileOnlyEndsTheRetry) {
  struct Case {
    const char* name;
    // Applied between the press and the outcome, as if the user had moved on while the task ran.
    std::function<void(RootState&)> meanwhile;
  };
  const Case cases[] = {
      {"another room", [](RootState& s) { s.selected_room_id = "!b:x"; }},
      // The same room again: the switches there and back renewed the conversation.
      {"the room left and opened again", [](RootState& s) { s.timeline.thread_pane = new_thread_pane_state(); }},
      {"a thread opened beside it",
       [](RootState& s) {
         s.timeline.thread_pane = new_thread_pane_state();
         s.timeline.thread_pane.thread_root = "$root";
         s.timeline.thread_pane.thread_room_id = "!a:x";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenRoomRoot root({row("$2", "m.room.encrypted")});
    // Taken before the move, so it still describes the conversation being left. It carries the
    // pane's generation, which tells apart two visits to the same room.
    const timeline::KeyRecoveryRequest request = timeline::key_recovery_request(root.state).value();
    RootUpdate start(root.state);
    timeline::retry_decryption(start);
    c.meanwhile(root.state);
    // Put in rows and a text that the late outcome would visibly overwrite: $2 in place of $9, or
    // a sentence where there is none.
    root.state.timeline.replace_messages({row("$9", "m.room.message")});
    root.state.timeline.key_recovery_text.clear();
    RecoveredPage recovered;
    recovered.page.messages = {row("$2", "m.room.message")};
    RootUpdate done(root.state);
    timeline::apply_key_recovery(done, request, recovered);
    // The flag is cleared even though the page is discarded; otherwise the conversation now open
    // could not start a retry of its own.
    EXPECT_FALSE(root.state.timeline.key_recovery_running);
    EXPECT_TRUE(root.state.timeline.key_recovery_text.empty());
    ASSERT_EQ(root.state.timeline.messages->size(), 1u);
    EXPECT_EQ(root.state.timeline.messages->front().event_id, "$9");
    EXPECT_TRUE(root.state.timeline.thread_pane.messages.empty());
  }
}

// With a thread open beside the room the retry is the thread's: it asks for the thread's sealed
// replies, reloads the thread, and the thread pane shows the page; the room's rows stay.
TEST(TimelineControls, ARetryWithAThreadOpenReloadsTheThreadIntoItsPane) {
  // $1 is sealed as well, but it belongs to the room's list, so it must not turn up among the
  // requested ids.
  OpenRoomRoot root({row("$1", "m.room.encrypted"), row("$root", "m.room.message")});
  ThreadPaneState& pane = root.state.timeline.thread_pane;
  pane.thread_root = "$root";
  pane.thread_room_id = "!a:x";
  pane.messages = {row("$root", "m.room.message"), row("$r1", "m.room.encrypted"), row("$r2", "m.room.encrypted")};
  const timeline::KeyRecoveryRequest request = timeline::key_recovery_request(root.state).value();
  EXPECT_EQ(request.thread_root, "$root");
  EXPECT_EQ(request.requested, (std::set<std::string>{"$r1", "$r2"}));
  // The pane's generation is what lets the outcome be matched to this opening of the thread.
  EXPECT_EQ(request.conversation_generation, pane.pane_generation);
  RootUpdate start(root.state);
  timeline::retry_decryption(start);
  ASSERT_EQ(start.tasks.size(), 1u);

  RecoveredPage recovered;
  // $r1 can now be read and $r2 cannot, which gives 1 of 2 with 1 left; $root was readable from
  // the start and is not counted.
  recovered.page.messages = {row("$root", "m.room.message"), row("$r1", "m.room.message"), row("$r2", "m.room.encrypted")};
  recovered.page.event_count = 1;
  RootUpdate done(root.state);
  timeline::apply_key_recovery(done, request, recovered);
  EXPECT_EQ(root.state.timeline.key_recovery_text,
            "Recovered 1 of 2 messages. 1 still unavailable." + std::string(timeline::still_need_keys_text));
  ASSERT_EQ(root.state.timeline.thread_pane.messages.size(), 3u);
  EXPECT_EQ(root.state.timeline.thread_pane.messages[1].event_type, "m.room.message");
  EXPECT_EQ(root.state.timeline.thread_pane.undecryptable_count, 1u);
  ASSERT_EQ(root.state.timeline.messages->size(), 2u);
  // The room's $1 is still sealed, which shows that the page went to the pane and not to the main
  // list.
  EXPECT_EQ(root.state.timeline.messages->front().event_type, "m.room.encrypted");
}

// The notice asks the root for the settings on their devices; the root opens them as the
// settings' own refresh_devices does (settings_window_test).
TEST(TimelineControls, EncryptionSettingsOpenTheSettingsPage) {
  SignedInRoot root;
  // Begin on another view, so that the change to Settings can be seen.
  root.state.main_view = MainView::Conversation;
  RootUpdate u(root.state);
  timeline::open_encryption_settings(u);
  // Nothing here carries the effect out, so refresh_devices is called by hand before the view is
  // checked.
  ASSERT_EQ(u.effects.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<effect::OpenEncryptionSettings>(u.effects.front()));
  settings::refresh_devices(u);
  EXPECT_EQ(root.state.main_view, MainView::Settings);
  EXPECT_EQ(root.state.settings_window.settings_page, SettingsPage::Devices);
}

}  // namespace
}  // namespace tovren::ui::timeline_controls_test
