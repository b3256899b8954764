// The thread composer bracket: the exchange is its own inverse, an action in the bracket changes
// the thread composer's fields only, and a pane without its thread or its reply input runs nothing.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/composer/thread_composer.h"
#include "ui/root/root_update.h"

namespace tovren::ui {
namespace {

const std::string room_id = "!room:example.org";

struct ThreadRoot : SelectedRoomRoot {
  ThreadRoot() : SelectedRoomRoot(room_id, "@me:example.org", {}) {
    state.reply_target = ReplyTarget{"$main", "@bob:example.org", "in the room"};
    state.timeline.drafts.conversation = room_id;
    state.timeline.thread_pane.thread_root = "$root";
    state.timeline.thread_pane.reply_target = ReplyTarget{"$threaded", "@amy:example.org", "in the thread"};
    state.composer.thread_input_ready = true;
  }
};

TEST(ThreadComposer, TheConversationKeyOfAThreadJoinsRoomAndRootWithOneNul) {
  EXPECT_EQ(composer::thread_conversation_key(room_id, std::nullopt), room_id);
  EXPECT_EQ(composer::thread_conversation_key(room_id, "$root"), room_id + std::string(1, '\0') + "$root");
}

TEST(ThreadComposer, TwoExchangesRestoreEveryField) {
  ThreadRoot root;
  const auto main_reply = root.state.reply_target;
  const auto thread_reply = root.state.timeline.thread_pane.reply_target;
  composer::swap_thread_composer(root.state);
  EXPECT_EQ(root.state.reply_target, thread_reply);
  EXPECT_EQ(root.state.timeline.thread_pane.reply_target, main_reply);
  composer::swap_thread_composer(root.state);
  EXPECT_EQ(root.state.reply_target, main_reply);
  EXPECT_EQ(root.state.timeline.thread_pane.reply_target, thread_reply);
  EXPECT_EQ(root.state.timeline.drafts.conversation, room_id);
}

TEST(ThreadComposer, AnActionInTheBracketChangesOnlyTheThreadComposer) {
  ThreadRoot root;
  const auto main_reply = root.state.reply_target;
  RootUpdate u(root.state);
  std::optional<std::string> seen_key, seen_marker;
  ASSERT_TRUE(composer::with_thread_composer(u, [&](RootUpdate& inner) {
    seen_key = inner.state.timeline.drafts.conversation;
    seen_marker = inner.state.timeline.thread_pane.action_marker;
    EXPECT_EQ(inner.state.reply_target->event_id, "$threaded");
    inner.state.reply_target.reset();  // the thread composer's reply is cancelled
    // A nested bracket runs directly, on the same composer.
    EXPECT_TRUE(composer::with_thread_composer(inner, [&](RootUpdate& nested) { EXPECT_FALSE(nested.state.reply_target); }));
  }));
  EXPECT_EQ(seen_key, composer::thread_conversation_key(room_id, "$root"));
  EXPECT_EQ(seen_marker, "$root");
  EXPECT_EQ(root.state.reply_target, main_reply) << "the room's composer is untouched";
  EXPECT_FALSE(root.state.timeline.thread_pane.reply_target);
  EXPECT_FALSE(root.state.timeline.thread_pane.action_marker);
  EXPECT_EQ(root.state.timeline.drafts.conversation, room_id);
}

TEST(ThreadComposer, AnIncompletePaneRunsNothing) {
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
    const auto main_reply = root.state.reply_target;
    RootUpdate u(root.state);
    bool ran = false;
    EXPECT_FALSE(composer::with_thread_composer(u, [&](RootUpdate&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(root.state.reply_target, main_reply);
  }
}

}  // namespace
}  // namespace tovren::ui
