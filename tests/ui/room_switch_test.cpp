// Switching conversations and paging back on a plain root state: the per-room timeline cache with
// its scroll position, the first-page fetch and its failure, the one-at-a-time older-page fetch with
// its filling sequence, and the room-list lookups.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/sidebar/sidebar_handlers.h"
#include "ui/timeline/room_switch.h"
#include "ui/timeline/timeline_cache_bound.h"

namespace tovren::ui::room_switch_test {
namespace {

using timeline::apply_older_page;
using timeline::apply_switched_room_page;
using timeline::load_older_messages;
using timeline::switch_to_room;

int session_marker = 0;
SessionHandle test_session() {
  return SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&session_marker));
}

RoomSummary room(std::string id, std::string membership = "join") {
  RoomSummary r;
  r.id = std::move(id);
  r.name = "Room " + r.id;
  r.membership = std::move(membership);
  return r;
}

ChatMessage message(std::string id) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:x";
  m.body = "body of " + m.event_id;
  m.event_type = "m.room.message";
  return m;
}

// Messages "<prefix>0" ... "<prefix>(n-1)", oldest first.
std::vector<ChatMessage> messages(const std::string& prefix, std::size_t n) {
  std::vector<ChatMessage> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(message(prefix + std::to_string(i)));
  return out;
}

RoomPage page(std::vector<ChatMessage> rows, std::optional<std::string> token) {
  RoomPage p;
  p.messages = std::move(rows);
  p.older_token = std::move(token);
  return p;
}

RootState signed_in(std::vector<RoomSummary> rooms) {
  RootState state;
  state.session = test_session();
  state.replace_room_list(std::move(rooms));
  return state;
}

std::vector<std::string> task_names(const RootUpdate& u) {
  std::vector<std::string> names;
  for (const QueuedTask& t : u.tasks) names.push_back(t.name);
  return names;
}

std::vector<std::string> shown_ids(const RootState& state) {
  std::vector<std::string> ids;
  for (const ChatMessage& m : *state.timeline.messages) ids.push_back(m.event_id);
  return ids;
}

std::size_t index_of(const RootState& state, const std::string& id) { return state.room_index.at(id); }

// A conversation left and opened again comes back from the cache with its rows, token and place,
// without a fetch; a page that arrives for a room the user left is dropped; the selection follows
// its room id through a reordered room list.
TEST(RoomSwitch, ComingBackRestoresRowsAndPlaceWithoutAFetch) {
  RootState state = signed_in({room("!a"), room("!b")});
  {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, "!a"));
    EXPECT_EQ(task_names(u), std::vector<std::string>{"load_switched_room"});
    EXPECT_EQ(state.timeline.loading_room_id, std::optional<std::string>("!a"));
    EXPECT_TRUE(state.timeline.messages->empty());
    EXPECT_EQ(state.main_view, MainView::Conversation);
  }
  {
    RootUpdate u(state);
    apply_switched_room_page(u, "!a", page(messages("a", 120), "older-a"));
    EXPECT_FALSE(state.timeline.loading_room_id);
    EXPECT_EQ(state.timeline.messages->size(), 120u);
    EXPECT_TRUE(u.tasks.empty()) << "120 rows need no filling";
  }
  state.timeline.message_menu_row = messages("a", 120)[7].event_id;  // a row's menu left open
  timeline::record_scroll(state, "!b", {3, 4.0f, false});  // a late report of another room: ignored
  timeline::record_scroll(state, "!a", {57, 12.5f, false});
  const std::uint64_t before = state.timeline.scroll_request.number;
  {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, "!b"));
    EXPECT_EQ(task_names(u), std::vector<std::string>{"load_switched_room"});
  }
  EXPECT_FALSE(state.timeline.message_menu_row) << "the menu of a row of the room left";
  ASSERT_TRUE(state.timeline.timeline_cache.contains("!a"));
  EXPECT_EQ(state.timeline.timeline_cache.at("!a").scroll, (TimelineScroll{57, 12.5f, false}));
  EXPECT_EQ(state.timeline.timeline_cache.at("!a").older_page_token, std::optional<std::string>("older-a"));

  // The list changes order before the user comes back; the selection stays with !b.
  state.replace_room_list({room("!c"), room("!b"), room("!a")});
  EXPECT_EQ(state.selected_room()->id, "!b");
  {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, "!a"));
    EXPECT_TRUE(u.tasks.empty());
    // B's page arrives late: the conversation on screen is not touched.
    apply_switched_room_page(u, "!b", page(messages("b", 5), std::nullopt));
  }
  EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!a"));
  EXPECT_EQ(shown_ids(state), shown_ids([] {
              RootState s;
              s.timeline.replace_messages(messages("a", 120));
              return s;
            }()));
  EXPECT_EQ(state.timeline.older_page_token, std::optional<std::string>("older-a"));
  EXPECT_GT(state.timeline.scroll_request.number, before);
  EXPECT_EQ(state.timeline.scroll_request.place, (TimelineScroll{57, 12.5f, false}));
  EXPECT_FALSE(state.timeline.loading_room_id);
}

