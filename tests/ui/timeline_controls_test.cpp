// The message list's own controls on a plain root state: the notice about messages this device
// cannot read, "Jump to present" and "Encryption settings".
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/timeline/timeline_handlers.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui {
namespace {

TEST(TimelineControls, TheNoticeCountsItsMessagesInTheRightNumber) {
  struct Case {
    std::uint64_t count;
    const char* title;
  };
  for (const Case& c : {Case{1, "1 encrypted message is unavailable on this device"},
                        Case{2, "2 encrypted messages are unavailable on this device"},
                        Case{11, "11 encrypted messages are unavailable on this device"}})
    EXPECT_EQ(timeline::undecryptable_notice_title(c.count), c.title) << c.count;
  EXPECT_NE(timeline::undecryptable_notice_explanation(true), timeline::undecryptable_notice_explanation(false));
  EXPECT_NE(timeline::undecryptable_notice_explanation(false).find("recovery key"), std::string::npos);
}

TEST(TimelineControls, TheViewShowsTheNoticeOnlyWithUnreadableMessagesAndTheRetryWhileNoneRuns) {
  Timeline view;
  EXPECT_FALSE(view.undecryptable_shown());
  EXPECT_TRUE(view.undecryptable_title().isEmpty());
  TimelineSnapshot s;
  s.room_id = "!a:x";
  s.undecryptable_count = 1;
  view.set_snapshot(s);
  EXPECT_TRUE(view.undecryptable_shown());
  EXPECT_EQ(view.undecryptable_title(), QStringLiteral("1 encrypted message is unavailable on this device"));
  EXPECT_TRUE(view.retry_decryption_enabled());
  EXPECT_EQ(view.retry_decryption_label(), QStringLiteral("Retry decryption"));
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
  auto one = std::make_shared<std::vector<ChatMessage>>(1);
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
  root.state.timeline.scroll = TimelineScroll{4, 12.5f, false};
  root.state.notifications.timeline_at_end = false;
  const std::uint64_t before = root.state.timeline.scroll_request.number;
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
  const TimelineScrollRequest before = root.state.timeline.scroll_request;
  RootUpdate u(root.state);
  timeline::jump_to_latest(u);
  EXPECT_EQ(root.state.timeline.scroll_request, before);
  EXPECT_TRUE(u.tasks.empty());
}

TEST(TimelineControls, EncryptionSettingsOpenTheSettingsPage) {
  SignedInRoot root;
  root.state.main_view = MainView::Conversation;
  RootUpdate u(root.state);
  timeline::open_encryption_settings(u);
  EXPECT_EQ(root.state.main_view, MainView::Settings);
}

}  // namespace
}  // namespace tovren::ui
