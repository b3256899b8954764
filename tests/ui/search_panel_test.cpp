// The message search panel on a plain root state: where a search looks, what the panel shows,
// which answers it keeps, and where opening a hit leaves the window.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/keyboard/quick_switch_toggle.h"
#include "ui/media_cache/avatar_image.h"
#include "ui/search/search_builder.h"
#include "search/index_store.h"
#include "ui/search/search_handlers.h"
#include "ui/search/search_jobs.h"
#include "root_fixtures.h"

namespace tovren::ui::search_panel_test {
namespace {

using Root = SignedInRoot;

// The name is the id without its first character, so "!r" is named "r" and labels can be predicted
// from the id. An empty id would make substr throw. Spaces use children to list the ids they
// contain.
RoomSummary room(const char* id, RoomKind kind, std::vector<std::string> children = {}) {
  RoomSummary r;
  r.id = id;
  r.name = std::string(id).substr(1);
  r.kind = kind;
  r.children = std::move(children);
  return r;
}

::tovren::search::MessageSearchResult hit(const char* room_id, const char* event_id, std::uint64_t ts = 0) {
  ::tovren::search::MessageSearchResult h;
  // The room name is stored in the hit itself, apart from the room list, so a hit can still be
  // labelled when its room is not in the list.
  h.room_id = room_id;
  h.room_name = std::string(room_id).substr(1);
  h.event_id = event_id;
  h.sender = "@bob:hs.test";
  h.sender_name = "@bob:hs.test";
  h.body = "the word";
  // A range is a start and an exclusive end: in "the word", 4 to 8 covers "word". A test that
  // changes the body must set new ranges to fit it.
  h.match_ranges = {{4, 8}};
  h.timestamp = ts;
  return h;
}

::tovren::search::SearchOutcome outcome(std::vector<::tovren::search::MessageSearchResult> hits, std::uint64_t total) {
  ::tovren::search::SearchOutcome o;
  // The total is set apart from the number of hits, so a test can claim 612 matches while it
  // carries two rows.
  o.results = std::move(hits);
  o.total_matches = total;
  return o;
}

// A chosen space is walked down through its children, and the answer is a set of rooms that can
// hold messages. Spaces and invitations are walked or skipped but do not appear in it themselves.
TEST(SearchScope, ChosenSpacesIncludeTheirNestedRoomsOnly) {
  RootState state;
  // The two spaces name each other as children: !outer holds !inner, and !inner holds !outer. A
  // walk that did not remember the spaces it had visited would not end here. !d belongs to no
  // space, so it shows whether a chosen space lets in rooms from outside.
  state.replace_room_list({room("!outer", RoomKind::Space, {"!inner", "!a"}), room("!inner", RoomKind::Space, {"!b", "!c", "!outer"}),
                           room("!a", RoomKind::Text), room("!b", RoomKind::Text), room("!c", RoomKind::Direct),
                           room("!d", RoomKind::Voice), room("!inv", RoomKind::Invite)});
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::set<std::string> rooms;
  };
  // No entries means every conversation, yet entries that lead to no room mean an empty set.
  // Choosing just the invitation must therefore not widen the search to everything. From !inner
  // the cycle leads up to !outer and so also to !a, which is why both spaces give the same three
  // rooms.
  const Case cases[] = {
      {"nothing chosen: every conversation", {}, {"!a", "!b", "!c", "!d"}},
      {"a space with a nested space (and a cycle back)", {"!outer"}, {"!a", "!b", "!c"}},
      {"the nested space alone", {"!inner"}, {"!a", "!b", "!c"}},
      {"a room and an unknown id", {"!d", "!nowhere"}, {"!d"}},
      {"only an invitation", {"!inv"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search::resolve_search_scope(state, c.entries), c.rooms) << c.what;
}

// Sets a name that does not follow from the id, so ordering or filtering by name can be told apart
// from ordering or filtering by id.
RoomSummary named(const char* id, const char* name, RoomKind kind) {
  RoomSummary r = room(id, kind);
  r.name = name;
  return r;
}

// Returns the ids in the order the picker would list them. The chosen entries come from the panel
// in the state, so a caller sets scope_entries first.
std::vector<std::string> candidate_ids(const RootState& state, const std::string& filter) {
  std::vector<std::string> out;
  for (const RoomSummary* r : search::collect_scope_candidates(state, filter, state.search_panel.scope_entries)) out.push_back(r->id);
  return out;
}

TEST(SearchScopePicker, CandidatesAreFilteredAndOrderedChosenThenSpacesThenName) {
  RootState state;
  // The names are picked to collide: "alpha" and "Alpha" differ in case alone, and "alphabet"
  // extends both. The invitation shares its name with a direct chat, so a wrongly listed
  // invitation would show up as an extra id.
  state.replace_room_list({named("!b", "beta", RoomKind::Text), named("!ar", "alpha", RoomKind::Text),
                           named("!as", "Alpha", RoomKind::Space), named("!g", "general", RoomKind::Voice),
                           named("!inv", "alphabet", RoomKind::Invite), named("!al", "alphabet", RoomKind::Direct),
                           named("!z", "zed", RoomKind::Text)});
  struct Case {
    const char* what;
    std::vector<std::string> chosen;
    std::string filter;
    std::vector<std::string> ids;
  };
  // The sort keys apply in turn: chosen before not chosen, spaces before rooms, then the name
  // without regard to case. With !z and !as chosen, the space !as leads, !z follows as a chosen
  // room, and the rest run alpha, alphabet, beta, general. The order in which entries were chosen
  // plays no part.
  const Case cases[] = {
      {"no filter: spaces first, then names (a prefix first), no invitation", {}, "", {"!as", "!ar", "!al", "!b", "!g", "!z"}},
      {"a chosen room moves above the space of the same name", {"!ar"}, "alp", {"!ar", "!as", "!al"}},
      {"chosen in the order of the other keys", {"!z", "!as"}, "", {"!as", "!z", "!ar", "!al", "!b", "!g"}},
      {"the filter is lower-cased", {}, "Gen", {"!g"}},
      {"the id matches when the name does not", {}, "!Z", {"!z"}},
      {"nothing matches", {}, "nowhere", {}},
  };
  for (const Case& c : cases) {
    state.search_panel.scope_entries = c.chosen;
    EXPECT_EQ(candidate_ids(state, c.filter), c.ids) << c.what;
  }
}

// Follows the picker from opening to closing: a row adds or removes one scope entry, each change
// restarts the search from its first page, and the snapshot turns the same state into titles and
// labels.
TEST(SearchScopePicker, RowsToggleTheScopeAndThePickerStaysOpen) {
  Root root;
  root.state.replace_room_list({named("!r", "general", RoomKind::Text), named("!s", "Guild", RoomKind::Space),
                                named("!d", "Bob", RoomKind::Direct)});
  root.state.main_view = MainView::Conversation;
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);
  search::open_search_all_rooms(u, false);
  // The store is set after the panel opened, since opening without one starts no search. From here
  // on a scope change can start a search, which the searching flag below relies on.
  panel.store = ::tovren::search::new_memory_only_store(std::string(64, 'a'));
  // A leftover filter is planted so that the empty filter after opening the picker proves a reset
  // and not just an untouched default.
  panel.scope_filter = "left from before";
  search::toggle_search_scope_menu(u);
  search::toggle_search_scope_picker(u);
  EXPECT_EQ(panel.open_menu, SearchMenu::ChooseChannels) << "one card at a time: the scope menu gave way";
  EXPECT_EQ(panel.scope_filter, "") << "the picker opens unfiltered";

  // The duplicate "!s" checks that removal works by value and not by first position. If one copy
  // stayed, the row would still count as selected after the user removed it.
  panel.scope_entries = {"!s", "!r", "!s"};
  // The selection and the limit are moved off their starting values, so the checks after the
  // toggle can see them being reset.
  panel.selected = 3;
  panel.result_limit = 150;
  // Taken before the toggle. An opening in progress carries this number, and a higher one
  // afterwards makes its answer no longer match.
  const std::uint64_t opening = panel.open_generation;
  search::toggle_search_scope_entry(u, "!s");
  EXPECT_EQ(panel.scope_entries, std::vector<std::string>{"!r"}) << "every copy goes";
  EXPECT_EQ(panel.open_menu, SearchMenu::ChooseChannels);
  EXPECT_EQ(panel.selected, 0u);
  EXPECT_EQ(panel.result_limit, search_page_size);
  EXPECT_GT(panel.open_generation, opening) << "a hit still opening is dropped";
  EXPECT_TRUE(panel.searching);
  // An id that is not yet in the scope is appended at the end, so the entries keep the order of
  // choosing even though the picker's rows are sorted.
  search::toggle_search_scope_entry(u, "!d");
  EXPECT_EQ(panel.scope_entries, (std::vector<std::string>{"!r", "!d"}));

  const search::SearchPanelSnapshot s = search::build_search_panel_snapshot(root.state);
  ASSERT_EQ(s.scope_options.size(), 3u);
  // Bob and general are chosen and come first, by name. The space would lead among equals, but it
  // was removed above and so falls below both chosen rows.
  EXPECT_EQ(s.scope_options[0].title, "DM: Bob (selected)");
  EXPECT_EQ(s.scope_options[0].accessible_label, "Remove Bob");
  EXPECT_EQ(s.scope_options[1].title, "Room: general (selected)");
  EXPECT_EQ(s.scope_options[2].title, "Space: Guild");
  EXPECT_EQ(s.scope_options[2].accessible_label, "Add Guild");
  EXPECT_EQ(s.scope_options[2].element_id, "search-location-!s");
  EXPECT_EQ(s.scope_label, "In: 2 selected locations");

  // "gui" matches "Guild" without regard to case and leaves one row. The filter narrows the rows
  // alone; the two chosen entries stay in the scope.
  search::set_search_scope_filter(u, "gui");
  EXPECT_EQ(search::build_search_panel_snapshot(root.state).scope_options.size(), 1u);
  search::close_search_menus(u);
  EXPECT_EQ(panel.open_menu, SearchMenu::None);
  // The rows are built just while the picker is open, so a closed picker costs the snapshot no
  // candidate list.
  EXPECT_TRUE(search::build_search_panel_snapshot(root.state).scope_options.empty());
}

// Checks the snapshot alone: the state is filled in by hand and no handler runs, so each text
// follows directly from the panel's fields.
TEST(SearchPanel, LabelsEmptyStatesAndMoreResults) {
  RootState state;
  state.replace_room_list({room("!r", RoomKind::Text), room("!dm", RoomKind::Direct), room("!s", RoomKind::Space)});
  state.main_view = MainView::Conversation;
  SearchPanelState& panel = state.search_panel;
  // The open flag and the conversation view are both needed for the snapshot to report an open
  // panel; the last check of this test takes the view away.
  panel.open = true;
  struct Case {
    const char* what;
    std::vector<std::string> scope;
    std::string query;
    const char* label;
    const char* title;
    const char* hint;
    bool broaden;
  };
  // A query of blanks counts as no query, and then the offer to broaden stays off even with a
  // narrowed scope. With a query, the offer appears for any chosen entry, including an id that is
  // no longer in the list, which is labelled by the raw id.
  const Case cases[] = {
      {"no query", {"!r"}, "  ", "In: #r", "Search your conversations", "Enter a word or phrase to find a message.", false},
      {"all channels", {}, "x", "In: All channels", "No matching messages", "Try another term or adjust your filters.", false},
      {"a direct chat", {"!dm"}, "x", "In: @dm", "No matching messages", "Try another term or search all conversations.", true},
      {"a space", {"!s"}, "x", "In: Space: s", "No matching messages", "Try another term or search all conversations.", true},
      {"a gone room", {"!gone"}, "x", "In: !gone", "No matching messages", "Try another term or search all conversations.", true},
      {"two places", {"!r", "!s"}, "x", "In: 2 selected locations", "No matching messages",
       "Try another term or search all conversations.", true},
  };
  // The outcome is still the default one without hits, which is why each case must show the empty
  // state.
  for (const Case& c : cases) {
    panel.scope_entries = c.scope;
    panel.query = c.query;
    const search::SearchPanelSnapshot s = search::build_search_panel_snapshot(state);
    EXPECT_EQ(s.scope_label, c.label) << c.what;
    EXPECT_TRUE(s.empty_shown) << c.what;
    EXPECT_EQ(s.empty_title, c.title) << c.what;
    EXPECT_EQ(s.empty_hint, c.hint) << c.what;
    EXPECT_EQ(s.broaden_shown, c.broaden) << c.what;
  }

  // The first timestamp is in milliseconds and falls exactly on the start of 2026 in UTC. The
  // second lies millions of years ahead, where the formatter gives an empty text and no made-up
  // date. The second room, !x, is not in the list, so its name has to come from the hit.
  panel.outcome = outcome({hit("!r", "$1", 1767225600000), hit("!x", "$2", 400000000000000000)}, 612);
  // The limit is already at its maximum of 500, while the total of 612 says that more matches
  // exist, so the button remains.
  panel.result_limit = 500;
  panel.selected = 1;
  search::SearchPanelSnapshot s = search::build_search_panel_snapshot(state);
  EXPECT_FALSE(s.empty_shown);
  EXPECT_EQ(s.toolbar_text, "612 results");
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0].element_id, "search-hit-!r-$1");
  EXPECT_EQ(s.rows[0].time_text, "2026-01-01 00:00 UTC");
  EXPECT_EQ(s.rows[0].accessible_label, "@bob:hs.test in r, 2026-01-01 00:00 UTC: the word");
  EXPECT_EQ(s.rows[1].room_name, "x") << "the name the index kept";
  // The match range becomes a highlighted span with inline colours, and the text before it stays
  // outside. The same range also yields the plain matched words in matches.
  EXPECT_EQ(s.rows[0].snippet_html, "the <span style=\"background-color:#57C7A1;color:#111214\">word</span>");
  EXPECT_EQ(s.rows[0].matches, std::vector<std::string>{"word"});
  EXPECT_EQ(s.rows[1].time_text, "") << "no calendar date: no time";
  EXPECT_TRUE(s.rows[1].selected);
  EXPECT_TRUE(s.more_shown);
  EXPECT_EQ(s.more_label, "Show more results") << "at 500 the button still searches again";

