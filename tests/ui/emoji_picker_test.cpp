// The emoji picker: opening it for a message (refused while sending, closed by asking again), its
// tabs and skin tones, a pick that only counts while its picker is open, the own keys framed, and
// the grid following the real search box; a composer pick put in at the caret; the thread list's
// picker serving the thread pane with the keys of the pane's messages.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/emoji/emoji_picker_view.h"
#include "ui/app/text_inputs.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/emoji/reactions_handlers.h"
#include "ui/timeline/timeline_view.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui::emoji_picker_test {
namespace {

// Ownership in these tests rests on this id. It is the own user of PickerRoot and of
// timeline_with, and a reaction that lists it among its senders (the last braces of a
// ChatReaction) is expected to count as an own key.
constexpr const char* me = "@me:example.org";
// Serves as the event id and, in the toggle calls, as the row key too: the row of a sent message
// is found by its event id.
constexpr const char* sent = "$sent:example.org";

// Builds a message that counts as sent. A caller that wants one still sending must set pending and
// transaction_id itself.
ChatMessage message(std::string event_id, std::vector<ChatReaction> reactions = {}) {
  ChatMessage m;
  m.event_id = std::move(event_id);
  m.sender = "@alice:example.org";
  m.body = "hello";
  m.reactions = std::move(reactions);
  return m;
}

// A signed-in state with one selected room holding two messages, one sent and one still sending.
// The tests build a new one for each table case, so no open picker, search text or status carries
// over.
struct PickerRoot : SignedInRoot {
  PickerRoot() {
    state.own_user_id = me;
    RoomSummary room;
    room.id = "!room:example.org";
    state.rooms.push_back(room);
    // The room is pushed straight into the list, so its index entry is written by hand and must
    // name its position, here 0.
    state.room_index[room.id] = 0;
    state.selected_room_id = room.id;
    // Emptied so that a case expecting "" proves that the call under test reported nothing.
    state.status_text = "";
    // The "still sending" case builds an equal message to compute its row key, so the id, the flag
    // and the transaction id must stay the same in both places.
    auto pending = message("local-1");
    pending.pending = true;
    pending.transaction_id = "t1";
    state.timeline.replace_messages({message(sent), pending});
  }
};

// The target of a picker opened on a message. A default EmojiPickerTarget{} stands for the
// composer's picker in these tests, and an empty optional for no open picker.
EmojiPickerTarget reaction_for(const std::string& event_id) {
  return {EmojiPickerTarget::Kind::MessageReaction, event_id};
}

// The toggle closes the picker only if the open target is the one asked for; with another target
// open, it moves. A row still sending leaves the picker shut and gives a status text, while an
// unknown row changes nothing: the picker open on the sent message stays there, without a status.
TEST(EmojiPickerOpening, OpensForASentMessageClosesOnTheSecondAskAndRefusesOthers) {
  struct Case {
    const char* what;
    std::string row_key;
    std::optional<EmojiPickerTarget> open_before;
    std::optional<EmojiPickerTarget> open_after;
    std::string status;
  } cases[] = {
      {"opens", sent, std::nullopt, reaction_for(sent), ""},
      {"asked again closes", sent, reaction_for(sent), std::nullopt, ""},
      {"moves from the composer", sent, EmojiPickerTarget{}, reaction_for(sent), ""},
      {"still sending", message_row_key([] { auto m = message("local-1"); m.pending = true; m.transaction_id = "t1"; return m; }()),
       std::nullopt, std::nullopt, reactions::wait_for_send_text},
      {"unknown row", "$gone:example.org", reaction_for(sent), reaction_for(sent), ""},
  };
  for (const auto& c : cases) {
    PickerRoot root;
    root.state.timeline.emoji_picker_target = c.open_before;
    RootUpdate u(root.state);
    // The last argument picks the list whose rows are searched: false for the main list, true for
    // the thread pane.
    emoji::toggle_reaction_picker(u, c.row_key, false);
    EXPECT_EQ(root.state.timeline.emoji_picker_target, c.open_after) << c.what;
    EXPECT_EQ(root.state.status_text, c.status) << c.what;
  }
}

// The pane keeps a target of its own beside the main list's. The composer's picker is open at the
// start, so the first toggle has to set one target and clear the other.
TEST(EmojiPickerOpening, TheThreadListOpensItsOwnPickerAndClosesTheMainOne) {
  PickerRoot root;
  root.state.timeline.thread_pane.thread_root = "$root:example.org";
  root.state.timeline.thread_pane.messages = {message("$root:example.org"), message("$reply:example.org")};
  root.state.timeline.emoji_picker_target = EmojiPickerTarget{};
  RootUpdate u(root.state);
  emoji::toggle_reaction_picker(u, "$reply:example.org", true);
  EXPECT_EQ(root.state.timeline.thread_pane.emoji_picker_target, reaction_for("$reply:example.org"));
  EXPECT_FALSE(root.state.timeline.emoji_picker_target);
  // The thread's root gets the kind ThreadRootReaction where a reply gets MessageReaction. As the
  // reply's picker is open at this point, the call also shows a move from one row to another
  // within the pane.
  emoji::toggle_reaction_picker(u, "$root:example.org", true);
  EXPECT_EQ(root.state.timeline.thread_pane.emoji_picker_target,
            (EmojiPickerTarget{EmojiPickerTarget::Kind::ThreadRootReaction, "$root:example.org"}));
  // A row of the main list is not one of the pane's.
  emoji::toggle_reaction_picker(u, sent, true);
  EXPECT_EQ(root.state.timeline.thread_pane.emoji_picker_target,
            (EmojiPickerTarget{EmojiPickerTarget::Kind::ThreadRootReaction, "$root:example.org"}));
}

TEST(EmojiPickerOpening, TheComposerButtonOpensAndClosesTheComposerPicker) {
  PickerRoot root;
  root.state.timeline.thread_pane.emoji_picker_target = reaction_for("$reply:example.org");
  root.state.timeline.emoji_search = "cat";
  RootUpdate u(root.state);
  emoji::toggle_composer_picker(u);
  // An empty optional is unequal to any value, so this checks both that a picker is open and that
  // it is the composer's.
  EXPECT_EQ(root.state.timeline.emoji_picker_target, EmojiPickerTarget{});
  EXPECT_FALSE(root.state.timeline.thread_pane.emoji_picker_target);  // one picker at a time
  EXPECT_EQ(root.state.timeline.emoji_search, "");
  emoji::toggle_composer_picker(u);
  EXPECT_FALSE(root.state.timeline.emoji_picker_target);
  // From a message's picker it moves to the composer's.
  root.state.timeline.emoji_picker_target = reaction_for(sent);
  // The open target is a message's, not the composer's, so the same call that closed the picker
  // above now switches it.
  emoji::toggle_composer_picker(u);
  EXPECT_EQ(root.state.timeline.emoji_picker_target, EmojiPickerTarget{});
}

// A value out of range must leave the setting as it was and ask for no save. Tone 0 is a valid
// choice and is saved like the others.
TEST(EmojiPickerChoices, TabsAndSkinTonesTakeOnlyWhatExists) {
  struct Case {
    // Held as an int because a std::uint8_t streamed into a failure message would print as a
    // character instead of a number.
    int tone;
    std::uint8_t kept;
    bool saved;
  } tones[] = {{3, 3, true}, {0, 0, true}, {6, 2, false}, {200, 2, false}};
  for (const auto& c : tones) {
    PickerRoot root;
    // Starts at a tone that no case selects, so a kept 2 can only mean that the call was refused.
    root.state.settings.emoji_skin_tone = 2;
    RootUpdate u(root.state);
    emoji::select_skin_tone(u, static_cast<std::uint8_t>(c.tone));
    EXPECT_EQ(root.state.settings.emoji_skin_tone, c.kept) << c.tone;
    EXPECT_EQ(u.settings_save, c.saved) << c.tone;
  }
  PickerRoot root;
  root.state.timeline.emoji_search = "cat";
  RootUpdate u(root.state);
  emoji::select_emoji_category(u, 2);
  EXPECT_EQ(root.state.timeline.emoji_category, std::optional<std::uint8_t>(2));
  EXPECT_EQ(root.state.timeline.emoji_search, "");  // selecting a tab empties the search
  // There is no category 9, so the 2 selected before has to survive.
  emoji::select_emoji_category(u, 9);
  EXPECT_EQ(root.state.timeline.emoji_category, std::optional<std::uint8_t>(2));
  // No category is a valid selection too: it is the tab of recent emojis.
  emoji::select_emoji_category(u, std::nullopt);
  EXPECT_FALSE(root.state.timeline.emoji_category);
}

// A pick carries the target it was made for, and it applies only if that equals the target open
// when it arrives. A late pick is dropped whole: recent list, open picker, search text, tasks and
// effects all stay as they were.
TEST(EmojiPickerChoices, APickCountsOnlyWhileItsPickerIsOpen) {
  struct Case {
    const char* what;
    std::optional<EmojiPickerTarget> open;
    EmojiPickerTarget picked_for;
    bool applies;
  } cases[] = {
      {"its reaction picker", reaction_for(sent), reaction_for(sent), true},
      {"closed meanwhile", std::nullopt, reaction_for(sent), false},
      {"switched to the composer", EmojiPickerTarget{}, reaction_for(sent), false},
      {"switched to another message", reaction_for("$other:example.org"), reaction_for(sent), false},
  };
  for (const auto& c : cases) {
    PickerRoot root;
    root.state.timeline.emoji_picker_target = c.open;
    root.state.timeline.emoji_search = "tada";
    // A copy, taken before the pick, since a reference would follow the change it is meant to
    // detect.
    const auto recent_before = root.state.settings.recent_emojis;
    RootUpdate u(root.state);
    emoji::pick_emoji(u, c.picked_for, "🐙", false);
    if (c.applies) {
      EXPECT_EQ(root.state.settings.recent_emojis.front(), "🐙") << c.what;
      EXPECT_FALSE(root.state.timeline.emoji_picker_target) << c.what;
      EXPECT_EQ(root.state.timeline.emoji_search, "") << c.what;
      EXPECT_EQ(root.state.status_text, "Adding reaction 🐙") << c.what;
      // The reaction itself is left to one queued task; the state checked above has already
      // changed by the time pick_emoji returns.
      EXPECT_EQ(u.tasks.size(), 1u) << c.what;
    } else {
      EXPECT_EQ(root.state.settings.recent_emojis, recent_before) << c.what;
      EXPECT_EQ(root.state.timeline.emoji_picker_target, c.open) << c.what;
      EXPECT_EQ(root.state.timeline.emoji_search, "tada") << c.what;
      EXPECT_TRUE(u.tasks.empty()) << c.what;
      EXPECT_TRUE(u.effects.empty()) << c.what;
    }
  }
}

// The emoji is recorded as recent and the picker closes as for a reaction, but no task is queued:
// the result reaches the field through effects.
TEST(EmojiPickerChoices, AComposerPickGoesToTheFieldNotToAMessage) {
  PickerRoot root;
  root.state.timeline.emoji_picker_target = EmojiPickerTarget{};
  RootUpdate u(root.state);
  emoji::pick_emoji(u, EmojiPickerTarget{}, "🏆", false);
  EXPECT_EQ(root.state.settings.recent_emojis.front(), "🏆");
  EXPECT_FALSE(root.state.timeline.emoji_picker_target);
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_EQ(u.effects.size(), 2u);  // the search emptied, the emoji put into the field
}

TEST(EmojiPickerChoices, AComposerPickGoesInAtTheCaret) {
  // Carets count UTF-16 units, as QString positions do, and this emoji takes two. Put in at 2 in
  // "hello", it leaves the caret at 4. In "a😀b" position 2 falls between the halves of 😀, so the
  // insertion moves to 3 and the caret ends at 5.
  const QString thumbs = QStringLiteral("👍");
  struct Case {
    const char* what;
    QString text;
    std::optional<int> caret;
    QString after;
    int caret_after;
  } cases[] = {
      {"at the start", QStringLiteral("hello"), 0, QStringLiteral("👍hello"), 2},
      {"in the middle", QStringLiteral("hello"), 2, QStringLiteral("he👍llo"), 4},
      {"at the end", QStringLiteral("hello"), 5, QStringLiteral("hello👍"), 7},
      {"no caret appends", QStringLiteral("hello"), std::nullopt, QStringLiteral("hello👍"), 7},
      {"past the end appends", QStringLiteral("hello"), 99, QStringLiteral("hello👍"), 7},
      {"negative appends", QStringLiteral("hello"), -3, QStringLiteral("hello👍"), 7},
      {"empty field", QString(), 0, QStringLiteral("👍"), 2},
      {"inside a surrogate pair moves after it", QStringLiteral("a😀b"), 2, QStringLiteral("a😀👍b"), 5},
      {"after a surrogate pair", QStringLiteral("a😀b"), 3, QStringLiteral("a😀👍b"), 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(emoji::insert_at_caret(c.text, c.caret, thumbs), (emoji::CaretInsertion{c.after, c.caret_after})) << c.what;

  // Through the root: the composer's picker puts the pick in at the caret it was made at and tells
  // the field where the caret now stands.
  Tovren root(nullptr, nullptr, true);
  // Opens the composer's picker directly in the state; without an open target the pick below would
  // be dropped.
  root.update([](RootUpdate& u) { u.state.timeline.emoji_picker_target = EmojiPickerTarget{}; });
  root.composer_input()->set_text(QStringLiteral("hello"));
  EmojiPicker* picker = root.emoji_picker();
  ASSERT_TRUE(picker->for_composer());
  // Must be connected before the pick, as a spy records only the signals emitted after it is made.
  QSignalSpy placed(picker, &EmojiPicker::insertedAt);
  picker->pick(QStringLiteral("🏆"), 2);
  EXPECT_EQ(root.composer_input()->text(), QStringLiteral("he🏆llo"));
  // Stops the test here if no signal came, because the next line reads the first record.
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0][0].toInt(), 4);
  EXPECT_FALSE(picker->open());
  // A second pick finds the picker closed: nothing changes.
  picker->pick(QStringLiteral("🎉"), 0);
  EXPECT_EQ(root.composer_input()->text(), QStringLiteral("he🏆llo"));
  EXPECT_EQ(placed.size(), 1);
}

// The message already carries 👍 from the own user, so the same call that adds a reaction elsewhere
// removes it here. Both ways queue one task, so it is the status text that tells them apart.
TEST(EmojiPickerChoices, APickOnAnOwnKeyTakesTheReactionBack) {
  PickerRoot root;
  root.state.timeline.replace_messages({message(sent, {ChatReaction{"👍", {"$mine"}, {me}}})});
  root.state.timeline.emoji_picker_target = reaction_for(sent);
  RootUpdate u(root.state);
  emoji::pick_emoji(u, reaction_for(sent), "👍", false);
  EXPECT_EQ(root.state.status_text, "Removing reaction 👍");
  EXPECT_EQ(u.tasks.size(), 1u);
}

// Makes a snapshot by hand, without a root. The own user id has to be set, since own keys are
// found by comparing the senders with it.
TimelineSnapshot timeline_with(std::vector<ChatMessage> messages, std::optional<EmojiPickerTarget> target) {
  TimelineSnapshot s;
  s.messages = std::make_shared<const std::vector<ChatMessage>>(std::move(messages));
  s.own_user_id = me;
  s.emoji_picker_target = std::move(target);
  return s;
}

// Of the three reactions only 👍 qualifies: 🎉 is on the target but comes from another user, and 😄
// is the own user's but on another message. A target without a loaded message gives an empty set.
TEST(EmojiPickerView, FramesTheOwnKeysOfTheTargetOnly) {
  const std::vector<ChatMessage> messages{
      message(sent, {ChatReaction{"👍", {"$1", "$2"}, {"@bob:example.org", me}}, ChatReaction{"🎉", {"$3"}, {"@bob:example.org"}}}),
      message("$other:example.org", {ChatReaction{"😄", {"$4"}, {me}}})};
  struct Case {
    const char* what;
    std::optional<EmojiPickerTarget> target;
    std::set<std::string> own;
  } cases[] = {
      {"reaction picker", reaction_for(sent), {"👍"}},
      {"composer picker", EmojiPickerTarget{}, {}},
      {"message not loaded", reaction_for("$gone:example.org"), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_emoji_picker_snapshot(timeline_with(messages, c.target)).own_keys, c.own) << c.what;
}

TEST(EmojiPickerView, TheThreadListFramesTheKeysOfThePanesMessages) {
  // The same event in both lists with different reactions: the thread list reads the pane's copy.
  const std::vector<ChatMessage> main{message("$reply:example.org", {ChatReaction{"😄", {"$1"}, {me}}})};
  ThreadPaneState pane;
  pane.thread_root = "$root:example.org";
  pane.messages = {message("$root:example.org"), message("$reply:example.org", {ChatReaction{"🎉", {"$2"}, {me}}})};
  pane.emoji_picker_target = reaction_for("$reply:example.org");
  // The main snapshot goes in without a picker target, so the target that the result frames keys
  // for has to come from the pane.
  const TimelineSnapshot thread = thread_timeline_snapshot(timeline_with(main, std::nullopt), pane, pane.messages);
  ASSERT_TRUE(thread.messages);
  EXPECT_EQ(thread.messages->size(), 2u);
  // A 😄 here would mean that the main list's copy of the reply was read.
  EXPECT_EQ(build_emoji_picker_snapshot(thread).own_keys, std::set<std::string>{"🎉"});
}

// Both lists work on one state, so each button must act by the list it belongs to, even while the
// main list's snapshot names a thread.
TEST(EmojiPickerView, EachListsPickerServesItsOwnListWhileAThreadActionRuns) {
  Tovren root(nullptr, nullptr, false);
  Timeline& thread = *root.thread_timeline();
  EXPECT_TRUE(root.thread_emoji_picker()->serves_thread());
  EXPECT_FALSE(root.emoji_picker()->serves_thread());
  root.update([](RootUpdate& u) {
    RoomSummary room;
    room.id = "!room:example.org";
    u.state.replace_room_list({room});
    u.state.selected_room_id = room.id;
    u.state.own_user_id = me;
    u.state.timeline.replace_messages({message(sent)});
    u.state.timeline.thread_pane.thread_root = "$root:example.org";
    u.state.timeline.thread_pane.messages = {message("$root:example.org"), message("$reply:example.org")};
    // A thread composer action in the main composer's places: the main list's snapshot names the thread.
    u.state.timeline.thread_pane.action_marker = "$root:example.org";
  });
  // Confirms the setup: only with a thread named in the main snapshot do the steps below show that
  // the main button does not take its list from that field.
  ASSERT_TRUE(root.timeline()->snapshot().thread_root);

  // The main list's add-reaction button opens the main picker on its own message.
  root.timeline()->toggleReactionPicker(QString::fromLatin1(sent));
  EXPECT_EQ(root.state().timeline.emoji_picker_target, reaction_for(sent));
  EXPECT_FALSE(root.state().timeline.thread_pane.emoji_picker_target);
  // The thread list's opens the pane's, which closes the main one.
  thread.toggleReactionPicker(QStringLiteral("$reply:example.org"));
  EXPECT_EQ(root.state().timeline.thread_pane.emoji_picker_target, reaction_for("$reply:example.org"));
  EXPECT_FALSE(root.state().timeline.emoji_picker_target);
}

TEST(EmojiPickerView, TheGridFollowsTheSearchBoxAndHighlightsOwnKeys) {
  // Declared before the picker, which is given its address: locals are destroyed in reverse order,
  // so the text outlives the picker.
  TextInputState search(QString::fromLatin1(input_key(emoji::search_input)), {});
  EmojiPicker picker;
  picker.set_search_input(&search);
  EmojiPickerSnapshot snapshot;
  snapshot.target = reaction_for(sent);
  // Three entries give two cells: "custom-key" is dropped, which leaves 👍 at index 0 and 🎉, the
  // own key, at index 1.
  snapshot.recent = {"👍", "custom-key", "🎉"};
  snapshot.own_keys = {"🎉"};
  picker.set_snapshot(snapshot);
  // Recent emojis first, with a text that is not an emoji left out.
  EXPECT_EQ(picker.title(), QStringLiteral("Frequently Used"));
  ASSERT_EQ(picker.cells().size(), 2);
  EXPECT_FALSE(picker.cells()[0].value<EmojiCellItem>().highlighted);
  EXPECT_TRUE(picker.cells()[1].value<EmojiCellItem>().highlighted);
  EXPECT_TRUE(picker.categories()[0].value<EmojiCategoryItem>().selected);

  // Typing searches: no tab is selected, the cells and title follow.
  search.set_text(QStringLiteral("  Thumbs UP "));
  EXPECT_TRUE(picker.searching());
  ASSERT_FALSE(picker.cells().isEmpty());
  EXPECT_EQ(picker.cells()[0].value<EmojiCellItem>().glyph, QStringLiteral("👍"));
  // The tooltip is the name, two spaces and the first shortcode between colons.
  EXPECT_EQ(picker.cells()[0].value<EmojiCellItem>().tooltip, QStringLiteral("thumbs up  :+1:"));
  // The expected count comes from the cells themselves, so the check holds however many emojis
  // match.
  EXPECT_EQ(picker.title(), QStringLiteral("Search results — %1").arg(picker.cells().size()));
  for (const auto& tab : picker.categories()) EXPECT_FALSE(tab.value<EmojiCategoryItem>().selected);
  search.set_text(QStringLiteral("zzzz-not-an-emoji"));
  EXPECT_TRUE(picker.cells().isEmpty());
  EXPECT_EQ(picker.title(), QStringLiteral("Search results — 0"));

  // A category with a skin tone: toned where the emoji has tones.
  search.replace_text({});
  // Takes effect only because the search was emptied first; a query would take the place of the
  // category.
  snapshot.category = 1;
  snapshot.skin_tone = 3;
  picker.set_snapshot(snapshot);
  EXPECT_EQ(picker.title(), QStringLiteral("People"));
  bool toned_wave = false;
  // Looks through all cells, so the test does not depend on where the wave stands in the category.
  for (const auto& cell : picker.cells()) toned_wave |= cell.value<EmojiCellItem>().glyph == QStringLiteral("👋🏽");
  EXPECT_TRUE(toned_wave);
  // Tones are indexed by their number, with 0 for no tone.
  EXPECT_TRUE(picker.tones()[3].value<SkinToneItem>().selected);
  // The recent tab comes first, so a category's tab is one further on: category 1 is at index 2.
  EXPECT_TRUE(picker.categories()[2].value<EmojiCategoryItem>().selected);

  // Closed: nothing is built.
  picker.set_snapshot({});
  EXPECT_FALSE(picker.open());
  EXPECT_TRUE(picker.cells().isEmpty());
}

}  // namespace
}  // namespace tovren::ui::emoji_picker_test