// Selecting the open room again keeps its place; a remembered room known to be out of date shows
// its rows at once and fetches a fresh page, which replaces them and takes it off the list.
// A conversation left and opened again is the very list it was (no copy of its messages), and a
// change to the kept one (a deletion or reaction outcome while the user is elsewhere) makes a list
// of its own: the lists the views still hold stay as they were.
TEST(RoomSwitch, AKeptConversationComesBackUncopiedAndAChangeToItLeavesTheListsHandedOutAlone) {
  RootState state = signed_in({room("!a"), room("!b")});
  {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, "!a"));
    apply_switched_room_page(u, "!a", page(messages("a", 3), std::nullopt));
  }
  const std::shared_ptr<const std::vector<ChatMessage>> shown = state.timeline.messages;
  {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, "!b"));
  }
  EXPECT_EQ(state.timeline.timeline_cache.at("!a").messages.shared(), shown);
  {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, "!a"));
    EXPECT_TRUE(u.tasks.empty()) << "shown from what was kept";
  }
  EXPECT_EQ(state.timeline.messages, shown);
  {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, "!b"));
  }
  SharedMessages& kept = state.timeline.timeline_cache.at("!a").messages;
  kept.edit().front().body = "changed";
  EXPECT_EQ(kept.front().body, "changed");
  EXPECT_EQ(shown->front().body, "body of a0");
  EXPECT_NE(kept.shared(), shown);
}

TEST(RoomSwitch, ReselectingKeepsThePlaceAndAnOutOfDateRoomIsFetchedAgain) {
  RootState state = signed_in({room("!a"), room("!b")});
  state.selected_room_id = "!a";
  state.timeline.replace_messages(messages("a", 3));
  timeline::record_scroll(state, "!a", {1, 2.0f, false});
  {
    RootUpdate u(state);
    switch_to_room(u, 0);
    EXPECT_TRUE(u.tasks.empty());
  }
  EXPECT_EQ(state.timeline.scroll_request.place, (TimelineScroll{1, 2.0f, false}));
  EXPECT_EQ(shown_ids(state), (std::vector<std::string>{"a0", "a1", "a2"}));

  state.loops.rooms_with_new_events.insert("!a");
  {
    RootUpdate u(state);
    switch_to_room(u, 0);
    EXPECT_EQ(task_names(u), std::vector<std::string>{"load_switched_room"});
    EXPECT_EQ(shown_ids(state), (std::vector<std::string>{"a0", "a1", "a2"})) << "cached rows show at once";
    apply_switched_room_page(u, "!a", page(messages("fresh", 2), std::nullopt));
  }
  EXPECT_EQ(shown_ids(state), (std::vector<std::string>{"fresh0", "fresh1"}));
  EXPECT_FALSE(state.loops.rooms_with_new_events.contains("!a"));
  EXPECT_TRUE(state.timeline.scroll_request.place.at_newest);
}

// A failed first page shows its error, keeps what was on screen and leaves the room out of date,
// so opening it again fetches again; that fetch installs the page.
TEST(RoomSwitch, AFailedFirstPageShowsItsErrorAndTheNextOpeningRetries) {
  RootState state = signed_in({room("!a"), room("!b")});
  {
    RootUpdate u(state);
    switch_to_room(u, 0);
    apply_switched_room_page(u, "!a", std::unexpected(Error("timed out waiting for the Matrix timeline task")));
  }
  EXPECT_EQ(state.status_text, "Could not load messages: timed out waiting for the Matrix timeline task");
  EXPECT_TRUE(state.loops.rooms_with_new_events.contains("!a"));
  EXPECT_FALSE(state.timeline.loading_room_id);
  EXPECT_TRUE(state.timeline.messages->empty());
  {
    RootUpdate u(state);
    switch_to_room(u, 1);
    switch_to_room(u, 0);
    EXPECT_EQ(task_names(u), (std::vector<std::string>{"load_switched_room", "load_switched_room"}));
    apply_switched_room_page(u, "!a", page(messages("a", 2), std::nullopt));
  }
  EXPECT_EQ(shown_ids(state), (std::vector<std::string>{"a0", "a1"}));
  EXPECT_FALSE(state.loops.rooms_with_new_events.contains("!a"));
}

