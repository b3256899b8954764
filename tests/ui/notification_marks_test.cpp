// The local read, unread and notification-mode marks, the level picker's rows and the handlers of
// level saving, automatic receipts and Mark as Read, on a plain root state.
#include <gtest/gtest.h>

#include "ui/app/local_room_marks.h"
#include "ui/notifications/notification_popup_builder.h"
#include "ui/notifications/notifications_handlers.h"
#include "ui/app/root_state.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::notification_marks_test {
namespace {

using notifications::LocalRoomMarks;

// A session handle that only compares: the handlers here start no request.
SessionHandle fake_session() {
  // Only the address of marker matters. As a static it is the same on each call, so two handles
  // from here compare equal. The empty shared_ptr beside it owns nothing, so no deleter ever runs
  // on the int behind the cast pointer.
  static int marker = 0;
  return SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
}

// One unread number fills both unread and notifications, while highlights stays separate.
// room("!a:x", 2, 1, 10) gives 2, 2 and 1 with latest_activity 10. Activity is a small made-up
// number that tests compare with the one a mark was taken at. Other fields keep their defaults, so
// a test that needs a direct chat or an invitation sets kind afterwards.
RoomSummary room(std::string id, std::uint64_t unread, std::uint64_t highlights, std::uint64_t latest) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.unread = r.notifications = unread;
  r.highlights = highlights;
  r.latest_activity = latest;
  return r;
}

TEST(LocalRoomMarks, ReadMarksAgainstRefreshes) {
  struct Case {
    const char* what;
    bool new_activity;          // the refresh brings new events to the room
    std::uint64_t refreshed_at;  // latest_activity the refresh reports
    std::uint64_t unread_after;  // what the room shows after the refresh
    bool mark_kept;
  } cases[] = {
      {"the server has not caught up: the room stays read", false, 10, 0, true},
      {"a new message in the same refresh: its counts stay", true, 11, 3, false},
      {"activity after the mark without a notice: its counts stay", false, 11, 3, false},
  };
  // The mark is taken at activity 10 and each refresh still reports 3 unread. A refresh at 10 is
  // older news than the mark, so 3 becomes 0 and the mark stays for the next refresh. A refresh at
  // 11 is past the mark, so 3 is shown and the mark is dropped, even when the set of newly active
  // rooms is empty.
  for (const Case& c : cases) {
    LocalRoomMarks marks;
    RoomSummary shown = room("!a:x", 2, 1, 10);
    // The false asks for read rather than unread, and 10 is the activity the mark covers. The last
    // argument is the room's activity counter as it stood when the change was asked for, none here
    // because no refresh has counted anything yet.
    notifications::apply_local_read_mark(marks, shown, false, 10, std::nullopt);
    EXPECT_FALSE(notifications::shows_unread(shown)) << c.what;
    std::vector<RoomSummary> next{room("!a:x", 3, 1, c.refreshed_at)};
    notifications::reapply_local_read_marks(marks, next, c.new_activity ? std::set<std::string>{"!a:x"} : std::set<std::string>{});
    EXPECT_EQ(next[0].unread, c.unread_after) << c.what;
    EXPECT_EQ(marks.read.contains("!a:x"), c.mark_kept) << c.what;
  }
  // Once the server agrees, the mark goes.
  LocalRoomMarks marks;
  // The same activity as the mark but with no unread count left: there is nothing for the mark to
  // override any more, so reapplying removes it instead of carrying it along.
  RoomSummary shown = room("!a:x", 2, 0, 10);
  notifications::apply_local_read_mark(marks, shown, false, 10, std::nullopt);
  std::vector<RoomSummary> agreed{room("!a:x", 0, 0, 10)};
  notifications::reapply_local_read_marks(marks, agreed, {});
  EXPECT_TRUE(marks.read.empty());
}