  // While a search runs, its text takes the place of the count, although the old hits and their
  // total are still in the outcome.
  panel.searching = true;
  EXPECT_EQ(search::build_search_panel_snapshot(state).toolbar_text, "Searching…");
  // The panel's own open flag is still true here. The snapshot also weighs the main view, so the
  // panel can return when the conversation view does.
  state.main_view = MainView::Mentions;
  EXPECT_FALSE(search::build_search_panel_snapshot(state).open) << "the panel belongs to the conversation view";
}

// Walks one panel through its whole life. The thread through it is search_generation: each new
// search raises it, answers carry the number they were asked under, and an answer with another
// number is ignored.
TEST(SearchPanel, OpeningSearchingAndClosing) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text), room("!s", RoomKind::Space, {"!r"})});
  root.state.selected_room_id = "!r";
  root.state.main_view = MainView::Conversation;
  root.state.members.visible = true;
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);

  // The flag stands for a layer above the panels. It is lowered again right after the refusal,
  // because the same call has to succeed next.
  root.state.layers.verification = true;
  search::open_search_for_room(u, "!r");
  EXPECT_FALSE(panel.open) << "a dialog above the panels keeps it closed";
  root.state.layers.verification = false;

  search::open_search_for_room(u, search::searchable_selected_room(root.state));
  EXPECT_TRUE(panel.open);
  EXPECT_FALSE(root.state.members.visible) << "the member list makes way";
  EXPECT_EQ(panel.scope_entries, std::vector<std::string>{"!r"});
  EXPECT_FALSE(panel.searching) << "no index yet: nothing is searched";
  // Set after the panel opened, so the check above saw a panel without an index and the edits
  // below can start real searches.
  panel.store = ::tovren::search::new_memory_only_store(std::string(64, 'a'));

  search::set_search_query(u, "wor");
  // The number belongs to the first edit's pause. The second edit raises the generation, which
  // turns this into the number of an outdated search.
  const std::uint64_t first = panel.search_generation;
  search::set_search_query(u, "word");
  EXPECT_TRUE(panel.searching);
  EXPECT_EQ(u.effects.size(), 2u) << "each change waits for a pause";
  // Emptied so that the counts below show just what run_message_search adds.
  u.tasks.clear();
  // Running with the outdated number is what happens when the first pause ends after the second
  // edit. Without the comparison, both "wor" and "word" would be searched.
  search::run_message_search(u, first);
  EXPECT_TRUE(u.tasks.empty()) << "a pause that a later change replaced runs nothing";
  search::run_message_search(u, panel.search_generation);
  ASSERT_EQ(u.tasks.size(), 1u);

  // The hits are put in by hand, with "$b" selected, so the next two answers have something to
  // leave alone or to replace.
  panel.outcome = outcome({hit("!r", "$a"), hit("!r", "$b")}, 2);
  panel.selected = 1;
  search::apply_search_outcome(u, first, outcome({hit("!r", "$stale")}, 1));
  EXPECT_EQ(panel.outcome.results.size(), 2u) << "an older search's answer is dropped";
  // This answer carries the current number, so it is taken: it ends the search and replaces the
  // hits. The selection follows the event id, and "$b" is at index 1 of the new list.
  search::apply_search_outcome(u, panel.search_generation, outcome({hit("!r", "$c"), hit("!r", "$b"), hit("!r", "$a")}, 3));
  EXPECT_FALSE(panel.searching);
  EXPECT_EQ(panel.selected, 1u) << "the selected hit stays selected where it moved";
  // False moves up and true moves down. From 1 of three hits, two steps up go to 0 and then round
  // to 2; one step down then goes round to 0.
  EXPECT_TRUE(search::select_search_result(u, false));
  EXPECT_TRUE(search::select_search_result(u, false));
  EXPECT_EQ(panel.selected, 2u) << "Up from the first goes to the last";
  EXPECT_TRUE(search::select_search_result(u, true));
  EXPECT_EQ(panel.selected, 0u) << "Down from the last goes to the first";

  // "Show more results": 50 more a click up to 500; at 500 each click runs the search again with
  // 500; with the panel closed the limit stays and the search is still asked for.
  panel.result_limit = 450;
  // The first click adds 50 to 450; the second would reach 550 and is held at 500. The limit alone
  // cannot show that the second click did anything, so the generation is compared on each turn.
  for (std::uint32_t expected : {500u, 500u}) {
    const std::uint64_t before = panel.search_generation;
    search::show_more_search_results(u);
    EXPECT_EQ(panel.result_limit, expected);
    EXPECT_GT(panel.search_generation, before) << "the search did not run again";
  }

  // A search is started just to have one under way when the panel closes. Closing raises the
  // generation, so the error that arrives with the saved number leaves no notice.
  search::start_message_search(u);
  const std::uint64_t running = panel.search_generation;
  search::close_search_panel(u);
  EXPECT_FALSE(panel.open);
  search::apply_search_outcome(u, running, std::unexpected(Error("late")));
  EXPECT_FALSE(panel.notice) << "an answer after closing is dropped";
  // Reopening keeps the query but not the scope or the grown limit: the single room gives way to
  // all rooms and 500 goes back to one page.
  search::open_search_all_rooms(u, false);
  EXPECT_EQ(panel.query, "word") << "the panel comes back as it was left";
  EXPECT_TRUE(panel.scope_entries.empty());
  EXPECT_EQ(panel.result_limit, search_page_size);
  // The number is read after reopening, so this failure counts as the current search's answer. It
  // sets the notice and leaves the three earlier hits in place.
  search::apply_search_outcome(u, panel.search_generation, std::unexpected(Error("M_UNKNOWN: down")));
  EXPECT_EQ(panel.notice, "Search failed: M_UNKNOWN: down");
  EXPECT_EQ(panel.outcome.results.size(), 3u) << "a failure keeps the hits";

  // A bare RootState is used in place of the signed-in fixture, and opening must then do nothing.
  RootState signed_out;
  RootUpdate none(signed_out);
  search::open_search_all_rooms(none, false);
  EXPECT_FALSE(signed_out.search_panel.open);
}