// What is kept of the room the user leaves.
TEST(RoomSwitch, StashKeepsOnlyAFinishedTimeline) {
  struct Case {
    const char* what;
    bool thread_open;
    bool first_page_loading;
    bool view_empty;
    bool entry_before;
    bool stored;  // the entry afterwards holds the view's rows
  };
  const Case cases[] = {
      {"plain", false, false, false, false, true},
      {"replaces an older entry", false, false, false, true, true},
      {"thread open", true, false, false, false, false},
      {"first page still loading", false, true, false, false, false},
      {"empty view keeps the entry", false, false, true, true, false},
      {"empty view without an entry", false, false, true, false, true},
  };
  for (const Case& c : cases) {
    RootState state = signed_in({room("!a")});
    state.selected_room_id = "!a";
    state.timeline.replace_messages(c.view_empty ? std::vector<ChatMessage>{} : messages("now", 2));
    state.timeline.unattached_reactions = {{"$r", "$later", "@bob:x", "👍"}};
    if (c.thread_open) state.timeline.thread_pane.thread_root = "$root";
    if (c.first_page_loading) state.timeline.loading_room_id = "!a";
    if (c.entry_before) state.timeline.timeline_cache["!a"].messages = messages("old", 1);
    timeline::stash_current_timeline(state);
    auto found = state.timeline.timeline_cache.find("!a");
    const bool holds_view = found != state.timeline.timeline_cache.end() && found->second.messages == *state.timeline.messages;
    EXPECT_EQ(holds_view, c.stored) << c.what;
    if (c.stored) {
      EXPECT_EQ(found->second.unattached_reactions.size(), 1u) << c.what;
      EXPECT_TRUE(state.timeline.unattached_reactions.empty()) << c.what << ": moved into the entry";
    }
  }
}

