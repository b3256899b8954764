// Region snapshot distribution: only changed regions render, with their cause and profiling lines;
// list models apply changes as moves and row changes; the selection follows its room by id.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "ui/members/members_builder.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/root/session_refresh.h"
#include "ui/root/tovren.h"
#include "ui/test_seams.h"

namespace tovren::ui::regions_test {
namespace {

// One round of the session refresh, applied the way the session loop applies it: in one update
// step of the root. No notification is raised: the round did not start on a healthy sync.
void apply_round(Tovren& root, std::vector<RoomSummary> rooms, std::optional<MessagePage> page = std::nullopt,
                 std::vector<SessionNotice> notices = {}) {
  // The lambda captures by reference and moves the lists out, so it relies on update running it
  // once, before this function returns. The round carries the root's current session, and the
  // regions it renders report SyncRefresh as their cause.
  root.update([&](RootUpdate& u) {
    apply_sync_refresh(u, SyncRound{root.state().session, std::move(rooms), std::move(notices), false, std::move(page)});
  }, RenderCause::SyncRefresh);
}

// Counters for the regions the distribution tests compare, taken before and after a push.
struct RenderCounts {
  int member_list, server_rail, user_widget, channel_sidebar, call_stage, timeline;
};

RenderCounts counts(const Tovren& root) {
  // The values fill the struct by position and all are plain ints, so a changed order would
  // compile and credit renders to the wrong region.
  return {root.member_list()->render_count(), root.server_rail()->render_count(), root.user_widget()->render_count(),
          root.channel_sidebar()->render_count(), root.call_stage()->render_count(), root.timeline()->render_count()};
}

// Names the regions whose counter moved. It doesn't tell one render from several.
std::set<std::string> rendered_since(const RenderCounts& before, const Tovren& root) {
  RenderCounts after = counts(root);
  std::set<std::string> regions;
  if (after.member_list != before.member_list) regions.insert("member_list");
  if (after.server_rail != before.server_rail) regions.insert("server_rail");
  if (after.user_widget != before.user_widget) regions.insert("user_widget");
  if (after.channel_sidebar != before.channel_sidebar) regions.insert("channel_sidebar");
  if (after.call_stage != before.call_stage) regions.insert("call_stage");
  if (after.timeline != before.timeline) regions.insert("timeline");
  return regions;
}

RoomSummary& room_named(Tovren& root, const std::string& local) {
  // The short name is completed to a full id, general becoming !general:demo.tovren.invalid, and
  // at() throws for a room that is not indexed. The result refers into the state's own list, so
  // writing to it changes the state, and it must not be kept once that list is replaced.
  return root.state().rooms[root.state().room_index.at("!" + local + ":demo.tovren.invalid")];
}

TEST(SnapshotDistribution, RendersOnlyTheRegionsWhoseSnapshotChanged) {
  struct Case {
    const char* what;
    std::function<void(Tovren&)> change;
    std::set<std::string> rendered;
  };
  // The sets are exact, so a render too many fails as well as one too few. A mention reaches both
  // the rail and the sidebar, an unread count in another space reaches neither, and a member's new
  // name also touches the timeline.
  const Case cases[] = {
      {"nothing changed", [](Tovren&) {}, {}},
      {"a mention in another room of the space", [](Tovren& r) { room_named(r, "off-topic").highlights = 1; },
       {"server_rail", "channel_sidebar"}},
      {"unread count of a room of another space", [](Tovren& r) { room_named(r, "projects").unread = 3; }, {}},
      {"a member's name", [](Tovren& r) { room_named(r, "general").members[1].name = "blob"; },
       {"member_list", "timeline"}},
      // The demo's call lists the user among the lounge's voice participants.
      {"own display name", [](Tovren& r) { r.state().own_display_name = "rainbow trout"; }, {"user_widget", "channel_sidebar"}},
      {"member panel closed", [](Tovren& r) { r.state().members.visible = false; }, {"member_list"}},
      {"a participant joins the lounge",
       [](Tovren& r) {
         room_named(r, "lounge").participant_names.push_back("trout");
         room_named(r, "lounge").participant_ids.push_back("@trout:example.org");
       },
       {"channel_sidebar"}},
  };
  for (const Case& c : cases) {
    // A new root per case, so that changes do not add up.
    Tovren root(nullptr, nullptr, true);
    // The first push brings the regions up to date. Counting starts after it, which leaves only
    // the renders caused by the change.
    root.push_region_snapshots();
    RenderCounts before = counts(root);
    c.change(root);
    // The change was written straight into the state, so nothing is compared until this push. The
    // first push named no cause, so a SyncRefresh found below was set by this one.
    root.push_region_snapshots(RenderCause::SyncRefresh);
    EXPECT_EQ(rendered_since(before, root), c.rendered) << c.what;
    for (const auto& region : c.rendered) {
      if (region == "server_rail") {
        EXPECT_EQ(root.server_rail()->last_cause(), RenderCause::SyncRefresh) << c.what;
      }
      if (region == "channel_sidebar") {
        EXPECT_EQ(root.channel_sidebar()->last_cause(), RenderCause::SyncRefresh) << c.what;
      }
    }
  }
}

TEST(SnapshotDistribution, HiddenMemberPanelRendersOnEveryPushBecauseItsCacheIsNew) {
  Tovren root(nullptr, nullptr, true);
  root.state().members.visible = false;
  // This push carries the switch to hidden. The next one has no change behind it, and still the
  // member list, and no other region, counts as rendered.
  root.push_region_snapshots();
  RenderCounts before = counts(root);
  root.push_region_snapshots();
  EXPECT_EQ(rendered_since(before, root), std::set<std::string>{"member_list"});
}

// A push keeps the shown member list when nothing it is built from changed; through a random run
// of changes to each of those inputs (and of the list taking a snapshot from elsewhere), the list
// shown after every push is the one a fresh build gives.
TEST(SnapshotDistribution, TheMemberListIsAFreshBuildAfterEveryPushThroughRandomChanges) {
  Tovren root(nullptr, nullptr, true);
  RootState& s = root.state();
  s.members.visible = true;
  // A copy, because one of the changes moves the selection away from this room and needs the id to
  // come back.
  const std::string lobby = *s.selected_room_id;
  // Looks the room up again on each call, since the selection moves during the run and the changes
  // must act on the room then selected.
  auto selected = [&]() -> RoomSummary& { return s.rooms[s.room_index.at(*s.selected_room_id)]; };
  // Several changes write to members[1], so the starting room needs at least two members.
  ASSERT_GE(selected().members.size(), 2u);
  // Picks the first room with members that is neither selected nor a space. If there is none it
  // returns the selected room, and the change then does nothing.
  auto other_room = [&] {
    for (const RoomSummary& room : s.rooms)
      if (room.id != *s.selected_room_id && !room.members.empty() && room.kind != RoomKind::Space) return room.id;
    return *s.selected_room_id;
  };
  // Changes run in random order and may repeat, so the settings flip or cycle: the kick level goes
  // from 50 to 100 and back, the sort steps through 0, 1, 2 and 0 again. A second draw is then a
  // change once more rather than a repeat.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"a member's name", [&] { selected().members[1].name += "x"; }},
      {"a member's presence",
       [&] {
         MemberSummary& m = selected().members[1];
         m.presence = m.presence == MemberPresence::Online ? MemberPresence::Offline : MemberPresence::Online;
       }},
      {"a member's power level", [&] { selected().members[1].power_level = selected().members[1].power_level == 50 ? 0 : 50; }},
      {"a member leaves", [&] { if (selected().members.size() > 2) selected().members.pop_back(); }},
      {"own power level", [&] { selected().own_power_level = selected().own_power_level == 100 ? 0 : 100; }},
      {"the kick level", [&] { selected().power_levels.kick = selected().power_levels.kick == 50 ? 100 : 50; }},
      {"the invite level", [&] { selected().power_levels.invite = selected().power_levels.invite == 0 ? 100 : 0; }},
      {"the filter",
       [&] {
         // The room is written along with the filter, so that the filter applies to the room now
         // selected and not to one from an earlier step.
         s.members.filter_room = *s.selected_room_id;
         s.members.filter = s.members.filter == MemberMembership::Joined ? MemberMembership::Invited : MemberMembership::Joined;
       }},
      {"the banned view", [&] { s.members.filter_room = *s.selected_room_id; s.members.filter = MemberMembership::Banned; }},
      {"the banned list",
       [&] {
         s.members.banned_room = *s.selected_room_id;
         MemberSummary b;
         // The number is the list's size before the insertion, which gives each added entry the
         // next id: banned0, then banned1.
         b.user_id = "@banned" + std::to_string(s.members.banned.size()) + ":x";
         b.membership = MemberMembership::Banned;
         s.members.banned.push_back(b);
       }},
      {"banned loading", [&] { s.members.banned_loading = !s.members.banned_loading; }},
      {"banned error", [&] { s.members.banned_error = s.members.banned_error ? std::nullopt : std::optional<std::string>("M_FORBIDDEN"); }},
      {"the sort", [&] { s.members.sort = static_cast<pickers::MemberSort>((static_cast<int>(s.members.sort) + 1) % 3); }},
      {"the search", [&] { s.members.search_text = s.members.search_text.empty() ? "a" : ""; }},
      {"a member types",
       [&] {
         s.typing.typing_members_room = *s.selected_room_id;
         const std::string& user = selected().members[1].user_id;
         // erase returns how many it removed, so 0 means the member was not typing and is now
         // added. One statement thus toggles the state.
         if (!s.typing.typing_members.erase(user)) s.typing.typing_members.insert(user);
       }},
      {"own typing in the state",
       [&] { s.typing.own_typing_room = s.typing.own_typing_room ? std::nullopt : std::optional<std::string>(*s.selected_room_id); }},
      {"own typing told to the list", [&] { root.set_own_typing(*s.selected_room_id, !s.typing.own_typing_room); }},
      {"own typing told to the list, then gone from the state before the push",
       [&] {
         // The list is told directly and the state is then put back, so the push sees the same
         // inputs as last time while the list may show something else. A push that compared its
         // inputs alone would keep the wrong list.
         const std::optional<std::string> before = s.typing.own_typing_room;
         root.set_own_typing(*s.selected_room_id, !before);
         s.typing.own_typing_room = before;
       }},
      {"a kick to confirm",
       [&] {
         // Alternates between no question and a kick awaiting an answer in the selected room.
         if (s.members.moderation) s.members.moderation.reset();
         else s.members.moderation = SettingsConfirmation{SettingsConfirmation::Kind::kick, *s.selected_room_id, "@x:x", "X", std::nullopt};
       }},
      {"the loaded pictures", [&] { s.loaded_images = std::make_shared<LoadedImages>(*s.loaded_images); }},
      {"the picture cache", [&] { s.image_cache = std::make_shared<ImageCache>(); }},
      {"the scope switch", [&] { ++s.timeline.scope_switch; }},
      {"own user id", [&] { s.own_user_id = s.own_user_id == "@other:x" ? selected().members[0].user_id : "@other:x"; }},
      {"another room", [&] { s.selected_room_id = *s.selected_room_id == lobby ? other_room() : lobby; }},
      {"the panel", [&] { s.members.visible = !s.members.visible; }},
  };
  // A fixed seed makes a failing step repeatable. The generator's output is set by the C++
  // standard, and taking the remainder directly avoids library distributions, whose results may
  // differ between platforms.
  std::mt19937 random(20261221);
  // Gives the list a first snapshot, so that the first step already compares against an earlier
  // push.
  root.push_region_snapshots();
  // One root goes through all steps, so changes pile up and combinations are reached that single
  // cases would not cover.
  for (int step = 0; step < 400; ++step) {
    const auto& [what, change] = changes[random() % changes.size()];
    // The comparison below reports only that two snapshots differ; the trace adds the step and the
    // change that led there.
    SCOPED_TRACE(std::string("step ") + std::to_string(step) + ": " + what);
    change();
    root.push_region_snapshots(RenderCause::SyncRefresh);
    // A copy, so that its picture cache can be cleared for the comparison without touching the
    // list on show.
    MemberListSnapshot shown = root.member_list()->snapshot();
    // Built from the same state right after the push, with nothing reused, and so the measure for
    // what the push may have kept.
    MemberListSnapshot fresh = build_member_list_snapshot(s);
    if (!fresh.visible) shown.image_cache = fresh.image_cache = nullptr;  // a hidden list's cache is new each build
    // Stops at the first difference, since the following steps would start from a list already
    // known to be wrong.
    ASSERT_TRUE(shown == fresh);
  }
}

// Collects profiling lines for as long as it lives. The settings and the sink are set for the
// whole program, so two captures must not overlap. The sink holds a pointer to this object, which
// therefore must stay in place.
struct ProfileCapture {
  std::vector<std::string> lines;
  // With the default threshold of zero no timing line is held back for being too quick.
  explicit ProfileCapture(bool enabled, std::chrono::milliseconds threshold = std::chrono::milliseconds(0)) {
    override_profile_settings(ProfileSettings{enabled, threshold});
    // Copies each line, because a string_view does not own its text and the line is read after the
    // call.
    set_profile_sink([this](std::string_view line) { lines.emplace_back(line); });
  }
  // Undoes both settings even when a failed ASSERT leaves the test early. Without this the sink
  // would go on writing into a destroyed vector.
  ~ProfileCapture() {
    set_profile_sink(nullptr);
    override_profile_settings(std::nullopt);
  }
};

TEST(SnapshotDistribution, SyncRefreshWritesItsCauseAndTimingLinesOnlyWhenProfiling) {
  Tovren root(nullptr, nullptr, true);
  // Each round brings a room list with one changed room and two notices.
  auto round = [&root] {
    std::vector<RoomSummary> rooms = root.state().rooms;
    RoomSummary& changed = rooms[root.state().room_index.at("!off-topic:demo.tovren.invalid")];
    // The count grows with each call, so the second round also carries a changed room and is not
    // skipped as equal.
    ++changed.unread;
    // The id is copied first because rooms is moved away in the next statement, where the order in
    // which arguments are evaluated is not fixed.
    const std::string room = changed.id;
    apply_round(root, std::move(rooms), std::nullopt, {SessionNotice{room}, SessionNotice{room}});
  };
  {
    // The block ends this capture before the next one starts; otherwise its destructor would
    // remove the new sink.
    ProfileCapture off(false);
    round();
    EXPECT_TRUE(off.lines.empty());
  }
  ProfileCapture on(true);
  round();
  // One line for the cause, eight for snapshot builds and one for the conversation's render. The
  // count must hold before the fixed indices below are used.
  ASSERT_EQ(on.lines.size(), 10u);
  EXPECT_EQ(on.lines[0], "tovren render cause: sync refresh rooms_changed=true messages_changed=false notices=2\n");
  // Each region's snapshot build; the conversation's render follows its snapshot.
  const std::string timeline_render = "tovren timeline render: room=" + root.state().selected_room_id.value_or("<none>") + " messages=";
  const std::string lines[] = {"tovren ui snapshot: region=member_list elapsed=", "tovren ui snapshot: region=server_rail elapsed=",
                               "tovren ui snapshot: region=user_widget elapsed=", "tovren ui snapshot: region=channel_sidebar elapsed=",
                               "tovren ui snapshot: region=call_stage elapsed=", "tovren ui snapshot: region=call_bar elapsed=",
                               "tovren ui snapshot: region=timeline elapsed=", timeline_render,
                               "tovren ui snapshot: region=thread_timeline elapsed="};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(on.lines[i + 1].rfind(lines[i], 0), 0u) << on.lines[i + 1];
    EXPECT_EQ(on.lines[i + 1].back(), '\n');
  }
  EXPECT_NE(on.lines[8].find(" elapsed="), std::string::npos) << on.lines[8];
}