// Opening a hit has two halves: open_search_result queues one task, and apply_opened_search_result
// takes the page it fetched. The test calls the second half itself with a prepared page, so it can
// change the panel in between.
TEST(SearchPanel, OpeningAHitShowsItInItsConversation) {
  port::ContextPage page;
  // The hit sits in the middle, at index 1, with a neighbour on each side. That index is the row
  // the timeline is asked to scroll to.
  page.page.messages.resize(3);
  page.page.messages[0].event_id = "$before";
  page.page.messages[1].event_id = "$hit";
  page.page.messages[2].event_id = "$after";
  page.older = std::string();  // from the stretch's oldest message
  page.newer = "t-new";
  struct Case {
    const char* what;
    const char* room_id;
    const char* event_id;
    bool stale;
    std::optional<std::string> notice;
    bool opened;
  };
  // The cases differ in what they leave behind: an overtaken opening ends silently, while a page
  // without the hit or a room that is gone gives a notice. In none of the three does the selected
  // room change.
  const Case cases[] = {
      {"a hit in a listed room", "!s", "$hit", false, std::nullopt, true},
      {"a later opening started", "!s", "$hit", true, std::nullopt, false},
      {"the page lacks the hit", "!s", "$other", false, std::string(search::hit_unavailable_text), false},
      {"a room no longer joined", "!gone", "$hit", false, std::string(search::hit_room_gone_text), false},
  };
  // Each case gets a fresh root, because a successful opening changes the selected room, the
  // timeline and the panel.
  for (const Case& c : cases) {
    Root root;
    root.state.replace_room_list({room("!r", RoomKind::Text), room("!s", RoomKind::Text)});
    root.state.selected_room_id = "!r";
    root.state.main_view = MainView::Conversation;
    SearchPanelState& panel = root.state.search_panel;
    panel.open = true;
    // The hit under test is the second row, so an opening that ignored the index would ask for
    // "$x" in the wrong room.
    panel.outcome = outcome({hit("!r", "$x"), hit(c.room_id, c.event_id)}, 2);
    RootUpdate u(root.state);
    // The task is queued even for a room that is not in the list; that is found out when the page
    // is applied.
    search::open_search_result(u, 1);
    ASSERT_EQ(u.tasks.size(), 1u) << c.what;
    EXPECT_TRUE(panel.opening_result);
    search::open_search_result(u, 0);
    EXPECT_EQ(u.tasks.size(), 1u) << "one opening at a time";
    // Built before the possible query edit, so it holds the number the opening started with,
    // together with the room and event it was for.
    const search::HitOpen open{panel.open_generation, c.room_id, c.event_id};
    // Editing the query raises the opening number. The page below then arrives under an old number
    // and must neither switch the room nor leave a notice.
    if (c.stale) search::set_search_query(u, "again");
    search::apply_opened_search_result(u, open, page);
    EXPECT_EQ(panel.notice, c.notice) << c.what;
    // The conversation starts at !r, so a selected !s means that the hit's room really was opened.
    EXPECT_EQ(root.state.selected_room_id == "!s", c.opened) << c.what;
    if (!c.opened) continue;
    EXPECT_TRUE(panel.open) << "the panel stays beside the conversation";
    EXPECT_TRUE(panel.result_opened);
    EXPECT_FALSE(panel.opening_result);
    // A page from the middle of the history leaves newer messages unloaded. The window keeps the
    // token for paging forward to them.
    ASSERT_TRUE(root.state.timeline.history_window);
    EXPECT_EQ(root.state.timeline.history_window->newer_token, "t-new");
    EXPECT_EQ(root.state.timeline.older_page_token, "") << "older pages start from the oldest shown message";
    EXPECT_EQ(root.state.timeline.highlighted_event_id, "$hit");
    EXPECT_EQ(root.state.timeline.scroll_request.place.first_row, 1u);
  }
}