// When a request for older messages starts a fetch, and what it says.
TEST(OlderPaging, ARequestStartsOneFetchOnlyWhenThereIsSomethingToFetch) {
  struct Case {
    const char* what;
    bool session;
    bool selected;
    bool token;
    bool already_loading;
    bool thread_open;
    bool starts;
  };
  const Case cases[] = {
      {"ready", true, true, true, false, false, true},
      {"no session", false, true, true, false, false, false},
      {"no open conversation", true, false, true, false, false, false},
      {"start of the history reached", true, true, false, false, false, false},
      {"a page is loading", true, true, true, true, false, false},
      {"a thread is open", true, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    RootState state = signed_in({room("!a")});
    if (!c.session) state.session.reset();
    if (c.selected) state.selected_room_id = "!a";
    if (c.token) state.timeline.older_page_token = "t1";
    if (c.already_loading) state.timeline.older_page_loading = OlderPageFetch{"!a", "t1"};
    if (c.thread_open) state.timeline.thread_pane.thread_root = "$root";
    state.status_text = "before";
    RootUpdate u(state);
    load_older_messages(u, false);
    EXPECT_EQ(u.tasks.size(), c.starts ? 1u : 0u) << c.what;
    EXPECT_EQ(state.status_text, c.starts ? "Loading older messages..." : "before") << c.what;
    if (c.starts) EXPECT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!a", "t1"})) << c.what;
  }
}

// Only the outcome of the running fetch ends it: a late answer for the room the user left keeps
// the new room's fetch running, so two fetches never overlap. A failure keeps the token, and the
// next request asks for the same page again.
TEST(OlderPaging, OnlyTheRunningFetchEndsItAndAFailureIsRetriedWithTheSameToken) {
  RootState state = signed_in({room("!a"), room("!b")});
  state.selected_room_id = "!b";
  state.timeline.replace_messages(messages("b", 5));
  state.timeline.older_page_token = "tb";
  {
    RootUpdate u(state);
    load_older_messages(u, false);
    apply_older_page(u, OlderPageFetch{"!a", "ta"}, false, page(messages("a", 50), "ta2"));
  }
  EXPECT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!b", "tb"}));
  EXPECT_EQ(state.timeline.messages->size(), 5u);
  {
    RootUpdate u(state);
    load_older_messages(u, false);
    EXPECT_TRUE(u.tasks.empty()) << "still one fetch at a time";
    apply_older_page(u, OlderPageFetch{"!b", "tb"}, false, std::unexpected(Error("Matrix message task failed")));
  }
  EXPECT_EQ(state.status_text, "Could not load older messages: Matrix message task failed");
  EXPECT_FALSE(state.timeline.older_page_loading);
  EXPECT_EQ(state.timeline.older_page_token, std::optional<std::string>("tb"));
  {
    RootUpdate u(state);
    load_older_messages(u, false);
    EXPECT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!b", "tb"}));
    // The page overlaps the loaded rows by one (a refresh read it meanwhile): it shows once.
    std::vector<ChatMessage> older = messages("older", 3);
    older.push_back(message("b0"));
    apply_older_page(u, OlderPageFetch{"!b", "tb"}, false, page(older, std::nullopt));
    EXPECT_EQ(u.tasks.size(), 1u) << "the retry only: a page on request does not fill";
  }
  EXPECT_EQ(shown_ids(state), (std::vector<std::string>{"older0", "older1", "older2", "b0", "b1", "b2", "b3", "b4"}));
  EXPECT_FALSE(state.timeline.older_page_token);
  EXPECT_EQ(state.status_text, "Older messages loaded");
}

// A fill cut short by choosing the room again, or by leaving it, goes on when the room shows again
// from what was kept: the conversation still reaches a hundred rows.
TEST(OlderPaging, AFillCutShortGoesOnWhenTheRoomShowsAgain) {
  for (const char* left_for : {"!a", "!b"}) {
    RootState state = signed_in({room("!a"), room("!b")});
    {
      RootUpdate u(state);
      switch_to_room(u, index_of(state, "!a"));
      apply_switched_room_page(u, "!a", page(messages("new", 30), "t0"));
    }
    ASSERT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!a", "t0"})) << left_for << ": the fill started";
    RootUpdate u(state);
    switch_to_room(u, index_of(state, left_for));
    if (std::string(left_for) != "!a") switch_to_room(u, index_of(state, "!a"));
    const std::vector<std::string> started = task_names(u);
    EXPECT_EQ(std::count(started.begin(), started.end(), "load_older_page"), 1) << left_for << ": the fill goes on";
    ASSERT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!a", "t0"})) << left_for;
    apply_older_page(u, OlderPageFetch{"!a", "t0"}, true, page(messages("old", 50), "t1"));
    EXPECT_EQ(state.timeline.messages->size(), 80u) << left_for;
    EXPECT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!a", "t1"})) << left_for << ": on to a hundred";
  }
}

// A notice the line took while a page was on its way (a link being opened) stays when the page
// comes in: only the page's own "loading" report gives way to "Older messages loaded".
TEST(OlderPaging, APageThatComesInLeavesANoticeSetMeanwhile) {
  RootState state = signed_in({room("!a")});
  state.selected_room_id = "!a";
  state.timeline.replace_messages(messages("a", 5));
  state.timeline.older_page_token = "ta";
  RootUpdate u(state);
  load_older_messages(u, false);
  ASSERT_EQ(state.status_text, "Loading older messages...");
  state.status_text = "Opening #garden:localhost…";
  apply_older_page(u, OlderPageFetch{"!a", "ta"}, false, page(messages("older", 3), "ta2"));
  EXPECT_EQ(state.timeline.messages->size(), 8u);
  EXPECT_EQ(state.status_text, "Opening #garden:localhost…");
}

// The room that opens in place of a left one fills in without replacing "Room left" on the status
// line; paging the user asks for there, and the room opened again later, report as always.
TEST(OlderPaging, TheRoomOpenedByALeaveFillsInWithoutReplacingRoomLeft) {
  RootState state = signed_in({room("!a"), room("!b")});
  RootUpdate u(state);
  switch_to_room(u, index_of(state, "!a"));
  apply_switched_room_page(u, "!a", page(messages("a", 5), std::nullopt));
  sidebar::apply_leave_result(u, port::LeaveOutcome{"!a", Status{}, std::vector<RoomSummary>{room("!b")}});
  ASSERT_EQ(state.selected_room_id, std::optional<std::string>("!b"));
  EXPECT_EQ(state.status_text, "Room left");
  apply_switched_room_page(u, "!b", page(messages("b", 30), "tb"));
  ASSERT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!b", "tb"})) << "the fill started";
  EXPECT_EQ(state.status_text, "Room left");
  apply_older_page(u, OlderPageFetch{"!b", "tb"}, true, page(messages("older", 3), "tb2"));
  ASSERT_EQ(state.timeline.older_page_loading, (OlderPageFetch{"!b", "tb2"})) << "the fill goes on";
  apply_older_page(u, OlderPageFetch{"!b", "tb2"}, true, page(messages("oldest", 3), "tb3"));
  EXPECT_EQ(state.status_text, "Room left");
  EXPECT_EQ(state.timeline.messages->size(), 36u);

  // Asked for by scrolling to the top.
  state.timeline.older_page_loading.reset();
  load_older_messages(u, false);
  EXPECT_EQ(state.status_text, "Loading older messages...");
  apply_older_page(u, OlderPageFetch{"!b", "tb3"}, false, page(messages("first", 2), std::nullopt));
  EXPECT_EQ(state.status_text, "Older messages loaded");

  // A refused leave opens nothing in its place; the next room the user opens fills as it says.
  state.replace_room_list({room("!b"), room("!c")});
  sidebar::apply_leave_result(u, port::LeaveOutcome{"!b", Status(std::unexpected(Error("M_FORBIDDEN"))), std::nullopt});
  EXPECT_EQ(state.status_text, "Could not leave room: M_FORBIDDEN");
  switch_to_room(u, index_of(state, "!c"));
  apply_switched_room_page(u, "!c", page(messages("c", 5), "tc"));
  EXPECT_EQ(state.status_text, "Loading older messages...");
}

// A conversation opened with 30 messages is filled page by page until it holds 100 or more, or
// its whole history; reactions that waited for an older message are attached when it arrives.
TEST(OlderPaging, FillingStopsAtOneHundredMessagesOrTheStartOfTheHistory) {
  struct Case {
    const char* what;
    std::size_t history;  // messages older than the first page
    std::size_t fetches;
    std::size_t held;
  };
  const Case cases[] = {
      {"long history", 220, 2, 130},
      {"short history", 40, 1, 70},
      {"nothing older", 0, 0, 30},
  };
  for (const Case& c : cases) {
    RootState state = signed_in({room("!a")});
    std::size_t fetches = 0;
    std::size_t remaining = c.history;
    {
      RootUpdate u(state);
      switch_to_room(u, 0);
    }
    RoomPage first = page(messages("new", 30), c.history ? std::optional<std::string>("t0") : std::nullopt);
    first.unattached_reactions = {{"$r1", "old0-0", "@carol:x", "🎉"}};
    auto pending = std::make_unique<RootUpdate>(state);
    apply_switched_room_page(*pending, "!a", std::move(first));
    while (!pending->tasks.empty()) {
      ASSERT_EQ(pending->tasks.size(), 1u) << c.what;
      ASSERT_TRUE(state.timeline.older_page_loading) << c.what;
      OlderPageFetch fetch = *state.timeline.older_page_loading;
      ++fetches;
      std::size_t n = std::min<std::size_t>(50, remaining);
      remaining -= n;
      std::vector<ChatMessage> rows = messages("old" + std::to_string(fetches - 1) + "-", n);
      auto next = std::make_unique<RootUpdate>(state);
      apply_older_page(*next, fetch, true, page(rows, remaining ? std::optional<std::string>("t" + std::to_string(fetches)) : std::nullopt));
      pending = std::move(next);
    }
    EXPECT_EQ(fetches, c.fetches) << c.what;
    EXPECT_EQ(state.timeline.messages->size(), c.held) << c.what;
    if (c.history) {
      const ChatMessage& target = *std::find_if(state.timeline.messages->begin(), state.timeline.messages->end(),
                                               [](const ChatMessage& m) { return m.event_id == "old0-0"; });
      ASSERT_EQ(target.reactions.size(), 1u) << c.what;
      EXPECT_EQ(target.reactions[0].senders, std::vector<std::string>{"@carol:x"}) << c.what;
      EXPECT_TRUE(state.timeline.unattached_reactions.empty()) << c.what;
    }
  }
}

ChatMessage thread_reply_of(const std::string& root, std::string id, std::string timestamp) {
  ChatMessage m = message(std::move(id));
  m.thread.root = root;
  m.sender = "@carol:x";
  m.timestamp = std::move(timestamp);
  return m;
}

// The conversation's list holds thread roots with their summaries, never the replies inside a
// thread: not from the first page, not from an older page, wherever their roots are.
TEST(ThreadRepliesInTheConversation, TheFirstAndOlderPagesKeepOnlyTheRootsWithTheirCounts) {
  RootState state = signed_in({room("!a")});
  {
    RootUpdate u(state);
    switch_to_room(u, 0);
  }
  std::vector<ChatMessage> first = {message("$root"), thread_reply_of("$root", "$r2", "2000"), message("$plain"),
                                    thread_reply_of("$root", "$r3", "3000")};
  RootUpdate opened(state);
  apply_switched_room_page(opened, "!a", page(first, std::string("t0")));
  EXPECT_EQ(shown_ids(state), (std::vector<std::string>{"$root", "$plain"}));
  const ChatMessage& root = state.timeline.messages->front();
  EXPECT_EQ(root.thread.reply_count, 2u);
  EXPECT_EQ(root.thread.latest_event, std::optional<std::string>("$r3"));

  // The automatic fill's older page: an older root with two replies, and a reply whose root is
  // further back than the page. The root loaded before keeps its summary.
  ASSERT_TRUE(state.timeline.older_page_loading);
  const OlderPageFetch fetch = *state.timeline.older_page_loading;
  std::vector<ChatMessage> older = {thread_reply_of("$ancient", "$a1", "100"), message("$old-root"),
                                    thread_reply_of("$old-root", "$o1", "500"), thread_reply_of("$old-root", "$o2", "600")};
  RootUpdate paged(state);
  apply_older_page(paged, fetch, true, page(older, std::nullopt));
  EXPECT_EQ(shown_ids(state), (std::vector<std::string>{"$old-root", "$root", "$plain"}));
  EXPECT_EQ((*state.timeline.messages)[0].thread.reply_count, 2u);
  EXPECT_EQ((*state.timeline.messages)[0].thread.latest_event, std::optional<std::string>("$o2"));
  EXPECT_EQ((*state.timeline.messages)[1].thread.reply_count, 2u);
  EXPECT_EQ((*state.timeline.messages)[1].thread.latest_event, std::optional<std::string>("$r3"));
}

// Many rooms of long messages visited one after another: the conversations kept for coming back
// stay within their bound in bytes, the least recently used going first; the room on screen and
// a room just come back to stay, and a room whose entry went is fetched again when opened.
TEST(RoomSwitch, LeftRoomsStayWithinTheCachesBoundTheShownOneStays) {
  std::vector<RoomSummary> rooms;
  for (int i = 0; i < 80; ++i) rooms.push_back(room("!r" + std::to_string(i)));
  RootState state = signed_in(rooms);
  const auto open = [&](const std::string& id) {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, id));
    return task_names(u);
  };
  const auto heavy_page = [](const std::string& prefix) {
    std::vector<ChatMessage> rows = messages(prefix, 100);
    for (ChatMessage& m : rows) m.formatted_body = std::string(10'000, 'x');  // ~1 MB a room
    return rows;
  };
  for (int i = 0; i < 80; ++i) {
    const std::string id = "!r" + std::to_string(i);
    if (open(id).empty()) continue;
    RootUpdate u(state);
    apply_switched_room_page(u, id, page(heavy_page(id), std::nullopt));
    if (i % 10 == 9) {
      // Back to the first room now and then: it stays the most recently used.
      EXPECT_TRUE(open("!r0").empty()) << "still kept at " << i;
      open(id);
    }
    ASSERT_LE(timeline::timeline_cache_bytes(state.timeline), timeline::max_timeline_cache_bytes) << i;
  }
  const TimelineState& t = state.timeline;
  EXPECT_GT(timeline::timeline_cache_bytes(t), timeline::max_timeline_cache_bytes / 2);
  EXPECT_LT(t.timeline_cache.size(), 80u);
  EXPECT_TRUE(t.timeline_cache.contains("!r79")) << "the room on screen";
  EXPECT_EQ(state.timeline.messages->size(), 100u);
  EXPECT_TRUE(t.timeline_cache.contains("!r0"));
  EXPECT_TRUE(t.timeline_cache.contains("!r78"));
  EXPECT_FALSE(t.timeline_cache.contains("!r1")) << "left longest ago";
  // Its entry gone, the room's first page is fetched as for a room never opened.
  EXPECT_EQ(open("!r1"), std::vector<std::string>{"load_switched_room"});
  EXPECT_TRUE(open("!r78").empty());
}

