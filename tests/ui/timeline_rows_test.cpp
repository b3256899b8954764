// The rows the list draws for a conversation: what a row's reaction tooltip calls each sender.
#include <gtest/gtest.h>

#include "ui/timeline/timeline_view.h"

namespace tovren::ui {
namespace {

ChatMessage message(std::string id, std::string sender, std::optional<std::string> display_name) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = std::move(sender);
  m.sender_display_name = std::move(display_name);
  m.event_type = "m.room.message";
  m.body = "hello";
  return m;
}

TEST(TimelineRows, AReactionTooltipNamesEachSenderByTheFirstDisplayNameTheTimelineGivesThem) {
  struct Case {
    const char* name;
    std::vector<ChatMessage> before;  // the messages ahead of the reacted one
    std::vector<MemberSummary> members;
    const char* tooltip;
  };
  MemberSummary carol_member;
  carol_member.user_id = "@carol:x";
  carol_member.name = "Carol Member";
  const std::vector<Case> cases{
      {"first display name", {message("$1", "@carol:x", "Carol"), message("$2", "@carol:x", "Caz")}, {}, "Carol reacted with"},
      {"none before a named one", {message("$1", "@carol:x", std::nullopt), message("$2", "@carol:x", "Caz")}, {}, "Caz reacted with"},
      {"never named", {message("$1", "@carol:x", std::nullopt)}, {}, "@carol:x reacted with"},
      {"the member list first", {message("$1", "@carol:x", "Carol")}, {carol_member}, "Carol Member reacted with"},
  };
  for (const Case& c : cases) {
    std::vector<ChatMessage> messages = c.before;
    ChatMessage reacted = message("$r", "@bob:x", "Bob");
    reacted.reactions.push_back(ChatReaction{"👍", {"$e1"}, {"@carol:x"}});
    messages.push_back(reacted);
    TimelineSnapshot snapshot;
    snapshot.members = c.members;
    snapshot.messages = std::make_shared<const std::vector<ChatMessage>>(messages);
    const std::vector<MessageRowData> rows = build_message_rows(messages, snapshot);
    ASSERT_EQ(rows.back().reactions.size(), 1u) << c.name;
    EXPECT_EQ(rows.back().reactions.front().tooltip.rfind(c.tooltip, 0), 0u) << c.name << ": " << rows.back().reactions.front().tooltip;
    EXPECT_TRUE(rows.front().reactions.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tovren::ui