// A history cursor records how far a room's history was read. It is accepted just from the job
// whose number is current, so a replaced job cannot write progress into the index that is being
// rebuilt.
TEST(SearchPanel, HistoryCursorsOfAReplacedIndexingJobAreDropped) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text)});
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);
  panel.store = ::tovren::search::new_memory_only_store(std::string(64, 'a'));
  search::index_downloaded_history(u);
  ASSERT_TRUE(panel.indexing_running);
  // The first job's number is kept so that it can report once in time and once after the rebuild.
  const std::uint64_t job = panel.indexing_generation;
  EXPECT_TRUE(search::keep_history_cursor(panel, job, "!r", "t1"));
  EXPECT_EQ(panel.history_cursors.at("!r"), "t1");
  // The rebuild does two things the next checks depend on: it empties the cursors, and it makes
  // the earlier job's number outdated.
  search::rebuild_search_index(u);
  EXPECT_TRUE(panel.history_cursors.empty()) << "a rebuild forgets every cursor";
  // The return value tells the job that its cursor was refused. The map must stay empty as well,
  // or the new job would seem to have read !r up to a point it did not reach.
  EXPECT_FALSE(search::keep_history_cursor(panel, job, "!r", "t-stale")) << "the old job's cursor is dropped";
  EXPECT_TRUE(panel.history_cursors.empty());
}

// Both dates are checked together before a search starts. A pair that fails leaves a notice and no
// results; a pair that passes clears the notice left by an earlier failure.
TEST(SearchPanel, DatesThatCannotBeReadAreShownInsteadOfSearching) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text)});
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);
  panel.store = ::tovren::search::new_memory_only_store(std::string(64, 'a'));
  search::open_search_all_rooms(u, false);
  ASSERT_TRUE(panel.open);
  struct Case {
    const char* after;
    const char* before;
    std::optional<std::string> notice;
  };
  // The thirtieth of February has the right shape but is no day of the calendar, so the shape
  // alone is not enough. Equal dates are refused because the end is exclusive: from 1 March to
  // before 1 March holds no day, while before 2 March holds one. Blanks around a date are ignored.
  const Case cases[] = {
      {"2026-02-30", "", "Use YYYY-MM-DD for dates, for example 2026-09-01"},
      {"", "2026/02/01", "Use YYYY-MM-DD for dates, for example 2026-09-01"},
      {"1969-12-31", "", "Dates must be on or after 1970-01-01"},
      {"2026-03-01", "2026-03-01", "The Before date must be later than the On or after date."},
      {" 2026-03-01 ", "2026-03-02", std::nullopt},
      {"", "2026-03-02", std::nullopt},
  };
  for (const Case& c : cases) {
    // Refilled for each case, since a refused pair empties the results and the next case could not
    // show that again.
    panel.outcome = outcome({hit("!r", "$a")}, 1);
    search::set_search_dates(u, c.after, c.before);
    EXPECT_EQ(panel.notice, c.notice) << c.after << " / " << c.before;
    // A notice and a running search exclude each other: exactly one of the two follows from each
    // pair of dates.
    EXPECT_EQ(panel.searching, !c.notice) << c.after << " / " << c.before;
    if (c.notice) {
      EXPECT_TRUE(panel.outcome.results.empty()) << "results are cleared";
    }
  }
}