// Many rooms of a few short messages, far under the bound in bytes: the conversations kept stop at
// the bound in rooms, the least recently used going first, the room on screen and the one just
// come back to kept.
TEST(RoomSwitch, ShortConversationsStopAtTheBoundInRooms) {
  constexpr std::size_t visited = timeline::max_timeline_cache_rooms * 3;
  std::vector<RoomSummary> rooms;
  for (std::size_t i = 0; i < visited; ++i) rooms.push_back(room("!s" + std::to_string(i)));
  RootState state = signed_in(rooms);
  const auto open = [&](const std::string& id) {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, id));
    if (!task_names(u).empty()) apply_switched_room_page(u, id, page(messages(id, 60), std::nullopt));
  };
  for (std::size_t i = 0; i < visited; ++i) {
    open("!s" + std::to_string(i));
    if (i % 8 == 7) {
      open("!s0");  // back to the first room now and then: it stays the most recently used
      open("!s" + std::to_string(i));
    }
    ASSERT_LE(state.timeline.timeline_cache.size(), timeline::max_timeline_cache_rooms) << i;
  }
  const TimelineState& t = state.timeline;
  EXPECT_EQ(t.timeline_cache.size(), timeline::max_timeline_cache_rooms);
  EXPECT_LT(timeline::timeline_cache_bytes(t), timeline::max_timeline_cache_bytes / 4);
  EXPECT_TRUE(t.timeline_cache.contains("!s" + std::to_string(visited - 1))) << "the room on screen";
  EXPECT_TRUE(t.timeline_cache.contains("!s" + std::to_string(visited - 2))) << "the room left last";
  EXPECT_TRUE(t.timeline_cache.contains("!s0")) << "the room come back to";
  EXPECT_FALSE(t.timeline_cache.contains("!s1")) << "left longest ago";
}

