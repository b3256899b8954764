// The composer's member completion: where an "@name" is a query, which members it offers, what a
// choice inserts (and what the send then lists in "m.mentions"), the member search's answers that
// apply and those that come too late, and the keys.
#include <gtest/gtest.h>

#include "matrix/send/mentions.h"
#include "root_fixtures.h"
#include "ui/composer/completion_mentions.h"
#include "ui/composer/completion_view.h"
#include "ui/app/root_update.h"

namespace tovren::ui::mention_completion_test {
namespace {

using composer::MentionQuery;

const std::string room_id = "!room:example.org";

MemberSummary member(std::string user_id, std::string name) {
  MemberSummary m;
  m.user_id = std::move(user_id);
  m.name = std::move(name);
  return m;
}

// Copies the fixture's selected room, gives it the members and puts it back along with a second,
// empty room, which lets a test switch rooms while the popup is open.
struct MentionRoot : SelectedRoomRoot {
  explicit MentionRoot(std::vector<MemberSummary> members) : SelectedRoomRoot(room_id, "@me:example.org", {}) {
    RoomSummary room = state.rooms.front();
    room.members = std::move(members);
    RoomSummary other;
    other.id = "!other:example.org";
    state.replace_room_list({room, other});
  }
};

TEST(MentionCompletion, QueriesAtTheCaret) {
  // Offsets are bytes, not characters. A query holds the text after "@", the offset of the "@" and
  // the offset of the caret: "hi @al" gives "al", 3, 6.
  struct Case {
    std::string text;
    std::optional<std::size_t> cursor;  // none: the end
    std::optional<MentionQuery> expected;
  };
  // An "@" opens a query at the start or after white space or an opening bracket, not after a
  // letter and not inside code that is still open. Closed code is no obstacle: in "```x```\n@al"
  // the fence and the line break take eight bytes, so the "@" is at 8. The no-break space takes
  // two bytes, which puts that "@" at 3.
  const std::vector<Case> cases = {
      {"hi @al", {}, MentionQuery{"al", 3, 6}},
      {"hi@al", {}, std::nullopt},
      {"(@al", {}, MentionQuery{"al", 1, 4}},
      {"[@al", {}, MentionQuery{"al", 1, 4}},
      {"@", {}, MentionQuery{"", 0, 1}},
      {"see @al bo", {}, std::nullopt},
      {"@al bo", 3, MentionQuery{"al", 0, 3}},
      {"@a(b", {}, std::nullopt},
      {"@a]b", {}, std::nullopt},
      {"@a`b", {}, std::nullopt},
      {"```\n@al", {}, std::nullopt},
      {"```x```\n@al", {}, MentionQuery{"al", 8, 11}},
      {"`code @al", {}, std::nullopt},
      {"`a` @al", {}, MentionQuery{"al", 4, 7}},
      {"a\xC2\xA0@al", {}, MentionQuery{"al", 3, 6}},   // a no-break space is white space
      {"\xC3\xA9@al", {}, std::nullopt},                // after a letter outside ASCII
      {"@\xC3\xA9l", 2, std::nullopt},                  // inside a character
      {"@al", 9, std::nullopt},                          // beyond the text
      {"hi [Bob](https://matrix.to/#/%40bob%3Ax) @b", {}, MentionQuery{"b", 41, 43}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(composer::mention_query_at_cursor(c.text, c.cursor.value_or(c.text.size())), c.expected) << c.text;
}

// Backslashes and square brackets in a name are escaped, as they would otherwise break the link
// text. Line breaks become spaces, and a blank name gives way to the user id. The id is
// percent-encoded, so "/", "?" and "#" in it do not split the address. The space after the link is
// part of what is inserted.
TEST(MentionCompletion, TheInsertedLinkEscapesTheNameEncodesTheIdAndBecomesTheSentMention) {
  struct Case {
    MemberSummary member;
    std::string link;
  };
  const std::vector<Case> cases = {
      {member("@bob:example.org", "Bob"), "[Bob](https://matrix.to/#/%40bob%3Aexample.org) "},
      {member("@b:x", "a\\b[c]d"), "[a\\\\b\\[c\\]d](https://matrix.to/#/%40b%3Ax) "},
      {member("@b:x", "two\nlines\r"), "[two lines ](https://matrix.to/#/%40b%3Ax) "},
      {member("@b:x", "  "), "[@b:x](https://matrix.to/#/%40b%3Ax) "},
      {member("@a/b?c#d:x", "Odd"), "[Odd](https://matrix.to/#/%40a%2Fb%3Fc%23d%3Ax) "},
  };
  for (const Case& c : cases) {
    const std::string link = composer::mention_markdown_link(c.member);
    EXPECT_EQ(link, c.link);
    // What the send makes of the composer text: the member is the one mention.
    const matrix::Mentions sent = matrix::compose_message_content("hey " + link + "look");
    // The round trip matters most: after escaping and encoding, the send must get back the exact
    // user id, once.
    EXPECT_EQ(sent.user_ids, std::vector<std::string>{c.member.user_id}) << link;
    EXPECT_EQ(composer::composer_mention_spans("hey " + link).size(), 1u) << link;
  }
  // Only links to users count: the first is an ordinary web link, and the second leads to a room
  // alias, "%23" being "#".
  EXPECT_TRUE(composer::composer_mention_spans("[site](https://example.org) [room](https://matrix.to/#/%23a%3Ax)").empty());
}

TEST(MentionCompletion, LocalMatchesTakeNamesThenIdsFirstEightInRoomOrder) {
  std::vector<MemberSummary> members;
  // Ten numbered members come first, more than the limit of eight, so the two added after them are
  // reachable only by a query that looks past the limit.
  for (int i = 0; i < 10; ++i) members.push_back(member("@user" + std::to_string(i) + ":x", "User " + std::to_string(i)));
  members.push_back(member("@zed:x", "Álvaro"));
  members.push_back(member("@alice:x", "Wonder"));
  RoomSummary room;
  room.members = members;
  auto ids = [&](std::string_view query) {
    std::vector<std::string> out;
    for (const auto& m : composer::local_mention_candidates(room, query)) out.push_back(m.user_id);
    return out;
  };
  // An empty query matches everyone, cut to eight rows in room order.
  EXPECT_EQ(ids("").size(), 8u);
  EXPECT_EQ(ids("").front(), "@user0:x");
  // Case is ignored outside ASCII too: "áLV" finds "Álvaro".
  EXPECT_EQ(ids("áLV"), std::vector<std::string>{"@zed:x"});
  EXPECT_EQ(ids("ALICE"), std::vector<std::string>{"@alice:x"});
  // A query may contain a space here. This is the tenth member, so the limit counts matches, not
  // members looked at.
  EXPECT_EQ(ids("user 9"), std::vector<std::string>{"@user9:x"});
  EXPECT_TRUE(ids("nobody").empty());
}

// Follows the generation number that ties an answer to its search. A new query, and closing the
// popup, make earlier answers stale; the room's own matches fill the rows until a valid answer
// arrives.
TEST(MentionCompletion, ASearchStartsForANewQueryAndOnlyItsOwnAnswerApplies) {
  MentionRoot root({member("@bob:x", "Bob"), member("@bea:x", "Bea"), member("@carl:x", "Carl")});
  // A reference into the state, so the checks below see each change without fetching it again.
  auto& picker = root.state.composer_completion;
  {
    RootUpdate u(root.state);
    composer::search_mention_candidates(u, "hi @b", 5);
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "mention search");
  }
  EXPECT_TRUE(picker.searching);
  // Bob and Bea match "b" and Carl does not; no search answer was needed for them.
  EXPECT_EQ(picker.candidates.size(), 2u) << "the room's members at once";
  const std::uint64_t first = picker.generation;
  // The shared value behind latest has to move in step with generation.
  EXPECT_EQ(picker.latest->load(), first);
  {
    RootUpdate u(root.state);
    composer::search_mention_candidates(u, "hi @b", 5);
    EXPECT_TRUE(u.tasks.empty()) << "the same query searches once";
    composer::search_mention_candidates(u, "hi @be", 6);
    // One task, not two: the repeated "b" added none and "be" added its own.
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  EXPECT_EQ(picker.candidates.size(), 1u);
  // The first search's answer, success or failure, comes too late.
  composer::apply_mention_search_result(picker, std::vector<MemberSummary>{member("@x:x", "X")}, first);
  composer::apply_mention_search_result(picker, fail("late"), first);
  EXPECT_TRUE(picker.searching);
  EXPECT_FALSE(picker.error);
  EXPECT_EQ(picker.candidates.front().user_id, "@bea:x");
  // A failure keeps the room's matches and says so; a later success replaces them.
  composer::apply_mention_search_result(picker, std::unexpected(Error("Member search timed out")), picker.generation);
  EXPECT_FALSE(picker.searching);
  EXPECT_EQ(picker.error, "Could not search all members: Member search timed out");
  EXPECT_EQ(picker.candidates.size(), 1u);
  // Puts the picker back into a running search under the same generation, with a highlight that
  // the new rows must reset to the first.
  picker.searching = true;
  picker.selected = 1;
  composer::apply_mention_search_result(picker, std::vector<MemberSummary>{member("@ben:x", "Ben"), member("@bea:x", "Bea")},
                                        picker.generation);
  EXPECT_EQ(picker.candidates.front().user_id, "@ben:x");
  EXPECT_EQ(picker.selected, 0u);

  // Leaving the query closes the popup; an answer of any earlier search never applies again, even
  // after Escape and a new query.
  const std::uint64_t before_close = picker.generation;
  {
    RootUpdate u(root.state);
    // The caret at 10 is past the space after "@be", so it is no longer in a query.
    composer::search_mention_candidates(u, "hi @be and", 10);
    EXPECT_FALSE(picker.query);
    composer::search_mention_candidates(u, "@c", 2);
    // True only while there is a popup to close; the second call finds none, so Escape is free for
    // other uses.
    EXPECT_TRUE(composer::dismiss_mention_picker(u));
    EXPECT_FALSE(composer::dismiss_mention_picker(u));
    composer::search_mention_candidates(u, "@c ok @c", 8);
  }
  EXPECT_GT(picker.generation, before_close + 2);
  // Tries each generation before the current one. Had any of the empty answers been accepted,
  // Carl's row and the searching flag would be gone.
  for (std::uint64_t old = 0; old < picker.generation; ++old)
    composer::apply_mention_search_result(picker, std::vector<MemberSummary>{}, old);
  EXPECT_EQ(picker.candidates.size(), 1u);
  EXPECT_TRUE(picker.searching);
}

TEST(MentionCompletion, NoSessionOrRoomOpensThePopupWithoutRowsOrSearch) {
  MentionRoot no_session({member("@bob:x", "Bob")});
  no_session.state.session = {};
  RootUpdate u(no_session.state);
  composer::search_mention_candidates(u, "@b", 2);
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_TRUE(no_session.state.composer_completion.query);
  // Bob would match "b", but without a session not even the room's own members are offered.
  EXPECT_TRUE(no_session.state.composer_completion.candidates.empty());
  const MentionPopupSnapshot shown = build_mention_popup_snapshot(no_session.state);
  EXPECT_TRUE(shown.open);
  EXPECT_FALSE(shown.searching);
  // Another room shown: the popup belongs to the room it was typed in.
  no_session.state.selected_room_id = "!other:example.org";
  EXPECT_FALSE(build_mention_popup_snapshot(no_session.state).open);
}

TEST(MentionCompletion, KeysMoveWrapAndInsertTheHighlightedMember) {
  MentionRoot root({member("@bob:x", "Bob"), member("@bea:x", "Bea")});
  // The caret at 5 is right after "@b", so ", ok" is text that a choice must keep.
  const std::string text = "hi @b, ok";
  RootUpdate u(root.state);
  composer::search_mention_candidates(u, text, 5);
  auto& picker = root.state.composer_completion;
  EXPECT_TRUE(composer::move_mention_selection(u, -1));
  EXPECT_EQ(picker.selected, 1u) << "Up from the first row selects the last";
  EXPECT_TRUE(composer::move_mention_selection(u, 1));
  EXPECT_EQ(picker.selected, 0u) << "Down from the last selects the first";
  composer::move_mention_selection(u, 1);

  // The query went out of date (the caret moved): the popup closes and the key is not used.
  composer::MentionCompletion stale = composer::complete_mention(u, std::nullopt, text, 4);
  // With the caret at 4 the query would be empty instead of "b", so the open popup no longer fits
  // the text, and the key is left for the composer.
  EXPECT_FALSE(stale.consumed);
  EXPECT_FALSE(picker.query);

  composer::search_mention_candidates(u, text, 5);
  composer::move_mention_selection(u, 1);
  // Only rows 0 and 1 exist. The key is used up so that it does not act on the composer, and the
  // popup stays open.
  EXPECT_EQ(composer::complete_mention(u, 7, text, 5).consumed, true) << "a row that is not there is swallowed";
  EXPECT_TRUE(picker.query);
  composer::MentionCompletion done = composer::complete_mention(u, std::nullopt, text, 5);
  // No row number was given, so the highlighted one is taken: row 1, Bea.
  ASSERT_TRUE(done.insertion);
  const std::string link = "[Bea](https://matrix.to/#/%40bea%3Ax) ";
  EXPECT_EQ(done.insertion->text, "hi " + link + ", ok");
  // The link replaces the bytes from 3 to 5, and the caret lands after its trailing space, just
  // before ", ok".
  EXPECT_EQ(done.insertion->caret, 3 + link.size());
  EXPECT_FALSE(picker.query);
  // The caret right after the link's "@"-free text: no new query opens inside it.
  composer::search_mention_candidates(u, done.insertion->text, done.insertion->caret);
  EXPECT_FALSE(picker.query);

  // With no rows, Enter is swallowed and the arrows are still used.
  composer::search_mention_candidates(u, "@zz", 3);
  // Nobody matches "zz", but the popup is open and owns the keys, so the selection has nowhere to
  // go and the arrow is still used.
  EXPECT_TRUE(composer::move_mention_selection(u, 1));
  EXPECT_TRUE(composer::complete_mention(u, std::nullopt, "@zz", 3).consumed);
  // The key is consumed without an insertion, so the two fields have to be checked separately.
  EXPECT_FALSE(composer::complete_mention(u, std::nullopt, "@zz", 3).insertion);
}

TEST(MentionCompletion, RetrySearchesTheSameQueryAgainAndNothingOnceTheCaretLeftIt) {
  MentionRoot root({member("@bob:x", "Bob")});
  RootUpdate u(root.state);
  composer::search_mention_candidates(u, "@b", 2);
  composer::apply_mention_search_result(root.state.composer_completion, fail("room is not joined"),
                                        root.state.composer_completion.generation);
  EXPECT_TRUE(root.state.composer_completion.error);
  // Typing the same query again would not search, so the retry needs its own call. It clears the
  // error at once and queues a second task in the same update.
  composer::restart_mention_search(u, "@b", 2);
  EXPECT_EQ(u.tasks.size(), 2u);
  EXPECT_FALSE(root.state.composer_completion.error);
  EXPECT_TRUE(root.state.composer_completion.searching);
  // At 7 the caret is past "@b", so the retry has no query to repeat: it closes the popup and the
  // task count stays at two.
  composer::restart_mention_search(u, "@b done", 7);
  EXPECT_EQ(u.tasks.size(), 2u);
  EXPECT_FALSE(root.state.composer_completion.query);
}

}  // namespace
}  // namespace tovren::ui::mention_completion_test