// Loading older messages works on one room at a time. The snapshot decides from the scope, the
// room list, the room's cursor and whether a page is already loading.
TEST(SearchPanel, TheHistoryCardOffersOlderMessagesForOneRoomWhoseStartIsNotIndexed) {
  RootState state;
  state.replace_room_list({room("!r", RoomKind::Text), room("!done", RoomKind::Text), room("!s", RoomKind::Space)});
  state.main_view = MainView::Conversation;
  SearchPanelState& panel = state.search_panel;
  panel.open = true;
  // A cursor entry has three states: a token means that more history can be read, an empty
  // optional means that the start is indexed, and no entry means that nothing is known yet.
  panel.history_cursors = {{"!r", "event-cache"}, {"!done", std::nullopt}};
  struct Case {
    const char* what;
    std::vector<std::string> scope;
    bool older_running;
    bool single_room;  // no "Select one room…" hint
    bool enabled;
  };
  // Shown and enabled are separate answers. A listed room that is fully indexed, or whose page is
  // still loading, keeps the card with the button off; a space, several rooms, no choice or an
  // unlisted id does not show it at all.
  const Case cases[] = {
      {"one room with more history", {"!r"}, false, true, true},
      {"one room never read", {"!gone"}, false, false, false},
      {"one room whose start is indexed", {"!done"}, false, true, false},
      {"a page already loading", {"!r"}, true, true, false},
      {"one space", {"!s"}, false, false, false},
      {"every conversation", {}, false, false, false},
      {"two rooms", {"!r", "!done"}, false, false, false},
  };
  for (const Case& c : cases) {
    panel.scope_entries = c.scope;
    panel.older_page_running = c.older_running;
    const search::SearchPanelSnapshot s = search::build_search_panel_snapshot(state);
    EXPECT_EQ(s.older_shown, c.single_room) << c.what;
    EXPECT_EQ(s.older_enabled, c.enabled) << c.what;
    // The stop button follows the loading flag alone, whatever the scope is.
    EXPECT_EQ(s.stop_shown, c.older_running) << c.what;
  }
  // A room of the list whose history was never read is offered: its start is not known to be indexed.
  state.replace_room_list({room("!r", RoomKind::Text), room("!new", RoomKind::Text)});
  panel.older_page_running = false;
  // This room is in the list but has no entry in the cursors. Unlike !gone above, it can be
  // offered, because the list knows it.
  panel.scope_entries = {"!new"};
  EXPECT_TRUE(search::build_search_panel_snapshot(state).older_enabled) << "no cursor known yet";

  // The outcome is replaced first and its counters are set afterwards; the other way round, the
  // assignment would wipe them.
  panel.outcome = outcome({}, 0);
  panel.outcome.messages_searched = 120;
  panel.outcome.conversations_searched = 3;
  panel.outcome.conversations_complete = 1;
  panel.outcome.locked_messages = 4;
  search::SearchPanelSnapshot s = search::build_search_panel_snapshot(state);
  EXPECT_EQ(s.coverage_text, "120 downloaded messages in 3 conversations. 1 conversations indexed to their available "
                             "beginning. Gaps may remain in downloaded history.");
  EXPECT_EQ(s.locked_text, "4 messages need room keys.");
  // With no locked messages the line is an empty text and not a sentence about zero messages.
  panel.outcome.locked_messages = 0;
  EXPECT_EQ(search::build_search_panel_snapshot(state).locked_text, "");
}

// Two jobs run at once, the indexing of downloaded history and the loading of an older page, and
// one stop must end both. Raising their numbers is what makes late answers from either of them
// fall away.
TEST(SearchPanel, StoppingTheHistoryLoadingDropsTheJobsAnswersAndKeepsTheResults) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text), room("!q", RoomKind::Text)});
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);
  panel.open = true;
  panel.store = ::tovren::search::new_memory_only_store(std::string(64, 'a'));
  panel.outcome = outcome({hit("!r", "$1")}, 1);
  search::index_downloaded_history(u);
  // The scope is narrowed before older messages are asked for, because that request needs exactly
  // one room. The indexing started above does not depend on it.
  panel.scope_entries = {"!r"};
  search::load_older_search_history(u);
  ASSERT_TRUE(panel.indexing_running && panel.older_page_running);
  // All three numbers are read before the stop, so the checks can tell the two that must move from
  // the one that must not.
  const std::uint64_t indexing = panel.indexing_generation, older = panel.older_page_generation;
  const std::uint64_t updates = panel.update_generation;
  search::stop_history_loading(u);
  EXPECT_FALSE(panel.indexing_running);
  EXPECT_FALSE(panel.older_page_running);
  EXPECT_EQ(panel.indexing_generation, indexing + 1);
  EXPECT_EQ(panel.older_page_generation, older + 1);
  // The index keeps following new messages after a stop, because the updates from sync are counted
  // under a number of their own.
  EXPECT_EQ(panel.update_generation, updates) << "the sync's updates go on";
  EXPECT_EQ(panel.status_text, "Loading stopped. Existing results are kept.");
  EXPECT_EQ(panel.outcome.results.size(), 1u);
  EXPECT_FALSE(search::keep_history_cursor(panel, indexing, "!r", "t")) << "the stopped job's cursor is dropped";
  // Nothing runs any more: the card offers no stop, and a new reading may start at once.
  EXPECT_FALSE(search::build_search_panel_snapshot(root.state).stop_shown);
  // A start after a stop must not be mistaken for one that is still running, so the flag has to be
  // set again by the same call.
  search::index_downloaded_history(u);
  EXPECT_TRUE(panel.indexing_running);
}

// A store that finishes opening replaces the one the older page was meant for. If the running flag
// survived that, the load button would stay disabled with no answer left to clear it.
TEST(SearchPanel, AStoreOpenedMeanwhileEndsTheOlderPageInProgress) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text)});
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);
  panel.open = true;
  panel.store = ::tovren::search::new_memory_only_store(std::string(64, 'a'));
  panel.scope_entries = {"!r"};
  search::load_older_search_history(u);
  ASSERT_TRUE(panel.older_page_running);
  // The opened store is handed over as if its task had just finished, while the older page is
  // still under way.
  search::apply_opened_search_store(u, search::OpenedStore{::tovren::search::new_memory_only_store(std::string(64, 'a'))});
  EXPECT_FALSE(panel.older_page_running) << "its answer is dropped, so it no longer counts as running";
  EXPECT_TRUE(search::build_search_panel_snapshot(root.state).older_enabled);
}

