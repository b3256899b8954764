// A message's reaction chips, their tooltips, the pictures of custom keys, the own reaction a click
// takes back, and the echo of an added or removed reaction.
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/timeline/reactions_chips.h"
#include "ui/emoji/reaction_events.h"

namespace tovren::ui::reactions_chips_test {
namespace {

// Builds messages by hand and compares what the reaction helpers make of them: chips, tooltip
// names and text, markup, pictures for custom keys, and the event a removal would target. The
// builders below supply messages, and this one pairs each sender with an event id, because the two
// lists of an entry are matched by position. The stages are tested apart: entries become chips,
// names and a key become a tooltip, and that text with its name length becomes markup. The last
// test edits one message in steps, so the order of its calls matters.
ChatReaction reaction(std::string key, std::vector<std::string> senders) {
  // The event ids start empty and are filled from r.senders, since the parameter has already been
  // moved from.
  ChatReaction r{std::move(key), {}, std::move(senders)};
  // An id joins the key's length in bytes and the sender's position: a 👍 entry with two senders
  // gets $r4-0 and $r4-1. Another four-byte key gives the same ids, so tests that look at event
  // ids write their entries out instead.
  for (std::size_t i = 0; i < r.senders.size(); ++i) r.event_ids.push_back("$r" + std::to_string(r.key.size()) + "-" + std::to_string(i));
  return r;
}

ChatMessage message_with(std::vector<ChatReaction> reactions) {
  ChatMessage m;
  m.event_id = "$m";
  m.sender = "@alice:x";
  m.reactions = std::move(reactions);
  return m;
}

// Entries with one key merge into a chip at the place of the first. In the second case 2 and 3
// senders give a count of 5, 👍 stays ahead of 🎉, and the chip is mine although the own id is only
// in the later entry.
TEST(ReactionChips, OneChipPerKeyInFirstOrder) {
  const std::string me = "@me:x";
  struct Case {
    const char* what;
    std::vector<ChatReaction> reactions;
    bool redacted;
    std::vector<ReactionChip> expected;
  } cases[] = {
      {"no reactions", {}, false, {}},
      {"two entries of one key, mine in the second",
       {reaction("👍", {"@a:x", "@b:x"}), reaction("🎉", {"@a:x"}), reaction("👍", {"@c:x", me, "@d:x"})},
       false,
       {{"👍", 5, true}, {"🎉", 1, false}}},
      {"deleted message", {reaction("👍", {me})}, true, {}},
      {"text and custom keys", {reaction("hello", {"@a:x"}), reaction("mxc://s/m", {me})}, false,
       {{"hello", 1, false}, {"mxc://s/m", 1, true}}},
  };
  for (const auto& c : cases) {
    auto m = message_with(c.reactions);
    // The reaction stays in the message, so an empty result comes from the deleted flag and not
    // from missing data.
    m.redacted = c.redacted;
    EXPECT_EQ(build_reaction_chips(m, me), c.expected) << c.what;
  }
  // Signed out: nothing is mine.
  auto chips = build_reaction_chips(message_with({reaction("👍", {me})}), std::nullopt);
  // Stops here on an empty result, before chips[0] would read past the end.
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_FALSE(chips[0].mine);
}

// Both 👍 entries count, while Bob of the 🎉 entry between them must not appear. Alice is in both
// entries but is named once, in the place where she first occurs.
TEST(ReactionChips, SenderNamesFromMembersThenMessagesThenIds) {
  std::vector<MemberSummary> members(3);
  members[0].user_id = "@alice:x";
  members[0].name = "Alice";
  members[1].user_id = "@blank:x";
  // A name of spaces alone counts as no name, so the lookup goes on to the messages.
  members[1].name = "   ";
  members[2].user_id = "@bob:x";
  members[2].name = "Bob";
  std::vector<ChatMessage> timeline(2);
  timeline[0].sender = "@blank:x";  // no display name on this one
  timeline[1].sender = "@blank:x";
  timeline[1].sender_display_name = "Blanky";
  const auto m = message_with({reaction("👍", {"@alice:x", "@blank:x"}), reaction("🎉", {"@bob:x"}),
                               reaction("👍", {"@alice:x", "@stranger:x"})});
  // @blank:x has a blank member name and no name on the first message, so the second message
  // supplies Blanky. The stranger is in neither source and is shown by id.
  EXPECT_EQ(reaction_sender_names(m, "👍", members, timeline),
            (std::vector<std::string>{"Alice", "Blanky", "@stranger:x"}));
  EXPECT_EQ(reaction_sender_names(m, "👍", members, {}), (std::vector<std::string>{"Alice", "@blank:x", "@stranger:x"}));
  // A key nobody used gives an empty list, which the tooltip words as unknown users.
  EXPECT_EQ(reaction_sender_names(m, "🔥", members, timeline), std::vector<std::string>{});
}

TEST(ReactionChips, TooltipTextJoinsNamesAndLabelsTheKey) {
  std::vector<std::string> many;
  for (int i = 1; i <= 25; ++i) many.push_back("U" + std::to_string(i));
  std::string twenty;
  // Holds the first twenty names with a comma and space after each, so the expected text can go
  // straight on with the count of the rest: 25 names leave 5, and 21 leave 1.
  for (int i = 1; i <= 20; ++i) twenty += "U" + std::to_string(i) + ", ";
  std::vector<std::string> twenty_one(many.begin(), many.begin() + 21);
  struct Case {
    std::vector<std::string> names;
    std::string key;
    std::string text;
  } cases[] = {
      {{"Alice", "Bob"}, "👍", "Alice and Bob reacted with :+1:"},
      {{"Alice", "Bob", "Carol"}, "👍", "Alice, Bob, and Carol reacted with :+1:"},
      {{"Alice"}, "🎉", "Alice reacted with :tada:"},
      {{}, "👍", "Unknown users reacted with :+1:"},
      {{"Alice"}, "mxc://server/media", "Alice reacted with Custom emoji"},
      {{"Alice"}, "mxc:/", "Alice reacted with mxc:/"},
      {{"Alice"}, "hello", "Alice reacted with hello"},
      {many, "👍", twenty + "and 5 others reacted with :+1:"},
      {twenty_one, "👍", twenty + "and 1 others reacted with :+1:"},
  };
  for (const auto& c : cases) {
    const auto tip = reaction_tooltip(c.names, c.key);
    EXPECT_EQ(tip.text, c.text);
    // names_length is where the names end in the text, 5 for Alice alone. The remainder has to
    // start exactly at the space before "reacted", since the markup uses this split to decide what
    // is bold.
    EXPECT_TRUE(tip.text.substr(tip.names_length).starts_with(" reacted with ")) << c.text;
  }
}

TEST(ReactionChips, OnlyWellFormedMediaKeysAreDrawnAsTheirPictures) {
  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const auto picture = avatar::prepare_avatar_image(red);
  // The web address has a loaded picture too, so its case fails if the key is merely looked up; it
  // must be turned down for its form.
  const LoadedImages loaded{{"mxc://example.org/party", picture}, {"https://example.org/party.png", picture}};
  // The two flags are separate: picture says the key is a well-formed media address, image says
  // its picture is already loaded. The key with a port is the case where the first holds without
  // the second.
  struct Case {
    const char* key;
    bool picture;
    bool image;
  } cases[] = {
      {"mxc://example.org/party", true, true},
      {"mxc://example.org:8448/not_yet-here", true, false},  // drawn once it arrives
      {"mxc:/", false, false},
      {"mxc://example.org", false, false},
      {"mxc://example.org/", false, false},
      {"mxc://bad host/party", false, false},
      {"mxc://example.org/../../etc", false, false},
      {"https://example.org/party.png", false, false},  // a sender's web address is never fetched
      {"👍", false, false},
  };
  for (const auto& c : cases) {
    std::vector<ReactionChip> chips{{c.key, 1, false}};
    attach_reaction_pictures(chips, "https://hs.example/", &loaded);
    EXPECT_EQ(chips[0].picture, c.picture) << c.key;
    EXPECT_EQ(chips[0].image != nullptr, c.image) << c.key;
    if (c.image) EXPECT_EQ(chips[0].image, picture) << c.key;
  }
  // Without loaded pictures a well-formed key still asks for its picture.
  std::vector<ReactionChip> chips{{"mxc://example.org/party", 1, false}};
  // The server address has no closing slash here, unlike in the loop above, and the key must still
  // count as a picture.
  attach_reaction_pictures(chips, "https://hs.example", nullptr);
  EXPECT_TRUE(chips[0].picture);
  EXPECT_EQ(chips[0].image, nullptr);
}

TEST(ReactionChips, TooltipMarkupBoldsTheNamesAndEscapesWhatOthersChose) {
  struct Case {
    std::vector<std::string> names;
    std::string key;
    std::string markup;
  } cases[] = {
      {{"Alice", "Bob"}, "👍", "<b>Alice and Bob</b> reacted with :+1:"},
      {{"<i>Eve</i> & co"}, "<img src=x>", "<b>&lt;i&gt;Eve&lt;/i&gt; &amp; co</b> reacted with &lt;img src=x&gt;"},
      {{}, "mxc://example.org/party", "<b>Unknown users</b> reacted with Custom emoji"},
  };
  for (const auto& c : cases) {
    const auto tip = reaction_tooltip(c.names, c.key);
    // The length counts the plain text, 15 for the Eve case. Escaping makes the names longer, so
    // the same number applied to escaped text would cut in the wrong place.
    ReactionChip chip{c.key, 1, false, tip.text, tip.names_length};
    EXPECT_EQ(reaction_tooltip_markup(chip), c.markup);
  }
}

TEST(ReactionChips, OwnReactionEventIsThePairedEventOfTheFirstEntry) {
  const std::string me = "@me:x";
  // Senders and event ids pair by index: the own id stands at 1 and 2, so the answer is the id at
  // 1, $mine1.
  ChatReaction twice{"👍", {"$a", "$mine1", "$mine2"}, {"@a:x", me, me}};
  // The own id is at index 1 but there is one event id, so the result must be empty rather than a
  // read past the end.
  ChatReaction short_ids{"🎉", {"$only"}, {"@a:x", me}};  // sender past the event ids
  ChatReaction later_same_key{"👍", {"$later"}, {me}};
  const auto m = message_with({twice, short_ids, later_same_key});
  EXPECT_EQ(own_reaction_event(m, "👍", me), "$mine1");
  EXPECT_EQ(own_reaction_event(m, "🎉", me), std::nullopt);
  EXPECT_EQ(own_reaction_event(m, "🔥", me), std::nullopt);
  EXPECT_EQ(own_reaction_event(m, "👍", "@b:x"), std::nullopt);
  // Only the first entry with the key is considered.
  const auto other_first = message_with({ChatReaction{"👍", {"$x"}, {"@a:x"}}, later_same_key});
  EXPECT_EQ(own_reaction_event(other_first, "👍", me), std::nullopt);
}

TEST(ReactionChips, EchoesKeepTheParallelListsInStep) {
  auto m = message_with({ChatReaction{"👍", {"$a"}, {"@a:x"}}});
  add_reaction_event(m, "👍", "$b", "@me:x");
  add_reaction_event(m, "👍", "$b", "@me:x");  // already listed: no second entry
  add_reaction_event(m, "🎉", "$c", "@me:x");
  // Two entries are needed before both are indexed: the repeated $b added nothing, and 🎉 opened an
  // entry of its own.
  ASSERT_EQ(m.reactions.size(), 2u);
  EXPECT_EQ(m.reactions[0], (ChatReaction{"👍", {"$a", "$b"}, {"@a:x", "@me:x"}}));
  EXPECT_EQ(m.reactions[1], (ChatReaction{"🎉", {"$c"}, {"@me:x"}}));
  // $a is at index 0, so the sender at index 0 has to go with it; otherwise $b would be paired
  // with @a:x.
  remove_reaction_event(m, "$a");
  EXPECT_EQ(m.reactions[0], (ChatReaction{"👍", {"$b"}, {"@me:x"}}));
  remove_reaction_event(m, "$c");  // the key's last event: the key goes
  ASSERT_EQ(m.reactions.size(), 1u);
  // An id that no entry holds leaves the list as it was.
  remove_reaction_event(m, "$unknown");
  EXPECT_EQ(m.reactions.size(), 1u);
}

}  // namespace
}  // namespace tovren::ui::reactions_chips_test
