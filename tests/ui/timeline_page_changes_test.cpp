// A refreshed page of the open conversation, compared off the UI thread with the list it follows:
// the rows the list then keeps and rebuilds are the rows a build from scratch gives, for every kind
// of change a refresh brings, and only the changed rows are touched.
#include <gtest/gtest.h>

#include "ui/root/session_refresh.h"
#include "ui/timeline/page_changes.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui::timeline_page_changes_test {
namespace {

ChatMessage message(std::string id, std::int64_t minute, std::string sender = "@bob:x") {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = std::move(sender);
  m.sender_display_name = "Bob";
  m.event_type = "m.room.message";
  m.body = "hello " + m.event_id;
  m.timestamp = std::to_string(1'700'000'000'000 + minute * 60'000);
  return m;
}

std::string keys_of(const std::vector<MessageRowData>& rows) {
  std::string keys;
  for (const MessageRowData& row : rows) keys += row.key + " ";
  return keys;
}

RootState open_room() {
  RootState state;
  RoomSummary room;
  room.id = "!room:x";
  room.name = "Room";
  state.replace_room_list({room});
  state.selected_room_id = "!room:x";
  state.loops.healthy_at_last_refresh = true;
  return state;
}

// One refresh round bringing `messages` as the room's page, made ready as the refresh loop does.
void refresh(RootState& state, std::vector<ChatMessage> messages, bool prepared) {
  SyncRound round{nullptr, state.rooms, {}, true, MessagePage{"!room:x", std::move(messages), false, 0}};
  if (prepared) prepare_sync_page(round, state.timeline.messages);
  RootUpdate update(state);
  apply_sync_refresh(update, std::move(round));
}

TEST(TimelinePageChanges, RowsFollowingARefreshedPageAreTheRowsOfAFreshBuild) {
  const ChatMessage a = message("$a", 0), b = message("$b", 1), c = message("$c", 2, "@carol:x");
  ChatMessage reply = message("$q", 3);
  reply.reply_to = "$b";
  ChatMessage b_edited = b;
  b_edited.body = "hello again";
  b_edited.edited = true;
  ChatMessage b_deleted = b;
  b_deleted.redacted = true;
  b_deleted.body.clear();
  ChatMessage c_reacted = c;
  c_reacted.reactions.push_back(ChatReaction{"👍", {"$r1"}, {"@bob:x"}});
  ChatMessage echo = message("$echo", 4);
  echo.transaction_id = "t1";
  ChatMessage local = echo;
  local.event_id.clear();
  local.pending = true;
  struct Case {
    const char* name;
    std::vector<ChatMessage> next;   // the page after {a, b, c, reply}
    bool local_row;                  // a message of the user's own waits for its echo
    bool followed;                   // the refresh says which messages changed
    int inserted, changed;           // what the rows took in (-1: left to the comparison)
  };
  const std::vector<ChatMessage> before{a, b, c, reply};
  const std::vector<Case> cases{
      {"a new message", {a, b, c, reply, message("$d", 5)}, false, true, 1, 0},
      {"an edit", {a, b_edited, c, reply}, false, true, 0, 2},  // and the reply quoting it
      {"a deletion", {a, b_deleted, c, reply}, false, true, 0, 2},  // and the quote
      {"a reaction", {a, b, c_reacted, reply}, false, true, 0, 1},
      {"a new message and an edit", {a, b_edited, c, reply, message("$d", 5)}, false, true, 1, 2},
      // The echo follows the messages, but the rows were made with the local row among them.
      {"the local echo replaced by the remote one", {a, b, c, reply, echo}, true, true, -1, -1},
      {"an older page above", {message("$0", -1), a, b, c, reply}, false, false, -1, -1},
      {"a message gone", {a, c, reply}, false, false, -1, -1},
  };
  for (const Case& k : cases) {
    for (const bool prepared : {true, false}) {
      RootState state = open_room();
      if (k.local_row) {
        state.timeline.pending_rows["!room:x"].push_back(local);
        state.timeline.send_states["t1"] = SendState{"!room:x", "$echo", std::nullopt};
      }
      refresh(state, before, prepared);
      Timeline timeline;
      timeline.set_snapshot(build_timeline_snapshot(state));
      ASSERT_EQ(timeline.row_model().rows().size(), before.size() + (k.local_row ? 1 : 0)) << k.name;
      refresh(state, k.next, prepared);
      const TimelineSnapshot next = build_timeline_snapshot(state);
      EXPECT_EQ(next.message_changes != nullptr, prepared && k.followed) << k.name;
      timeline.set_snapshot(next);
      Timeline fresh;
      fresh.set_snapshot(next);
      const std::string what = std::string(k.name) + (prepared ? " (prepared)" : " (compared in the step)");
      EXPECT_TRUE(timeline.row_model().rows() == fresh.row_model().rows())
          << what << ": " << keys_of(timeline.row_model().rows()) << "/ " << keys_of(fresh.row_model().rows());
      if (k.inserted >= 0) {
        const ListChangeCounts& changes = timeline.row_model().last_changes();
        EXPECT_EQ(changes.inserted, k.inserted) << what;
        EXPECT_EQ(changes.changed, k.changed) << what;
        EXPECT_EQ(changes.removed, 0) << what;
      }
      // The next refresh after it follows on from these rows.
      std::vector<ChatMessage> later = *state.timeline.messages;
      later.push_back(message("$z", 30));
      refresh(state, later, prepared);
      timeline.set_snapshot(build_timeline_snapshot(state));
      Timeline fresh_later;
      fresh_later.set_snapshot(build_timeline_snapshot(state));
      EXPECT_TRUE(timeline.row_model().rows() == fresh_later.row_model().rows()) << what << " then one more";
      EXPECT_EQ(timeline.row_model().last_changes().inserted, 1) << what << " then one more";
    }
  }
}

// The comparison itself: a page that is the list with messages changed in place and new ones after
// it is described; any other page, or a list that is not the one shown, is not.
TEST(TimelinePageChanges, APageIsDescribedOnlyWhenItFollowsTheListInPlace) {
  const ChatMessage a = message("$a", 0), b = message("$b", 1);
  ChatMessage b_reacted = b;
  b_reacted.reactions.push_back(ChatReaction{"🎉", {"$r"}, {"@carol:x"}});
  ChatMessage local = message("", 2);
  local.transaction_id = "t1";
  const auto shown = std::make_shared<const std::vector<ChatMessage>>(std::vector<ChatMessage>{a, b, local});
  struct Case {
    const char* name;
    std::vector<ChatMessage> page;
    std::optional<std::vector<std::size_t>> changed;  // none: not described
  };
  const std::vector<Case> cases{
      {"unchanged", {a, b, local}, std::vector<std::size_t>{}},
      {"a reaction", {a, b_reacted, local}, std::vector<std::size_t>{1}},
      {"newer messages", {a, b, local, message("$c", 3), message("$d", 4)}, std::vector<std::size_t>{}},
      {"shorter", {a, b}, std::nullopt},
      {"reordered", {b, a, local}, std::nullopt},
      {"an older message in front", {message("$0", -1), a, b, local}, std::nullopt},
      {"a local row repeated after the list", {a, b, local, local}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<timeline::MessageListChanges> changes = timeline::compare_page(shown, c.page);
    ASSERT_EQ(changes.has_value(), c.changed.has_value()) << c.name;
    if (!changes) continue;
    EXPECT_EQ(changes->changed, *c.changed) << c.name;
    EXPECT_EQ(changes->kept, shown->size()) << c.name;
  }
  // Changes lead only from the list they were worked out against to the list made of the page.
  std::optional<timeline::MessageListChanges> changes = timeline::compare_page(shown, {a, b, local, message("$c", 3)});
  ASSERT_TRUE(changes);
  const auto made = std::make_shared<const std::vector<ChatMessage>>(std::vector<ChatMessage>{a, b, local, message("$c", 3)});
  changes->result = made;
  EXPECT_TRUE(timeline::changes_lead_from(&*changes, shown, made));
  const auto copy = std::make_shared<const std::vector<ChatMessage>>(*shown);
  EXPECT_FALSE(timeline::changes_lead_from(&*changes, copy, made));
  EXPECT_FALSE(timeline::changes_lead_from(&*changes, shown, copy));
  EXPECT_FALSE(timeline::compare_page(nullptr, {a}));
}

// A newest page that moved on: the list's first messages are gone, the others follow in place.
TEST(TimelinePageChanges, APageThatLostTheFirstMessagesIsDescribedWithHowManyLeft) {
  const ChatMessage a = message("$a", 0), b = message("$b", 1), c = message("$c", 2);
  ChatMessage b_reacted = b;
  b_reacted.reactions.push_back(ChatReaction{"🎉", {"$r"}, {"@carol:x"}});
  const auto shown = std::make_shared<const std::vector<ChatMessage>>(std::vector<ChatMessage>{a, b, c});
  struct Case {
    const char* name;
    std::vector<ChatMessage> page;
    std::optional<std::size_t> dropped;  // none: not described
    std::vector<std::size_t> changed;
  };
  const std::vector<Case> cases{
      {"the first one gone, one new", {b, c, message("$d", 3)}, 1, {}},
      {"two gone", {c}, 2, {}},
      {"one gone and one changed", {b_reacted, c}, 1, {1}},
      {"one gone and another from the middle", {b, message("$d", 3)}, std::nullopt, {}},
      {"nothing in common", {message("$d", 3)}, std::nullopt, {}},
      {"empty", {}, std::nullopt, {}},
  };
  for (const Case& k : cases) {
    const std::optional<timeline::MessageListChanges> changes = timeline::compare_page(shown, k.page);
    ASSERT_EQ(changes.has_value(), k.dropped.has_value()) << k.name;
    if (!changes) continue;
    EXPECT_EQ(changes->dropped, *k.dropped) << k.name;
    EXPECT_EQ(changes->changed, k.changed) << k.name;
    EXPECT_EQ(changes->kept, shown->size()) << k.name;
  }
}

}  // namespace
}  // namespace tovren::ui::timeline_page_changes_test
