// Toggling a reaction from a row: which rows are refused, what the status line says, which event a
// removal redacts, and how the outcome patches the message (found by event id, not by place).
#include <gtest/gtest.h>

#include <variant>

#include "root_fixtures.h"
#include "ui/emoji/reactions_handlers.h"

namespace tovren::ui::reactions_handlers_test {
namespace {

// Runs the reaction handlers on a root state held in memory. ReactionRoot supplies a signed-in
// account with one selected room; a test fills the timeline, wraps the state in a RootUpdate,
// calls a handler, then reads the status text, the messages and the tasks queued on the update.
// The two halves of a toggle are tested apart: the request is judged by its status and queued
// task, while outcomes are built by hand and passed to apply_reaction_outcome.
constexpr const char* me = "@me:example.org";

ChatMessage message(std::string event_id, std::vector<ChatReaction> reactions = {}) {
  ChatMessage m;
  m.event_id = std::move(event_id);
  m.sender = "@alice:example.org";
  m.body = "hello";
  m.reactions = std::move(reactions);
  return m;
}

// The own user id has to equal the one used in the reactions, because that match decides between
// adding and removing.
struct ReactionRoot : SignedInRoot {
  ReactionRoot() {
    state.own_user_id = me;
    RoomSummary room;
    room.id = "!room:example.org";
    state.rooms.push_back(room);
    // The index maps a room id to its position in the room list, so the two must be filled
    // together.
    state.room_index[room.id] = 0;
    state.selected_room_id = room.id;
    // Starts blank so that an empty status after a call means the handler said nothing.
    state.status_text = "";
  }
};

TEST(ReactionToggle, RefusesRowsNotYetSentAndIgnoresUnknownOnes) {
  // Either sign of an unsent row is enough for a refusal: the first row has a server-style id but
  // is pending, the second is not pending but has a local id. A key that matches no row is passed
  // over without a message.
  struct Case {
    const char* what;
    ChatMessage row;
    std::string row_key;
    std::string status;  // empty: nothing happens
  } cases[] = {
      {"pending", [] { auto m = message("$sent:example.org"); m.pending = true; return m; }(), "$sent:example.org",
       reactions::wait_for_send_text},
      {"local id", message("local-1"), "local-1", reactions::wait_for_send_text},
      {"unknown row", message("$a:example.org"), "$other:example.org", ""},
  };
  for (const auto& c : cases) {
    // A new root for each case keeps the status of one from passing for the result of the next.
    ReactionRoot root;
    root.state.timeline.replace_messages({c.row});
    RootUpdate u(root.state);
    reactions::toggle_reaction(u, c.row_key, "👍");
    EXPECT_EQ(root.state.status_text, c.status) << c.what;
    EXPECT_TRUE(u.tasks.empty()) << c.what;
  }
  // Signed out: nothing.
  ReactionRoot root;
  // The own user id stays set, so it is the missing session alone that stops the toggle.
  root.state.session.reset();
  root.state.timeline.replace_messages({message("$a:example.org")});
  RootUpdate u(root.state);
  reactions::toggle_reaction(u, "$a:example.org", "👍");
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_EQ(root.state.status_text, "");
}

TEST(ReactionToggle, AddsOrRemovesAndClosesThePicker) {
  struct Case {
    std::string key;
    std::string status;
  } cases[] = {
      {"🎉", "Adding reaction 🎉"},
      {"👍", "Removing reaction 👍"},
  };
  for (const auto& c : cases) {
    ReactionRoot root;
    // The row already has 👍 from Bob and from the own account, and no 🎉. The same row therefore
    // gives a removal for the first key and an addition for the second.
    root.state.timeline.replace_messages(
        {message("$a:example.org", {ChatReaction{"👍", {"$x", "$mine"}, {"@bob:example.org", me}}})});
    // The picker is open on this very row, so the check at the end shows that a toggle closes it
    // in both directions.
    root.state.timeline.emoji_picker_target = EmojiPickerTarget{EmojiPickerTarget::Kind::MessageReaction, "$a:example.org"};
    RootUpdate u(root.state);
    reactions::toggle_reaction(u, "$a:example.org", c.key);
    EXPECT_EQ(root.state.status_text, c.status);
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "reaction");
    EXPECT_FALSE(root.state.timeline.emoji_picker_target);
  }
}

TEST(ReactionToggle, QuickReactionRecordsTheEmojiUse) {
  ReactionRoot root;
  root.state.timeline.replace_messages({message("$a:example.org")});
  RootUpdate u(root.state);
  // Does the work of a toggle, one queued task, and also puts the emoji first among the recent
  // ones, raises its use count and asks for the settings to be saved.
  reactions::quick_react(u, "$a:example.org", "🔥");
  EXPECT_EQ(root.state.settings.recent_emojis.front(), "🔥");
  EXPECT_EQ(root.state.settings.emoji_use_counts["🔥"], 1u);
  EXPECT_TRUE(u.settings_save);
  EXPECT_EQ(u.tasks.size(), 1u);
}

TEST(ReactionOutcome, PatchesTheMessageByEventId) {
  ReactionRoot root;
  // The target is second in the list, so a patch applied by position to the first message would
  // show.
  root.state.timeline.replace_messages({message("$other:example.org"), message("$a:example.org")});
  const std::string room = "!room:example.org";
  {
    // Each outcome gets its own update, which ends with the block before the state is read. The
    // blocks share one root and build on each other: the removal needs the $r1 added here.
    RootUpdate u(root.state);
    reactions::apply_reaction_outcome(u, port::ReactionOutcome{room, "$a:example.org", "👍", me, port::ReactionAdded{"$r1"}});
  }
  EXPECT_EQ(root.state.status_text, "Reaction added");
  EXPECT_EQ((*root.state.timeline.messages)[1].reactions, (std::vector<ChatReaction>{{"👍", {"$r1"}, {me}}}));
  EXPECT_TRUE((*root.state.timeline.messages)[0].reactions.empty());
  {
    RootUpdate u(root.state);
    // $r1 is the only event of its key, so the whole entry goes and not just the sender.
    reactions::apply_reaction_outcome(u, port::ReactionOutcome{room, "$a:example.org", "👍", me, port::ReactionRemoved{"$r1"}});
  }
  EXPECT_EQ(root.state.status_text, "Reaction removed");
  EXPECT_TRUE((*root.state.timeline.messages)[1].reactions.empty());
  {
    // A failed add leaves no trace.
    RootUpdate u(root.state);
    // The reactions are empty at this point, so an entry left behind by the failed 🎉 would be
    // seen. The error's text is appended to the status after a fixed prefix.
    reactions::apply_reaction_outcome(
        u, port::ReactionOutcome{room, "$a:example.org", "🎉", me, std::unexpected(Error("Matrix reaction send task failed"))});
  }
  EXPECT_EQ(root.state.status_text, "Reaction failed: Matrix reaction send task failed");
  EXPECT_TRUE((*root.state.timeline.messages)[1].reactions.empty());
  {
    // The message left the list meanwhile: only the status line changes.
    RootUpdate u(root.state);
    reactions::apply_reaction_outcome(u, port::ReactionOutcome{room, "$gone:example.org", "👍", me, port::ReactionAdded{"$r2"}});
  }
  EXPECT_EQ(root.state.status_text, "Reaction added");
  // Checks both remaining messages, since a reaction for $gone must not land on a neighbour.
  for (const auto& m : *root.state.timeline.messages) EXPECT_TRUE(m.reactions.empty());
}

}  // namespace
}  // namespace tovren::ui::reactions_handlers_test
