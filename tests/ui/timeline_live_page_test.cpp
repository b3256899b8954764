// The open room's live page taken into the shown messages: the page stands for what it reaches,
// the shown messages before that stay, and a reaction whose message the page lacks attaches to the
// shown one. The refresh round goes through the update step as the refresh loop hands it over.
#include <gtest/gtest.h>

#include "ui/root/session_refresh.h"
#include "ui/timeline/live_page.h"
#include "ui/timeline/timeline_builder.h"

namespace tovren::ui::timeline_live_page_test {
namespace {

ChatMessage message(std::string id, std::string body = {}) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:x";
  m.event_type = "m.room.message";
  m.body = body.empty() ? "hello " + m.event_id : std::move(body);
  return m;
}

std::vector<ChatMessage> messages(std::initializer_list<const char*> ids) {
  std::vector<ChatMessage> out;
  for (const char* id : ids) out.push_back(message(id));
  return out;
}

std::string ids_and_bodies(const std::vector<ChatMessage>& list) {
  std::string out;
  for (const ChatMessage& m : list) out += m.event_id + (m.body == "hello " + m.event_id ? "" : "*") + " ";
  return out;
}

TEST(TimelineLivePage, ThePageStandsForWhatItReachesAndTheShownMessagesBeforeItStay) {
  std::vector<ChatMessage> edited = messages({"$b", "$c", "$d"});
  edited[0].body = "edited";
  struct Case {
    const char* name;
    std::vector<ChatMessage> shown, page;
    std::string merged;
  };
  const std::vector<Case> cases{
      {"nothing shown", {}, messages({"$a", "$b"}), "$a $b "},
      {"the page follows the shown list", messages({"$a", "$b"}), messages({"$a", "$b", "$c"}), "$a $b $c "},
      {"older pages loaded above the page", messages({"$0", "$1", "$a", "$b"}), messages({"$a", "$b", "$c"}), "$0 $1 $a $b $c "},
      {"a page begun anew after a skip", messages({"$a", "$b"}), messages({"$x", "$y"}), "$a $b $x $y "},
      {"the page holds the fresh copies", messages({"$a", "$b", "$c"}), edited, "$a $b* $c $d "},
      {"a message the page dropped in its stretch goes", messages({"$a", "$b", "$c"}), messages({"$b", "$d"}), "$a $b $d "},
      {"an empty page", messages({"$a"}), {}, "$a "},
  };
  for (const Case& k : cases) EXPECT_EQ(ids_and_bodies(timeline::merge_live_page(k.shown, k.page)), k.merged) << k.name;
}

RootState open_room_showing(std::vector<ChatMessage> shown) {
  RootState state;
  RoomSummary room;
  room.id = "!room:x";
  room.name = "Room";
  state.replace_room_list({room});
  state.selected_room_id = "!room:x";
  state.loops.healthy_at_last_refresh = true;
  state.loops.page_room = "!room:x";  // the shown list is the room's live timeline
  state.timeline.replace_messages(std::move(shown));
  return state;
}

void refresh(RootState& state, MessagePage page, std::vector<UnattachedReaction> reactions, bool prepared) {
  SyncRound round{nullptr, state.rooms, {}, true, std::move(page)};
  round.live_merge.onto_shown = true;
  round.page_reactions = std::move(reactions);
  if (prepared) prepare_sync_page(round, state.timeline.messages);
  RootUpdate update(state);
  apply_sync_refresh(update, std::move(round));
}

// A sync that skipped ahead leaves the store's newest stretch holding only the reactions that came
// after a message: the message stays, and takes them.
TEST(TimelineLivePage, ReactionsWhoseMessageThePageLacksAttachToTheShownMessage) {
  for (bool prepared : {false, true}) {
    RootState state = open_room_showing(messages({"$a", "$m"}));
    const MessagePage page{"!room:x", messages({"$n"}), true, 0, std::nullopt};
    std::vector<UnattachedReaction> reactions;
    for (int i = 0; i < 3; ++i)
      reactions.push_back({"$r" + std::to_string(i), "$m", "@carol:x", std::string(1, static_cast<char>('a' + i))});
    refresh(state, page, reactions, prepared);
    const std::vector<ChatMessage>& shown = *state.timeline.messages;
    ASSERT_EQ(ids_and_bodies(shown), "$a $m $n ") << prepared;
    ASSERT_EQ(shown[1].reactions.size(), 3u) << prepared;
    EXPECT_EQ(shown[1].reactions[2].key, "c");
    // The same stretch read again adds nothing twice.
    refresh(state, page, reactions, prepared);
    EXPECT_EQ(ids_and_bodies(*state.timeline.messages), "$a $m $n ");
    EXPECT_EQ((*state.timeline.messages)[1].reactions.size(), 3u);
    EXPECT_EQ((*state.timeline.messages)[1].reactions[0].event_ids.size(), 1u);
  }
}

// A page holding an event twice shows it once, and the conversation's notice says how many
// repeats went; the next page without repeats takes the notice away.
TEST(TimelineLivePage, RepeatedEventsAreLeftOutAndTheNoticeSaysHowMany) {
  for (bool prepared : {false, true}) {
    RootState state = open_room_showing(messages({"$a"}));
    refresh(state, {"!room:x", messages({"$a", "$b", "$a", "$b", "$c"}), true, 0, std::nullopt}, {}, prepared);
    EXPECT_EQ(ids_and_bodies(*state.timeline.messages), "$a $b $c ") << prepared;
    EXPECT_EQ(state.timeline.timeline_notice, std::optional<std::string>("Removed 2 duplicate timeline event(s)")) << prepared;
    EXPECT_EQ(build_timeline_snapshot(state).timeline_notice, state.timeline.timeline_notice) << prepared;
    refresh(state, {"!room:x", messages({"$b", "$c", "$d"}), true, 0, std::nullopt}, {}, prepared);
    EXPECT_FALSE(state.timeline.timeline_notice) << prepared;
  }
}

}  // namespace
}  // namespace tovren::ui::timeline_live_page_test
