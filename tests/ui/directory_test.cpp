// The discover page on a plain root state: the card rules (button, target, initial, member line,
// avatar colours), the grid's columns, what the page shows in each state, the request and join
// handlers with their stale outcomes, the add-server form's name check and the sign-out reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "root_fixtures.h"
#include "ui/directory/directory_builder.h"
#include "ui/directory/directory_handlers.h"
#include "ui/app/root_update.h"
#include "ui/sign_in/sign_in_handlers.h"

namespace tovren::ui::directory_test {
namespace {

using directory::DiscoverSnapshot;

// Small builders make room list entries and directory entries, and each test places them in a root
// state and calls the page's builders or handlers directly. Handlers change the state at once and
// queue work as tasks in a RootUpdate, which the tests inspect instead of running. The answers are
// then handed in by hand, together with the generation of the request they belong to, so late and
// failed answers can be played in a chosen order. The snapshot builder turns the resulting state
// into what the page shows.
RoomSummary room(std::string id, RoomKind kind = RoomKind::Text, std::optional<std::string> alias = std::nullopt) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  r.membership = kind == RoomKind::Invite ? "invite" : "join";
  r.canonical_alias = std::move(alias);
  return r;
}

// The default name keeps entries short in tests that look at ids; the member count and topic keep
// their defaults unless a test sets them.
DirectoryRoom entry(std::string id, std::optional<std::string> alias = std::nullopt, std::string name = "Cellar") {
  DirectoryRoom e;
  e.room_id = std::move(id);
  e.canonical_alias = std::move(alias);
  e.name = std::move(name);
  return e;
}

// The own user id supplies the homeserver, "home.org", that the page gives its own row. The
// Directory view must be set because the snapshot is not shown in another view.
struct DiscoverRoot : SignedInRoot {
  DiscoverRoot() {
    state.own_user_id = "@alice:home.org";
    state.main_view = MainView::Directory;
  }
};

// A card offers "View" when its room id is in the room list and is not an invitation; the action
// then carries the room id. Otherwise it offers "Join" with the alias, or the id if there is no
// alias. Matching by alias is kept for the featured placeholder, whose real id is not known: an
// ordinary entry whose alias sits on another joined room still reads "Join".
TEST(DirectoryCards, ButtonAndTargetByCase) {
  struct Case {
    const char* name;
    std::vector<RoomSummary> rooms;
    DirectoryRoom entry;
    bool joining;
    const char* label;
    const char* action;
    const char* address;
  };
  const Case cases[] = {
      {"unknown room, with an alias", {}, entry("!r:x", "#r:x"), false, "Join", "#r:x", "#r:x"},
      {"unknown room, no alias", {}, entry("!r:x"), false, "Join", "!r:x", "!r:x"},
      {"joined by id", {room("!r:x")}, entry("!r:x", "#r:x"), false, "View", "!r:x", "#r:x"},
      {"an invitation is not joined", {room("!r:x", RoomKind::Invite)}, entry("!r:x", "#r:x"), false, "Join", "#r:x", "#r:x"},
      {"its alias on another joined room", {room("!other:x", RoomKind::Text, "#r:x")}, entry("!r:x", "#r:x"), false, "Join",
       "#r:x", "#r:x"},
      {"placeholder joined by alias", {room("!space:m", RoomKind::Space, featured_space_alias)}, directory::featured_placeholder(),
       false, "View", "!space:m", featured_space_alias},
      {"a join running", {}, entry("!r:x", "#r:x"), true, "Joining...", "#r:x", "#r:x"},
  };
  for (const Case& c : cases) {
    DiscoverRoot root;
    root.state.replace_room_list(c.rooms);
    // Running joins are recorded under the join target, alias first and id otherwise. A set keyed
    // by room id would not disable the button of an entry with an alias.
    if (c.joining) root.state.discover.joining_rooms.insert(c.entry.canonical_alias.value_or(c.entry.room_id));
    const directory::DirectoryCard card = directory::build_directory_card(root.state, c.entry);
    EXPECT_EQ(card.button_label, c.label) << c.name;
    EXPECT_EQ(card.action_id, c.action) << c.name;
    EXPECT_EQ(card.address, c.address) << c.name;
    EXPECT_EQ(card.button_enabled, !c.joining) << c.name;
    // Only "View" is a secondary button; "Joining..." stays primary although it is disabled.
    EXPECT_EQ(card.button_primary, std::string(c.label) != "View") << c.name;
  }
}

// Covers the card's text helpers and the avatar colours. The largest 64-bit number checks the
// grouping over its full range, and the count keeps the plural even for one member.
TEST(DirectoryCards, TextsInitialsAndColours) {
  for (auto [n, text] : {std::pair<std::uint64_t, const char*>{0, "0"}, {1, "1"}, {999, "999"}, {1000, "1,000"},
                         {1234567, "1,234,567"}, {18446744073709551615ull, "18,446,744,073,709,551,615"}})
    EXPECT_EQ(directory::format_thousands(n), text);
  // An empty name gives "#" here, unlike the "?" of the general name initial.
  for (auto [name, initial] : {std::pair{"alpha", "A"}, {"", "#"}, {"\u00dfeta", "SS"}, {"\xF0\x9F\x8D\xBA bar", "\xF0\x9F\x8D\xBA"},
                               {"#lobby", "#"}})
    EXPECT_EQ(directory::directory_initial(name), initial) << name;
  // Runs of blanks and line breaks collapse to one space and the ends are trimmed, so a topic of
  // blanks alone becomes empty.
  EXPECT_EQ(directory::one_line("  Ale\n\tand   songs \r\n"), "Ale and songs");
  EXPECT_EQ(directory::one_line(" \n "), "");

  DiscoverRoot root;
  DirectoryRoom one = entry("!r:x");
  one.joined_members = 1;
  one.topic = "Barrels\nand songs";
  const directory::DirectoryCard card = directory::build_directory_card(root.state, one);
  EXPECT_EQ(card.members_text, "1 members");
  EXPECT_EQ(card.topic, "Barrels and songs");

  // No key: the third colour. Dark text wherever it contrasts more than white: on all but the blurple.
  EXPECT_EQ(directory::directory_avatar_colours(""), (std::pair<std::uint32_t, std::uint32_t>{0x57F287, 0x111214}));
  const std::vector<std::uint32_t> palette{0x5865F2, 0x99AAB5, 0x57F287, 0xED4245, 0xEB459E, 0xFEE75C, 0x3498DB};
  // The keys are checked for membership in the palette, not for a particular colour, so the test
  // doesn't fix which key gets which one.
  for (const char* key : {"!a:x", "!b:x", "!c:x", "!d:x", "!e:x", "!f:x", "!g:x", "!h:x"}) {
    auto [background, text] = directory::directory_avatar_colours(key);
    EXPECT_NE(std::find(palette.begin(), palette.end(), background), palette.end()) << key;
    EXPECT_EQ(text, background == 0x5865F2 ? 0xFFFFFFu : 0x111214u)
        << key << " " << std::hex << background;
    // The colour must depend on the key alone; otherwise an avatar could change colour between two
    // builds of the page.
    EXPECT_EQ(directory::directory_avatar_colours(key), directory::directory_avatar_colours(key));
  }
}

// The count stays between 1 and 4, even at width 0 or 5000. Larger text needs wider cards: a width
// of 1320 holds 4 columns at 80 percent, 3 at 100 and 2 at 160. The pair 905 and 906 marks the
// exact step from one column to two at normal size.
TEST(DirectoryCards, ColumnsFollowTheWidthAndTextSize) {
  struct Case {
    double width;
    int percent;
    int columns;
  };
  for (const Case c : {Case{400, 100, 1}, Case{0, 100, 1}, Case{1320, 100, 3}, Case{1320, 160, 2}, Case{1320, 80, 4},
                       Case{5000, 100, 4}, Case{906, 100, 2}, Case{905, 100, 1}})
    EXPECT_EQ(directory::discover_columns(c.width, c.percent), c.columns) << c.width << " at " << c.percent;
}

// One state is changed step by step and the snapshot rebuilt after each step, so later checks
// depend on the values set earlier.
TEST(DiscoverPage, WhatShowsInEachState) {
  // Featured, signed out: the placeholder alone, no homeserver row, no empty text, no paging.
  RootState signed_out;
  signed_out.main_view = MainView::Directory;
  DiscoverSnapshot s = directory::build_discover_snapshot(signed_out, false);
  // No selected server means the featured page.
  EXPECT_TRUE(s.featured);
  ASSERT_EQ(s.cards.size(), 1u);
  // Without the space in the room list, the placeholder's alias stands in for its room id.
  EXPECT_EQ(s.cards[0].room_id, featured_space_alias);
  EXPECT_EQ(s.cards[0].title, "Tovren");
  EXPECT_EQ(s.cards[0].members_text, "0 members");
  EXPECT_TRUE(s.cards[0].is_space);
  EXPECT_FALSE(s.homeserver_row);
  EXPECT_FALSE(s.show_empty);
  EXPECT_FALSE(s.show_paging);
  EXPECT_TRUE(s.featured_row.selected);

  // A server page: the homeserver row once (the list skips its name), rows selected by key.
  DiscoverRoot root;
  DiscoverState& d = root.state.discover;
  d.servers = {"matrix.org", "home.org", "kde.org"};
  d.selected_server = "home.org";
  d.query = "ale";
  d.next_batch = "p24";
  s = directory::build_discover_snapshot(root.state, false);
  // The row is optional and is read on the next lines, so the test must stop here if it is
  // missing.
  ASSERT_TRUE(s.homeserver_row);
  EXPECT_EQ(s.homeserver_row->element_id, "discover-nav-home.org");
  EXPECT_TRUE(s.homeserver_row->selected);
  // Three servers are stored but two rows remain, because the homeserver is left out of the list.
  ASSERT_EQ(s.server_rows.size(), 2u);
  EXPECT_EQ(s.server_rows[0].label, "matrix.org");
  EXPECT_FALSE(s.server_rows[0].selected);
  EXPECT_FALSE(s.featured_row.selected);
  EXPECT_EQ(s.heading, "Results for \"ale\"");
  EXPECT_TRUE(s.show_empty) << "no results, nothing running, no error";
  EXPECT_TRUE(s.show_paging);
  // Each paging button follows its own token: a next token alone shows the row with only the
  // forward button enabled.
  EXPECT_FALSE(s.previous_enabled);
  EXPECT_TRUE(s.next_enabled);
  EXPECT_TRUE(s.cards.empty());

  // Loading: neither the empty text nor the paging row; an error: the same, with its text.
  d.discover_loading = true;
  s = directory::build_discover_snapshot(root.state, false);
  EXPECT_TRUE(s.loading);
  EXPECT_FALSE(s.show_empty);
  EXPECT_FALSE(s.show_paging);
  d.discover_loading = false;
  // The next token "p24" is still set here, so it is the error that hides the paging row.
  d.directory_error = "Could not load communities: down";
  s = directory::build_discover_snapshot(root.state, false);
  EXPECT_EQ(s.error, "Could not load communities: down");
  EXPECT_FALSE(s.show_empty);
  EXPECT_FALSE(s.show_paging) << "the kept tokens do not page while the error shows";

  d.query.clear();
  EXPECT_EQ(directory::build_discover_snapshot(root.state, false).heading, "Popular communities");
  root.state.main_view = MainView::Conversation;
  EXPECT_FALSE(directory::build_discover_snapshot(root.state, false).shown);
}

// Each started request raises the generation, and an outcome is applied only if it carries the
// current one. Every step uses a new RootUpdate, so its task count covers that step alone.
TEST(DiscoverRequests, OnlyTheCurrentRequestsOutcomeIsShown) {
  DiscoverRoot root;
  DiscoverState& d = root.state.discover;
  d.selected_server = "home.org";
  // The typed text lives apart from the submitted query; submitting trims it and copies it over.
  d.pending_query = "   ";
  d.next_batch = "old-next";
  d.prev_batch = "old-prev";
  RootUpdate first(root.state);
  directory::submit_directory_search(first);
  EXPECT_EQ(d.query, "") << "spaces alone submit no query";
  ASSERT_EQ(first.tasks.size(), 1u);
  EXPECT_EQ(first.tasks[0].name, "directory_search");
  EXPECT_TRUE(d.discover_loading);
  EXPECT_FALSE(d.next_batch) << "a submitted search starts at the first page";
  // Kept to play the first request's answer after the second request has started.
  const std::uint64_t older = d.discover_generation;

  RootUpdate second(root.state);
  // Changing the filter starts a request of its own, which makes the one above stale.
  directory::set_directory_filter(second, DirectoryFilter::Spaces);
  const std::uint64_t newer = d.discover_generation;
  EXPECT_GT(newer, older);

  // The first answer arrives late: nothing changes, not even the loading line.
  RootUpdate late(root.state);
  directory::apply_directory_outcome(late, older, DirectoryPage{{entry("!old:x")}, "n", std::nullopt});
  EXPECT_TRUE(d.results.empty());
  // The newer request is still running, so a stale answer must not end its loading state.
  EXPECT_TRUE(d.discover_loading);

  RootUpdate arrived(root.state);
  directory::apply_directory_outcome(arrived, newer, DirectoryPage{{entry("!b:x"), entry("!a:x")}, "p24", std::nullopt});
  EXPECT_FALSE(d.discover_loading);
  ASSERT_EQ(d.results.size(), 2u);
  EXPECT_EQ(d.results[0].room_id, "!b:x") << "the server's order";
  EXPECT_EQ(d.next_batch, std::optional<std::string>("p24"));

  // Next page, then a failure: Retry asks for the same page again; the error keeps the tokens.
  RootUpdate next(root.state);
  // The next token becomes the start of the new request, and the old results go at once, before an
  // answer arrives.
  directory::show_next_directory_page(next);
  EXPECT_EQ(d.since, std::optional<std::string>("p24"));
  EXPECT_TRUE(d.results.empty());
  RootUpdate failed(root.state);
  // The generation is read from the state at this moment, which makes the failure count as the
  // current request's outcome.
  directory::apply_directory_outcome(failed, d.discover_generation, std::unexpected(Error("M_UNKNOWN: down")));
  EXPECT_EQ(d.directory_error, std::optional<std::string>("Could not load communities: M_UNKNOWN: down"));
  EXPECT_EQ(d.next_batch, std::optional<std::string>("p24"));
  RootUpdate retry(root.state);
  // Retry reuses the stored start token, so a failure on a later page doesn't send the user back
  // to the first.
  directory::retry_directory_search(retry);
  EXPECT_EQ(d.since, std::optional<std::string>("p24"));
  EXPECT_FALSE(d.directory_error);
  ASSERT_EQ(retry.tasks.size(), 1u);

  // A page without tokens clears the previous page's.
  RootUpdate last(root.state);
  // Both tokens are replaced even when absent; a leftover "p24" would offer a page after the last
  // one.
  directory::apply_directory_outcome(last, d.discover_generation, DirectoryPage{{entry("!c:x")}, std::nullopt, std::nullopt});
  EXPECT_FALSE(d.next_batch);
  EXPECT_FALSE(d.prev_batch);

  // The same page size chosen again still restarts at the first page.
  d.since = "p48";
  d.prev_batch = "p0";
  RootUpdate limit(root.state);
  // 24 is also the default size, so the value doesn't change; the handler must restart and queue a
  // search regardless.
  directory::set_directory_page_limit(limit, 24);
  EXPECT_FALSE(d.since);
  EXPECT_FALSE(d.prev_batch);
  EXPECT_EQ(limit.tasks.size(), 1u);
}

// The session is checked after the selection is stored but before a request begins, so neither the
// loading flag nor the generation moves. A loading flag set here would stay on, since no task
// would end it.
TEST(DiscoverRequests, NothingStartsWithoutASession) {
  RootState state;
  state.main_view = MainView::Directory;
  RootUpdate u(state);
  directory::browse_directory_server(u, "kde.org");
  EXPECT_EQ(state.discover.selected_server, std::optional<std::string>("kde.org")) << "the selection still changes";
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_FALSE(state.discover.discover_loading);
  EXPECT_EQ(state.discover.discover_generation, 0u);
}

// The name may carry a port and may be a bracketed IPv6 address, but not a scheme or inner blanks.
// Blanks around it are trimmed and its letter case is kept. Port 65536 is refused as one above the
// largest possible port.
TEST(DiscoverServers, TheAddServerFormChecksTheName) {
  struct Case {
    const char* typed;
    const char* stored;  // null: refused
  };
  const Case cases[] = {
      {"https://matrix.org", nullptr}, {"example.org:8448", "example.org:8448"}, {"[::1]:8448", "[::1]:8448"},
      {"example.org:65536", nullptr},  {"exa mple.org", nullptr},             {"  spaced.org \t", "spaced.org"},
      {"", nullptr},                   {"Example.ORG", "Example.ORG"},
  };
  for (const Case& c : cases) {
    DiscoverRoot root;
    DiscoverState& d = root.state.discover;
    // The form is open and the filter is not the default, so that closing the one and resetting
    // the other can be seen.
    d.add_server_open = true;
    d.filter = DirectoryFilter::Rooms;
    const auto before = d.servers;
    RootUpdate u(root.state);
    directory::browse_directory_server(u, c.typed);
    if (!c.stored) {
      EXPECT_EQ(d.add_server_error, std::optional<std::string>("Enter a Matrix server name, such as matrix.org, without https://."))
          << c.typed;
      EXPECT_TRUE(d.add_server_open) << c.typed;
      // A refused name leaves the list, the open form and the tasks alone, so the user can correct
      // the text in place.
      EXPECT_EQ(d.servers, before) << c.typed;
      EXPECT_TRUE(u.tasks.empty()) << c.typed;
      continue;
    }
    EXPECT_FALSE(d.add_server_error) << c.typed;
    EXPECT_FALSE(d.add_server_open) << c.typed;
    // A new name goes to the end of the list, in the form it was stored, not as typed.
    EXPECT_EQ(d.servers.back(), c.stored) << c.typed;
    EXPECT_EQ(d.selected_server, std::optional<std::string>(c.stored)) << c.typed;
    EXPECT_EQ(d.filter, DirectoryFilter::All) << c.typed;
    EXPECT_EQ(u.tasks.size(), 1u) << c.typed;
  }

  // A name already listed is not listed twice, but is selected and searched; so is the homeserver.
  DiscoverRoot root;
  DiscoverState& d = root.state.discover;
  const std::size_t listed = d.servers.size();
  RootUpdate again(root.state);
  // Takes a name from the default list, which therefore must not be empty.
  directory::browse_directory_server(again, d.servers.front());
  EXPECT_EQ(d.servers.size(), listed);
  EXPECT_EQ(again.tasks.size(), 1u);
  RootUpdate home(root.state);
  directory::browse_directory_server(home, "home.org");
  // The homeserver is stored in the list like another name; the snapshot, not the handler, keeps
  // it from showing twice.
  EXPECT_EQ(d.servers.size(), listed + 1);
  const DiscoverSnapshot s = directory::build_discover_snapshot(root.state, false);
  EXPECT_EQ(s.server_rows.size(), listed) << "the homeserver has its own row";
  EXPECT_TRUE(s.homeserver_row && s.homeserver_row->selected);
}

// Whether a click opens or joins depends on the room list: a joined room or space opens, while an
// invitation or unknown target queues a join.
TEST(DiscoverJoins, OneJoinPerTargetAndListedRoomsOpen) {
  DiscoverRoot root;
  root.state.replace_room_list({room("!lobby:home.org"), room("!guild:home.org", RoomKind::Space), room("!inv:x", RoomKind::Invite)});
  DiscoverState& d = root.state.discover;
  RootUpdate u(root.state);
  directory::join_directory_room(u, "#cellar:x");
  // The first call records the target in joining_rooms straight away, and that entry, not the
  // queued task, stops the second call.
  directory::join_directory_room(u, "#cellar:x");
  ASSERT_EQ(u.tasks.size(), 1u) << "a second click while joining does nothing";
  EXPECT_EQ(u.tasks[0].name, "directory_join");
  EXPECT_TRUE(d.joining_rooms.contains("#cellar:x"));

  // An invitation is joined (accepted), not opened.
  RootUpdate invitation(root.state);
  directory::join_directory_room(invitation, "!inv:x");
  EXPECT_EQ(invitation.tasks.size(), 1u);

  // A listed space opens as the scope; a listed room in its scope; neither starts a join.
  auto joins = [](const RootUpdate& u) {
    return std::count_if(u.tasks.begin(), u.tasks.end(), [](const QueuedTask& t) { return t.name == "directory_join"; });
  };
  RootUpdate space(root.state);
  directory::join_directory_room(space, "!guild:home.org");
  EXPECT_EQ(joins(space), 0);
  EXPECT_EQ(root.state.scope, (NavigationScope{NavigationScope::Kind::Space, "!guild:home.org"}));
  EXPECT_NE(root.state.main_view, MainView::Directory);
  // Opening the space left the discover page, so the view is put back before the next click.
  root.state.main_view = MainView::Directory;
  RootUpdate lobby(root.state);
  directory::join_directory_room(lobby, "!lobby:home.org");
  EXPECT_EQ(joins(lobby), 0);
  EXPECT_EQ(root.state.selected_room_id, std::optional<std::string>("!lobby:home.org"));
  // The scope was the guild from the step above; opening a room outside it has to move the scope
  // back to Home.
  EXPECT_EQ(root.state.scope.kind, NavigationScope::Kind::Home);
}

// A finished join opens its room only if the generation is unchanged and the page is still shown;
// either change alone is enough to prevent it. The room list is replaced in each of these cases,
// also after a failed join.
TEST(DiscoverJoins, TheOutcomeKeepsTheSelectionByIdAndOpensOnlyOnTheSamePage) {
  struct Case {
    const char* name;
    bool succeeded;
    bool new_search;  // a search started while the join ran
    bool left_page;
    bool selected_room_stays;
    bool opened;
    bool page_error;
  };
  const Case cases[] = {
      {"joined on the same page", true, false, false, true, true, false},
      {"joined after a new search", true, true, false, true, false, false},
      {"joined after leaving the page", true, false, true, true, false, false},
      {"failed on the same page", false, false, false, false, false, true},
      {"failed after a new search", false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    DiscoverRoot root;
    RootState& state = root.state;
    state.replace_room_list({room("!a:x"), room("!b:x"), room("!c:x")});
    state.selected_room_id = "!b:x";
    DiscoverState& d = state.discover;
    d.selected_server = "home.org";
    // Two joins are running, so the test can tell removing the finished one from clearing the set.
    d.joining_rooms = {"#cellar:x", "#other:x"};
    const std::uint64_t generation = d.discover_generation;
    // Stands for a search started meanwhile; the saved generation is now one behind.
    if (c.new_search) ++d.discover_generation;
    if (c.left_page) state.main_view = MainView::Mentions;

    port::JoinedRooms out;
    if (c.succeeded) out.joined = std::string("!cellar:x");
    else out.joined = std::unexpected(Error("M_FORBIDDEN: not allowed"));
    // The new list moves "!b:x"; on failure it no longer holds it.
    if (c.selected_room_stays) out.rooms = {room("!cellar:x"), room("!c:x"), room("!b:x"), room("!a:x")};
    else out.rooms = {room("!a:x"), room("!c:x")};
    RootUpdate u(state);
    directory::apply_directory_join_result(u, "#cellar:x", generation, std::move(out));

    EXPECT_EQ(d.joining_rooms, (std::set<std::string>{"#other:x"})) << c.name;
    if (c.opened) {
      EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!cellar:x")) << c.name;
      EXPECT_EQ(state.main_view, MainView::Conversation) << c.name;
    } else if (c.selected_room_stays) {
      EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!b:x")) << c.name;
      // The selection is held by id and the index is worked out from the list: "!b:x" moved from
      // index 1 to 2. A selection kept by index would now point at "!c:x".
      EXPECT_EQ(state.selected_index(), std::optional<std::size_t>(2)) << c.name;
    } else {
      EXPECT_FALSE(state.selected_room_id) << c.name << ": a room gone from the list leaves no selection";
    }
    if (!c.succeeded) {
      // The status text reports the failure wherever the user is; the error on the page is set
      // only if no new search has replaced what it belongs to.
      EXPECT_EQ(state.status_text, "Could not join community: M_FORBIDDEN: not allowed") << c.name;
      EXPECT_EQ(d.join_error.has_value(), c.page_error) << c.name;
    }
  }

  // A failed read of the room list keeps the old list.
  DiscoverRoot root;
  root.state.replace_room_list({room("!a:x")});
  // The rooms field stays unset, which marks a failed read. Treating it as an empty list would
  // remove the user's rooms from view.
  port::JoinedRooms out;
  out.joined = std::unexpected(Error("down"));
  RootUpdate u(root.state);
  directory::apply_directory_join_result(u, "#cellar:x", 0, std::move(out));
  EXPECT_EQ(root.state.rooms.size(), 1u);
}

// Every field checked below is first given a value other than its default, so a field the reset
// forgets shows up.
TEST(DiscoverPage, SigningOutStartsThePageOverButKeepsTheSearchText) {
  DiscoverRoot root;
  DiscoverState& d = root.state.discover;
  d.servers.push_back("added.org");
  d.selected_server = "added.org";
  d.page_limit = 96;
  d.filter = DirectoryFilter::Spaces;
  d.results = {entry("!r:x")};
  d.joining_rooms = {"#r:x"};
  d.discover_loading = true;
  d.pending_query = "ale";
  d.discover_generation = 7;
  sign_in::clear_session_state(root.state);
  // The same object as d, read again through a const name after the reset.
  const DiscoverState& fresh = root.state.discover;
  EXPECT_EQ(fresh.servers, default_directory_servers());
  EXPECT_FALSE(fresh.selected_server);
  EXPECT_EQ(fresh.page_limit, 24u);
  EXPECT_EQ(fresh.filter, DirectoryFilter::All);
  EXPECT_TRUE(fresh.results.empty());
  EXPECT_TRUE(fresh.joining_rooms.empty());
  EXPECT_FALSE(fresh.discover_loading);
  EXPECT_EQ(fresh.pending_query, "ale");
  // The generation goes from 7 to 8 instead of back to 0. Starting over would let a later request
  // reach 7 again, and an answer from the old session would then be taken for its own.
  EXPECT_EQ(fresh.discover_generation, 8u) << "outcomes still on their way are dropped";
}

}  // namespace
}  // namespace tovren::ui::directory_test