TEST(LocalRoomMarks, StaleAndRepeatedMarks) {
  LocalRoomMarks marks;
  std::vector<RoomSummary> list{room("!a:x", 1, 0, 5)};
  // Reapplying also does the counting: naming the room in the third argument raises its counter.
  // From here on a mark must bring 1 to be accepted.
  notifications::reapply_local_read_marks(marks, list, {"!a:x"});  // counter 1
  // A mark taken before that activity (counter none) is stale: nothing is cleared.
  RoomSummary r = room("!a:x", 1, 0, 5);
  notifications::apply_local_read_mark(marks, r, false, 5, std::nullopt);
  EXPECT_EQ(r.unread, 1u);
  EXPECT_FALSE(marks.read.contains("!a:x"));
  // Marked twice: the second replaces the first.
  notifications::apply_local_read_mark(marks, r, false, 5, 1);
  // More messages arrive without a refresh that names the room, so the counter is still 1 and the
  // next mark with 1 is accepted. Its activity moves from 5 to 7; had the first mark stayed in
  // place, a refresh at 7 would count as newer than it.
  r.unread = 4;
  r.latest_activity = 7;
  notifications::apply_local_read_mark(marks, r, false, 7, 1);
  EXPECT_EQ(marks.read.at("!a:x").at, 7u);
  EXPECT_EQ(r.unread, 0u);
  // Unread on a room the server already reports marked unread records nothing.
  RoomSummary flagged = room("!b:x", 0, 0, 1);
  flagged.marked_unread = true;
  notifications::apply_local_read_mark(marks, flagged, true, 1, std::nullopt);
  EXPECT_FALSE(marks.read.contains("!b:x"));
}

TEST(LocalRoomMarks, ModeMarkShowsUntilTheSyncAgrees) {
  LocalRoomMarks marks;
  // A mode mark carries the level and the inherited flag together. The list below disagrees on the
  // flag, so both values have to be written over it; with the level alone the picker would still
  // select "Use Default".
  marks.modes["!a:x"] = {NotificationLevel::Off, false};
  std::vector<RoomSummary> old{room("!a:x", 0, 0, 1)};
  old[0].notification_inherited = true;
  notifications::reapply_local_read_marks(marks, old, {});
  EXPECT_EQ(old[0].notification_mode, NotificationLevel::Off);
  EXPECT_FALSE(old[0].notification_inherited);
  EXPECT_TRUE(marks.modes.contains("!a:x"));
  // The list just overlaid now reports Off and not inherited, exactly what the mark holds, so a
  // copy serves as the server's agreeing answer. The mark is compared with the incoming values
  // before they are overwritten, which is why the first pass kept it and this one drops it.
  std::vector<RoomSummary> agreed = old;
  notifications::reapply_local_read_marks(marks, agreed, {});
  EXPECT_TRUE(marks.modes.empty());
}

TEST(NotificationLevelPicker, RowsIdsAndSelection) {
  RoomSummary r = room("!a:x", 0, 0, 1);
  r.notification_default = NotificationLevel::Mentions;
  r.notification_mode = NotificationLevel::Mentions;
  r.notification_inherited = true;
  // The order is fixed: the default first, then all, mentions and nothing. Ids combine the room id
  // with the choice, so rows of two rooms never share one. The default row's detail spells out the
  // level it currently stands for.
  auto rows = notifications::level_options(r);
  ASSERT_EQ(rows.size(), 4u);
  const char* ids[] = {"notification-mode-!a:x-None", "notification-mode-!a:x-Some(All)", "notification-mode-!a:x-Some(Mentions)",
                       "notification-mode-!a:x-Some(Off)"};
  const char* labels[] = {"Use Default", "All Messages", "Mentions & Keywords", "Nothing"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_EQ(rows[i].label, labels[i]);
    EXPECT_EQ(rows[i].selected, i == 0) << i;  // inheriting: only "Use Default", though the mode equals Mentions
  }
  EXPECT_EQ(rows[0].detail, "Mentions and keywords");
  // The mode is still Mentions; only the flag changes, and the selection moves from row 0 to row
  // 2. The flag therefore decides first and the mode counts only without it.
  r.notification_inherited = false;
  EXPECT_TRUE(notifications::level_options(r)[2].selected);
  r.kind = RoomKind::Direct;
  EXPECT_TRUE(notifications::level_options(r).empty());
}