// Rooms gone from the list (left here or from another device) take their kept conversations with
// them; the rooms still listed keep theirs, and a room joined again reads its first page anew.
TEST(RoomSwitch, RoomsGoneFromTheListLetTheirConversationsGo) {
  std::vector<RoomSummary> rooms{room("!a"), room("!b"), room("!c"), room("!d")};
  RootState state = signed_in(rooms);
  for (const char* id : {"!a", "!b", "!c", "!d"}) {
    RootUpdate u(state);
    switch_to_room(u, index_of(state, id));
    apply_switched_room_page(u, id, page(messages(id, 5), std::nullopt));
  }
  ASSERT_EQ(state.timeline.timeline_cache.size(), 3u) << "the three rooms left";
  state.replace_room_list({room("!d"), room("!b")});
  std::vector<std::string> kept;
  for (const auto& [id, entry] : state.timeline.timeline_cache) kept.push_back(id);
  EXPECT_EQ(kept, std::vector<std::string>{"!b"});
  EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!d"));
  EXPECT_EQ(state.timeline.messages->size(), 5u) << "the open room keeps its page";
  state.replace_room_list({room("!d"), room("!b"), room("!a")});
  RootUpdate u(state);
  switch_to_room(u, index_of(state, "!a"));
  EXPECT_EQ(task_names(u), std::vector<std::string>{"load_switched_room"});
}

// The root's room lookup: an id names the first room listed with it, byte for byte.
TEST(RoomLookups, FirstMatchByExactId) {
  RootState state;
  state.replace_room_list({room("!x:s"), room("!dup:s", "invite"), room("!dup:s"), room("!y:s")});
  struct Case {
    const char* id;
    std::optional<std::size_t> found;  // the index of the record the lookup gives
  };
  const Case cases[] = {{"!dup:s", 1}, {"!y:s", 3}, {"!Y:s", std::nullopt}, {" !y:s", std::nullopt}};
  for (const Case& c : cases) {
    const RoomSummary* found = state.room_by_id(c.id);
    EXPECT_EQ(found ? std::optional<std::size_t>(static_cast<std::size_t>(found - state.rooms.data())) : std::nullopt, c.found) << c.id;
  }
  state.replace_room_list({});
  EXPECT_EQ(state.room_by_id("!x:s"), nullptr);
}

}  // namespace
}  // namespace tovren::ui::room_switch_test
