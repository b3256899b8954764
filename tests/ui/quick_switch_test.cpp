// The quick switcher's entries, their ranking, their pictures and what choosing one opens, on a
// plain root state.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/window_avatars/quick_switch_avatar.h"
#include "ui/quick_switch/quick_switch_candidates.h"
#include "ui/quick_switch/quick_switch_handlers.h"
#include "ui/quick_switch/quick_switch_snapshot.h"
#include "ui/app/root_update.h"

namespace tovren::ui::quick_switch_test {
namespace {

// An activity of 0 sorts the room after the active ones among equal ranks, so tests pass a value
// only where recency matters.
RoomSummary room(std::string id, std::string name, RoomKind kind = RoomKind::Text, std::uint64_t activity = 0) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.kind = kind;
  r.latest_activity = activity;
  return r;
}

MemberSummary member(std::string user_id, std::string name, std::optional<std::string> avatar = std::nullopt) {
  MemberSummary m;
  m.user_id = std::move(user_id);
  m.name = std::move(name);
  m.avatar_url = std::move(avatar);
  return m;
}

SpaceRoomSummary entry(std::string id, std::string name, RoomKind kind = RoomKind::Text) {
  SpaceRoomSummary e;
  e.room_id = std::move(id);
  e.name = std::move(name);
  e.kind = kind;
  return e;
}

// Returns a pointer into the caller's list, so the list must outlive it and must not grow
// meanwhile. With a repeated id the first entry wins; an absent id gives null.
const QuickSwitchCandidate* find(const std::vector<QuickSwitchCandidate>& list, const std::string& id) {
  for (const QuickSwitchCandidate& c : list)
    if (c.room_id == id) return &c;
  return nullptr;
}

// Keeps the list's order, so comparing the result checks the ranking as well as the matches.
std::vector<std::string> ids(const std::vector<QuickSwitchCandidate>& list) {
  std::vector<std::string> out;
  for (const QuickSwitchCandidate& c : list) out.push_back(c.room_id);
  return out;
}

TEST(QuickSwitchRanking, AQueryIsSplitAtWhiteSpaceLowerCasedAndRankedByTheName) {
  // A normalised query holds the separate words and the same words joined by single spaces. The
  // joined phrase is compared with titles, the words with the whole search text.
  EXPECT_EQ(normalise_quick_switch_query("  General   CHAT "), (QuickSwitchQuery{{"general", "chat"}, "general chat"}));
  EXPECT_EQ(normalise_quick_switch_query("\u00a0\u2003Ärger\tÖL\n"), (QuickSwitchQuery{{"ärger", "öl"}, "ärger öl"}))
      << "Unicode blanks split and Unicode letters are lowered";
  // Blanks alone must give the same value as a default query, because that value is what matches
  // everything with rank 0.
  EXPECT_EQ(normalise_quick_switch_query("   "), QuickSwitchQuery{});

  const QuickSwitchQuery query = normalise_quick_switch_query("  General   CHAT ");
  struct Case {
    const char* title;
    const char* other_text;
    std::optional<int> rank;
  };
  // Rank 0 is a title equal to the phrase, 1 a title that starts with it, 2 a title that contains
  // it, and 3 a candidate whose search text holds both words somewhere. "General" with "#chat:x"
  // gets 3 because the address supplies the second word; with "#talk:x" that word is missing and
  // there is no rank. "Chat general" has both words in the wrong order, so it also drops to 3.
  const Case cases[] = {
      {"General Chat", "", 0},       {"general chat room", "", 1}, {"old general chat", "", 2},
      {"General", "#chat:x", 3},     {"General", "#talk:x", std::nullopt}, {"Chat general", "", 3},
      {"GENERAL CHATTER", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The title goes into the search text too, since the word match of rank 3 reads that text and
    // not the title.
    auto candidate = make_quick_switch_candidate("!r:x", c.title, "Channel", std::string(c.title) + "\n" + c.other_text, {}, 0);
    EXPECT_EQ(quick_switch_match_rank(query, candidate), c.rank);
    EXPECT_EQ(quick_switch_match_rank(QuickSwitchQuery{}, candidate), 0) << "the empty query matches with rank 0";
  }
}

TEST(QuickSwitchRanking, MatchesAreOrderedByRankActivityNameAndIdAndCutAtFifty) {
  std::vector<QuickSwitchCandidate> list;
  auto add = [&](std::string id, std::string title, std::uint64_t activity) {
    list.push_back(make_quick_switch_candidate(id, title, "Channel", title + "\n" + id, {.room_id = id}, activity));
  };
  add("!old:x", "lounge", 1);
  add("!beta:x", "Beta lounge", 9);
  add("!alpha:x", "alpha lounge", 9);
  add("!preview:x", "lounge annex", 0);
  add("!new:x", "Lounge", 5);
  add("!same2:x", "Lounge", 5);
  add("!other:x", "the lounge", 7);
  add("!id:x", "Kitchen", 3);  // matched by nothing but its id
  // Rank comes before activity: the three exact titles lead with activities 5, 5 and 1, and
  // "lounge annex" with activity 0 still precedes "alpha lounge" with 9, because a prefix beats a
  // match inside the title. The two rooms with activity 5 have equal names and fall back to their
  // ids. Alpha and Beta tie at 9 and are ordered by name without regard to case.
  EXPECT_EQ(ids(filter_quick_switch(list, "LOUNGE").results),
            (std::vector<std::string>{"!new:x", "!same2:x", "!old:x", "!preview:x", "!alpha:x", "!beta:x", "!other:x"}));
  // No title contains "id", so this match comes from the id line of the search text.
  EXPECT_EQ(ids(filter_quick_switch(list, "id").results), (std::vector<std::string>{"!id:x"}));
  EXPECT_EQ(ids(filter_quick_switch(list, "").results).front(), "!alpha:x") << "the empty query: newest first, then names";

  // The counts sit at the limit, one past it and far past it. The total must be taken before the
  // cut: 51 matches give 50 results but a total of 51.
  for (std::size_t count : {50u, 51u, 120u}) {
    std::vector<QuickSwitchCandidate> many;
    for (std::size_t i = 0; i < count; ++i)
      many.push_back(make_quick_switch_candidate("!r" + std::to_string(i), "room", "Channel", "room", {}, i));
    // "roo" is a prefix of every title here, so the ranks are equal and activity decides. The last
    // room added has the highest activity, count - 1, and must come first.
    QuickSwitchMatches m = filter_quick_switch(many, "roo");
    EXPECT_EQ(m.total, count);
    ASSERT_EQ(m.results.size(), 50u);
    EXPECT_EQ(m.results.front().room_id, "!r" + std::to_string(count - 1));
  }
  // The footer receives the total, not the number of rows. Exactly 50 matches still show the key
  // hints, because nothing was cut.
  EXPECT_EQ(quick_switch_footer(0), "↑ ↓ to select · Enter to open · Esc to close");
  EXPECT_EQ(quick_switch_footer(50), "↑ ↓ to select · Enter to open · Esc to close");
  EXPECT_EQ(quick_switch_footer(51), "Showing 50 of 51 matches · Keep typing to narrow the list");
  EXPECT_EQ(quick_switch_footer(120), "Showing 50 of 120 matches · Keep typing to narrow the list");
}

// A space "The Reef" with a voice channel, a direct chat, two invitations, a room listed twice and
// hierarchies that list joined and unjoined rooms.
RootState reef_root() {
  // The order of the room list matters to the tests: candidates are compared by position, and one
  // test reaches the direct chat as rooms[3], which counts the duplicate lounge as rooms[2].
  RootState s;
  s.own_user_id = "@me:x";
  RoomSummary reef = room("!reef:x", "The Reef", RoomKind::Space, 2);
  // These child ids tie the lounge and the deck to the reef. Their "The Reef" label, their scope
  // when opened and the deck's borrowed picture depend on it.
  reef.children = {"!lounge:x", "!deck:x"};
  RoomSummary lounge = room("!lounge:x", "lounge", RoomKind::Text, 8);
  lounge.canonical_alias = "#lounge:x";
  lounge.addresses = {"#bar:x", "#pub:x"};
  lounge.members = {member("@carol:x", "Carol")};
  RoomSummary dm = room("!dm:x", "Dana", RoomKind::Direct, 4);
  dm.members = {member("@me:x", "Me"), member("@dana:x", "Dana Scully")};
  RoomSummary invite = room("!inv:x", "Secret", RoomKind::Invite, 1);
  RoomSummary dm_invite = room("!dminv:x", "Eve", RoomKind::Invite, 1);
  // This flag alone separates the two kinds of invitation; both rooms have the kind Invite.
  dm_invite.invite_is_direct = true;
  dm_invite.invite_sender = "@eve:x";
  s.replace_room_list({reef, lounge, room("!lounge:x", "twice"), dm, invite, dm_invite, room("!deck:x", "deck", RoomKind::Text, 3)});
  // The reef's hierarchy says the lounge is a voice room; the other space's hierarchy (sorting
  // first) lists a channel both have.
  s.space_hierarchies["!reef:x"] = {entry("!lounge:x", "lounge", RoomKind::Voice), entry("!both:x", "Both"),
                                    entry("!sub:x", "Sub", RoomKind::Space), entry("!cave:x", "cave", RoomKind::Voice)};
  // The abyss is not in the room list, so its name is unknown and its channels are labelled with
  // the plain word "Space".
  s.space_hierarchies["!abyss:x"] = {entry("!both:x", "Both")};
  return s;
}

TEST(QuickSwitchEntries, EachRoomAndUnjoinedChannelIsListedOnceWithItsLabelTargetAndTexts) {
  const RootState s = reef_root();
  const auto list = build_quick_switch_candidates(s);
  using K = QuickSwitchTarget::Kind;
  struct Case {
    const char* id;
    const char* subtitle;
    QuickSwitchTarget target;
  };
  // The rows must stand in the order in which the candidates are built, because the loop below
  // compares by index. The lounge is a text room in the room list but is labelled a voice channel,
  // since the hierarchy's kind counts there. A preview target carries both the room and the space
  // whose hierarchy listed it, which for "!both:x" is the abyss. The last target field is true
  // only for the direct-chat invitation.
  const Case cases[] = {
      {"!reef:x", "Space", {K::Space, "", "!reef:x", false}},
      {"!lounge:x", "Voice channel · The Reef", {K::Room, "!lounge:x", "", false}},
      {"!dm:x", "Direct message", {K::Room, "!dm:x", "", false}},
      {"!inv:x", "Invitation", {K::Invitations, "", "", false}},
      {"!dminv:x", "Direct-chat invitation", {K::Invitations, "", "", true}},
      {"!deck:x", "Channel · The Reef", {K::Room, "!deck:x", "", false}},
      {"!both:x", "Channel · Space · Preview", {K::Preview, "!both:x", "!abyss:x", false}},
      {"!cave:x", "Voice channel · The Reef · Preview", {K::Preview, "!cave:x", "!reef:x", false}},
  };
  // This must stop the test on a mismatch, because the loop indexes the cases with positions from
  // the list.
  ASSERT_EQ(list.size(), std::size(cases)) << "each id once, no sub-space entry";
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(list[i].room_id, cases[i].id) << "room list first, then the hierarchies by space id";
    EXPECT_EQ(list[i].subtitle, cases[i].subtitle);
    EXPECT_EQ(list[i].target, cases[i].target);
  }
  EXPECT_EQ(find(list, "!lounge:x")->title, "lounge") << "the first of the duplicates stays";
  // The text is the title, the id, the canonical alias, the other addresses and the subtitle,
  // joined by line breaks. Carol is a member of the lounge but is missing here, which is why the
  // query "carol" below finds nothing.
  EXPECT_EQ(find(list, "!lounge:x")->search_text, "lounge\n!lounge:x\n#lounge:x\n#bar:x\n#pub:x\nVoice channel · The Reef");
  // A preview has no known activity and gets 0, which places it behind the active rooms when the
  // query is empty.
  EXPECT_EQ(find(list, "!cave:x")->latest_activity, 0u);

  // Whom a query finds: the direct chat by a member's id, the invitation by its inviter, a channel
  // never by its members; two words anywhere and in any order.
  struct Find {
    const char* query;
    std::vector<std::string> found;
  };
  // "reef lounge" takes one word from the subtitle and one from the title; the cave also has "The
  // Reef" in its subtitle but lacks "lounge". "scully" finds the direct chat although the room
  // itself is only called "Dana".
  for (const Find& f : {Find{"@dana", {"!dm:x"}}, Find{"scully", {"!dm:x"}}, Find{"@eve:x", {"!dminv:x"}}, Find{"carol", {}},
                        Find{"reef lounge", {"!lounge:x"}}, Find{"#PUB", {"!lounge:x"}}, Find{"preview cave", {"!cave:x"}}}) {
    SCOPED_TRACE(f.query);
    EXPECT_EQ(ids(filter_quick_switch(list, f.query).results), f.found);
  }
  // The empty query: the newest first, the previews after every room with activity.
  EXPECT_EQ(ids(filter_quick_switch(list, "").results),
            (std::vector<std::string>{"!lounge:x", "!dm:x", "!deck:x", "!reef:x", "!dminv:x", "!inv:x", "!both:x", "!cave:x"}));
}

TEST(QuickSwitchEntries, EachEntryShowsItsOwnTheOtherPersonsOrItsSpacesPicture) {
  RootState s = reef_root();
  RoomSummary& dm = s.rooms[3];
  // Index 1 is Dana, as index 0 is the user's own membership. The picture of a direct chat must
  // come from the other person.
  dm.members[1].avatar_url = "mxc://x/dana";
  RoomSummary lonely = room("!lonely:x", "Alone", RoomKind::Direct);
  lonely.members = {member("@me:x", "Me")};
  RoomSummary pictured = room("!pic:x", "Pictured");
  pictured.avatar_url = "mxc://x/pic";
  RoomSummary home = room("!home:x", "homeroom");
  // Copied after Dana's picture was set, so the copy carries it. The copy is what
  // replace_room_list receives below, so the reef's picture has to be set on it as well.
  std::vector<RoomSummary> rooms = s.rooms;
  rooms.push_back(lonely);
  rooms.push_back(pictured);
  rooms.push_back(home);
  s.rooms[0].avatar_url = "mxc://x/reef";
  rooms[0].avatar_url = "mxc://x/reef";
  s.replace_room_list(rooms);
  s.space_hierarchies["!reef:x"].push_back(entry("!far:x", "Far"));
  // The explicit parent takes precedence over the space whose hierarchy holds the entry. This
  // parent is in no list, so the tile has its id, no picture and an initial from the fallback word
  // "Space".
  s.space_hierarchies["!reef:x"].back().parent_id = "!ghost:x";
  SpaceRoomSummary drawn = entry("!drawn:x", "Drawn", RoomKind::Voice);
  drawn.avatar_url = "mxc://x/drawn";
  s.space_hierarchies["!reef:x"].push_back(drawn);
  const auto list = build_quick_switch_candidates(s);

  struct Case {
    const char* id;
    QuickSwitchAvatar avatar;
  };
  // A channel without a picture borrows its space's tile, as the deck and the cave do with the
  // reef's "T". One with its own picture, such as "!drawn:x", keeps its own id and kind. "!home:x"
  // belongs to no space and shows its own initial, upper-cased from "homeroom". The lonely direct
  // chat has no second member and falls back to the room's id and title. The direct invitation is
  // drawn as a direct chat although its room kind is Invite.
  const Case cases[] = {
      {"!dm:x", {"@dana:x", "D", "mxc://x/dana", RoomKind::Direct}},
      {"!lonely:x", {"!lonely:x", "A", std::nullopt, RoomKind::Direct}},
      {"!dminv:x", {"!dminv:x", "E", std::nullopt, RoomKind::Direct}},
      {"!pic:x", {"!pic:x", "P", "mxc://x/pic", RoomKind::Text}},
      {"!deck:x", {"!reef:x", "T", "mxc://x/reef", RoomKind::Space}},
      {"!home:x", {"!home:x", "H", std::nullopt, RoomKind::Text}},
      {"!reef:x", {"!reef:x", "T", "mxc://x/reef", RoomKind::Space}},
      {"!drawn:x", {"!drawn:x", "D", "mxc://x/drawn", RoomKind::Voice}},
      {"!cave:x", {"!reef:x", "T", "mxc://x/reef", RoomKind::Space}},
      {"!far:x", {"!ghost:x", "S", std::nullopt, RoomKind::Space}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QuickSwitchCandidate* candidate = find(list, c.id);
    ASSERT_NE(candidate, nullptr);
    EXPECT_EQ(quick_switch_entry_avatar(s, *candidate), c.avatar);
  }
  // An entry whose room has left the list: its title's initial, no picture, a channel's form.
  QuickSwitchCandidate gone = *find(list, "!pic:x");
  // Only the id changes, so the lookup in the room list fails while the title "Pictured" still
  // supplies the initial.
  gone.room_id = "!gone:x";
  EXPECT_EQ(quick_switch_entry_avatar(s, gone), (QuickSwitchAvatar{"!gone:x", "P", std::nullopt, RoomKind::Text}));
  // The downloads ask for the same pictures, worked out in one pass.
  const auto sources = quick_switch_avatar_sources(s, list);
  ASSERT_EQ(sources.size(), list.size());
  // The sources line up with the list by position, and an entry without a picture must yield an
  // empty source rather than be skipped.
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(sources[i], quick_switch_entry_avatar(s, list[i]).image_source);
}

// A signed-in root with the reef's rooms and the switcher already open, so a test can choose an
// entry straight away.
struct Opened : SignedInRoot {
  Opened() {
    RootState r = reef_root();
    // The fields are copied one by one because assigning the whole state would overwrite the
    // session that the base fixture sets up.
    state.own_user_id = r.own_user_id;
    state.replace_room_list(r.rooms);
    state.space_hierarchies = r.space_hierarchies;
    state.settings.appearance.reduce_motion = true;
    RootUpdate u(state);
    // Opening fills the result list from the state, so the rooms and hierarchies have to be in
    // place before this call.
    quick_switch::open_quick_switch(u);
  }
  // The index counts within the results of the new query, so 0 picks the best match.
  void choose(const std::string& query, std::size_t index = 0) {
    RootUpdate u(state);
    quick_switch::change_quick_switch_query(u, query);
    quick_switch::activate_quick_switch_entry(u, index);
  }
};

TEST(QuickSwitchActivation, TheChosenEntryOpensInItsScopeAndTheSwitcherCloses) {
  using Scope = NavigationScope::Kind;
  struct Case {
    const char* query;
    MainView view;
    NavigationScope scope;
    std::optional<std::string> selected, previewed;
  };
  // "the reef" also occurs in the subtitles of the lounge, the deck and the cave, but those
  // matches have rank 3 while the space's own title has rank 0, so index 0 is the space. The deck
  // opens in the reef's scope because it is one of its children, and the cave is only previewed
  // since it is not joined.
  const Case cases[] = {
      {"deck", MainView::Conversation, {Scope::Space, "!reef:x"}, "!deck:x", std::nullopt},
      {"dana", MainView::Conversation, {Scope::Direct, ""}, "!dm:x", std::nullopt},
      {"the reef", MainView::Conversation, {Scope::Space, "!reef:x"}, std::nullopt, std::nullopt},
      {"secret", MainView::Invitations, {Scope::Home, ""}, std::nullopt, std::nullopt},
      {"cave", MainView::Conversation, {Scope::Space, "!reef:x"}, std::nullopt, "!cave:x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Built anew for each case, so the selection, scope and preview of one pick cannot satisfy the
    // checks of the next.
    Opened root;
    root.choose(c.query);
    EXPECT_FALSE(root.state.layers.quick_switcher);
    EXPECT_EQ(root.state.main_view, c.view);
    EXPECT_EQ(root.state.scope, c.scope);
    // A case without a selected room leaves the selection unchecked, whereas an empty preview is
    // compared and must really be empty.
    if (c.selected) EXPECT_EQ(root.state.selected_room_id, c.selected);
    EXPECT_EQ(root.state.previewed_room_id, c.previewed);
  }
  // A room of no space opens under Home.
  Opened plain;
  plain.state.rooms.push_back(room("!free:x", "Freestanding"));
  // Appending to the vector does not update the id index, so the list is passed through
  // replace_room_list, which does.
  plain.state.replace_room_list(plain.state.rooms);
  {
    RootUpdate u(plain.state);
    // The constructor opened the switcher before this room existed, so it is opened again with the
    // room in the list.
    quick_switch::open_quick_switch(u);
  }
  plain.choose("freestanding");
  EXPECT_EQ(plain.state.scope, NavigationScope{});
  EXPECT_EQ(plain.state.selected_room_id, std::optional<std::string>("!free:x"));
}

TEST(QuickSwitchActivation, APickPastTheListOrOfAVanishedRoomOnlyClosesOrDoesNothing) {
  Opened root;
  {
    RootUpdate u(root.state);
    quick_switch::change_quick_switch_query(u, "deck");
    // With one result, index 1 is the first position past the end.
    EXPECT_EQ(root.state.quick_switch.results.size(), 1u);
    quick_switch::activate_quick_switch_entry(u, 1);
  }
  EXPECT_TRUE(root.state.layers.quick_switcher) << "past the listed rows nothing happens";
  const auto before = root.state.selected_room_id;
  // The room leaves the list while the switcher is open: the pick closes it and changes nothing.
  std::vector<RoomSummary> rest;
  for (const RoomSummary& r : root.state.rooms)
    if (r.id != "!deck:x") rest.push_back(r);
  // The results still hold the deck from the earlier query, so row 0 now names a room that the
  // state no longer has.
  root.state.replace_room_list(rest);
  {
    RootUpdate u(root.state);
    quick_switch::activate_quick_switch_entry(u, 0);
  }
  EXPECT_FALSE(root.state.layers.quick_switcher);
  EXPECT_EQ(root.state.selected_room_id, before);
}

TEST(QuickSwitchView, EveryQueryChangeHighlightsTheFirstRowAndTheSnapshotDrawsTheRows) {
  Opened root;
  // Set directly to a row other than the first, so that the reset by the query change can be seen.
  root.state.quick_switch.highlighted = 2;
  {
    RootUpdate u(root.state);
    // "e" occurs in the search text of all eight candidates, for instance in "Direct message" for
    // Dana and in "Preview" for "!both:x", so the snapshot below draws every kind of row.
    quick_switch::change_quick_switch_query(u, "e");
  }
  EXPECT_EQ(root.state.quick_switch.highlighted, 0u);
  root.state.quick_switch.highlighted = 1;
  QuickSwitchSnapshot snap = build_quick_switch_snapshot(root.state);
  ASSERT_TRUE(snap.open);
  ASSERT_GE(snap.rows.size(), 2u);
  EXPECT_EQ(snap.rows[1].element_id, "quick-switch-1");
  EXPECT_TRUE(snap.rows[1].selected);
  EXPECT_FALSE(snap.rows[0].selected);
  EXPECT_EQ(snap.rows[0].accessible_label, snap.rows[0].title + " — " + snap.rows[0].subtitle);
  // Channels in a space wear the space's tile, the invitation its symbol; a voice room whose own
  // picture is not loaded yet shows the speaker.
  for (RoomSummary& r : root.state.rooms)
    if (r.id == "!lounge:x") r.avatar_url = "mxc://x/lounge";
  // The snapshot is a value built from the state at that moment, so it has to be rebuilt after the
  // picture address was added.
  snap = build_quick_switch_snapshot(root.state);
  std::size_t seen = 0;
  for (const QuickSwitchRow& row : snap.rows) {
    SCOPED_TRACE(row.room_id);
    ++seen;
    // The lounge now has a picture address but no loaded image, so it shows a symbol instead of
    // the reef's tile. The plain invitation shows "hash", while the direct invitation is drawn
    // with an initial like a direct chat.
    if (row.room_id == "!inv:x" || row.room_id == "!lounge:x") {
      EXPECT_EQ(row.icon.form, QuickSwitchRowIcon::Form::Symbol);
      EXPECT_EQ(row.icon.symbol, row.room_id == "!lounge:x" ? "speaker" : "hash");
      EXPECT_FALSE(row.icon.square);
      continue;
    }
    EXPECT_EQ(row.icon.form, QuickSwitchRowIcon::Form::Initial);
    const bool direct = row.room_id == "!dm:x" || row.room_id == "!dminv:x";
    EXPECT_EQ(row.icon.square, !direct) << "spaces' tiles are square, direct chats' round";
  }
  // Guards against a loop that passes because rows are missing: the eight candidates must each
  // give a row.
  EXPECT_EQ(seen, 8u);
  EXPECT_FALSE(build_quick_switch_snapshot(RootState{}).open);
}

}  // namespace
}  // namespace tovren::ui::quick_switch_test