TEST(NotificationPopup, ShowsForAListedRoomThatIsNotADirectChat) {
  RootState s;
  s.demo_mode = true;
  RoomSummary direct = room("!a:x", 0, 0, 1);
  direct.kind = RoomKind::Direct;
  s.replace_room_list({direct, room("!b:x", 0, 0, 1)});
  // Whether the popup is open is worked out on each build from this id and the room list. Building
  // never clears the id, so a room that leaves the list and comes back shows the popup again with
  // no further click.
  s.sidebar.notification_popup_room = "!a:x";
  EXPECT_FALSE(notifications::build_notification_popup_snapshot(s).open);
  s.sidebar.notification_popup_room = "!b:x";
  EXPECT_TRUE(notifications::build_notification_popup_snapshot(s).open);
  s.replace_room_list({direct});  // left: gone without an error, back when the room returns
  EXPECT_FALSE(notifications::build_notification_popup_snapshot(s).open);
  s.replace_room_list({direct, room("!b:x", 0, 0, 1)});
  EXPECT_TRUE(notifications::build_notification_popup_snapshot(s).open);
}

TEST(NotificationLevelSaving, OneChangePerRoomAndItsOutcomes) {
  RootState s;
  s.session = fake_session();
  RoomSummary r = room("!a:x", 0, 0, 1);
  // The default differs from the level the room shows, All, so the last step can tell a mode
  // copied from the default from one left as it was.
  r.notification_default = NotificationLevel::Mentions;
  s.replace_room_list({r});
  s.notifications.room_action_errors["!a:x"] = "old failure";
  {
    // The test only counts the queued tasks and then plays the reply itself by calling
    // apply_notification_mode_result. Queuing also puts the room in saving and clears its old
    // error line.
    RootUpdate u(s);
    notifications::set_room_notification_mode(u, "!a:x", NotificationLevel::Off);
    EXPECT_EQ(u.tasks.size(), 1u);
    EXPECT_TRUE(s.notifications.saving.contains("!a:x"));
    EXPECT_FALSE(s.notifications.room_action_errors.contains("!a:x"));
    EXPECT_TRUE(notifications::build_notification_popup_snapshot(s).options.empty());  // popup not open
    // The room's entry in saving is the guard. The request for All is dropped while Off is on its
    // way, so two saves for one room cannot finish in the wrong order.
    notifications::set_room_notification_mode(u, "!a:x", NotificationLevel::All);  // second click while saving
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  {
    RootUpdate u(s);
    // The requested Off does not survive a refusal: the room reads All again, the error line wraps
    // the server's text, and leaving saving lets the user try once more.
    notifications::apply_notification_mode_result(u, "!a:x", NotificationLevel::Off, fail("M_FORBIDDEN: no"));
    EXPECT_EQ(s.notifications.room_action_errors.at("!a:x"), "Could not save notifications: M_FORBIDDEN: no. Try again.");
    EXPECT_EQ(s.rooms[0].notification_mode, NotificationLevel::All);
    EXPECT_FALSE(s.notifications.saving.contains("!a:x"));
    // No level means back to the default, so the mode takes notification_default and the inherited
    // flag is set. The room has already left saving at this point; the result is applied all the
    // same.
    notifications::apply_notification_mode_result(u, "!a:x", std::nullopt, Status{});
    EXPECT_EQ(s.rooms[0].notification_mode, NotificationLevel::Mentions);  // the default
    EXPECT_TRUE(s.rooms[0].notification_inherited);
  }
}

TEST(AutomaticReceipt, SentOnceForTheNewestSentMessageOfAnUnreadRoom) {
  RootState s;
  s.session = fake_session();
  s.keyboard.window_active = true;
  s.main_view = MainView::Conversation;
  s.replace_room_list({room("!a:x", 2, 0, 5)});
  s.selected_room_id = "!a:x";
  s.loops.page_room = "!a:x";
  ChatMessage sent, echo;
  sent.event_id = "$sent";
  echo.event_id = "local-echo";
  echo.pending = true;
  // The echo is the newest row but is still pending and has no server event id. The receipt has to
  // name $sent, the newest message the server knows.
  s.timeline.replace_messages({sent, echo});
  // The state above meets every condition for a receipt, and each case expecting 0 breaks one of
  // them. For a stretch of history, either a newer token or a newer page being fetched holds the
  // receipt back; only with both empty does the stretch end at the newest message.
  struct Case {
    const char* what;
    std::function<void(RootState&)> change;
    std::size_t tasks;
  } cases[] = {
      {"window not focused", [](RootState& st) { st.keyboard.window_active = false; }, 0},
      {"scrolled up", [](RootState& st) { st.notifications.timeline_at_end = false; }, 0},
      {"nothing unread", [](RootState& st) { st.rooms[0].unread = st.rooms[0].notifications = 0; }, 0},
      {"messages of another room", [](RootState& st) { st.loops.page_room = "!b:x"; }, 0},
      {"a stretch of history with newer messages beyond it",
       [](RootState& st) { st.timeline.history_window = HistoryWindow{"!a:x", std::string("newer"), std::nullopt, true}; }, 0},
      {"a stretch of history whose newer page is on its way",
       [](RootState& st) { st.timeline.history_window = HistoryWindow{"!a:x", std::nullopt, std::string("newer"), false}; }, 0},
      {"a jump being fetched", [](RootState& st) { st.timeline.jump_loading = JumpFetch{"!a:x", "$old", 1}; }, 0},
      {"a stretch of history that reaches the newest message",
       [](RootState& st) { st.timeline.history_window = HistoryWindow{"!a:x", std::nullopt, std::nullopt, true}; }, 1},
      {"the newest sent message", [](RootState&) {}, 1},
  };
  for (const Case& c : cases) {
    // A copy per case keeps one change from leaking into the next and starts each with no
    // receipted event.
    RootState copy = s;
    c.change(copy);
    RootUpdate u(copy);
    notifications::mark_room_read_at_bottom(u);
    EXPECT_EQ(u.tasks.size(), c.tasks) << c.what;
    if (c.tasks) {
      EXPECT_EQ(copy.notifications.receipted_events.at("!a:x"), "$sent") << c.what;
      notifications::mark_room_read_at_bottom(u);  // once per message
      EXPECT_EQ(u.tasks.size(), 1u);
    }
  }
  // A failed receipt is tried again at the next evaluation; success clears the counts.
  RootUpdate u(s);
  notifications::mark_room_read_at_bottom(u);
  // The event id is recorded when the receipt is queued, not when it succeeds. A failure must
  // therefore erase it, or the once-per-message check would block the retry below.
  notifications::apply_receipt_result(u, s.rooms[0], std::nullopt, "$sent", "!a:x", std::nullopt, fail("timed out"));
  EXPECT_EQ(s.status_text, "Could not save read state: timed out");
  EXPECT_TRUE(s.notifications.receipted_events.empty());
  notifications::mark_room_read_at_bottom(u);
  notifications::apply_receipt_result(u, s.rooms[0], std::nullopt, "$sent", "!a:x", std::nullopt, Status{});
  EXPECT_FALSE(notifications::shows_unread(s.rooms[0]));
}

// The list's reports of its newest row, the place a switch brings back and an older page each
// decide the receipt again.
TEST(AutomaticReceipt, FollowsTheListsNewestRowAcrossReportsSwitchesAndOlderPages) {
  // No room is selected in this shared state. Each part copies it and picks its own room and
  // messages, so a receipt recorded in one part cannot suppress one in another.
  RootState s;
  s.session = fake_session();
  s.keyboard.window_active = true;
  s.main_view = MainView::Conversation;
  s.replace_room_list({room("!a:x", 2, 0, 5), room("!b:x", 1, 0, 4)});
  ChatMessage sent, echo;
  sent.event_id = "$sent";
  echo.event_id = "local-echo";
  echo.pending = true;
  {
    RootState copy = s;
    copy.selected_room_id = "!a:x";
    copy.loops.page_room = "!a:x";
    copy.timeline.replace_messages({sent});
    // Both reports go through set_timeline_at_end, which decides the receipt itself: false queues
    // nothing, true queues one task without a separate call.
    copy.notifications.timeline_at_end = false;
    RootUpdate u(copy);
    notifications::set_timeline_at_end(u, false);
    EXPECT_TRUE(u.tasks.empty()) << "left the newest row";
    notifications::set_timeline_at_end(u, true);
    EXPECT_EQ(u.tasks.size(), 1u) << "reached the newest row";
  }
  for (bool kept_at_newest : {false, true}) {
    RootState copy = s;
    copy.selected_room_id = "!b:x";
    TimelineCacheEntry kept;
    kept.messages = {sent};
    kept.scroll.at_newest = kept_at_newest;
    copy.timeline.timeline_cache.insert_or_assign("!a:x", kept);
    RootUpdate u(copy);
    // Index 0 is !a:x, so this leaves !b:x and restores the cached messages and place. The room
    // has 2 unread and $sent loaded either way; only at_newest decides whether coming back counts
    // as reading.
    timeline::switch_to_room(u, 0);
    EXPECT_EQ(copy.notifications.timeline_at_end, kept_at_newest);
    EXPECT_EQ(u.tasks.size(), kept_at_newest ? 1u : 0u) << "kept place at its newest row: " << kept_at_newest;
  }
  {
    // Only a local echo is loaded: nothing to receipt until the older page brings a sent message.
    RootState copy = s;
    copy.selected_room_id = "!a:x";
    copy.loops.page_room = "!a:x";
    copy.timeline.replace_messages({echo});
    copy.timeline.older_page_token = "t1";
    RootUpdate u(copy);
    notifications::mark_room_read_at_bottom(u);
    EXPECT_TRUE(u.tasks.empty());
    const OlderPageFetch fetch{"!a:x", "t1"};
    copy.timeline.older_page_loading = fetch;
    // The page brings $sent in before the echo, and applying it decides the receipt again. The
    // earlier attempt recorded no event, so nothing holds this one back.
    timeline::apply_older_page(u, fetch, false, RoomPage{{sent}, {}, std::nullopt, 0});
    EXPECT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(copy.notifications.receipted_events.at("!a:x"), "$sent");
  }
}

TEST(MarkScopeRead, SkipsInvitationsAndRoomsInFlight) {
  RootState s;
  s.session = fake_session();
  RoomSummary invite = room("!i:x", 1, 0, 1);
  invite.kind = RoomKind::Invite;
  // Each room stands for one outcome: !a:x is unread and gets marked, !b:x is already in flight,
  // the invitation is skipped despite its count, and !quiet:x has nothing to read. Only !a:x joins
  // the pending set, with one effect.
  s.replace_room_list({room("!a:x", 1, 0, 1), room("!b:x", 1, 0, 1), invite, room("!quiet:x", 0, 0, 1)});
  s.notifications.read_changes_pending.insert("!b:x");
  s.sidebar.header_menu_open = true;
  RootUpdate u(s);
  notifications::mark_scope_read(u);
  EXPECT_FALSE(s.sidebar.header_menu_open);
  EXPECT_EQ(s.notifications.read_changes_pending, (std::set<std::string>{"!a:x", "!b:x"}));
  EXPECT_EQ(u.effects.size(), 1u);
  // A failure keeps the counts and shows the room's error line; a room active meanwhile keeps its activity.
  notifications::apply_read_status(u, s.session, notifications::ReadChange::Read, {fail("M_UNKNOWN: down"), s.rooms[0]}, std::nullopt);
  EXPECT_EQ(s.notifications.room_action_errors.at("!a:x"), "Could not mark read: M_UNKNOWN: down. Try again.");
  EXPECT_EQ(s.rooms[0].unread, 1u);
  std::vector<RoomSummary> next = s.rooms;
  // Naming !a:x here raises its activity counter. The success that follows brings no counter, so
  // it was asked for before that activity and is stale: the count of 1 stays.
  notifications::reapply_marks(s, next, {"!a:x"});
  notifications::apply_read_status(u, s.session, notifications::ReadChange::Read, {Status{}, s.rooms[0]}, std::nullopt);
  EXPECT_EQ(s.rooms[0].unread, 1u);
}

// One room's read or unread result as the root applies it: only for its own session, the room out
// of flight either way, a failure named by its change in the notice and the room's error line, a
// success marking the room in the list.
TEST(ReadStatusApply, EachResultAgainstTheRoomsAndTheSession) {
  // A second int has a different address from the one in fake_session, so this handle compares
  // unequal to the state's session.
  static int other_marker = 0;
  const SessionHandle other(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&other_marker));
  using notifications::ReadChange;
  struct Case {
    const char* what;
    ReadChange change;
    bool failed;
    bool same_session;
    bool room_listed;
    const char* room_error;    // empty: none
    bool notice;
    std::uint64_t unread_after;
    bool marked_unread_after;
  } cases[] = {
      {"read: the counts go", ReadChange::Read, false, true, true, "", false, 0, false},
      {"unread: the room is marked", ReadChange::Unread, false, true, true, "", false, 3, true},
      {"read refused", ReadChange::Read, true, true, true, "Could not mark read: M_FORBIDDEN: no. Try again.", true, 3, false},
      {"unread refused", ReadChange::Unread, true, true, true, "Could not mark unread: M_FORBIDDEN: no. Try again.", true, 3, false},
      {"another session's result changes nothing", ReadChange::Read, false, false, true, "", false, 3, false},
      {"a room left meanwhile is skipped", ReadChange::Read, false, true, false, "", false, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RootState s;
    s.session = fake_session();
    // The result carries its own copy of the room, which lets it arrive even when the list no
    // longer has that room. !b:x is the bystander, last in both lists, so rooms.back() finds it in
    // each case.
    const RoomSummary target = room("!a:x", 3, 0, 5);
    if (c.room_listed) s.replace_room_list({target, room("!b:x", 1, 0, 5)});
    else s.replace_room_list({room("!b:x", 1, 0, 5)});
    s.notifications.read_changes_pending = {"!a:x", "!b:x"};
    RootUpdate u(s);
    const port::RoomReadResult result{c.failed ? Status(fail("M_FORBIDDEN: no")) : Status{}, target};
    notifications::apply_read_status(u, c.same_session ? s.session : other, c.change, result, std::nullopt);
    // Only a result from another session leaves the room in flight. A refusal or a room gone from
    // the list still clears it, or later changes to that room would be skipped as running.
    EXPECT_EQ(s.notifications.read_changes_pending.contains("!a:x"), !c.same_session);
    EXPECT_TRUE(s.notifications.read_changes_pending.contains("!b:x")) << "another room's change is still running";
    auto error = s.notifications.room_action_errors.find("!a:x");
    EXPECT_EQ(error == s.notifications.room_action_errors.end() ? std::string() : error->second, c.room_error);
    EXPECT_EQ(s.pending_notice.has_value(), c.notice);
    // The notice has one wording for both changes; the room's error line is what tells mark read
    // from mark unread.
    if (c.notice) {
      EXPECT_EQ(*s.pending_notice, "Could not save read status: M_FORBIDDEN: no. Try again from the conversation menu.");
    }
    // Without the target, rooms[0] would be !b:x, so the counts are compared only when the target
    // is listed.
    if (c.room_listed) {
      EXPECT_EQ(s.rooms[0].unread, c.unread_after);
      EXPECT_EQ(s.rooms[0].marked_unread, c.marked_unread_after);
    }
    EXPECT_EQ(s.rooms.back().unread, 1u) << "only the result's room changes";
  }
}

}  // namespace
}  // namespace tovren::ui::notification_marks_test