TEST(SnapshotDistribution, TimingLinesRespectTheThreshold) {
  // The threshold is a full minute, far above what a push takes. The capture comes before the
  // root, so it also covers the root's construction and outlives it.
  ProfileCapture slow_only(true, std::chrono::milliseconds(60000));
  Tovren root(nullptr, nullptr, true);
  root.push_region_snapshots();
  EXPECT_TRUE(slow_only.lines.empty());
}

TEST(RenderCauseLines, NameEachBackgroundCause) {
  EXPECT_EQ(render_cause_line(RenderCause::VoiceMembershipRefresh), "tovren render cause: voice membership refresh\n");
  EXPECT_EQ(render_cause_line(RenderCause::AvatarCacheReady), "tovren render cause: avatar cache ready\n");
  EXPECT_EQ(render_cause_line(RenderCause::ImageCacheReady), "tovren render cause: image cache ready\n");
  // The arguments are rooms changed, messages changed and the number of notices, in the order the
  // line prints them.
  EXPECT_EQ(render_cause_line(RenderCause::SyncRefresh, false, true, 0),
            "tovren render cause: sync refresh rooms_changed=false messages_changed=true notices=0\n");
  // The unit follows the size of the value: 2500 microseconds become 2.5ms, while 750 nanoseconds
  // stay as they are. Whole values are written without a decimal part.
  EXPECT_EQ(format_short_duration(std::chrono::microseconds(2500)), "2.5ms");
  EXPECT_EQ(format_short_duration(std::chrono::nanoseconds(750)), "750ns");
  EXPECT_EQ(format_short_duration(std::chrono::microseconds(12)), "12µs");
  EXPECT_EQ(format_short_duration(std::chrono::seconds(3)), "3s");
}

