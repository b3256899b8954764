// The pinned-messages panel and pin changes: batches of 8 cards in the panel's order, a late batch
// dropped after the panel was reloaded, one pin change per room at a time, and what a change's
// outcome does to the room's list, the panel and the status line.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/room/pins_handlers.h"
#include "ui/app/root_update.h"

namespace tovren::ui::pins_handlers_test {
namespace {

const std::string lobby = "!lobby:example.org";
const std::string garden = "!garden:example.org";

// The ids are numbered in the order of the room's list, oldest pin first, while the panel shows
// them the other way round: with 20 pins the first card is $pin20.
RoomSummary room(std::string id, std::size_t pins, bool may_pin = true) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  // The fourth flag is the right to pin; the other three stay true, so a refused change can only
  // come from that right.
  r.message_permissions = {true, true, true, may_pin};
  for (std::size_t i = 1; i <= pins; ++i) r.pinned_events.push_back("$pin" + std::to_string(i));
  return r;
}

// The lobby is selected and gets the pins under test. The garden has one pin that is also called
// $pin1, so a card of the garden cannot be told from one of the lobby by its event id.
struct PinsRoot : SignedInRoot {
  explicit PinsRoot(std::size_t pins, bool may_pin = true) {
    state.replace_room_list({room(lobby, pins, may_pin), room(garden, 1)});
    state.selected_room_id = lobby;
  }
  // The cards of the batch the task asked for, as the homeserver would give them.
  static port::PinnedBatch batch_of(const std::string& room_id, const std::vector<std::string>& ids) {
    std::vector<port::PinnedCard> cards;
    for (const auto& id : ids) cards.push_back({std::nullopt, id, "@bob:example.org", "text of " + id, false});
    return {room_id, std::move(cards)};
  }
};

std::vector<std::string> ids_of(const std::vector<port::PinnedCard>& cards) {
  std::vector<std::string> ids;
  for (const auto& c : cards) ids.push_back(c.event_id);
  return ids;
}

TEST(PinnedPanel, CardsComeInBatchesOfEightNewestFirst) {
  PinsRoot root(20);
  const PinnedPanelState& panel = root.state.room_header.pinned;
  const std::vector<std::vector<std::string>> batches = {
      {"$pin20", "$pin19", "$pin18", "$pin17", "$pin16", "$pin15", "$pin14", "$pin13"},
      {"$pin12", "$pin11", "$pin10", "$pin9", "$pin8", "$pin7", "$pin6", "$pin5"},
      {"$pin4", "$pin3", "$pin2", "$pin1"},
  };
  {
    RootUpdate u(root.state);
    room::toggle_pinned_messages_panel(u);
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "load_pinned_messages");
    // A second press of "Load more pins" while the batch is read asks for nothing.
    room::load_pinned_messages(u);
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  // A set room_id is what marks the panel as open. Loading stays true until a batch with the
  // panel's room and generation is applied.
  EXPECT_EQ(panel.room_id, lobby);
  EXPECT_TRUE(panel.loading);
  std::size_t loaded = 0;
  for (const auto& batch : batches) {
    RootUpdate u(root.state);
    room::apply_pinned_batch(u, PinsRoot::batch_of(lobby, batch), panel.generation);
    loaded += batch.size();
    EXPECT_EQ(panel.cards.size(), loaded);
    // The last card is the batch's last one, so a batch goes behind the cards already there: after
    // the second one there are 16 cards, ending with $pin5.
    EXPECT_EQ(panel.cards.back().event_id, batch.back());
    EXPECT_FALSE(panel.loading);
    room::load_pinned_messages(u);
    // After 8 and 16 cards a further read is queued, and the next round's batch answers it. At 20
    // every pin has its card, so the call queues nothing.
    EXPECT_EQ(u.tasks.size(), loaded < 20 ? 1u : 0u) << "after " << loaded << " cards";
  }
  // The button again closes the panel; the cards stay until it opens.
  RootUpdate u(root.state);
  room::toggle_pinned_messages_panel(u);
  EXPECT_FALSE(panel.room_id);
  EXPECT_EQ(panel.cards.size(), 20u);
}

TEST(PinnedPanel, ABatchReadForAnOlderOpeningIsDropped) {
  PinsRoot root(3);
  PinnedPanelState& panel = root.state.room_header.pinned;
  {
    RootUpdate u(root.state);
    room::toggle_pinned_messages_panel(u);
  }
  // Copied by value, because panel is a reference and its generation moves on with the next
  // opening.
  const std::uint64_t first = panel.generation;
  {
    RootUpdate u(root.state);
    room::toggle_pinned_messages_panel(u);  // closed
    room::toggle_pinned_messages_panel(u);  // open again: a new first batch
    // Closing queues nothing, so the one task is the second opening's. That opening reads although
    // the first batch never arrived: a read still in flight holds back Load more, not a new
    // opening.
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  RootUpdate u(root.state);
  // The room is right here, so only the old generation can give the batch away.
  room::apply_pinned_batch(u, PinsRoot::batch_of(lobby, {"$stale"}), first);
  EXPECT_TRUE(panel.cards.empty());
  EXPECT_TRUE(panel.loading) << "the new batch is still on its way";
  // The reverse case: the generation is the current one and $pin1 is a pin of the lobby too, which
  // leaves the room id as the only difference.
  room::apply_pinned_batch(u, PinsRoot::batch_of(garden, {"$pin1"}), panel.generation);
  EXPECT_TRUE(panel.cards.empty()) << "a batch of another room";
  room::apply_pinned_batch(u, PinsRoot::batch_of(lobby, {"$pin3", "$pin2", "$pin1"}), panel.generation);
  EXPECT_EQ(ids_of(panel.cards), (std::vector<std::string>{"$pin3", "$pin2", "$pin1"}));
}

TEST(PinnedPanel, AFailedBatchKeepsTheCardsAndTheRetryGoesOnFromThem) {
  PinsRoot root(10);
  PinnedPanelState& panel = root.state.room_header.pinned;
  {
    RootUpdate u(root.state);
    room::toggle_pinned_messages_panel(u);
    // Only the number of cards matters here, so all eight share one id; they still count as eight
    // cards, since equal ids are not merged.
    room::apply_pinned_batch(u, PinsRoot::batch_of(lobby, std::vector<std::string>(8, "$x")), panel.generation);
    room::load_pinned_messages(u);
    room::apply_pinned_batch(u, {lobby, fail("room is not joined")}, panel.generation);
  }
  EXPECT_EQ(panel.cards.size(), 8u);
  EXPECT_EQ(panel.error, "Could not load pinned messages: room is not joined");
  RootUpdate u(root.state);
  room::load_pinned_messages(u);
  // A queued task shows that the failure ended the loading state, which would otherwise turn the
  // call away, and that the two missing pins are still known.
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_FALSE(panel.error);
}

TEST(PinChanges, OneChangePerRoomAtATime) {
  struct Case {
    const char* what;
    bool may_pin;
    std::optional<std::string> pending_room;  // a change already in flight there
    std::string room_id;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"nothing in flight", true, std::nullopt, lobby, true},
      {"a change of the same room in flight", true, lobby, lobby, false},
      {"a change of another room in flight", true, garden, lobby, true},
      {"no right to pin", false, std::nullopt, lobby, false},
      {"a room not in the list", true, std::nullopt, "!gone:example.org", false},
  };
  for (const Case& c : cases) {
    PinsRoot root(1, c.may_pin);
    // The map goes from a room to the message being changed there. The entry names $other, not
    // $msg, so a pending change holds back other messages of its room too.
    if (c.pending_room) root.state.room_header.pending_pin_changes.emplace(*c.pending_room, "$other");
    RootUpdate u(root.state);
    room::toggle_message_pin(u, c.room_id, "$msg", false);
    EXPECT_EQ(u.tasks.size(), c.starts ? 1u : 0u) << c.what;
    EXPECT_EQ(root.state.status_text == "Pinning message…", c.starts) << c.what;
  }
}

TEST(PinChanges, TheOutcomeUpdatesTheRoomThePanelAndTheStatusLine) {
  PinsRoot root(2);
  PinnedPanelState& panel = root.state.room_header.pinned;
  {
    RootUpdate u(root.state);
    room::toggle_pinned_messages_panel(u);
    room::apply_pinned_batch(u, PinsRoot::batch_of(lobby, {"$pin2", "$pin1"}), panel.generation);
    room::toggle_message_pin(u, lobby, "$new", false);
  }
  const std::uint64_t before = panel.generation;
  {
    RootUpdate u(root.state);
    // A failed outcome carries an error in place of the list, so the room's two pins stay as they
    // were and no reload is queued. The same text goes to the status line and to the open panel.
    room::apply_pin_change(u, {lobby, "$new", false, fail("You do not have permission to change pinned messages")});
    EXPECT_TRUE(u.tasks.empty());
  }
  const std::string failure = "Could not update pin. Retry from the message menu: You do not have permission to change pinned messages";
  EXPECT_EQ(root.state.status_text, failure);
  EXPECT_EQ(panel.error, failure);
  EXPECT_TRUE(root.state.room_header.pending_pin_changes.empty()) << "the user can try again";
  EXPECT_EQ(root.state.room_by_id(lobby)->pinned_events.size(), 2u);
  {
    RootUpdate u(root.state);
    room::toggle_message_pin(u, lobby, "$new", false);
    room::apply_pin_change(u, {lobby, "$new", false, std::vector<std::string>{"$pin1", "$pin2", "$new"}});
    // The first task is the pin change, which could start only because the failed one freed the
    // room.
    ASSERT_EQ(u.tasks.size(), 2u);
    EXPECT_EQ(u.tasks[1].name, "load_pinned_messages") << "the open panel reads its first batch again";
  }
  EXPECT_EQ(root.state.status_text, "Message pinned");
  EXPECT_EQ(root.state.room_by_id(lobby)->pinned_events, (std::vector<std::string>{"$pin1", "$pin2", "$new"}));
  EXPECT_EQ(panel.event_ids, (std::vector<std::string>{"$new", "$pin2", "$pin1"}));
  EXPECT_TRUE(panel.cards.empty());
  // The higher generation makes a batch read for the old list a late one, to be dropped when it
  // arrives.
  EXPECT_GT(panel.generation, before);
  {
    RootUpdate u(root.state);
    // No room is passed: the change goes to the lobby, whose panel is open. The card for $pin1 is
    // not loaded at this point, and the unpin starts all the same.
    room::unpin_pinned_card(u, "$pin1");
    EXPECT_EQ(root.state.status_text, "Removing pin…");
    room::apply_pin_change(u, {lobby, "$pin1", true, std::vector<std::string>{"$pin2", "$new"}});
  }
  EXPECT_EQ(root.state.status_text, "Pin removed");
}

TEST(PinnedPanel, JumpClosesThePanelAndGoesToTheMessageLoadedOrNot) {
  struct Case {
    const char* what;
    bool loaded;
  };
  for (const Case c : {Case{"a loaded message is highlighted", true}, Case{"one further back is fetched", false}}) {
    PinsRoot root(2);
    ChatMessage pinned;
    pinned.event_id = "$pin1";
    pinned.sender = "@bob:example.org";
    if (c.loaded) root.state.timeline.replace_messages({pinned});
    root.state.room_header.pinned.room_id = lobby;
    RootUpdate u(root.state);
    room::jump_to_pinned_message(u, "$pin1");
    EXPECT_FALSE(root.state.room_header.pinned.room_id) << c.what;
    EXPECT_EQ(u.focus_target, std::optional<std::string>("composer-input")) << c.what;
    // Just one of the two signs may appear: the highlight for a message in the timeline, or
    // jump_loading while it is being fetched.
    EXPECT_EQ(root.state.timeline.highlighted_event_id == std::optional<std::string>("$pin1"), c.loaded) << c.what;
    EXPECT_EQ(root.state.timeline.jump_loading.has_value(), !c.loaded) << c.what;
  }
}

TEST(PinnedPanel, ACardsLinkNeedsTheOpenPanelAndAValidEventId) {
  PinsRoot root(1);
  EXPECT_EQ(room::pinned_card_link(root.state, "$pin1"), std::nullopt);  // the panel is closed
  root.state.room_header.pinned.room_id = lobby;
  // The panel is open now, so the refusal comes from the form of the id alone.
  EXPECT_EQ(room::pinned_card_link(root.state, "not an event id"), std::nullopt);
  const auto link = room::pinned_card_link(root.state, "$pin1");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->starts_with("https://matrix.to/#/")) << *link;
  RootUpdate u(root.state);
  room::copy_pinned_message_link(u, "$pin1");
  EXPECT_EQ(root.state.status_text, "Message link copied");
}

}  // namespace
}  // namespace tovren::ui::pins_handlers_test