// Two flags place the panel: full_view puts it in the conversation's place, and result_opened says
// that a conversation chosen from it is on show. The open commands set them too, one room beside
// the conversation and all rooms in its place.
TEST(SearchPanel, TheExpandToggleAndTheOpenCommandsChooseWhereThePanelIs) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text), room("!q", RoomKind::Text)});
  root.state.main_view = MainView::Conversation;
  root.state.selected_room_id = "!r";
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);
  struct Case {
    const char* what;
    bool full_view, result_opened;
    bool full_after, opened_after;
  };
  const Case toggles[] = {
      {"beside the conversation: expands", false, false, true, false},
      {"beside an opened result: expands", false, true, true, false},
      {"expanded: collapses", true, false, false, false},
      {"expanded over an opened result: back beside it", true, true, true, false},
  };
  search::open_search_for_room(u, "!r");
  for (const Case& c : toggles) {
    // Both flags are written by hand before each toggle, so no case depends on where the one
    // before it ended.
    panel.full_view = c.full_view;
    panel.result_opened = c.result_opened;
    search::toggle_search_full_view(u);
    EXPECT_EQ(panel.full_view, c.full_after) << c.what;
    EXPECT_EQ(panel.result_opened, c.opened_after) << c.what;
  }
  search::open_search_all_rooms(u, false);
  EXPECT_TRUE(panel.full_view) << "every conversation: in the conversation's place";
  show_beside_opened_conversation(panel);  // what a room switch does to an open panel
  EXPECT_FALSE(panel.full_view);
  EXPECT_TRUE(panel.result_opened) << "the conversation chosen is shown beside the panel";
  search::open_search_all_rooms(u, true);
  EXPECT_TRUE(panel.full_view);
  EXPECT_FALSE(panel.result_opened);
  // Searching one room brings the panel back beside the conversation, although it was expanded a
  // moment earlier.
  search::open_search_for_room(u, "!r");
  EXPECT_FALSE(panel.full_view);
  // Once the panel is closed the toggle must leave the flag alone, or the next opening could start
  // from a view nobody chose.
  search::close_search_panel(u);
  search::toggle_search_full_view(u);
  EXPECT_FALSE(panel.full_view) << "a closed panel has no toggle";
}

// The open menu is a single value, so opening one card replaces another without a separate closing
// step. This test takes the history card through being opened, replaced, closed and dropped
// together with the panel.
TEST(SearchPanel, TheHistoryCardIsOneOfTheMenus) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text)});
  root.state.main_view = MainView::Conversation;
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate u(root.state);
  search::open_search_for_room(u, "!r");
  search::toggle_search_sort_menu(u);
  search::toggle_search_history_menu(u);
  EXPECT_EQ(panel.open_menu, SearchMenu::History) << "one menu at a time: the sort menu gave way";
  search::toggle_search_scope_menu(u);
  EXPECT_EQ(panel.open_menu, SearchMenu::Scope);
  search::toggle_search_history_menu(u);
  // Two hits are supplied so that Down would have somewhere to go; the refusal is therefore due to
  // the open card and not to an empty list.
  panel.outcome = outcome({hit("!r", "$1"), hit("!r", "$2")}, 2);
  EXPECT_FALSE(search::select_search_result(u, true)) << "the arrows do not move under an open menu";
  search::close_search_menus(u);
  EXPECT_EQ(panel.open_menu, SearchMenu::None);
  // Opened again so that closing the panel has a menu to clear.
  search::toggle_search_history_menu(u);
  search::close_search_panel(u);
  EXPECT_EQ(panel.open_menu, SearchMenu::None) << "a closed panel keeps no menu for its next opening";
}

// Each case is a list of commands run on a freshly opened panel. Besides the final menu, it checks
// where the last command sends the keyboard.
TEST(SearchPanel, OneMenuIsOpenAtATimeAndEachCommandOpensOrClosesItsOwn) {
  using Step = void (*)(RootUpdate&);
  // These lambdas capture nothing, so they convert to the plain function pointer type of Step and
  // can be stored in the table. A step that needed a captured value would not fit.
  const Step scope = [](RootUpdate& u) { search::toggle_search_scope_menu(u); };
  const Step picker = [](RootUpdate& u) { search::toggle_search_scope_picker(u); };
  const Step filter = [](RootUpdate& u) { search::toggle_search_filter_menu(u); };
  const Step author = [](RootUpdate& u) { search::toggle_search_author_menu(u); };
  const Step date = [](RootUpdate& u) { search::toggle_search_date_menu(u); };
  const Step sort = [](RootUpdate& u) { search::toggle_search_sort_menu(u); };
  const Step history = [](RootUpdate& u) { search::toggle_search_history_menu(u); };
  const Step oldest = [](RootUpdate& u) { search::sort_search_results(u, true); };
  const Step everywhere = [](RootUpdate& u) { search::search_everywhere(u); };
  const Step current = [](RootUpdate& u) { search::search_current_channel(u); };
  const Step done = [](RootUpdate& u) { search::close_search_menus(u); };
  const Step close_panel = [](RootUpdate& u) { search::close_search_panel(u); };
  struct Case {
    const char* what;
    std::vector<Step> steps;  // the last one's focus move is checked
    SearchMenu open;
    std::optional<std::string> focus;
  };
  // Opening a card with a text field focuses that field, while the scope, filter and history cards
  // leave the focus alone. Closing a card by its own button or by Done returns it to the query.
  // For example, scope then picker ends at the picker's filter field, and picker pressed twice
  // ends at the query.
  const std::vector<Case> cases = {
      {"the scope button opens its menu", {scope}, SearchMenu::Scope, std::nullopt},
      {"pressed again it closes, the query takes the focus", {scope, scope}, SearchMenu::None, "search-query"},
      {"choosing channels replaces the scope menu", {scope, picker}, SearchMenu::ChooseChannels, "search-scope-filter"},
      {"the picker's button closes the picker", {picker, picker}, SearchMenu::None, "search-query"},
      {"the scope button over the picker switches to the scope menu", {picker, scope}, SearchMenu::Scope, std::nullopt},
      {"the filter card replaces the sort menu, the keyboard staying", {sort, filter}, SearchMenu::AddFilter, std::nullopt},
      {"the filter button closes its card", {filter, filter}, SearchMenu::None, "search-query"},
      {"From replaces the filter card and takes the author field", {filter, author}, SearchMenu::Author, "search-author"},
      {"Date replaces the filter card and takes its first field", {filter, date}, SearchMenu::Date, "search-on-or-after"},
      {"From again closes its card", {author, author}, SearchMenu::None, "search-query"},
      {"Date over From switches cards", {author, date}, SearchMenu::Date, "search-on-or-after"},
      {"Done closes the date card", {date, done}, SearchMenu::None, "search-query"},
      {"the history card replaces the sort menu", {sort, history}, SearchMenu::History, std::nullopt},
      {"the history button closes its card", {history, history}, SearchMenu::None, "search-query"},
      {"choosing an order closes the sort menu", {sort, oldest}, SearchMenu::None, std::nullopt},
      {"all channels closes the scope menu", {scope, everywhere}, SearchMenu::None, std::nullopt},
      {"the current channel closes the scope menu", {scope, current}, SearchMenu::None, "search-query"},
      {"Done closes any card", {filter, done}, SearchMenu::None, "search-query"},
      {"closing the panel closes its card", {sort, close_panel}, SearchMenu::None, std::nullopt},
      {"a closed panel opens no card", {close_panel, scope}, SearchMenu::None, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Root root;
    root.state.replace_room_list({room("!r", RoomKind::Text)});
    root.state.selected_room_id = "!r";
    root.state.main_view = MainView::Conversation;
    {
      // The opening has an update object of its own, which is gone before the steps run, so its
      // effects cannot mix with theirs.
      RootUpdate opening(root.state);
      search::open_search_for_room(opening, "!r");
    }
    ASSERT_EQ(root.state.search_panel.open_menu, SearchMenu::None);
    // Runs all steps but the last. Writing i + 1 on the left avoids subtracting from an unsigned
    // size; a single step skips the loop. A case still needs at least one step, because back() is
    // called on the list below.
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) {
      RootUpdate u(root.state);
      c.steps[i](u);
    }
    // A new update for the last step, so that focus_target holds what this step asked for and
    // nothing from the steps before it.
    RootUpdate last(root.state);
    c.steps.back()(last);
    EXPECT_EQ(root.state.search_panel.open_menu, c.open);
    EXPECT_EQ(last.focus_target, c.focus);
    const search::SearchPanelSnapshot s = search::build_search_panel_snapshot(root.state);
    // The flags are booleans and add up as 0 or 1, so the sum counts the open cards. A sum of 2
    // would mean that two cards are drawn over each other. A new kind of card has to be added here
    // too.
    const int cards_shown = s.scope_menu_open + s.scope_picker_open + s.filter_menu_open + s.author_menu_open +
                            s.date_menu_open + s.sort_menu_open + s.history_menu_open;
    EXPECT_EQ(s.menu_open, cards_shown == 1);
    EXPECT_EQ(cards_shown, c.open == SearchMenu::None ? 0 : 1);
  }
}


