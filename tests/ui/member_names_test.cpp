// The names drawn for members: their own bidirectional controls dropped, colliding and confusable names
// told apart by the user id, long names cut; and the places that draw them (timeline rows, member list,
// typing line, mention suggestions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/avatar/generated_avatar.h"
#include "ui/composer/composer_status.h"
#include "ui/labels/member_names.h"
#include "ui/test_seams.h"
#include "ui/timeline/reactions_chips.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui::member_names_test {
namespace {

// PDF ends an LRE or RLO, while PDI ends an FSI or RLI, so an expected string must close each
// opener with its own kind. They are written as escapes because the characters are invisible and
// would reorder the source on screen, and are std::string so that a literal can be added on either
// side.
const std::string FSI = "\u2068", PDI = "\u2069", PDF = "\u202c", RLO = "\u202e", LRE = "\u202a", RLI = "\u2067";

// Membership defaults to Joined, so a case names it only where it changes the outcome. Fields not
// set here keep their defaults.
MemberSummary member(std::string id, std::string name, MemberMembership membership = MemberMembership::Joined) {
  MemberSummary m;
  m.user_id = std::move(id);
  m.name = std::move(name);
  m.membership = membership;
  return m;
}

// One row for two tables: `name` goes in, and `drawn` is what drawn_name or isolated_text must
// return, byte for byte. `what` is printed when the row fails.
struct IsolateCase {
  const char* what;
  std::string name;
  std::string drawn;
};

// Two steps are pinned here. The name's own controls go first, then what remains is wrapped in FSI
// and PDI only if it still holds a right-to-left letter or mark. So RLO + "ecila" comes back bare,
// while RLO before an alef loses the RLO and gains the wrapper.
TEST(MemberNames, TheNamesOwnDirectionalControlsAreDroppedAndTheRestIsolated) {
  const std::vector<IsolateCase> cases = {
      {"plain left-to-right text is left as it is", "alice", "alice"},
      {"an override reorders nothing: it goes", RLO + "ecila", "ecila"},
      {"an override inside the name reads in its own order", "mallory " + RLO + "gnp.exe" + PDF + " admin",
       "mallory gnp.exe admin"},
      {"nested openers go with their closers", LRE + "a" + RLI + "b" + PDI + PDF, "ab"},
      {"stray closers go", "bob" + PDI + PDF, "bob"},
      {"an override around right-to-left letters: the letters stay isolated", RLO + "\u05d0b",
       FSI + "\u05d0b" + PDI},
      {"a line end would end the isolate: a space", "\u05d0\nb", FSI + "\u05d0 b" + PDI},
      {"right-to-left letters are isolated", "\u05e9\u05dc\u05d5\u05dd", FSI + "\u05e9\u05dc\u05d5\u05dd" + PDI},
      {"a right-to-left mark is isolated", "a\u200fb", FSI + "a\u200fb" + PDI},
  };
  for (const IsolateCase& c : cases) EXPECT_EQ(drawn_name(c.name), c.drawn) << c.what;
}

// Unlike drawn_name, isolated_text keeps the text's own openers and balances them, and each row
// here comes back wrapped, even plain "bob". For LRE a RLI b the open controls are LRE then RLI,
// so the end reads PDI (for RLI), PDF (for LRE), PDI (for the wrapper).
TEST(MemberNames, IsolatedTextClosesWhatItOpens) {
  // A closer survives only if it matches the innermost opener within the text. In RLI + PDF + "x"
  // the innermost is an isolate, so the PDF goes, and of the two PDIs at the end one closes RLI
  // and the other the wrapper.
  const std::vector<IsolateCase> cases = {
      {"an override is closed before the end", RLO + "ecila", FSI + RLO + "ecila" + PDF + PDI},
      {"nested openers are closed innermost first", LRE + "a" + RLI + "b", FSI + LRE + "a" + RLI + "b" + PDI + PDF + PDI},
      {"a stray closer of an isolate would end ours: dropped", "bob" + PDI + RLO + "x",
       FSI + "bob" + RLO + "x" + PDF + PDI},
      {"a closer of an embedding outside the text: dropped", PDF + "bob", FSI + "bob" + PDI},
      {"an embedding closer inside an isolate does not reach out", RLI + PDF + "x", FSI + RLI + "x" + PDI + PDI},
  };
  for (const IsolateCase& c : cases) EXPECT_EQ(isolated_text(c.name), c.drawn) << c.what;
}

TEST(MemberNames, ALongNameIsCutAndStillClosed) {
  std::string long_name;
  for (int i = 0; i < 10000; ++i) long_name += "w";
  const std::string drawn = drawn_name(long_name);
  // The ellipsis comes on top of the limit: drawn_name_limit letters are kept, then one more
  // character is added. Latin letters need no isolate, so nothing follows it.
  EXPECT_EQ(drawn, std::string(drawn_name_limit, 'w') + "\u2026");
  // Cut among right-to-left letters, the isolate is still closed; a letter with its mark stays whole.
  std::string hebrew;
  // This relies on drawn_name_limit being below 100; with a higher limit nothing would be cut and
  // the ellipsis expected below would be absent.
  for (int i = 0; i < 100; ++i) hebrew += "\u05d0";
  const std::string cut = drawn_name(hebrew);
  // The ellipsis must sit inside the isolate, before PDI, so that it is laid out with the name and
  // not with the text after it.
  EXPECT_TRUE(cut.ends_with("\u2026" + PDI)) << cut;
  std::string marked;
  for (std::size_t i = 0; i < drawn_name_limit + 5; ++i) marked += "e\u0301";
  EXPECT_TRUE(drawn_name(marked).ends_with("e\u0301\u2026"));
}

// `members` is the room, `user_id` and `name` the person being drawn. The name is given separately
// because it need not match the list: the person may have left the room or have no display name.
struct CollisionCase {
  const char* what;
  std::vector<MemberSummary> members;
  std::string user_id;
  std::string name;
  std::string drawn;
};

// A cut counts characters, not code units, however long the text: one cut inside the first few
// thousand code units, one whose characters are so long (a letter under thousands of marks) that
// the whole text is counted, and texts at the limit or under it, which stay whole.
TEST(MemberNames, ALongTextIsCutAtItsCharacters) {
  const auto times = [](std::string_view part, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
  };
  const std::string accented = "e\u0301";  // two code points, one character
  // 3001 code points that count as one character, so a cut that looked only at a fixed stretch of
  // code units would find too few characters to decide.
  const std::string heavy = "a" + times("\u0301", 3000);
  // `limit` counts the characters kept, without the ellipsis. The row at the limit holds 255
  // characters in 510 code points, so counting code points would wrongly cut it.
  struct Case {
    const char* what;
    std::string text;
    std::size_t limit;
    std::string cut;
  } cases[] = {
      {"accented letters", times(accented, 50000), 255, times(accented, 255) + "\u2026"},
      {"letters under thousands of marks", times(heavy, 300), 255, times(heavy, 255) + "\u2026"},
      {"at the limit", times(accented, 255), 255, times(accented, 255)},
      {"one character over", times("x", 1001), 1000, times("x", 1000) + "\u2026"},
      {"under the limit", times(heavy, 3), 255, times(heavy, 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_to_characters(c.text, c.limit), c.cut) << c.what;
  // substr counts bytes, which equals characters here only because the topic is plain ASCII.
  EXPECT_EQ(shown_topic(times("topic ", 20000)), times("topic ", 20000).substr(0, shown_topic_limit) + "\u2026");
}

// What another member wrote is drawn in its own order: a topic's or a reaction key's overrides go.
TEST(MemberNames, TopicsAndReactionKeysDropTheirDirectionalControls) {
  EXPECT_EQ(shown_topic("see " + RLO + "gnp.exe" + PDF + " here"), "see gnp.exe here");
  EXPECT_EQ(shown_topic("plain topic"), "plain topic");
  // The alef comes back without FSI and PDI: this function only removes controls, whereas
  // drawn_name would also wrap the result.
  EXPECT_EQ(without_directional_controls(RLI + "\u05d0" + PDI + "b"), "\u05d0b");
  EXPECT_EQ(shown_reaction_key(RLO + "gnp.exe"), "gnp.exe");
}

// Names are compared by how they look, not by their bytes, and each side of a collision gets its
// id, since a reader can't know which one is genuine. Joined and invited members count, banned
// ones do not. Letter case is not folded, so "alice" and "Alice" stay apart.
TEST(MemberNames, CollidingNamesShowTheUserId) {
  const MemberSummary alice = member("@alice:example.org", "alice");
  // The drawn name keeps its own spelling; the look-alike form serves only the comparison. With an
  // id to follow, the name is cut sooner: 40 letters become 32 and an ellipsis, then the id.
  const std::vector<CollisionCase> cases = {
      {"a unique name", {alice, member("@bob:example.org", "bob")}, "@alice:example.org", "alice", "alice"},
      {"the same name twice: both name their id",
       {alice, member("@mallory:evil.example", "alice")}, "@alice:example.org", "alice", "alice (@alice:example.org)"},
      {"the same name twice, the other one",
       {alice, member("@mallory:evil.example", "alice")}, "@mallory:evil.example", "alice", "alice (@mallory:evil.example)"},
      {"an invited member's name collides too",
       {alice, member("@mallory:evil.example", "alice", MemberMembership::Invited)}, "@alice:example.org", "alice",
       "alice (@alice:example.org)"},
      {"a banned member's name does not",
       {alice, member("@mallory:evil.example", "alice", MemberMembership::Banned)}, "@alice:example.org", "alice", "alice"},
      {"an override that would read as the other name",
       {alice, member("@mallory:evil.example", RLO + "ecila")}, "@mallory:evil.example", RLO + "ecila",
       "ecila (@mallory:evil.example)"},
      {"a Cyrillic letter that looks Latin", {alice, member("@mallory:evil.example", "\u0430lice")},
       "@mallory:evil.example", "\u0430lice", "\u0430lice (@mallory:evil.example)"},
      {"the real one is told apart from it too", {alice, member("@mallory:evil.example", "\u0430lice")},
       "@alice:example.org", "alice", "alice (@alice:example.org)"},
      {"a long name is cut shorter before the id that tells it apart",
       {member("@a:example.org", std::string(40, 'n')), member("@b:evil.example", std::string(40, 'n'))}, "@b:evil.example",
       std::string(40, 'n'), std::string(32, 'n') + "\u2026 (@b:evil.example)"},
      {"letters that look like another pair", {member("@m:example.org", "mallory"), member("@r:evil.example", "rnallory")},
       "@r:evil.example", "rnallory", "rnallory (@r:evil.example)"},
      {"invisible characters and extra spaces look the same",
       {alice, member("@mallory:evil.example", "al\u200bice ")}, "@alice:example.org", "alice", "alice (@alice:example.org)"},
      {"a compatibility form looks the same", {alice, member("@mallory:evil.example", "\uff41lice")},
       "@alice:example.org", "alice", "alice (@alice:example.org)"},
      {"a dot above the i's own dot looks the same", {alice, member("@mallory:evil.example", "ali\u0307ce")},
       "@alice:example.org", "alice", "alice (@alice:example.org)"},
      {"a grapheme joiner draws nothing", {alice, member("@mallory:evil.example", "alice\u034f")},
       "@alice:example.org", "alice", "alice (@alice:example.org)"},
      {"a dot above another letter is a letter of its own", {alice, member("@e:example.org", "ale\u0307ce")},
       "@alice:example.org", "alice", "alice"},
      {"a name that is another member's id", {member("@alice:example.org", "@alice:example.org"),
       member("@mallory:evil.example", "@alice:example.org")}, "@mallory:evil.example", "@alice:example.org",
       "@alice:example.org (@mallory:evil.example)"},
      {"without a display name: the id alone", {member("@alice:example.org", "@alice:example.org")},
       "@alice:example.org", "", "@alice:example.org"},
      {"a sender no longer in the room still collides", {alice}, "@gone:example.org", "alice",
       "alice (@gone:example.org)"},
      {"letter case differs: told apart already", {alice, member("@al:example.org", "Alice")}, "@alice:example.org",
       "alice", "alice"},
  };
  for (const CollisionCase& c : cases) EXPECT_EQ(RoomNames(c.members).drawn(c.user_id, c.name), c.drawn) << c.what;
}

TEST(MemberNames, TheInitialSkipsTheIsolate) {
  // The drawn name begins with FSI, so taking its first character would give an invisible initial;
  // the alef after it is wanted.
  EXPECT_EQ(avatar::name_initial(drawn_name("\u05d0" + RLO + "ecila")), "\u05d0");
  // With nothing visible between the controls, the initial falls back to "?".
  EXPECT_EQ(avatar::name_initial(FSI + PDI), "?");
}

TEST(MemberNames, TheTypingLineAndTheTimelineDrawTheSameNames) {
  RoomSummary room;
  room.id = "!room:example.org";
  room.members = {member("@alice:example.org", "alice"), member("@mallory:evil.example", "alice"),
                  member("@eve:evil.example", RLO + "eve")};
  // Mallory shares a name with alice and so carries an id; eve's name is unique once its RLO is
  // dropped and stands alone.
  const composer::TypingLine line = composer::name_typing_users(room, {"@mallory:evil.example", "@eve:evil.example"});
  EXPECT_EQ(line.names, "alice (@mallory:evil.example) and eve");

  TimelineSnapshot snapshot;
  // The row's id comes from the collision in this list; the message itself carries only the bare
  // name "alice".
  snapshot.members = room.members;
  ChatMessage m;
  m.event_id = "$1";
  m.sender = "@mallory:evil.example";
  m.sender_display_name = "alice";
  m.timestamp = "1700000000000";
  const std::vector<MessageRowData> rows = build_message_rows({m}, snapshot);
  // ASSERT, not EXPECT: reading rows[0] of an empty vector would be undefined behaviour.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].sender_name, "alice (@mallory:evil.example)");
}

// Member lists of large rooms drawn one after another: the window keeps their names within a bound in
// bytes, the list just drawn always stays (drawn again, its names are the same object), and the
// oldest go first.
TEST(MemberNames, KeptMemberListsStayWithinTheirBound) {
  // Each list holds at least 5000 x 400 = 2,000,000 bytes of names, and the room number in the ids
  // makes every list different from the others.
  const auto room_members = [](int room) {
    std::vector<MemberSummary> out;
    for (int i = 0; i < 5000; ++i)
      out.push_back(member("@user" + std::to_string(i) + ":room" + std::to_string(room) + ".example", std::string(400, 'n') + std::to_string(i)));
    return out;
  };
  std::vector<std::vector<MemberSummary>> rooms;
  for (int room = 0; room < 6; ++room) rooms.push_back(room_members(room));
  // The count of one kept list further down means something only if two of these exceed the bound,
  // so the test stops here if they do not.
  ASSERT_GT(member_list_bytes(rooms[0]) * 2, max_kept_member_list_bytes) << "two lists do not fit together";
  for (const auto& members : rooms) {
    // Holding the pointer keeps the object alive, so an equal pointer on the next line proves
    // reuse and not a new object at a freed address.
    const std::shared_ptr<const RoomNames> names = room_names_of(members);
    EXPECT_EQ(room_names_of(members), names) << "the list just drawn stays";
    // The larger of the two, because a single list bigger than the whole bound is still kept while
    // it is the latest.
    EXPECT_LE(kept_member_list_bytes(), std::max(max_kept_member_list_bytes, member_list_bytes(members)));
  }
  EXPECT_EQ(kept_member_lists(), 1u);
  // Small lists are kept side by side, the most recent four.
  const std::vector<MemberSummary> small[] = {{member("@a:x", "A")}, {member("@b:x", "B")}, {member("@c:x", "C")}};
  std::shared_ptr<const RoomNames> first = room_names_of(small[0]);
  room_names_of(small[1]);
  room_names_of(small[2]);
  EXPECT_EQ(room_names_of(small[0]), first);
  // The last large list and the three small ones. Drawing the first small list again found the
  // kept entry and added none.
  EXPECT_EQ(kept_member_lists(), 4u);
  EXPECT_LE(kept_member_list_bytes(), max_kept_member_list_bytes);
}

}  // namespace
}  // namespace tovren::ui::member_names_test
