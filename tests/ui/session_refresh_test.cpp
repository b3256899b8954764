// The refresh appliers on a plain root state: the merge keeps the selection by id, the sync status
// gates notifications, a page is applied only to the room still selected, and the notification
// candidates follow their count, mode, visibility and sender rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ui/app/local_room_marks.h"
#include "ui/app/saved_event_levels.h"
#include "ui/root/session_refresh.h"
#include "ui/session_port/live_news.h"

namespace tovren::ui::session_refresh_test {
namespace {

// The name is derived from the id, so "!a" shows as "Room !a"; the expected notification texts
// rely on it.
RoomSummary room(std::string id, std::uint64_t notifications = 0, RoomKind kind = RoomKind::Text) {
  RoomSummary r;
  r.id = id;
  r.name = "Room " + id;
  r.notifications = notifications;
  r.kind = kind;
  return r;
}

// The fourth value lets the event notify; the edit case further down builds its notice by hand to
// pass false. Event ids stay empty, and a body of nullopt stands for an event without readable
// text.
SessionNotice message(std::string room_id, std::string sender, std::optional<std::string> body = "hi") {
  return {std::move(room_id), std::move(sender), std::move(body), true, std::nullopt};
}

// Takes the notice by value and hands it back, so it can wrap a `message(...)` call inside a case
// table.
SessionNotice in_thread(SessionNotice notice, std::string root) {
  notice.thread_root = std::move(root);
  return notice;
}

// A root that has applied one healthy refresh, so the next one may notify.
RootState live_root(std::vector<RoomSummary> rooms) {
  // No connection status is set, which counts as healthy, and the session stays null, so a round
  // with a null session belongs to this root.
  RootState state;
  state.replace_room_list(std::move(rooms));
  state.loops.healthy_at_last_refresh = true;
  return state;
}

TEST(SyncRefresh, MergesRoomsKeepsTheSelectionByIdAndGatesNotifications) {
  struct Case {
    const char* what;
    // An empty status means the connection is healthy; a value describes what is wrong with it.
    std::optional<ConnectionStatus> status;
    bool healthy_before;
    // Passed on in the round itself, apart from what the root remembers of its previous refresh.
    // Notifications need both to be true and the status to be empty.
    bool healthy_at_start;
    std::size_t notification_effects;
  };
  const Case cases[] = {
      {"live: notifies (the message cue, then the desktop notification)", std::nullopt, true, true, 2},
      {"first refresh after activation", std::nullopt, false, false, 0},
      {"healthy now, not at the previous refresh", std::nullopt, false, true, 0},
      {"offline now", ConnectionStatus{ConnectionStatus::Kind::Offline, "down"}, true, true, 0},
  };
  for (const Case& c : cases) {
    RootState state = live_root({room("!a"), room("!b")});
    state.selected_room_id = "!b";
    state.loops.connection_status = c.status;
    state.loops.healthy_at_last_refresh = c.healthy_before;
    RootUpdate update(state);
    // Reordered, with a new room in front and a new message in !a.
    apply_sync_refresh(update, SyncRound{nullptr, {room("!c"), room("!b"), room("!a", 1)}, {message("!a", "@bob:x")}, c.healthy_at_start, {}});
    ASSERT_EQ(state.rooms.size(), 3u) << c.what;
    EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!b")) << c.what;
    EXPECT_EQ(state.selected_room()->id, "!b") << c.what;
    EXPECT_EQ(update.effects.size(), c.notification_effects) << c.what;
    // The time of the last cue is stamped only when a cue is really raised, so a gated refresh
    // does not use up the spacing between cues.
    EXPECT_EQ(state.loops.last_sound_cue.has_value(), c.notification_effects > 0) << c.what;
    EXPECT_EQ(update.cause, RenderCause::SyncRefresh) << c.what;
    // Health is recorded after the decision to notify. The first refresh after activation
    // therefore stays silent but leaves true behind, and the one after it may notify; the offline
    // case leaves false.
    EXPECT_EQ(state.loops.healthy_at_last_refresh, !c.status) << c.what;
    // The gate covers notifications alone: "!a" is marked as having new events in the silent cases
    // too.
    EXPECT_TRUE(state.loops.rooms_with_new_events.contains("!a")) << c.what;
  }
}

TEST(SyncRefresh, AppliesAPageOnlyToTheRoomStillSelectedAndDropsOtherSessions) {
  struct Case {
    const char* what;
    std::string page_room;
    bool thread_open;
    bool other_session;
    bool applied;
  };
  const Case cases[] = {
      {"selected room", "!a", false, false, true},
      {"read for a room the user left", "!b", false, false, false},
      {"thread pane open", "!a", true, false, false},
      {"another session's round", "!a", false, true, false},
  };
  // Stands in for a session the root no longer holds; it is compared, never used.
  int other_marker = 0;
  // The aliasing constructor with an empty owner gives a handle that is not null yet owns nothing,
  // so no destructor runs on the marker. Its address is all that counts; dereferencing it would be
  // undefined.
  SessionHandle other(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&other_marker));
  for (const Case& c : cases) {
    RootState state = live_root({room("!a"), room("!b")});
    state.selected_room_id = "!a";
    // Marked beforehand, so the case can show that applying the page clears the mark and that a
    // page left out keeps it for a later read.
    state.loops.rooms_with_new_events = {"!a"};
    if (c.thread_open) state.timeline.thread_pane.thread_root = "$root";
    RootUpdate update(state);
    // The same event appears twice; after merging, the timeline must hold it once.
    MessagePage page{c.page_room, {ChatMessage{.event_id = "$1"}, ChatMessage{.event_id = "$1"}}, false, 0};
    // The root has no session, so the null handle is the current one and `other` is the foreign
    // one.
    apply_sync_refresh(update, SyncRound{c.other_session ? other : nullptr, {room("!a"), room("!b")}, {}, true, page});
    EXPECT_EQ(state.loops.page_room == std::optional<std::string>(c.page_room), c.applied) << c.what;
    // The generation starts at 0 and moves just for an applied page, so a dropped page leaves no
    // sign of a change.
    EXPECT_EQ(state.loops.message_page_generation, c.applied ? 1u : 0u) << c.what;
    EXPECT_EQ(state.loops.rooms_with_new_events.contains("!a"), !c.applied) << c.what;
    // Applied: the page is the timeline's, its repeated event once.
    EXPECT_EQ(state.timeline.messages->size(), c.applied ? 1u : 0u) << c.what;
  }
}

// A reply inside a thread that arrives with sync raises its root's summary and stays out of the
// conversation's list, whether the page was prepared beside the UI thread or is read at once.
TEST(SyncRefresh, AThreadReplyRaisesItsRootAndStaysOutOfTheConversation) {
  // Both ways must give the same timeline: with `prepared` the page is merged ahead against the
  // messages now shown, otherwise `apply_sync_refresh` does the merging itself.
  for (bool prepared : {false, true}) {
    RootState state = live_root({room("!a")});
    state.selected_room_id = "!a";
    ChatMessage root{.event_id = "$root", .sender = "@bob:x", .timestamp = "1000"};
    ChatMessage reply{.event_id = "$reply", .sender = "@carol:x", .timestamp = "2000"};
    reply.thread.root = "$root";
    ChatMessage after{.event_id = "$after", .sender = "@bob:x", .timestamp = "3000"};
    SyncRound round{nullptr, {room("!a")}, {}, true, MessagePage{"!a", {root, reply, after}, false, 0}};
    // Has to run before the round is moved into the apply, and with the state's current messages,
    // since those are what the prepared page is merged with.
    if (prepared) prepare_sync_page(round, state.timeline.messages);
    RootUpdate update(state);
    apply_sync_refresh(update, std::move(round));
    ASSERT_EQ(state.timeline.messages->size(), 2u) << prepared;
    EXPECT_EQ((*state.timeline.messages)[0].event_id, "$root") << prepared;
    EXPECT_EQ((*state.timeline.messages)[1].event_id, "$after") << prepared;
    // The root came without a count of its own, so the 1 comes from "$reply" alone. The reply is
    // left out of the list but still counted and named as the latest event.
    EXPECT_EQ((*state.timeline.messages)[0].thread.reply_count, 1u) << prepared;
    EXPECT_EQ((*state.timeline.messages)[0].thread.latest_event, std::optional<std::string>("$reply")) << prepared;
  }
}

TEST(SyncRefresh, ASelectedRoomThatLeftTheListGivesWayToTheFirstTextRoom) {
  RootState state = live_root({room("!v", 0, RoomKind::Voice), room("!a"), room("!gone")});
  state.selected_room_id = "!gone";
  RootUpdate update(state);
  apply_sync_refresh(update, SyncRound{nullptr, {room("!v", 0, RoomKind::Voice), room("!a")}, {}, true, {}});
  // "!v" comes first in the list but is a voice room, so the choice passes over it to "!a".
  EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!a"));
}

// A saved permission override survives refreshes whose store is still behind (in place and when
// the list is rebuilt), and a refresh that reads it from the store ends the keeping: a later
// change by someone else is then shown.
TEST(SyncRefresh, ASavedOverrideOutlivesRefreshesFromBeforeIt) {
  // Builds a room that differs from `room(id)` in its event levels alone, so a difference seen
  // below comes from them.
  auto with_levels = [](std::string id, std::map<std::string, std::int64_t> events) {
    RoomSummary r = room(std::move(id));
    r.power_levels.events = std::move(events);
    return r;
  };
  // `saved` adds "com.a" at 10 to what the store had, while `theirs` raises "m.room.name" from 50
  // to 100 and has no "com.a". Neither equals `before`, so each stage of the test can be told
  // apart.
  const std::map<std::string, std::int64_t> before = {{"m.room.name", 50}}, saved = {{"m.room.name", 50}, {"com.a", 10}},
                                             theirs = {{"m.room.name", 100}};
  RootState state = live_root({with_levels("!a", before), room("!b")});
  // Records both the levels the change started from and the levels saved. Without the record, the
  // list installed next, which still carries `before`, would show the old levels again.
  room_settings::record_saved_event_levels(state.room_settings.saved_event_levels, "!a", before, saved);
  state.replace_room_list({with_levels("!a", before), room("!b")});  // the outcome's list, read at once
  // Installing a list applies the record to it: the room arrives with one level and is shown with
  // two.
  ASSERT_EQ(state.room_by_id("!a")->power_levels.events, saved);
  // Makes a fresh update per call but works on the same state, so the record and the room order
  // carry over from one refresh to the next.
  auto refresh = [&](std::vector<RoomSummary> rooms) {
    RootUpdate update(state);
    apply_sync_refresh(update, SyncRound{nullptr, std::move(rooms), {}, true, {}});
  };
  refresh({with_levels("!a", before), room("!b")});  // same order: merged in place
  EXPECT_EQ(state.room_by_id("!a")->power_levels.events, saved);
  refresh({room("!c"), room("!b"), with_levels("!a", before)});  // a new room: the list is rebuilt
  EXPECT_EQ(state.room_by_id("!a")->power_levels.events, saved);
  refresh({room("!c"), room("!b"), with_levels("!a", saved)});  // the store caught up
  // Seeing `saved` come from the store removes the record. This has to be checked before the next
  // refresh, which relies on nothing covering the store's levels any more.
  EXPECT_TRUE(state.room_settings.saved_event_levels.empty());
  refresh({room("!c"), room("!b"), with_levels("!a", theirs)});
  // "com.a" is gone from the shown levels as well: they are the store's, not a mix of the store's
  // and the saved ones.
  EXPECT_EQ(state.room_by_id("!a")->power_levels.events, theirs);
}

TEST(NotificationCandidates, FollowCountsModesVisibilityAndSenders) {
  // The count of 2 is above the 0 of the room before, so the mode alone keeps this room silent.
  RoomSummary muted = room("!m", 2);
  muted.notification_mode = NotificationLevel::Off;
  // The member entry supplies "Bob" for "@bob:x". The other rooms have no members, so their texts
  // fall back to the sender's id.
  RoomSummary named = room("!n", 1);
  named.members.push_back({MemberMembership::Joined, "@bob:x", "Bob"});
  // Longer than the limit: the body is cut to 219 letters plus the ellipsis, 220 characters in
  // all, and the "@bob:x: " in front is not counted in them.
  std::string long_text(300, 'w');
  struct Case {
    const char* what;
    // A room is reported when its count is higher in `after` than in `before`; a notice alone is
    // not enough, as the case with 1 on both sides shows.
    std::vector<RoomSummary> before, after;
    std::vector<SessionNotice> notices;
    // The room on screen; its new messages raise no candidate.
    std::optional<std::string> visible;
    std::vector<NotificationCandidate> expected;
  };
  // The expected values are title, text, room id and, for a message in a thread, the thread's
  // root. Line breaks and runs of spaces in a body become one space: "hello\n  there" reads "hello
  // there".
  const Case cases[] = {
      {"risen count, member name", {room("!n")}, {named}, {message("!n", "@bob:x", "hello\n  there")}, {},
       {{"Room !n", "Bob: hello there", "!n"}}},
      {"count unchanged", {room("!a", 1)}, {room("!a", 1)}, {message("!a", "@bob:x")}, {}, {}},
      {"mode off", {room("!m")}, {muted}, {message("!m", "@bob:x")}, {}, {}},
      {"visible room", {room("!a")}, {room("!a", 1)}, {message("!a", "@bob:x")}, "!a", {}},
      {"own message", {room("!a")}, {room("!a", 1)}, {message("!a", "@me:x")}, {}, {}},
      {"edit (may not notify)", {room("!a")}, {room("!a", 1)}, {{"!a", "@bob:x", "edited", false, {}}}, {}, {}},
      {"no body", {room("!a")}, {room("!a", 1)}, {message("!a", "@bob:x", std::nullopt)}, {},
       {{"Room !a", "New message from @bob:x", "!a"}}},
      {"newest event wins, long text cut", {room("!a")}, {room("!a", 2)}, {message("!a", "@bob:x", "old"), message("!a", "@bob:x", long_text)}, {},
       {{"Room !a", "@bob:x: " + std::string(219, 'w') + "…", "!a"}}},
      {"a message in a thread names its thread", {room("!a")}, {room("!a", 1)}, {in_thread(message("!a", "@bob:x"), "$root")}, {},
       {{"Room !a", "@bob:x: hi", "!a", "$root"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(notification_candidates(c.before, share_rooms(c.after), c.notices, std::string("@me:x"), c.visible), c.expected) << c.what;
}

TEST(NotificationCandidates, AnInvitersNameCannotReorderTheInvitationText) {
  RoomSummary invite = room("!i1", 0, RoomKind::Invite);
  // U+202E turns the following text right to left when displayed. The escape takes exactly four
  // hex digits, so the name after it is "ecila", and that is what must remain once the control
  // character is removed.
  invite.invite_sender_name = "\u202Eecila";
  // The old list is empty, so the invitation counts as new even though no notice came with it.
  auto got = notification_candidates({}, share_rooms({invite}), {}, std::string("@me:x"), {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, "ecila invited you to Room !i1");
}

TEST(NotificationCandidates, InvitationsFirstThreeAtMostThenOneSummary) {
  // Only the first invitation gets a sender name; the second shows the fallback "Someone".
  RoomSummary invite_a = room("!i1", 0, RoomKind::Invite), invite_b = room("!i2", 0, RoomKind::Invite);
  invite_a.invite_sender_name = "Ann";
  std::vector<RoomSummary> after = {room("!a", 1), room("!b", 1), invite_a, invite_b};
  std::vector<SessionNotice> notices = {message("!a", "@bob:x"), message("!b", "@bob:x")};
  auto got = notification_candidates({room("!a"), room("!b")}, share_rooms(after), notices, std::string("@me:x"), {});
  // Four things are new: two invitations and two rooms. Three are listed, invitations ahead of
  // "!a", and "!b" is left for the summary as the "1 more".
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (NotificationCandidate{"Invitation", "Ann invited you to Room !i1", "!i1"}));
  EXPECT_EQ(got[1], (NotificationCandidate{"Invitation", "Someone invited you to Room !i2", "!i2"}));
  EXPECT_EQ(got[2].room_id, std::optional<std::string>("!a"));
  // The summary stands for several conversations, so it carries no room id to open.
  EXPECT_EQ(got[3], (NotificationCandidate{"New activity in more conversations",
                                           "1 more conversations have new activity. Open your conversation lists to see them.",
                                           std::nullopt}));
}

// The cue of a round: an invitation lets its switch decide, else a message the message switch; one
// cue at most every 650 ms.
TEST(NotificationCue, TheInvitationSwitchDecidesFirstAndCuesKeepTheirSpacing) {
  using namespace std::chrono_literals;
  // Read once and passed in, so the 649 ms and 650 ms cases lie exactly on either side of the
  // limit however long the test takes.
  const auto now = std::chrono::steady_clock::now();
  SoundPreferences both, no_messages, no_invites;
  no_messages.messages = false;
  no_invites.invites = false;
  struct Case {
    const char* what;
    NotificationKinds kinds;
    SoundPreferences sounds;
    // When the last cue played; empty means none has played yet, so spacing does not apply.
    std::optional<std::chrono::steady_clock::time_point> last;
    // Three answers in one value: empty for silence, false for the message cue, true for the
    // invitation cue.
    std::optional<bool> cue;
  } cases[] = {
      {"nothing new", {false, false}, both, std::nullopt, std::nullopt},
      {"a message", {false, true}, both, std::nullopt, false},
      {"an invitation", {true, false}, both, std::nullopt, true},
      {"both: the invitation's", {true, true}, both, std::nullopt, true},
      {"messages off", {false, true}, no_messages, std::nullopt, std::nullopt},
      {"invitations off, a message too: silent", {true, true}, no_invites, std::nullopt, std::nullopt},
      {"invitations off, messages on", {true, false}, no_messages, std::nullopt, true},
      {"649 ms after the last", {false, true}, both, now - 649ms, std::nullopt},
      {"650 ms after the last", {false, true}, both, now - 650ms, false},
  };
  // With an invitation present its switch has the last word. Kinds {true, true} with invitations
  // off stay silent and do not fall back to the message cue, although messages are on.
  for (const Case& c : cases) EXPECT_EQ(notification_cue_to_play(c.kinds, c.sounds, c.last, now), c.cue) << c.what;

  // The kinds are those before the list is cut to three and a summary.
  RoomSummary invite = room("!i1", 0, RoomKind::Invite);
  NotificationKinds kinds;
  // "!a" rises from 0 to 1 and the invitation is missing from the old list, so both kinds are
  // reported through the last argument. The returned candidates are not needed here.
  notification_candidates({room("!a")}, share_rooms({room("!a", 1), invite}), {message("!a", "@bob:x")}, std::string("@me:x"), {},
                          nullptr, nullptr, &kinds);
  EXPECT_EQ(kinds, (NotificationKinds{true, true}));
  // The same `kinds` is passed again while it still holds {true, true}; the expected {false,
  // false} shows that the call overwrites it rather than adding to it.
  notification_candidates({room("!a")}, share_rooms({room("!a", 1)}), {message("!a", "@bob:x")}, std::string("@me:x"),
                          std::string("!a"), nullptr, nullptr, &kinds);
  EXPECT_EQ(kinds, (NotificationKinds{false, false})) << "the room on screen asks for no cue";
}

TEST(ConnectionStatusApply, HealthyStatusAsksForAFullReadAndOtherSessionsStopTheLoop) {
  int current = 0;
  // The handle points at a local int and owns nothing. It serves for comparing sessions, so the
  // test must not reach code that would use the session.
  SessionHandle session(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&current));
  RootState state;
  state.session = session;
  state.loops.healthy_at_last_refresh = true;  // so no pending items are taken from the stand-in session
  RootUpdate update(state);
  // True tells the calling loop to go on: a lost connection is still news of the current session.
  EXPECT_TRUE(apply_connection_status(update, session, ConnectionStatus{ConnectionStatus::Kind::Offline, "down"}));
  EXPECT_FALSE(refresh_is_live(state));
  // Going offline queues nothing. The same update is used for the recovery below, so the two tasks
  // counted there both come from it.
  EXPECT_TRUE(update.tasks.empty());
  EXPECT_TRUE(apply_connection_status(update, session, std::nullopt));
  EXPECT_EQ(state.loops.connection_status, std::nullopt);
  ASSERT_EQ(update.tasks.size(), 2u) << "the start-up load restarts, with the read of the cached link previews";
  EXPECT_EQ(update.tasks[0].name, "link_preview_cache");
  EXPECT_EQ(update.tasks[1].name, "load_cached_rooms");
  // Counts from 0, so one start-up load was begun in this test, by the recovery and not by the
  // offline status.
  EXPECT_EQ(state.loops.startup.generation, 1u);

  int marker = 0;
  SessionHandle old_session(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
  // Set to a value that differs from the nullopt sent next; otherwise an applied status and a
  // dropped one would look the same.
  state.loops.connection_status = ConnectionStatus{};
  EXPECT_FALSE(apply_connection_status(update, old_session, std::nullopt)) << "a replaced session's loop stops";
  EXPECT_EQ(state.loops.connection_status, ConnectionStatus{}) << "and its status is dropped";
}

TEST(RoomListFailure, ShowsTheErrorForTheCurrentSessionOnly) {
  RootState state;
  RootUpdate update(state);
  // The root has no session, so the null handle matches it and the error is shown, with "Room
  // refresh failed: " put in front of the text passed in.
  apply_room_list_failure(update, nullptr, "Matrix room-list task failed: the task did not complete");
  EXPECT_EQ(state.status_text, "Room refresh failed: Matrix room-list task failed: the task did not complete");
}

TEST(RefreshPassItems, AFailedRoomListReadKeepsThePassItemsForTheNextPass) {
  RootState state = live_root({room("!a"), room("!b")});
  int marker = 0;
  SessionHandle old_session(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));

  // Pass 1 takes a message of !a; its room-list read fails, and a late failure of another session
  // keeps nothing of its own.
  std::vector<SessionNotice> first = take_pass_items(state, {message("!a", "@bob:x", "one")});
  {
    // The failed pass gives its items back by moving them into the failure, which stores them in
    // the state for the next `take_pass_items`.
    RootUpdate update(state);
    apply_room_list_failure(update, nullptr, "Matrix room-list task failed", std::move(first));
    // This call comes second, so it could overwrite the text or add the "@eve:x" notice; the
    // status and the two items checked below show that it did neither.
    apply_room_list_failure(update, old_session, "elsewhere", {message("!b", "@eve:x")});
  }
  EXPECT_EQ(state.status_text, "Room refresh failed: Matrix room-list task failed");

  // Pass 2 hands the kept item over ahead of the new one, and its round applies both.
  std::vector<SessionNotice> second = take_pass_items(state, {message("!b", "@carol:x", "two")});
  // One item kept from pass 1 and one new; the order matters because, within a room, a later
  // notice wins over an earlier one when the notification text is chosen.
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].body, std::optional<std::string>("one"));
  EXPECT_EQ(second[1].body, std::optional<std::string>("two"));
  RootUpdate update(state);
  // Both counts rise from 0 to 1 in this round, so the kept message of "!a" notifies now although
  // its own pass failed.
  apply_sync_refresh(update, SyncRound{nullptr, {room("!a", 1), room("!b", 1)}, std::move(second), true, {}});
  EXPECT_TRUE(state.loops.rooms_with_new_events.contains("!a"));
  EXPECT_TRUE(state.loops.rooms_with_new_events.contains("!b"));
  EXPECT_EQ(update.effects.size(), 2u) << "one cue, and both rooms notify in the one effect";

  // After a read that succeeded nothing is carried.
  EXPECT_TRUE(take_pass_items(state, {}).empty());
}

TEST(SyncRefresh, AListOfTheSameRoomsTakesOnlyTheChangedOnesAndKeepsTheIndex) {
  struct Case {
    const char* what;
    std::vector<RoomSummary> next;
    // Whether the refresh had anything to put in. An unchanged list must leave the update's cause
    // alone, so that it does not pass for a room refresh.
    bool installed;
  };
  RoomSummary renamed = room("!b");
  renamed.name = "Renamed";
  const Case cases[] = {
      {"unchanged", {room("!a"), room("!b"), room("!c")}, false},
      {"one room changed", {room("!a"), renamed, room("!c")}, true},
      {"reordered", {room("!c"), room("!a"), room("!b")}, true},
      {"one room gone", {room("!a"), room("!c")}, true},
  };
  for (const Case& c : cases) {
    RootState state = live_root({room("!a"), room("!b"), room("!c")});
    state.selected_room_id = "!a";
    // Starts from a cause other than the refresh's own, so a cause left untouched can be told from
    // one that was set.
    RootUpdate update(state, RenderCause::UserAction);
    apply_voice_membership_refresh(update, nullptr, c.next);
    EXPECT_EQ(state.rooms, c.next) << c.what;
    EXPECT_EQ(update.cause, c.installed ? RenderCause::VoiceMembershipRefresh : RenderCause::UserAction) << c.what;
    for (const RoomSummary& r : c.next) {
      // Looked up by id and then compared in full: after a reorder, an index still holding old
      // positions would return another room.
      ASSERT_NE(state.room_by_id(r.id), nullptr) << c.what;
      EXPECT_EQ(*state.room_by_id(r.id), r) << c.what << ": the index finds " << r.id;
    }
    // "!a" is in each of the lists, though at position 1 in the reordered one, so the selection
    // has to follow the id.
    EXPECT_EQ(state.selected_room()->id, "!a") << c.what;
  }
}

// Rounds as the store read hands them on: unchanged rooms come as the previous round's objects, a
// changed room as a new one. Each change, whatever the rooms around it, reaches the list and its index.
TEST(SyncRefresh, SharedRoundsBringEveryChangeWhileUnchangedRoomsStayTheSameObjects) {
  using Step = std::function<void(SharedRoomList&)>;
  // Returns a step that puts a changed copy in place of one room's object. Id and change are
  // captured by value because the step runs after this call has returned.
  auto replace = [](const std::string& id, std::function<void(RoomSummary&)> change) -> Step {
    return [id, change](SharedRoomList& list) {
      for (auto& r : list) {
        if (r->id != id) continue;
        // The list's objects are const and shared with the state, so the change is made on a copy.
        // The new pointer is what tells the merge that the room changed, while the other rooms
        // keep theirs.
        RoomSummary copy = *r;
        change(copy);
        r = std::make_shared<const RoomSummary>(std::move(copy));
      }
    };
  };
  struct Case {
    const char* what;
    Step step;
  };
  // The steps build on each other, as one list passes through them in order. After "a room left"
  // and "a room joined" it holds !a, !c, !d, !e; the rotation makes it !c, !d, !e, !a; the swap
  // then gives !a, !d, !e, !c, and `list[1]`, the renamed room, is !d.
  const Case cases[] = {
      {"nothing changed", [](SharedRoomList&) {}},
      {"a rename", replace("!b", [](RoomSummary& r) { r.name = "Renamed"; })},
      {"a new message's counts", replace("!c", [](RoomSummary& r) { r.notifications = 3; r.latest_activity = 9; })},
      {"the invitation turned joined", replace("!d", [](RoomSummary& r) { r.kind = RoomKind::Text; r.membership = "join"; })},
      {"a room left", [](SharedRoomList& list) { std::erase_if(list, [](const auto& r) { return r->id == "!b"; }); }},
      {"a room joined", [](SharedRoomList& list) { list.push_back(std::make_shared<const RoomSummary>(room("!e"))); }},
      {"an order change", [](SharedRoomList& list) { std::rotate(list.begin(), list.begin() + 1, list.end()); }},
      {"an order change with a rename", [](SharedRoomList& list) {
         std::swap(list.front(), list.back());
         RoomSummary copy = *list[1];
         copy.name = "Moved and renamed";
         list[1] = std::make_shared<const RoomSummary>(std::move(copy));
       }},
  };
  SharedRoomList list = share_rooms({room("!a"), room("!b"), room("!c"), room("!d", 0, RoomKind::Invite)});
  // Starts without rooms, so the first case, where nothing changed, is the round that installs the
  // whole list.
  RootState state = live_root({});
  state.selected_room_id = "!a";
  for (const Case& c : cases) {
    c.step(list);
    RootUpdate update(state);
    // The rooms come as the shared list at the end; the plain room list in second place stays
    // empty.
    apply_sync_refresh(update, SyncRound{nullptr, {}, {}, true, {}, list});
    EXPECT_EQ(state.rooms, copy_rooms(list)) << c.what;
    for (const auto& r : list) {
      ASSERT_NE(state.room_by_id(r->id), nullptr) << c.what;
      EXPECT_EQ(*state.room_by_id(r->id), *r) << c.what << ": the index finds " << r->id;
    }
  }

  // A list installed another way (a start-up read, an action's outcome) is not taken for the one
  // the shared objects were merged into: the next round brings its rooms back.
  std::vector<RoomSummary> other = copy_rooms(list);
  // Changes the rooms by value and installs them directly, so the state's rooms no longer match
  // the shared objects it merged last.
  for (RoomSummary& r : other) r.name = "From elsewhere";
  state.replace_room_list(other);
  RootUpdate update(state);
  // `list` still holds the very objects of the last round. Going by pointers alone would find
  // nothing new and leave "From elsewhere" on show.
  apply_sync_refresh(update, SyncRound{nullptr, {}, {}, true, {}, list});
  EXPECT_EQ(state.rooms, copy_rooms(list));

  // A room the user marked read locally keeps its mark while the store still counts it unread,
  // though the store's object for it is unchanged.
  replace("!c", [](RoomSummary& r) { r.unread = 4; r.latest_activity = 10; })(list);
  // Brings the store's 4 unread into the state first, so there is something for the local mark to
  // clear.
  RootUpdate marked_round(state);
  apply_sync_refresh(marked_round, SyncRound{nullptr, {}, {}, true, {}, list});
  // A reference into the state's own list, found through its index: the mark has to change the
  // room as shown, not a copy. It is not used after the next round.
  RoomSummary& shown = state.rooms[state.room_index.at("!c")];
  notifications::apply_local_read_mark(state.notifications.marks, shown, false, shown.latest_activity,
                                       state.notifications.marks.activity_of("!c"));
  ASSERT_EQ(shown.unread, 0u);
  // Two rounds with the same objects: the first must not bring the store's 4 back, and neither
  // must a second one that follows a round without changes.
  for (int round = 0; round < 2; ++round) {
    RootUpdate again(state);
    apply_sync_refresh(again, SyncRound{nullptr, {}, {}, true, {}, list});
    EXPECT_EQ(state.room_by_id("!c")->unread, 0u) << "round " << round;
  }
}

// A round of the changed rooms alone leaves the root as the round of the whole list with the same
// changes leaves it: the rooms and their index, what the push may patch, the notifications raised,
// the rooms with new events. A receipt or a room's tags bring no new event.
TEST(SyncRefresh, TheChangedRoomsAloneLeaveTheRootAsTheWholeListDoes) {
  // As the session hands on a receipt: no sender, no body, one empty event id.
  const SessionNotice receipt{"!c", std::nullopt, std::nullopt, false, std::nullopt, {std::string()}};
  // Makes sure the notice built above is of the kind meant, one that changes a room's row without
  // being a new event. The last checks on "!c" rest on it.
  ASSERT_TRUE(is_row_change(receipt));
  struct Case {
    const char* what;
    std::vector<RoomSummary> changed;
    std::vector<SessionNotice> notices;
    // Desktop notifications expected from either way of applying the round; the cues are switched
    // off, so the number of effects is this number.
    std::size_t notifications;
  };
  RoomSummary counted = room("!b", 2);
  counted.unread = 2;
  counted.latest_activity = 5;
  // Looks like a plain room, but the starting state has "!c" with 1 notification and 3 unread, so
  // this is a change down to zero.
  RoomSummary read = room("!c");  // the receipt cleared its counts
  RoomSummary renamed = room("!d");
  renamed.name = "Renamed";
  RoomSummary space = room("!e", 0, RoomKind::Space);
  space.children = {"!a"};
  // A notice alone does not notify: the rename and the space's children come with a message but an
  // unchanged count, hence 0. In the last case "!a" keeps its count and "!b" rises from 0 to 2,
  // hence 1.
  const Case cases[] = {
      {"a new message's counts", {counted}, {message("!b", "@bob:x")}, 1},
      {"a receipt clearing the counts", {read}, {receipt}, 0},
      {"a rename", {renamed}, {message("!d", "@bob:x")}, 0},
      {"a space's children", {space}, {message("!e", "@bob:x")}, 0},
      {"two rooms, one unchanged", {counted, room("!a")}, {message("!b", "@bob:x"), message("!a", "@bob:x")}, 1},
  };
  // Builds the starting state through a real round rather than by installing the list, because the
  // changed rooms alone can be applied only to a list that came from shared objects. That round's
  // own effects go away with its update.
  auto start = [] {
    RoomSummary unread = room("!c", 1);
    unread.unread = 3;
    RootState state = live_root({});
    state.settings.desktop_notifications = true;
    // The desktop notifications alone: no cue.
    state.settings.sound_switches.messages = state.settings.sound_switches.invites = false;
    RootUpdate first(state);
    apply_sync_refresh(first, SyncRound{nullptr, {}, {}, true, {},
                                        share_rooms({room("!a"), room("!b"), unread, room("!d"), room("!e", 0, RoomKind::Space)})});
    return state;
  };
  for (const Case& c : cases) {
    RootState whole = start();
    RootState alone = start();
    // A copy of the pointers, so putting a changed room into it leaves the state's own sources as
    // they were until the round is applied.
    SharedRoomList list = whole.loops.room_sources;
    SharedRoomList changed;
    for (const RoomSummary& r : c.changed) {
      auto summary = std::make_shared<const RoomSummary>(r);
      // The same object goes into the whole list and the short one, so both rounds carry identical
      // changes and differ just in the rooms around them.
      list[whole.room_index.at(r.id)] = summary;
      changed.push_back(summary);
    }
    RootUpdate whole_step(whole);
    apply_sync_refresh(whole_step, SyncRound{nullptr, {}, c.notices, true, {}, list});
    // The precondition of the short round: each changed room has a place in the list shown, and
    // that list still is the one merged from the shared objects.
    ASSERT_TRUE(room_patch_applies(alone, changed)) << c.what;
    const std::uint64_t generation = alone.room_list_generation;
    SyncRound round{nullptr, {}, c.notices, true, {}, changed};
    // Without this flag the short list would be taken for the complete one, and the rooms not in
    // it would count as left.
    round.changed_rooms_only = true;
    RootUpdate alone_step(alone);
    apply_sync_refresh(alone_step, std::move(round));

    EXPECT_EQ(alone.rooms, whole.rooms) << c.what;
    for (const RoomSummary& r : whole.rooms) EXPECT_EQ(*alone.room_by_id(r.id), r) << c.what;
    EXPECT_EQ(alone.room_list_generation, generation) << c.what << ": the list kept its index";
    // What the round reports as changed must agree as well, since the push decides from it which
    // parts it may patch.
    EXPECT_EQ(alone.loops.room_change.known, whole.loops.room_change.known) << c.what;
    EXPECT_EQ(alone.loops.room_change.structure, whole.loops.room_change.structure) << c.what;
    EXPECT_EQ(alone.loops.room_change.rail_counts, whole.loops.room_change.rail_counts) << c.what;
    EXPECT_EQ(alone.loops.room_change.links, whole.loops.room_change.links) << c.what;
    EXPECT_EQ(alone.loops.room_change.rooms, whole.loops.room_change.rooms) << c.what;
    EXPECT_EQ(alone_step.effects.size(), c.notifications) << c.what;
    EXPECT_EQ(whole_step.effects.size(), c.notifications) << c.what;
    EXPECT_EQ(alone.loops.rooms_with_new_events, whole.loops.rooms_with_new_events) << c.what;
    for (const auto& r : changed)
      EXPECT_EQ(alone.loops.room_sources[alone.room_index.at(r->id)], r) << c.what << ": the list is merged from " << r->id;
    EXPECT_FALSE(alone.loops.rooms_with_new_events.contains("!c")) << c.what << ": a receipt is no new event";
    // The next whole read hands the changed rooms on as the objects the step took: nothing to compare.
    EXPECT_TRUE(room_list_unchanged(alone, alone.loops.room_sources)) << c.what;
  }
}

// When a pass reads the rooms its items name alone, and when it falls back to the whole list.
TEST(RefreshPassRead, TheChangedRoomsAloneOnlyWhileTheListShownCameFromTheStoresLastRead) {
  // A notice with no sender, body or permission to notify, which on its own looks like a mere row
  // change; `filled_gap` is what sets it apart.
  SessionNotice gap{"!a", std::nullopt, std::nullopt, false, std::nullopt};
  gap.filled_gap = true;
  struct Case {
    const char* what;
    std::vector<SessionNotice> items;
    // In the order they are passed to the check: the sync is healthy, a whole read is due, the
    // account's own settings changed. `merged` is not passed but decides how the list below gets
    // installed.
    bool live, due, account, merged;
    bool alone;
  };
  // The first case meets every condition for the short read; the others each break one of them, so
  // a failure points to the condition that was missed.
  const Case cases[] = {
      {"a message", {message("!a", "@bob:x")}, true, false, false, true, true},
      {"no items", {}, true, false, false, true, false},
      {"a filled gap among the items", {message("!a", "@bob:x"), gap}, true, false, false, true, false},
      {"the sync not healthy", {message("!a", "@bob:x")}, false, false, false, true, false},
      {"the whole list due", {message("!a", "@bob:x")}, true, true, false, true, false},
      {"the account's own settings changed", {message("!a", "@bob:x")}, true, false, true, true, false},
      {"the list shown came from elsewhere", {message("!a", "@bob:x")}, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    RootState state = live_root({});
    RootUpdate first(state);
    apply_sync_refresh(first, SyncRound{nullptr, {}, {}, true, {}, share_rooms({room("!a"), room("!b")})});
    // Installs rooms with the same contents by another way. What counts is where the list came
    // from, not whether it looks the same.
    if (!c.merged) state.replace_room_list({room("!a"), room("!b")});
    EXPECT_EQ(pass_reads_changed_rooms(state, c.items, c.live, c.due, c.account), c.alone) << c.what;
  }
}

// Changed rooms read against a list that is no longer the one shown (installed another way since,
// or without one of the rooms) change nothing of the list; their notices wait for the next pass,
// which reads the list whole.
TEST(SyncRefresh, ChangedRoomsThatNoLongerFitTheListShownLeaveItToAWholeRead) {
  struct Case {
    const char* what;
    // Runs between the first round and the late one, as an action finishing while the rooms were
    // being read would.
    std::function<void(RootState&)> meanwhile;
    std::string changed_room;
  };
  const Case cases[] = {
      {"a list installed another way", [](RootState& s) { s.replace_room_list(copy_rooms(s.loops.room_sources)); }, "!a"},
      {"a room the list does not hold", [](RootState&) {}, "!z"},
  };
  for (const Case& c : cases) {
    RootState state = live_root({});
    RootUpdate first(state);
    apply_sync_refresh(first, SyncRound{nullptr, {}, {}, true, {}, share_rooms({room("!a"), room("!b")})});
    c.meanwhile(state);
    // Taken after `meanwhile`, so it is the list on show when the late round arrives.
    const std::vector<RoomSummary> before = state.rooms;
    RoomSummary changed = room(c.changed_room, 4);
    changed.name = "Changed";
    SharedRoomList rooms{std::make_shared<const RoomSummary>(changed)};
    EXPECT_FALSE(room_patch_applies(state, rooms)) << c.what;
    // Carries a notice for the changed room, to follow what becomes of it when the round itself is
    // turned away.
    SyncRound round{nullptr, {}, {message(c.changed_room, "@bob:x")}, true, {}, rooms};
    round.changed_rooms_only = true;
    RootUpdate step(state);
    apply_sync_refresh(step, std::move(round));
    // The round is refused as a whole. In the first case "!a" does exist in the list, and even so
    // neither its new name nor its count of 4 gets in.
    EXPECT_EQ(state.rooms, before) << c.what;
    EXPECT_FALSE(state.loops.room_change.known) << c.what << ": the push builds the regions from the whole state";
    ASSERT_EQ(state.loops.carried_items.size(), 1u) << c.what;
    // The notice is kept in the state with the room it names, so the coming whole read can still
    // notify for it and mark the room.
    EXPECT_EQ(state.loops.carried_items[0].room_id, c.changed_room) << c.what;
  }
}

TEST(TypingRefresh, TheSelectedRoomsTypingUsersReplaceTheShownOnesOnlyWhenChanged) {
  RootState state = live_root({room("!a"), room("!b")});
  state.selected_room_id = "!a";
  int marker = 0;
  SessionHandle old_session(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
  RootUpdate update(state);

  // A query alone: it compares with what is shown and changes nothing, so the calls after it still
  // start from an empty set.
  EXPECT_TRUE(typing_changed(state, "!a", {"@bob:x"}));
  apply_typing_refresh(update, old_session, "!a", {"@bob:x"});
  EXPECT_TRUE(state.typing.typing_members.empty()) << "another session's users are dropped";
  apply_typing_refresh(update, nullptr, "!b", {"@bob:x"});
  // The root is the same and its session matches this time; the room is what differs from the
  // selected "!a".
  EXPECT_TRUE(state.typing.typing_members.empty()) << "a room no longer selected is dropped";

  apply_typing_refresh(update, nullptr, "!a", {"@carol:x", "@bob:x"});
  EXPECT_EQ(state.typing.typing_members_room, "!a");
  // The users are kept as a sorted set, which is why the order they arrive in makes no difference
  // to the next comparison.
  EXPECT_EQ(state.typing.typing_members, (std::set<std::string>{"@bob:x", "@carol:x"}));
  EXPECT_FALSE(typing_changed(state, "!a", {"@bob:x", "@carol:x"})) << "the same users in another order";
  EXPECT_TRUE(typing_changed(state, "!a", {})) << "everyone stopped";
  // The room belongs to the comparison, so equal users do not hide a move to another room.
  EXPECT_TRUE(typing_changed(state, "!b", {"@bob:x", "@carol:x"})) << "the same users of another room";
}

TEST(TypingRefresh, WithoutASelectedRoomTheShownTypingUsersAreThoseOfNoRoom) {
  RootState state = live_root({room("!a")});
  state.selected_room_id = "!a";
  RootUpdate update(state);
  apply_typing_refresh(update, nullptr, "!a", {"@bob:x"});
  // Leaves the typing state as it was: "@bob:x" of "!a" stays shown until a refresh replaces it.
  state.selected_room_id.reset();
  // The empty room id stands for no selection. It differs from the "!a" still shown, so clearing
  // is reported as a change.
  EXPECT_TRUE(typing_changed(state, "", {}));
  // Applied because no selected room and the empty id count as the same room; otherwise the users
  // of "!a" would stay on show.
  apply_typing_refresh(update, nullptr, "", {});
  EXPECT_EQ(state.typing.typing_members_room, "");
  EXPECT_TRUE(state.typing.typing_members.empty());
  // Once cleared, the same answer is no change, so a root without a selection does not go on
  // refreshing.
  EXPECT_FALSE(typing_changed(state, "", {}));
}


// The old list's index stands in for the pass over every old room: the same notifications, in list
// order, when the noticed rooms stayed, moved, joined, left, or an invitation was already shown.
TEST(NotificationCandidates, TheOldListsIndexGivesWhatThePassOverEveryRoomGives) {
  // Maps a room's id to its position in the list it is given. It holds good for that list alone,
  // so it must be built from the same `before` that goes into the call.
  auto index_of = [](const std::vector<RoomSummary>& rooms) {
    RoomIndex index;
    for (std::size_t i = 0; i < rooms.size(); ++i) index.emplace(rooms[i].id, i);
    return index;
  };
  RoomSummary old_invite = room("!old-invite", 0, RoomKind::Invite), new_invite = room("!new-invite", 0, RoomKind::Invite);
  struct Case {
    const char* what;
    std::vector<RoomSummary> before, after;
    std::vector<SessionNotice> notices;
  };
  // The notices mostly name the rooms in another order than the new list does, so a result that
  // followed the notices would differ from one in list order.
  const Case cases[] = {
      {"rooms stay", {room("!a"), room("!b"), room("!c")}, {room("!a", 1), room("!b"), room("!c", 2)},
       {message("!c", "@bob:x"), message("!a", "@bob:x")}},
      {"noticed rooms swapped places", {room("!a"), room("!b"), room("!c")}, {room("!c", 1), room("!b"), room("!a", 1)},
       {message("!a", "@bob:x"), message("!c", "@bob:x")}},
      {"a noticed room joined this round", {room("!a")}, {room("!new", 1), room("!a", 1)},
       {message("!new", "@bob:x"), message("!a", "@bob:x")}},
      {"a noticed room left this round", {room("!a"), room("!gone")}, {room("!a", 1)},
       {message("!gone", "@bob:x"), message("!a", "@bob:x")}},
      {"an invitation already shown and a new one", {old_invite, room("!a")}, {old_invite, room("!a", 1), new_invite},
       {message("!a", "@bob:x")}},
      {"more noticed rooms than are compared one by one",
       {room("!1"), room("!2"), room("!3"), room("!4"), room("!5"), room("!6"), room("!7"), room("!8"), room("!9")},
       {room("!9", 1), room("!8", 1), room("!7", 1), room("!6", 1), room("!5", 1), room("!4", 1), room("!3", 1), room("!2", 1), room("!1", 1)},
       {message("!1", "@bob:x"), message("!2", "@bob:x"), message("!3", "@bob:x"), message("!4", "@bob:x"), message("!5", "@bob:x"),
        message("!6", "@bob:x"), message("!7", "@bob:x"), message("!8", "@bob:x"), message("!9", "@bob:x")}},
  };
  for (const Case& c : cases) {
    const RoomIndex index = index_of(c.before);
    const SharedRoomList after = share_rooms(c.after);
    // Without the index this is the plain pass over the old rooms; its answer is the reference, so
    // the cases need no expected values written out.
    const auto expected = notification_candidates(c.before, after, c.notices, std::string("@me:x"), {});
    // Two empty results would be equal too and prove nothing, so each case has to raise at least
    // one notification.
    EXPECT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(notification_candidates(c.before, after, c.notices, std::string("@me:x"), {}, &index), expected) << c.what;
  }
}

}  // namespace
}  // namespace tovren::ui::session_refresh_test
