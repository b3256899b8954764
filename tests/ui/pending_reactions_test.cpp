// The user's own reaction on the chip before the homeserver answers: added under a local id, taken
// back at once, then settled by the outcome (the real event in the local one's place, or the
// change undone when it failed); one still on its way cannot be taken back yet.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/timeline/reactions_chips.h"
#include "ui/emoji/reactions_handlers.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::pending_reactions_test {
namespace {

constexpr const char* me = "@me:example.org";
const std::string room = "!room:example.org";
const std::string target = "$a:example.org";

// A selected room with a single message from someone else, whose reactions the test chooses. The
// helpers read the first message, so the timeline must keep at least one.
struct ReactionRoot : SelectedRoomRoot {
  explicit ReactionRoot(std::vector<ChatReaction> reactions) : SelectedRoomRoot(room, me, {}) {
    ChatMessage m;
    m.event_id = target;
    m.sender = "@bob:example.org";
    m.body = "Games at eight?";
    m.reactions = std::move(reactions);
    state.timeline.replace_messages({m});
  }
  // Returns a copy, so a result taken before an outcome does not change with it.
  std::vector<ChatReaction> reactions() const { return state.timeline.messages->front().reactions; }
  std::vector<ReactionChip> chips() const { return build_reaction_chips(state.timeline.messages->front(), std::string(me)); }
};

// The id an added reaction carries until the homeserver gives it a real one: the prefix followed
// by the reaction's key.
const std::string local_thumbs = std::string(reactions::pending_reaction_prefix) + "👍";

// Bob's reaction is there from the start, so both outcomes can be checked for leaving it alone:
// the count goes from 1 to 2 at once and falls back to 1 on a refusal.
TEST(PendingReactions, AnAddedReactionShowsAtOnceAndItsEventTakesTheLocalOnesPlace) {
  struct Case {
    const char* what;
    Result<std::variant<port::ReactionAdded, port::ReactionRemoved>> result;
    std::vector<ChatReaction> settled;
  };
  const Case cases[] = {
      {"accepted", port::ReactionAdded{"$r1"}, {{"👍", {"$bob", "$r1"}, {"@bob:example.org", me}}}},
      {"refused", std::unexpected(Error("M_FORBIDDEN")), {{"👍", {"$bob"}, {"@bob:example.org"}}}},
  };
  for (const Case& c : cases) {
    ReactionRoot root({{"👍", {"$bob"}, {"@bob:example.org"}}});
    RootUpdate u(root.state);
    reactions::toggle_reaction(u, target, "👍");
    ASSERT_EQ(u.tasks.size(), 1u) << c.what;
    ASSERT_EQ(root.chips().size(), 1u);
    EXPECT_EQ(root.chips()[0].count, 2u) << c.what << ": counted before the answer";
    EXPECT_TRUE(root.chips()[0].mine) << c.what;

    // A second click while it is on its way takes nothing back.
    RootUpdate again(root.state);
    // The entry still has its local id and no real event to remove, so the click starts no task
    // and the status text asks the user to wait.
    reactions::toggle_reaction(again, target, "👍");
    EXPECT_TRUE(again.tasks.empty()) << c.what;
    EXPECT_EQ(root.state.status_text, reactions::wait_for_reaction_text) << c.what;

    RootUpdate settled(root.state);
    // Event ids and senders run in parallel. On success "$r1" takes the local id's position next
    // to the user, and on failure both are removed together.
    reactions::apply_reaction_outcome(settled, port::ReactionOutcome{room, target, "👍", me, c.result});
    EXPECT_EQ(root.reactions(), c.settled) << c.what;
  }
}

TEST(PendingReactions, ATakenBackReactionGoesAtOnceAndAFailedRemovalBringsItBack) {
  // The user is the only one behind the thumbs-up, so taking it back removes the whole key and not
  // just one sender.
  ReactionRoot root({{"👍", {"$mine"}, {me}}, {"🎉", {"$bob"}, {"@bob:example.org"}}});
  RootUpdate u(root.state);
  reactions::toggle_reaction(u, target, "👍");
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(root.reactions(), (std::vector<ChatReaction>{{"🎉", {"$bob"}, {"@bob:example.org"}}})) << "gone before the answer";

  RootUpdate failed(root.state);
  // A failed result holds nothing but an error, so the id of the removed event is passed along; it
  // is what lets the reaction be put back as it was.
  reactions::apply_reaction_outcome(failed, port::ReactionOutcome{room, target, "👍", me, std::unexpected(Error("offline"))},
                                    std::string("$mine"));
  EXPECT_EQ(root.state.status_text, "Reaction failed: offline");
  ASSERT_EQ(root.chips().size(), 2u);
  EXPECT_EQ(root.chips()[1].key, "👍") << "back, after the keys still there";
  EXPECT_TRUE(root.chips()[1].mine);

  // Taken back for real: the outcome finds nothing left to change.
  RootUpdate again(root.state);
  // The restored reaction can be taken back like any other, because it has its real event id again
  // and not a local one.
  reactions::toggle_reaction(again, target, "👍");
  RootUpdate removed(root.state);
  reactions::apply_reaction_outcome(removed, port::ReactionOutcome{room, target, "👍", me, port::ReactionRemoved{"$mine"}},
                                    std::string("$mine"));
  EXPECT_EQ(root.reactions(), (std::vector<ChatReaction>{{"🎉", {"$bob"}, {"@bob:example.org"}}}));
}

// Adds a reaction, leaves the room and then lets the answer arrive, so the message to settle is no
// longer in the open timeline.
TEST(PendingReactions, ARoomLeftMeanwhileIsSettledInItsKeptTimeline) {
  ReactionRoot root({});
  RoomSummary other;
  other.id = "!elsewhere:example.org";
  other.name = "Elsewhere";
  // The current room stays first and the new one goes second, which makes it index 1 for the
  // switch below.
  root.state.replace_room_list({*root.state.selected_room(), other});
  {
    RootUpdate u(root.state);
    reactions::toggle_reaction(u, target, "👍");
  }
  ASSERT_EQ(root.reactions(), (std::vector<ChatReaction>{{"👍", {local_thumbs}, {me}}}));
  {
    RootUpdate leave(root.state);
    timeline::switch_to_room(leave, 1);
  }
  // The kept timeline must exist before it is read: at() throws for a missing room.
  ASSERT_TRUE(root.state.timeline.timeline_cache.contains(room));
  RootUpdate late(root.state);
  // The outcome names its room, and that decides which timeline is changed, whatever room is
  // selected by then. Otherwise the local id would still be there on return, and the reaction
  // could not be taken back.
  reactions::apply_reaction_outcome(late, port::ReactionOutcome{room, target, "👍", me, port::ReactionAdded{"$r1"}});
  EXPECT_EQ(root.state.timeline.timeline_cache.at(room).messages.front().reactions,
            (std::vector<ChatReaction>{{"👍", {"$r1"}, {me}}}))
      << "no local entry left for the way back";
  EXPECT_EQ(root.state.status_text, "Reaction added");
}

}  // namespace
}  // namespace tovren::ui::pending_reactions_test