// A dialog of the component kit, a ringing call and the overlays above the panels keep Ctrl+F and
// Ctrl+Shift+F from opening the panel; once they are gone it opens.
TEST(SearchPanel, OpeningIsRefusedUnderEveryLayerAboveThePanels) {
  // What may block the opening comes from two places: SearchOpening carries what the window
  // reports at the time of the shortcut, and the layers are part of the root state.
  struct Case {
    const char* what;
    search::SearchOpening window;
    void (*set)(RootState&);
  };
  // The first two cases block through the window argument, so their setters do nothing. The others
  // pass a default argument and raise a layer in the state.
  const std::vector<Case> cases = {
      {"a kit dialog", {.kit_dialog_open = true}, [](RootState&) {}},
      {"a ringing call", {.incoming_call = true}, [](RootState&) {}},
      {"the share source picker", {}, [](RootState& s) { s.layers.share_source_picker = true; }},
      {"the room settings", {}, [](RootState& s) { s.layers.room_settings = true; }},
      {"the message editor", {}, [](RootState& s) { s.layers.message_editor_overlay = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Root root;
    root.state.replace_room_list({room("!r", RoomKind::Text)});
    root.state.selected_room_id = "!r";
    root.state.main_view = MainView::Conversation;
    // The layer is raised before either command runs, and it stays up for both.
    c.set(root.state);
    RootUpdate u(root.state);
    search::open_search_for_room(u, "!r", c.window);
    EXPECT_FALSE(root.state.search_panel.open);
    // The second command is tried on the same root, since the refusal has to hold for both ways of
    // opening.
    search::open_search_all_rooms(u, false, c.window);
    EXPECT_FALSE(root.state.search_panel.open);
    // The counterpart to the refusals: with a default argument and no layer raised, the same
    // command opens the panel. Without it, a command that refused everything would pass.
    Root free;
    free.state.replace_room_list({room("!r", RoomKind::Text)});
    RootUpdate v(free.state);
    search::open_search_for_room(v, "!r", {});
    EXPECT_TRUE(free.state.search_panel.open) << "nothing above the panels: it opens";
  }
}

// Ctrl+K closes the panel before the quick switcher opens, and also when the switcher may not open.
TEST(SearchPanel, TheQuickSwitcherShortcutClosesThePanel) {
  // The two turns differ just in whether a call rings. The panel has to close in both, even though
  // the switcher opens in the first alone.
  for (const bool ringing : {false, true}) {
    SCOPED_TRACE(ringing ? "a call rings" : "nothing else is open");
    Root root;
    root.state.replace_room_list({room("!r", RoomKind::Text)});
    root.state.main_view = MainView::Conversation;
    RootUpdate u(root.state);
    search::open_search_for_room(u, "!r");
    ASSERT_TRUE(root.state.search_panel.open);
    // Read after the opening, so that a higher number later can come from nothing but the
    // shortcut.
    const std::uint64_t generation = root.state.search_panel.search_generation;
    const QuickSwitchToggle toggled = toggle_quick_switch(u, {.incoming_call = ringing});
    EXPECT_FALSE(root.state.search_panel.open);
    EXPECT_GT(root.state.search_panel.search_generation, generation) << "a search still running is dropped";
    EXPECT_EQ(toggled, ringing ? QuickSwitchToggle::Refused : QuickSwitchToggle::Opened);
    EXPECT_EQ(root.state.layers.quick_switcher, !ringing);
  }
}

// Up, Down and Enter in the query field work the results unless a card is open, or a conversation
// was opened beside the panel in a window narrower than 1100 pixels: there they go on to the window.
TEST(SearchPanel, TheArrowsStayWithTheConversationBesideANarrowPanel) {
  // The keys act when no card is open and either the window is wide or no conversation was opened
  // beside the panel. Of the five cases, a narrow window with an opened conversation and an open
  // card are the two that refuse.
  struct Case {
    const char* what;
    bool result_opened;
    bool wide;
    SearchMenu menu;
    bool act;
  };
  const std::vector<Case> cases = {
      {"a wide window", false, true, SearchMenu::None, true},
      {"a narrow window showing the panel alone", false, false, SearchMenu::None, true},
      {"a wide window with a conversation beside the panel", true, true, SearchMenu::None, true},
      {"a narrow window with a conversation beside the panel", true, false, SearchMenu::None, false},
      {"an open date card", false, true, SearchMenu::Date, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Root root;
    root.state.replace_room_list({room("!r", RoomKind::Text)});
    root.state.main_view = MainView::Conversation;
    SearchPanelState& panel = root.state.search_panel;
    RootUpdate u(root.state);
    search::open_search_for_room(u, "!r");
    // Three hits with the first one selected: a Down that acts moves to index 1, and one that is
    // refused leaves 0.
    panel.outcome = outcome({hit("!r", "$1"), hit("!r", "$2"), hit("!r", "$3")}, 3);
    panel.result_opened = c.result_opened;
    panel.open_menu = c.menu;
    // The query and the command are asked in turn and must agree. If they differed, a key could be
    // swallowed without moving the selection, or move it and also reach the window.
    EXPECT_EQ(search::search_keys_act(root.state, c.wide), c.act);
    EXPECT_EQ(search::select_search_result(u, true, c.wide), c.act);
    EXPECT_EQ(panel.selected, c.act ? 1u : 0u);
  }
}

// "+ Filter" offers "From" and "Date", each a card of its own; a chip opens its filter's card.
TEST(SearchPanel, EachFilterHasItsOwnCardAndItsChipOpensIt) {
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text)});
  root.state.main_view = MainView::Conversation;
  SearchPanelState& panel = root.state.search_panel;
  RootUpdate opening(root.state);
  search::open_search_for_room(opening, "!r");
  struct Case {
    const char* key;
    SearchMenu card;
  };
  // Both date chips lead to the same card, because the two dates are edited together.
  for (const Case& c : {Case{"author", SearchMenu::Author}, Case{"after", SearchMenu::Date}, Case{"before", SearchMenu::Date}}) {
    SCOPED_TRACE(c.key);
    // The sort menu is opened before each case, so the chip has to replace an open card and not
    // just fill an empty place.
    panel.open_menu = SearchMenu::Sort;
    RootUpdate u(root.state);
    search::edit_search_filter(u, c.key);
    EXPECT_EQ(panel.open_menu, c.card) << "a chip opens its card, whatever was open";
    EXPECT_EQ(u.focus_target, std::nullopt) << "the keyboard stays where it is";
    // The second call is where a chip differs from a menu button, which would close its card when
    // pressed again.
    search::edit_search_filter(u, c.key);
    EXPECT_EQ(panel.open_menu, c.card) << "a chip does not close its card";
  }
  panel.open_menu = SearchMenu::Date;
  const search::SearchPanelSnapshot s = search::build_search_panel_snapshot(root.state);
  EXPECT_TRUE(s.date_menu_open && s.menu_open);
  EXPECT_FALSE(s.author_menu_open || s.filter_menu_open);
}

