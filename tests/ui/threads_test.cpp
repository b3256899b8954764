// The thread browser and the thread pane as plain functions: the rows' preview, activity and
// labels, the order and groups of the list, and the results that a closed browser, another room or
// an earlier pane must drop; following keeps its state until the homeserver answers.
#include <gtest/gtest.h>

#include <limits>

#include "root_fixtures.h"
#include "ui/demo/demo.h"
#include "ui/notifications/notifications_handlers.h"
#include "ui/app/root_update.h"
#include "ui/threads/thread_rows.h"
#include "ui/threads/threads_builder.h"
#include "ui/threads/threads_handlers.h"

namespace tovren::ui::threads_test {
namespace {

using namespace threads;

// The lobby is the selected room in the fixture; the garden stands for any other room, whose
// results must not reach the lobby's list.
const std::string lobby = "!lobby:example.org";
const std::string garden = "!garden:example.org";
// A fixed time in milliseconds, passed to the labels and the list as an argument, so the "ago"
// texts do not depend on the machine's clock.
constexpr std::int64_t now = 1'800'000'000'000;

// Used for replies too: those tests pass a count of 0 and set thread.root afterwards. The root's
// time is text, as in a message, while the latest reply's time is a number.
ChatMessage root_message(std::string id, std::string body, std::string timestamp, std::uint64_t replies = 1,
                         std::optional<std::int64_t> latest = std::nullopt) {
  ChatMessage m = text_message(std::move(id), "@alice:example.org", std::move(body));
  m.timestamp = std::move(timestamp);
  m.thread.reply_count = replies;
  m.thread.latest_timestamp = latest;
  return m;
}

// Both rooms are put in the list before the lobby is selected, so the selection names a known
// room.
struct ThreadsRoot : SignedInRoot {
  ThreadsRoot() {
    RoomSummary a;
    a.id = lobby;
    a.name = "Lobby";
    RoomSummary b;
    b.id = garden;
    b.name = "Garden";
    state.replace_room_list({a, b});
    state.selected_room_id = lobby;
  }
};

// Runs of blanks, tabs and line breaks become one space and the ends are trimmed. A body with
// nothing left gets "Message", so a row is never blank.
TEST(ThreadRows, PreviewCollapsesWhiteSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Board\n\ngames ", "Board games"}, {"a\tb   c", "a b c"}, {" \n\t ", "Message"}, {"", "Message"}};
  for (const auto& [body, preview] : cases) EXPECT_EQ(thread_preview_text(body), preview) << body;
}

TEST(ThreadRows, ActivityTimeComesFromTheLatestReplyElseAParsableRootTime) {
  struct Case {
    std::string timestamp;
    std::optional<std::int64_t> latest;
    std::optional<std::int64_t> expected;
  };
  // Being readable is not enough: "0" and "-5" are valid numbers but give no activity time. A
  // latest reply time of 0 likewise counts as none, and the root's own time is used.
  const std::vector<Case> cases = {
      {"1700000000000", std::nullopt, 1700000000000}, {"+1700000000000", std::nullopt, 1700000000000},
      {" 1700000000000", std::nullopt, std::nullopt}, {"1.7e12", std::nullopt, std::nullopt},
      {"0", std::nullopt, std::nullopt},              {"-5", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"1700000000000", 0, 1700000000000},            {"1700000000000", 1700000005000, 1700000005000},
  };
  for (const Case& c : cases) EXPECT_EQ(thread_activity_time(root_message("$r", "x", c.timestamp, 1, c.latest)), c.expected) << c.timestamp;
}

TEST(ThreadRows, ActivityLabelsAtTheirEdges) {
  // Units are rounded down and change exactly at their limit: 3'599'999 ms is a millisecond short
  // of an hour and reads 59m, 3'600'000 reads 1h. A time in the future, here 5 seconds ahead,
  // reads as just now and not as a negative age.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {59'999, "Active just now"}, {60'000, "Active 1m ago"},     {3'599'999, "Active 59m ago"},
      {3'600'000, "Active 1h ago"}, {86'399'999, "Active 23h ago"}, {86'400'000, "Active 1d ago"},
      {604'799'999, "Active 6d ago"}, {-5'000, "Active just now"},
  };
  for (const auto& [ago, label] : cases) EXPECT_EQ(thread_activity_label(now - ago, now), label) << ago;
  // 604'800'000 ms is exactly seven days, the first age that is shown as a date instead of a count
  // of days.
  const std::string dated = thread_activity_label(now - 604'800'000, now);
  EXPECT_TRUE(dated.starts_with("Active ") && dated.find(", 20") != std::string::npos) << dated;
}

TEST(ThreadRows, AuthorAndReplyWord) {
  ChatMessage m = root_message("$r", "x", "1", 1);
  // With no display name the author is the part of the user id between "@" and ":", so
  // "@alice:example.org" gives "alice".
  EXPECT_EQ(thread_started_by(m), "Started by alice \u00B7 1 reply");
  m.thread.reply_count = 0;
  EXPECT_EQ(thread_started_by(m), "Started by alice \u00B7 0 replies");
  m.sender_display_name = "Alice Liddell";
  m.thread.reply_count = 2;
  EXPECT_EQ(thread_started_by(m), "Started by Alice Liddell \u00B7 2 replies");
  m.sender_display_name.reset();
  // An id that does not have the usual form is shown whole instead of being cut to nothing.
  m.sender = "no-at-sign";
  EXPECT_EQ(thread_author_name(m), "no-at-sign");
}

TEST(ThreadList, FilterOrderAndGroups) {
  // The stored order differs from the expected one, so the result has to come from sorting. "$new"
  // and "$tie" have the same time, which shows that the sort keeps the stored order of equals.
  std::vector<ChatMessage> threads = {
      root_message("$old", "Old news", std::to_string(now - 10LL * 86'400'000)),
      root_message("$undated", "No time", "garbage"),
      root_message("$new", "Fresh", std::to_string(now - 1000)),
      root_message("$tie", "Tied", std::to_string(now - 1000)),
  };
  threads[1].sender_display_name = "bob builder";
  auto ids = [](const std::vector<ThreadListEntry>& entries) {
    std::vector<std::string> out;
    // Writes an entry as "id" or "id|header". Only the first entry of a group has a header, so the
    // expected lists check the order and the group borders together.
    for (const auto& e : entries) out.push_back(e.root->event_id + (e.group_header ? "|" + *e.group_header : ""));
    return out;
  };
  // Newest first, equal times in stored order, undated last among the older ones.
  EXPECT_EQ(ids(arrange_threads(threads, "", now)),
            (std::vector<std::string>{"$new|Recently active", "$tie", "$old|Older threads", "$undated"}));
  // A query with blanks and capitals matches a display name written in lower case.
  EXPECT_EQ(ids(arrange_threads(threads, thread_filter_query("  BOB "), now)), (std::vector<std::string>{"$undated|Older threads"}));
  EXPECT_EQ(thread_filter_query(" \t "), "");
  EXPECT_TRUE(arrange_threads(threads, "nothing like it", now).empty());
  // A far past time does not overflow into "recent".
  std::vector<ChatMessage> far = {root_message("$far", "x", "1", 1, std::numeric_limits<std::int64_t>::min() + 1)};
  // Without a latest reply the root's own time "1" is used, so against the largest 64-bit time the
  // age is one short of the limit and must still sort under the older threads.
  far[0].thread.latest_timestamp.reset();
  EXPECT_EQ(ids(arrange_threads(far, "", std::numeric_limits<std::int64_t>::max())), (std::vector<std::string>{"$far|Older threads"}));
}

TEST(ThreadBrowser, PagesMergeOnceAndStaleResultsAreDropped) {
  ThreadsRoot root;
  {
    RootUpdate u(root.state);
    // Opening the browser queues the request for the first page. The tests look at the queued
    // tasks and hand the results to the apply functions themselves, so the order of answers is
    // theirs to choose.
    toggle_thread_browser(u);
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "list_room_threads");
    load_room_threads(u, true);  // refused while the first page loads
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  // Read after the browser is opened, because a result is accepted only with the generation of the
  // open browser.
  const std::uint64_t generation = root.state.threads.thread_list_generation;
  auto page = [](std::vector<std::string> ids, std::optional<std::string> next) {
    // Builds a successful page; a next token of nullopt means that there are no more pages.
    port::ThreadRootsPage p;
    for (auto& id : ids) p.roots.push_back(root_message(id, id, "1"));
    p.next_token = std::move(next);
    return Result<port::ThreadRootsPage>(std::move(p));
  };
  RootUpdate u(root.state);
  // The last argument says whether the page is added to the list (true) or replaces it (false).
  apply_thread_list_page(u, page({"$a", "$b"}, "next"), generation, lobby, false);
  EXPECT_FALSE(root.state.threads.threads_loading);
  EXPECT_EQ(root.state.threads.threads_next_batch, "next");
  // The next page repeats "$b": listed once, where it first came.
  apply_thread_list_page(u, page({"$b", "$c"}, std::nullopt), generation, lobby, true);
  // "$a", "$b" followed by "$b", "$c" makes three rows. Without the check for repeats there would
  // be four, with "$b" at index 2.
  ASSERT_EQ(root.state.threads.threads.size(), 3u);
  EXPECT_EQ(root.state.threads.threads[2].event_id, "$c");
  EXPECT_FALSE(root.state.threads.threads_next_batch);
  // A first page replaces the list even when it is shorter.
  apply_thread_list_page(u, page({"$z"}, std::nullopt), generation, lobby, false);
  EXPECT_EQ(root.state.threads.threads.size(), 1u);
  // A failure keeps the list and says why.
  apply_thread_list_page(u, std::unexpected(Error("M_FORBIDDEN: no")), generation, lobby, false);
  EXPECT_EQ(root.state.threads.thread_list_error, "Could not list threads: M_FORBIDDEN: no");
  EXPECT_EQ(root.state.threads.threads.size(), 1u);
  // Another room's page and a page of a closed browser change nothing.
  apply_thread_list_page(u, page({"$x"}, std::nullopt), generation, garden, false);
  // The page applied after this has the right room and the generation of the browser just closed,
  // so it is the closing that must make it stale.
  close_thread_browser(root.state);
  EXPECT_FALSE(root.state.threads.threads_loading);
  apply_thread_list_page(u, page({"$y"}, std::nullopt), generation, lobby, false);
  EXPECT_EQ(root.state.threads.threads.size(), 1u);
  // The dropped pages also held one root each, so the size alone would not show a wrong
  // replacement; the id does.
  EXPECT_EQ(root.state.threads.threads[0].event_id, "$z");
}

TEST(ThreadBrowser, EmptyStatesFollowTheFilter) {
  ThreadsRoot root;
  RootUpdate u(root.state);
  toggle_thread_browser(u);
  // Applying an empty page ends the loading, so the empty texts tested here are those of a list
  // that was loaded and found empty.
  apply_thread_list_page(u, Result<port::ThreadRootsPage>(port::ThreadRootsPage{}), root.state.threads.thread_list_generation, lobby, false);
  ThreadsSnapshot empty = build_threads_snapshot(root.state, "", now);
  EXPECT_EQ(empty.empty_title, "No threads yet");
  EXPECT_EQ(empty.empty_text, "Hover over a message and choose Reply in thread.");
  // The blanks around "x" do not matter; a filter with any text in it changes both the title and
  // the advice.
  ThreadsSnapshot filtered = build_threads_snapshot(root.state, "  x ", now);
  EXPECT_EQ(filtered.empty_title, "No matching threads");
  EXPECT_EQ(filtered.empty_text, "Try another phrase or load more threads.");
  // Another room selected: the browser does not show there.
  root.state.selected_room_id = garden;
  EXPECT_FALSE(build_threads_snapshot(root.state, "", now).browser_open);
}

TEST(ThreadPane, RepliesAndFollowResultsOfAnEarlierPaneAreDropped) {
  ThreadsRoot root;
  RootUpdate u(root.state);
  // Opening a pane queues two independent requests, the replies and the follow state, and their
  // answers may come in any order or after the pane has changed.
  open_thread_pane(u, root_message("$one", "one", "1"));
  ASSERT_EQ(u.tasks.size(), 2u);
  EXPECT_EQ(u.tasks[0].name, "load_thread_replies");
  EXPECT_EQ(u.tasks[1].name, "check_thread_subscription");
  const std::uint64_t first = root.state.timeline.thread_pane.pane_generation;
  EXPECT_TRUE(root.state.timeline.thread_pane.follow_busy);
  load_thread_replies(u, false);  // refused while the replies load
  EXPECT_EQ(u.tasks.size(), 2u);

  // A reply of the thread opens the thread of its root.
  ChatMessage reply = root_message("$reply", "r", "2", 0);
  // The message clicked is "$reply", but its thread.root makes the pane open on "$two", so a
  // thread is never opened on one of its own replies.
  reply.thread.root = "$two";
  open_thread_pane(u, reply);
  EXPECT_EQ(root.state.timeline.thread_pane.thread_root, "$two");
  const std::uint64_t second = root.state.timeline.thread_pane.pane_generation;
  // Each opening gets its own generation, which is how late answers are told apart.
  EXPECT_NE(first, second);

  RoomPage page;
  page.messages = {root_message("$one", "one", "1")};
  // Both answers belong to the first pane. If they were taken, "$one" would appear in the pane of
  // "$two" and its following state would be shown there.
  apply_thread_replies(u, page, first, "$one", false);
  apply_thread_subscription_check(u, true, first);
  EXPECT_TRUE(root.state.timeline.thread_pane.loading) << "the old thread's answer is not this pane's";
  // 2 means that the state is not known yet; 1 is following and 0 is not following.
  EXPECT_EQ(root.state.timeline.thread_pane.follow_state, 2);

  // An error for the current pane does count: it ends the loading and is shown with its own
  // prefix, so the pane does not wait for ever.
  apply_thread_replies(u, std::unexpected(Error("Loading this thread timed out. Retry when connected.")), second, "$two", false);
  EXPECT_EQ(root.state.timeline.thread_pane.load_error, "Could not load thread: Loading this thread timed out. Retry when connected.");
  EXPECT_FALSE(root.state.timeline.thread_pane.loading);
}

TEST(ThreadPane, FollowingWaitsForTheHomeserver) {
  ThreadsRoot root;
  RootUpdate u(root.state);
  open_thread_pane(u, root_message("$one", "one", "1"));
  // A reference, so the checks after each call see the pane as that call left it.
  ThreadPaneState& pane = root.state.timeline.thread_pane;
  const std::uint64_t generation = pane.pane_generation;
  // A failed check leaves the state unknown; the next click checks again instead of following.
  apply_thread_subscription_check(u, std::unexpected(Error("M_UNRECOGNIZED: no")), generation);
  EXPECT_EQ(pane.follow_notice, "Could not check thread notifications: M_UNRECOGNIZED: no");
  EXPECT_EQ(pane.follow_state, 2);
  EXPECT_EQ(build_threads_snapshot(root.state, "", now).follow_label, "Retry checking thread notifications");
  // Tasks only pile up in this test, so each step is checked against this count: a retry makes one
  // more and a change makes two.
  const std::size_t before = u.tasks.size();
  toggle_thread_follow(u);
  ASSERT_EQ(u.tasks.size(), before + 1);
  EXPECT_EQ(u.tasks.back().name, "check_thread_subscription");
  // A successful answer of false is not a failure: it makes the state known as 0, and only from
  // here does a click ask for a change.
  apply_thread_subscription_check(u, false, generation);
  EXPECT_EQ(pane.follow_state, 0);

  toggle_thread_follow(u);
  EXPECT_EQ(u.tasks.back().name, "change_thread_subscription");
  EXPECT_TRUE(pane.follow_busy);
  // Without this guard a second click would queue another change before the first is answered.
  toggle_thread_follow(u);  // ignored while busy
  EXPECT_EQ(u.tasks.size(), before + 2);
  EXPECT_EQ(pane.follow_state, 0) << "the state changes only when the homeserver confirms";
  // The last argument is the state that was asked for. After a failure it must not be taken over,
  // so the pane still shows 0.
  apply_thread_subscription_change(u, std::unexpected(Error("M_UNKNOWN: down")), generation, true);
  EXPECT_EQ(pane.follow_notice, "Thread notification change failed: M_UNKNOWN: down. Your homeserver may not support subscriptions.");
  EXPECT_EQ(pane.follow_state, 0);
  // Success is an empty Status, so the new state comes from the asked-for value: true gives 1
  // here, and false below gives 0.
  apply_thread_subscription_change(u, Status{}, generation, true);
  EXPECT_EQ(pane.follow_notice, "Following thread");
  EXPECT_EQ(pane.follow_state, 1);
  EXPECT_EQ(build_threads_snapshot(root.state, "", now).follow_tooltip, "Following thread · Click to unfollow");
  apply_thread_subscription_change(u, Status{}, generation, false);
  EXPECT_EQ(pane.follow_notice, "Thread unfollowed");
  EXPECT_EQ(pane.follow_state, 0);
}

TEST(ThreadPane, LoadedRepliesRaiseTheRootsSummaryInTheConversation) {
  ThreadsRoot root;
  ChatMessage main_root = root_message("$one", "one", "1", 1);
  root.state.timeline.replace_messages({main_root});
  RootUpdate u(root.state);
  open_thread_pane(u, main_root);
  RoomPage page;
  // The page contains the root as well as the replies, so the pane ends with four messages while
  // the count is three.
  page.messages.push_back(main_root);
  for (const char* id : {"$r1", "$r2", "$r3"}) {
    ChatMessage r = root_message(id, id, "5", 0);
    // Set after the message is built, because root_message leaves thread.root empty and the row
    // would not count as a reply.
    r.thread.root = "$one";
    page.messages.push_back(r);
  }
  apply_thread_replies(u, page, root.state.timeline.thread_pane.pane_generation, "$one", false);
  EXPECT_EQ(root.state.timeline.thread_pane.messages.size(), 4u);
  // The conversation has its own copy of the root, with a count of 1. Applying the page must raise
  // that copy to the larger count, 3, or the row would disagree with the open pane.
  EXPECT_EQ((*root.state.timeline.messages)[0].thread.reply_count, 3u);
}

// Reading the open thread receipts the thread's newest sent reply, in that thread, as soon as its
// page is applied; the root belongs to the room's own timeline and is never receipted in the thread.
TEST(ThreadPane, TheThreadsReadReceiptNamesItsNewestSentReplyOnceThePageArrives) {
  ChatMessage main_root = root_message("$one", "one", "1", 2);
  // All replies have the same time "5", so the newest one is told by its place in the page, not by
  // its time.
  auto reply = [](const char* id, bool pending) {
    ChatMessage r = root_message(id, id, "5", 0);
    r.thread.root = "$one";
    r.pending = pending;
    return r;
  };
  struct Case {
    const char* what;
    std::vector<ChatMessage> page;
    std::optional<std::string> receipted;
  };
  // In the first case the last row is still being sent and has no event on the server to name, so
  // the receipt goes back one row to "$r2". With only the root or an unsent reply there is nothing
  // to name.
  const Case cases[] = {
      {"the newest sent reply", {main_root, reply("$r1", false), reply("$r2", false), reply("local:1", true)}, "$r2"},
      {"only the root", {main_root}, std::nullopt},
      {"only a reply still sending", {main_root, reply("local:1", true)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThreadsRoot root;
    RootState& s = root.state;
    // These lines put the user in front of the lobby's open conversation in an active window, with
    // something unread.
    s.keyboard.window_active = true;
    s.main_view = MainView::Conversation;
    s.loops.page_room = lobby;
    s.rooms[0].unread = 1;
    s.timeline.replace_messages({main_root});
    RootUpdate u(s);
    open_thread_pane(u, main_root);
    // Counted after the pane is opened, because opening queues tasks of its own and only those
    // caused by the page matter here.
    const std::size_t before = u.tasks.size();
    RoomPage page;
    page.messages = c.page;
    apply_thread_replies(u, page, s.timeline.thread_pane.pane_generation, "$one", false);
    // The thread has its own key, separate from the lobby's plain id, so reading a thread does not
    // mark the room as read.
    const std::string key = notifications::conversation_key(lobby, "$one");
    if (!c.receipted) {
      EXPECT_EQ(u.tasks.size(), before);
      EXPECT_FALSE(s.notifications.receipted_events.contains(key));
      continue;
    }
    ASSERT_EQ(u.tasks.size(), before + 1);
    EXPECT_EQ(u.tasks.back().name, "save_conversation_read_state");
    EXPECT_EQ(s.notifications.receipted_events.at(key), *c.receipted);
    EXPECT_FALSE(s.notifications.receipted_events.contains(lobby)) << "the room's own timeline is not receipted from the pane";
    // The same page again (a sync reload) sends nothing more.
    s.timeline.thread_pane.loading = true;
    apply_thread_replies(u, page, s.timeline.thread_pane.pane_generation, "$one", false);
    EXPECT_EQ(u.tasks.size(), before + 1);
  }
}

// The sample workspace's hosting question holds its three replies in order and shows as followed;
// any other of its messages opens alone, without a request.
TEST(ThreadPane, TheSampleThreadShowsItsRepliesAndOtherSampleThreadsTheRootAlone) {
  struct Case {
    const char* root;
    // The bodies the pane should show, the root's own first and then its replies in order.
    std::vector<std::string> bodies;
  };
  const Case cases[] = {
      {"$demo-16",
       {"Who's hosting? My connection should be fine for five of us.",
        "Go for it. Pick the friends-only lobby and send us the code.",
        "Can we drop in after it starts? Mine's still downloading.", "Yep, you can join at the campsite. We'll wait there."}},
      {"$demo-15", {"Downloading it now. I'm in the lounge while it finishes."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    RootState s;
    // Set before the pane is opened, since this is what keeps the opening from queueing requests.
    s.demo_mode = true;  // as the sample workspace starts
    RootUpdate u(s);
    demo::seed_demo_workspace(u);
    ASSERT_EQ(s.room_index.at(*s.selected_room_id), 1u);
    // The root is looked up in the seeded conversation, so the pane is opened with the message a
    // user would click, including its summary.
    const ChatMessage* root = nullptr;
    for (const ChatMessage& m : *s.timeline.messages)
      if (m.event_id == c.root) root = &m;
    ASSERT_NE(root, nullptr);
    const std::size_t before = u.tasks.size();
    // Passes a copy, because the pointer leads into the conversation's own message list, which
    // opening a pane may change.
    open_thread_pane(u, ChatMessage(*root));
    EXPECT_EQ(u.tasks.size(), before) << "the sample workspace asks no homeserver";
    const ThreadPaneState& pane = s.timeline.thread_pane;
    std::vector<std::string> bodies;
    for (const ChatMessage& m : pane.messages) {
      bodies.push_back(m.body);
      // Every row besides the root must name it as its thread, or it would not be a reply of this
      // pane.
      if (m.event_id != c.root) EXPECT_EQ(m.thread.root, c.root);
    }
    EXPECT_EQ(bodies, c.bodies);
    EXPECT_EQ(pane.follow_state, 1);
  }
  // The second argument is the room's index. The lobby has index 1, as checked after seeding, so 2
  // asks for the same event id in another room and must find no replies.
  EXPECT_TRUE(demo::demo_thread_replies("$demo-16", 2).empty()) << "only the lobby's copy has replies";
}

}  // namespace
}  // namespace tovren::ui::threads_test