// The key says which row it is and the value stands for its content. Equal keys with unequal rows
// mean a changed row, not a removal and an insertion.
struct Row {
  std::string key;
  int value = 0;
  bool operator==(const Row&) const = default;
};

TEST(KeyedListModel, AppliesChangesAsMovesInsertsRemovalsAndRowChangesNeverAReset) {
  struct Case {
    const char* what;
    std::vector<Row> next;
    // In the order inserted, removed, moved, changed. Taking the last row to the top is one move
    // and not three, and a row both moved and changed counts once in each.
    ListChangeCounts expected;
  };
  const std::vector<Row> start = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  // Where a key repeats, the first row wins and the later ones are dropped before counting. In the
  // last case a 7 and b 8 fall away, which leaves a, b, c, e, d: one insertion, with no value
  // changed.
  const Case cases[] = {
      {"same list", start, {0, 0, 0, 0}},
      {"last row to the top", {{"d", 4}, {"a", 1}, {"b", 2}, {"c", 3}}, {0, 0, 1, 0}},
      {"one row changed", {{"a", 1}, {"b", 20}, {"c", 3}, {"d", 4}}, {0, 0, 0, 1}},
      {"moved and changed", {{"c", 30}, {"a", 1}, {"b", 2}, {"d", 4}}, {0, 0, 1, 1}},
      {"one removed, one added", {{"a", 1}, {"c", 3}, {"d", 4}, {"e", 5}}, {1, 1, 0, 0}},
      {"emptied", {}, {0, 4, 0, 0}},
      {"duplicate keys keep the first", {{"a", 1}, {"a", 9}, {"b", 2}, {"c", 3}, {"d", 4}}, {0, 0, 0, 0}},
      {"a repeated key amid new rows", {{"a", 1}, {"b", 2}, {"a", 7}, {"c", 3}, {"e", 5}, {"b", 8}, {"d", 4}}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    KeyedListModel<Row> model([](const Row& r) { return r.key; }, {{"value", [](const Row& r) { return QVariant(r.value); }}});
    // The starting rows go in before the spy exists, so the reset count covers the second call
    // alone, as do the change counts read after it.
    model.apply(start);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.apply(c.next);
    const auto& got = model.last_changes();
    EXPECT_EQ(got.inserted, c.expected.inserted) << c.what;
    EXPECT_EQ(got.removed, c.expected.removed) << c.what;
    EXPECT_EQ(got.moved, c.expected.moved) << c.what;
    EXPECT_EQ(got.changed, c.expected.changed) << c.what;
    EXPECT_EQ(resets.count(), 0) << c.what;
    std::vector<Row> expected_rows;
    // Works out the expected rows independently: insert reports false for a key already seen, so
    // that row is left out.
    std::set<std::string> seen;
    for (const auto& r : c.next)
      if (seen.insert(r.key).second) expected_rows.push_back(r);
    EXPECT_EQ(model.rows(), expected_rows) << c.what;
    // Reads the values through the Qt model interface as well, as a view would. The one named role
    // answers at Qt::UserRole + 1.
    for (int i = 0; i < model.rowCount(); ++i)
      EXPECT_EQ(model.data(model.index(i), Qt::UserRole + 1).toInt(), expected_rows[static_cast<std::size_t>(i)].value) << c.what;
  }
  // An empty model takes the rows as one insertion, a repeated key dropped there too.
  KeyedListModel<Row> fresh([](const Row& r) { return r.key; }, {{"value", [](const Row& r) { return QVariant(r.value); }}});
  fresh.apply({{"x", 1}, {"y", 2}, {"x", 3}, {"z", 4}});
  EXPECT_EQ(fresh.rows(), (std::vector<Row>{{"x", 1}, {"y", 2}, {"z", 4}}));
  // Four rows were given and three inserted, as the second x is dropped even when the model was
  // empty before.
  EXPECT_EQ(fresh.last_changes().inserted, 3);
}

TEST(KeyedListModel, AChangedRoomListReachesTheSidebarAsAMoveAndTheSelectionStaysOnItsRoom) {
  Tovren root(nullptr, nullptr, true);
  // A copy of the id, to compare with after the rounds have replaced the room list.
  const std::string selected = *root.state().selected_room_id;
  auto& sidebar_rows = root.channel_sidebar()->row_model();
  // The spies watch the model the sidebar's text rows are shown from, so they see what a view
  // would be told.
  QSignalSpy resets(root.channel_sidebar()->text_rows(), &QAbstractItemModel::modelReset);
  QSignalSpy moves(root.channel_sidebar()->text_rows(), &QAbstractItemModel::rowsMoved);

  // The sync brings the list with "off-topic" moved before "general" and a new unread count.
  std::vector<RoomSummary> rooms = root.state().rooms;
  // Copied out before pop_back destroys the original.
  RoomSummary off_topic = rooms.back();
  rooms.pop_back();
  off_topic.unread = 1;
  rooms.insert(rooms.begin() + 1, off_topic);
  // Passes a copy, since the same list is cut down and applied again further on.
  apply_round(root, rooms);

  EXPECT_EQ(resets.count(), 0);
  // Moving the room and changing its unread count gives a single move, without a removal and a new
  // insertion.
  EXPECT_EQ(moves.count(), 1);
  EXPECT_EQ(sidebar_rows.rows().front().room_id, off_topic.id);
  ASSERT_NE(root.state().selected_room(), nullptr);
  // The room list has shifted, so a selection kept by position could now point at a different
  // room.
  EXPECT_EQ(root.state().selected_room()->id, selected);
  EXPECT_EQ(root.timeline()->snapshot().room_id, selected);

  // A list without the selected room gives way to another room, which the timeline follows.
  rooms.erase(std::remove_if(rooms.begin(), rooms.end(), [&](const RoomSummary& r) { return r.id == selected; }), rooms.end());
  apply_round(root, rooms);
  // Another room must have been chosen, and the pointer has to be valid before its id is read.
  ASSERT_NE(root.state().selected_room(), nullptr);
  EXPECT_NE(root.state().selected_room()->id, selected);
  EXPECT_EQ(root.timeline()->snapshot().room_id, root.state().selected_room()->id);
}

TEST(KeyedListModel, OneArrivedMessageIsOneInsertedRow) {
  Tovren root(nullptr, nullptr, true);
  // A copy to extend; the list in the state stays as it is until the round is applied.
  std::vector<ChatMessage> messages = *root.state().timeline.messages;
  QSignalSpy resets(root.timeline()->messages(), &QAbstractItemModel::modelReset);
  // Starts from the last message, so sender and other details match the row above it. The new
  // event id is what makes it a separate row.
  ChatMessage arrived = messages.back();
  arrived.event_id = "$new";
  arrived.body = "One more thing";
  messages.push_back(arrived);
  // The rooms go in unchanged, so the difference lies in the page with its one added message.
  apply_round(root, root.state().rooms, MessagePage{*root.state().selected_room_id, messages, true, 0},
              {SessionNotice{*root.state().selected_room_id}});
  EXPECT_EQ(root.timeline()->row_model().last_changes().inserted, 1);
  // The earlier rows must stay untouched, including the former last one, although a message of the
  // same sender now follows it.
  EXPECT_EQ(root.timeline()->row_model().last_changes().changed, 0);
  EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace tovren::ui::regions_test