// A result row draws the sender's picture as the room's member list holds it, once loaded; the
// tile otherwise, coloured by the sender's user id as every other place colours the person.
TEST(SearchPanel, AResultRowShowsTheSendersPictureOnceLoaded) {
  // The picture is found in steps: the hit's sender id leads to a member of the hit's room, the
  // member to an avatar address, and the address to a loaded image. If any step finds nothing, the
  // avatar is null and the tile is drawn.
  Root root;
  RoomSummary lounge = room("!r", RoomKind::Text);
  MemberSummary bob;
  bob.user_id = "@bob:hs.test";
  bob.name = "bob";
  bob.avatar_url = "mxc://hs.test/bob";
  // The members are filled in before the room goes into the list, because the braces copy lounge;
  // a later change to it would not reach the state.
  lounge.members = {bob};
  root.state.replace_room_list({lounge});
  root.state.main_view = MainView::Conversation;
  RootUpdate u(root.state);
  search::open_search_for_room(u, "!r");
  ::tovren::search::MessageSearchResult stranger = hit("!r", "$2");
  // This sender is not among the room's members, so the chain ends at its first step even after
  // images are loaded.
  stranger.sender = "@eve:hs.test";
  stranger.sender_name = "eve";
  root.state.search_panel.outcome = outcome({hit("!r", "$1"), stranger}, 2);
  search::SearchPanelSnapshot s = search::build_search_panel_snapshot(root.state);
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0].avatar, nullptr) << "not loaded yet: the tile";
  EXPECT_EQ(s.rows[0].sender, "@bob:hs.test");
  QImage decoded(64, 64, QImage::Format_ARGB32);
  decoded.fill(Qt::blue);
  const AvatarHandle picture = avatar::prepare_avatar_image(decoded);
  // Loaded images are keyed by the avatar address, here the one given to the member above. The
  // snapshot is a value, so it has to be built again before it can show the picture.
  root.state.loaded_images = std::make_shared<LoadedImages>(LoadedImages{{"mxc://hs.test/bob", picture}});
  s = search::build_search_panel_snapshot(root.state);
  EXPECT_EQ(s.rows[0].avatar, picture);
  EXPECT_EQ(s.rows[1].avatar, nullptr) << "a sender the room does not list keeps the tile";
  // The letter on the tile comes from the sender's name, upper-cased: "eve" gives "E".
  EXPECT_EQ(s.rows[1].initial, "E");
}

// A result shows its message as its row does: a plain body as it is (Markdown signs and all), a
// formatted one formatted; the spoken label says what is shown.
TEST(SearchPanel, AResultFormatsItsTextAsItsRowDoes) {
  // Two hits with the same text and the same match differ in the formatted flag, so any difference
  // between their rows comes from that flag.
  Root root;
  root.state.replace_room_list({room("!r", RoomKind::Text)});
  root.state.main_view = MainView::Conversation;
  RootUpdate u(root.state);
  search::open_search_for_room(u, "!r");
  ::tovren::search::MessageSearchResult plain = hit("!r", "$plain");
  plain.body = "bob **two** bold";
  // The match "bob" lies before the Markdown signs. Its offsets are therefore right whether or not
  // the signs are removed from the shown text.
  plain.match_ranges = {{0, 3}};
  ::tovren::search::MessageSearchResult rich = plain;
  rich.event_id = "$rich";
  rich.formatted = true;
  root.state.search_panel.outcome = outcome({plain, rich}, 2);
  const search::SearchPanelSnapshot s = search::build_search_panel_snapshot(root.state);
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_NE(s.rows[0].snippet_html.find("**two**"), std::string::npos) << s.rows[0].snippet_html;
  EXPECT_EQ(s.rows[0].snippet_html.find("<b>"), std::string::npos) << s.rows[0].snippet_html;
  // The label is checked by its ending, since the sender, room and time come before the text.
  EXPECT_TRUE(s.rows[0].accessible_label.ends_with(": bob **two** bold")) << s.rows[0].accessible_label;
  EXPECT_EQ(s.rows[1].snippet_html.find("**"), std::string::npos) << s.rows[1].snippet_html;
  // The word is looked for on its own, because tags may surround it once the signs are gone.
  EXPECT_NE(s.rows[1].snippet_html.find("two"), std::string::npos) << s.rows[1].snippet_html;
  EXPECT_TRUE(s.rows[1].accessible_label.ends_with(": bob two bold")) << s.rows[1].accessible_label;
  // Both rows must keep the highlight, so formatting the text must not lose the match range.
  for (const auto& row : s.rows) EXPECT_NE(row.snippet_html.find("background-color:#57C7A1"), std::string::npos) << "the match is lit";
}

}  // namespace
}  // namespace tovren::ui::search_panel_test
