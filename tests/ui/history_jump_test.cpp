// Jumping to a message and the history window it opens, on a plain root state: the highlight and
// its timer, the page around a message far back, the newer and older pages of the window, the way
// back to the present and what a press in the list asks for.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/room_switch.h"
#include "ui/timeline/timeline_builder.h"

namespace tovren::ui::history_jump_test {
namespace {

// Walks a root state through the timeline's history functions with no window and no server: a call
// asks for a page, the test checks the name of the task it queued, then passes a hand-made page to
// the matching apply function. State carries over between the steps in timeline.jump_loading,
// older_page_loading and history_window, so the order ask, then apply, matters. Message ids are
// "$" plus a number, which lets a test tell from the first and last id which page is shown.
// Snapshots are built from the same state to check what the view would be told.
ChatMessage message(std::string id, std::optional<std::string> reply_to = std::nullopt) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:x";
  m.event_type = "m.room.message";
  m.body = "text of " + m.event_id;
  m.reply_to = std::move(reply_to);
  return m;
}

// The range is half open: messages(90, 111) gives "$90" to "$110", 21 rows. The row counts and
// scroll positions expected below depend on this.
std::vector<ChatMessage> messages(int from, int to) {
  std::vector<ChatMessage> out;
  for (int i = from; i < to; ++i) out.push_back(message("$" + std::to_string(i)));
  return out;
}

std::vector<std::string> ids(const RootState& state) {
  std::vector<std::string> out;
  for (const ChatMessage& m : *state.timeline.messages) out.push_back(m.event_id);
  return out;
}

std::vector<std::string> task_names(const RootUpdate& u) {
  std::vector<std::string> out;
  for (const auto& task : u.tasks) out.push_back(task.name);
  return out;
}

// Room "!a:x" open, showing `shown`, with older history still to page in.
struct OpenRoom : OpenRoomRoot {
  explicit OpenRoom(std::vector<ChatMessage> shown) : OpenRoomRoot(std::move(shown)) {
    state.timeline.older_page_token = "event-cache";
  }
};

// The page around "$100": "$90".."$110", with tokens on both sides unless told otherwise.
WindowPage window_page(std::optional<std::string> older = "t-older", std::optional<std::string> newer = "t-newer") {
  // The target "$100" sits in the middle with ten rows on either side. Passing std::nullopt for a
  // token means there is nothing further to page on that side.
  WindowPage page;
  page.page.messages = messages(90, 111);
  page.page.older_token = std::move(older);
  page.newer_token = std::move(newer);
  return page;
}

// Jumps to "$100" while "$200".."$259" are shown and lands the page around it.
void open_window(OpenRoom& root, WindowPage page = window_page()) {
  RootUpdate jump(root.state);
  timeline::jump_to_event(jump, "$100");
  // ASSERT_TRUE leaves this helper by a plain return, which is why the helper returns void; the
  // calling test itself carries on after such a failure.
  ASSERT_TRUE(root.state.timeline.jump_loading);
  RootUpdate landed(root.state);
  // The pending jump is handed back as the fetch's own record, since apply_event_window compares
  // it with the state before it shows the page.
  timeline::apply_event_window(landed, *root.state.timeline.jump_loading, std::move(page));
}

TEST(HistoryJump, ALoadedMessageIsHighlightedAtTheTopAndOnlyItsOwnTimerTakesTheMarkOff) {
  OpenRoom root(messages(0, 30));
  RootUpdate first(root.state);
  ASSERT_TRUE(timeline::highlight_message(first, "$12"));
  EXPECT_EQ(root.state.timeline.highlighted_event_id, "$12");
  // The rows start at "$0", so "$12" is row 12.
  EXPECT_EQ(root.state.timeline.scroll_request.place, (TimelineScroll{12, 0, false}));
  EXPECT_EQ(first.effects.size(), 1u) << "the timer";
  EXPECT_TRUE(first.tasks.empty()) << "nothing fetched for a loaded message";
  // Kept now, because the second highlight below moves highlight_number on and the first timer
  // would then be indistinguishable from the second.
  const std::uint64_t first_number = root.state.timeline.highlight_number;
  EXPECT_EQ(build_timeline_snapshot(root.state).highlighted_event_id, "$12");

  // A second highlight of the same message: the first one's timer leaves it on, its own takes it off.
  RootUpdate second(root.state);
  ASSERT_TRUE(timeline::highlight_message(second, "$12"));
  RootUpdate first_timer(root.state);
  // Both highlights mark the same event id, so the id cannot tell the timers apart; the number
  // does. Without it, a message marked again would lose its mark early, when the older timer ran
  // out.
  timeline::end_highlight(first_timer, first_number);
  EXPECT_EQ(root.state.timeline.highlighted_event_id, "$12");
  RootUpdate second_timer(root.state);
  timeline::end_highlight(second_timer, root.state.timeline.highlight_number);
  EXPECT_FALSE(root.state.timeline.highlighted_event_id);

  RootUpdate missing(root.state);
  const auto request = root.state.timeline.scroll_request;
  // A message that is not among the rows gives false and leaves the scroll request and the effects
  // alone, so a caller can go on to fetch it.
  EXPECT_FALSE(timeline::highlight_message(missing, "$nowhere"));
  EXPECT_EQ(root.state.timeline.scroll_request, request);
  EXPECT_TRUE(missing.effects.empty());
}

TEST(HistoryJump, AMessageFarBackIsFetchedWithItsSurroundingsShownInAWindowAndHighlighted) {
  OpenRoom root(messages(200, 260));
  RootUpdate jump(root.state);
  timeline::jump_to_event(jump, "$100");
  EXPECT_EQ(task_names(jump), std::vector<std::string>{"load_event_window"});
  EXPECT_EQ(ids(root.state).front(), "$200") << "the rows stay until the page comes";
  RootUpdate landed(root.state);
  timeline::apply_event_window(landed, *root.state.timeline.jump_loading, window_page());
  EXPECT_EQ(ids(root.state).front(), "$90");
  EXPECT_EQ(ids(root.state).back(), "$110");
  // The window's token takes the place of "event-cache", the one the live rows had, so the next
  // older page continues from "$90" and not from the live timeline.
  EXPECT_EQ(root.state.timeline.older_page_token, "t-older");
  EXPECT_EQ(root.state.timeline.highlighted_event_id, "$100");
  // The page starts at "$90", so "$100" is row 100 - 90 = 10.
  EXPECT_EQ(root.state.timeline.scroll_request.place, (TimelineScroll{10, 0, false}));
  const TimelineSnapshot s = build_timeline_snapshot(root.state);
  EXPECT_TRUE(s.in_event_context);
  EXPECT_TRUE(s.has_newer);
  EXPECT_TRUE(s.has_older);
  EXPECT_EQ(s.highlighted_event_id, "$100");
}

// In all three cases the outcome of the first jump arrives when it must change nothing in the
// rows: it was overtaken, its room was left, or it failed.
TEST(HistoryJump, OnlyTheLatestJumpLandsAndNotInARoomLeftMeanwhile) {
  struct Case {
    const char* name;
    bool second_jump;
    bool leave_room;
    bool failure;
  };
  for (const Case& c : {Case{"a later jump", true, false, false}, Case{"room left", false, true, false},
                        Case{"failure", false, false, true}}) {
    OpenRoom root(messages(200, 260));
    RootUpdate jump(root.state);
    timeline::jump_to_event(jump, "$100");
    // A copy, because the second jump or the room switch changes jump_loading in the state, while
    // the late answer still carries the record it was started with.
    const JumpFetch first = *root.state.timeline.jump_loading;
    if (c.second_jump) {
      RootUpdate again(root.state);
      // From here the pending jump is for "$50", so the page around "$100" belongs to a jump that
      // is no longer awaited.
      timeline::jump_to_event(again, "$50");
    }
    if (c.leave_room) {
      RootUpdate leave(root.state);
      timeline::switch_to_room(leave, 1);
    }
    RootUpdate landed(root.state);
    // The first branch is spelled out as a Result so that both sides of the conditional have a
    // common type; the page then converts to it.
    Result<WindowPage> outcome = c.failure ? Result<WindowPage>(std::unexpected(Error{"M_NOT_FOUND"})) : window_page();
    timeline::apply_event_window(landed, first, std::move(outcome));
    EXPECT_FALSE(root.state.timeline.history_window) << c.name;
    EXPECT_FALSE(root.state.timeline.highlighted_event_id) << c.name;
    // After a switch the rows are those of another room, so the check on "$200" holds just for the
    // cases that stay.
    if (!c.leave_room) {
      EXPECT_EQ(ids(root.state).front(), "$200") << c.name;
    }
    if (c.failure) {
      EXPECT_EQ(root.state.status_text, "Could not open the original message: M_NOT_FOUND");
    }
  }
}

// Follows one window from a newer token, through a page in flight, to the end where no token is
// left.
TEST(HistoryJump, NewerPagesComeInBelowOnceAtATimeUntilTheLiveEnd) {
  OpenRoom root(messages(200, 260));
  open_window(root);
  RootUpdate first(root.state);
  timeline::load_newer_messages(first);
  EXPECT_EQ(task_names(first), std::vector<std::string>{"load_newer_page"});
  EXPECT_TRUE(build_timeline_snapshot(root.state).loading_newer);
  RootUpdate twice(root.state);
  timeline::load_newer_messages(twice);
  // The first ask is still open, as no page has been applied; a second task would fetch the same
  // token again.
  EXPECT_TRUE(twice.tasks.empty()) << "a second ask while one loads";

  // An answer for another token is dropped; the one asked for lands after the rows, each row once.
  RootUpdate stray(root.state);
  // The room matches but the token does not, so the page is ignored and the load for "t-newer"
  // stays pending. Clearing the loading mark here would let the same page be asked for twice.
  timeline::apply_newer_page(stray, "!a:x", "t-other", WindowPage{});
  EXPECT_TRUE(build_timeline_snapshot(root.state).loading_newer);
  WindowPage next;
  // The page overlaps the window on purpose: "$108" to "$110" are already shown. The window has 21
  // rows and the page 22, so 21 + 22 - 3 = 40 rows remain, ending at "$129".
  next.page.messages = messages(108, 130);
  next.newer_token = std::nullopt;  // the live end
  RootUpdate landed(root.state);
  timeline::apply_newer_page(landed, "!a:x", "t-newer", next);
  const std::vector<std::string> shown = ids(root.state);
  EXPECT_EQ(shown.size(), 40u);
  EXPECT_EQ(shown.front(), "$90");
  EXPECT_EQ(shown.back(), "$129");
  const TimelineSnapshot s = build_timeline_snapshot(root.state);
  EXPECT_FALSE(s.has_newer);
  EXPECT_FALSE(s.loading_newer);
  // Running out of newer tokens does not close the window; that is left to
  // return_to_live_timeline.
  EXPECT_TRUE(s.in_event_context) << "still away from the live timeline";
  RootUpdate at_end(root.state);
  timeline::load_newer_messages(at_end);
  EXPECT_TRUE(at_end.tasks.empty());
}

// The same call, load_older_messages, queues a different task depending on whether a history
// window is open.
TEST(HistoryJump, OlderPagesOfAWindowComeFromTheHomeserverAndTheLiveTimelineFromTheCache) {
  OpenRoom live(messages(200, 260));
  RootUpdate cached(live.state);
  timeline::load_older_messages(cached, false);
  EXPECT_EQ(task_names(cached), std::vector<std::string>{"load_older_page"});

  OpenRoom root(messages(200, 260));
  open_window(root);
  RootUpdate older(root.state);
  timeline::load_older_messages(older, false);
  EXPECT_EQ(task_names(older), std::vector<std::string>{"load_older_window_page"});
  ASSERT_TRUE(root.state.timeline.older_page_loading);
  RoomPage page;
  // These rows end at "$89", right before the window's first row, and have to go in front of it.
  page.messages = messages(70, 90);
  // With no older token the start of the room is reached, and the snapshot stops offering older
  // rows.
  page.older_token = std::nullopt;
  RootUpdate landed(root.state);
  // The record of the pending load goes back with the page, as with a jump, so the answer can be
  // matched to what was asked.
  timeline::apply_older_page(landed, *root.state.timeline.older_page_loading, false, page);
  EXPECT_EQ(ids(root.state).front(), "$70");
  EXPECT_FALSE(build_timeline_snapshot(root.state).has_older);
}

TEST(HistoryJump, BackToThePresentLeavesTheWindowAndReadsTheLiveEndAgain) {
  OpenRoom root(messages(200, 260));
  open_window(root);
  RootUpdate back(root.state);
  timeline::return_to_live_timeline(back);
  EXPECT_FALSE(root.state.timeline.history_window);
  EXPECT_FALSE(build_timeline_snapshot(root.state).in_event_context);
  // Leaving the window reuses the load of a room switch, so the live rows are read afresh and not
  // pieced together from the window.
  EXPECT_EQ(task_names(back), std::vector<std::string>{"load_switched_room"});
  // A cached window would come back as the live timeline the next time the room is opened, with a
  // gap up to the present.
  EXPECT_FALSE(root.state.timeline.timeline_cache.contains("!a:x")) << "the window is not kept as the room's timeline";
}

// The two flags are independent: at_end concerns newer pages, which exist just in a window, and
// first_row older ones, which both kinds of timeline have. With both set, the newer page is queued
// first, and the comparison checks that order.
TEST(HistoryJump, APressInTheListAsksForWhatItsEndsOffer) {
  struct Case {
    bool window;
    bool at_end;
    bool first_row;
    std::vector<std::string> tasks;
  };
  for (const Case& c : {Case{true, true, false, {"load_newer_page"}}, Case{true, false, true, {"load_older_window_page"}},
                        Case{true, true, true, {"load_newer_page", "load_older_window_page"}},
                        Case{true, false, false, {}}, Case{false, true, false, {}},
                        Case{false, false, true, {"load_older_page"}}}) {
    OpenRoom root(messages(200, 260));
    if (c.window) open_window(root);
    RootUpdate press(root.state);
    timeline::list_pressed(press, c.at_end, c.first_row);
    std::vector<std::string> names = task_names(press);
    // A press may queue other tasks too. find gives 0 for a name that starts with "load_", so
    // every other name is dropped before the lists are compared.
    std::erase_if(names, [](const std::string& n) { return n.find("load_") != 0; });
    EXPECT_EQ(names, c.tasks) << c.window << c.at_end << c.first_row;
  }
}

// The argument is the id of the reply, not of the quoted message; the target comes from the
// reply's reply_to.
TEST(HistoryJump, AReplyQuoteBringsItsMessageIntoViewOrFetchesIt) {
  std::vector<ChatMessage> shown = messages(200, 210);
  // The rows run from "$200" to "$209", so "$203" is loaded and needs no fetch, while "$100" is
  // not and does.
  shown.push_back(message("$near", "$203"));
  shown.push_back(message("$far", "$100"));
  OpenRoom root(shown);
  RootUpdate near(root.state);
  timeline::open_reply_preview(near, "$near");
  EXPECT_EQ(root.state.timeline.highlighted_event_id, "$203");
  EXPECT_TRUE(near.tasks.empty());
  RootUpdate far(root.state);
  timeline::open_reply_preview(far, "$far");
  EXPECT_EQ(task_names(far), std::vector<std::string>{"load_event_window"});
  RootUpdate plain(root.state);
  // "$201" replies to nothing, so there is no target and no task, even with the jump to "$100"
  // still pending.
  timeline::open_reply_preview(plain, "$201");
  EXPECT_TRUE(plain.tasks.empty());
}

// A message context at the present takes in what a refresh brings after its last row; a refresh
// with a gap before it leaves the rows and pages newer ones from the last row instead.
TEST(HistoryJump, AContextAtThePresentTakesInLiveMessagesAfterItsLastRow) {
  // The cases vary one condition at a time around the first, where the window is a context, has no
  // newer token and no thread is open; that is the one that adds rows.
  struct Case {
    const char* what;
    std::optional<std::string> newer_token;
    bool from_context;
    bool thread_open;
    std::vector<ChatMessage> refresh;
    int last;                                // the last shown message afterwards
    std::optional<std::string> newer_after;  // the window's newer token afterwards
  };
  const Case cases[] = {
      {"overlapping: the new ones are added once", std::nullopt, true, false, messages(105, 115), 114, std::nullopt},
      {"a gap: nothing added, newer pages from the last row", std::nullopt, true, false, messages(200, 205), 110, std::string()},
      {"newer history still to page", std::string("t-newer"), true, false, messages(105, 115), 110, std::string("t-newer")},
      {"a jump's window, not a context", std::nullopt, false, false, messages(105, 115), 110, std::nullopt},
      {"a thread pane is open", std::nullopt, true, true, messages(105, 115), 110, std::nullopt},
  };
  // In the first case the rows "$90" to "$110" meet a refresh of "$105" to "$114": six are known,
  // four are new. In the gap case nothing links "$110" to "$200", so adding the rows would hide
  // the missing ones; a newer token is set instead, where there was none, and paging can fill the
  // gap.
  for (const Case& c : cases) {
    OpenRoomRoot root(messages(90, 111));
    root.state.timeline.history_window = HistoryWindow{"!a:x", c.newer_token, std::nullopt, c.from_context};
    if (c.thread_open) root.state.timeline.thread_pane.thread_root = "$95";
    RootUpdate u(root.state);
    timeline::append_live_context_messages(u, c.refresh);
    const std::vector<std::string> shown = ids(root.state);
    EXPECT_EQ(shown.back(), "$" + std::to_string(c.last)) << c.what;
    // The rows start at "$90", so the count is last - 89: 25 when "$114" is last, 21 when "$110"
    // is. A row added twice would show here though the last id was right.
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(c.last - 89)) << c.what;
    EXPECT_EQ(root.state.timeline.history_window->newer_token, c.newer_after) << c.what;
  }
}

}  // namespace
}  // namespace tovren::ui::history_jump_test
