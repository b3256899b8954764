// Saving and restoring the place on a plain root state: the first room list applies the saved
// state once (a vanished space or room falls back), nothing is saved before that or in demo mode,
// and after it a changed place reaches the file through the writer. Space hierarchies merge by id.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ui/navigation/navigation_root.h"
#include "ui/navigation/space_hierarchy_load.h"
#include "ui/session_start/startup_load.h"
#include "root_fixtures.h"

namespace tovren::ui::navigation_restore_test {
namespace {

using Kind = NavigationScope::Kind;
using Sel = NavigationSelection::Kind;

RoomSummary room(std::string id, RoomKind kind = RoomKind::Text, std::vector<std::string> children = {}) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  r.children = std::move(children);
  return r;
}

// The voice room and the space stand before "!a", so picking the first conversation has to pass
// over both. "!h" belongs to no space, which makes it right for home and wrong for "!s".
std::vector<RoomSummary> rooms() {
  return {room("!v", RoomKind::Voice), room("!s", RoomKind::Space, {"!a", "!b"}), room("!a"), room("!b"), room("!h"),
          room("!d", RoomKind::Direct), room("!i", RoomKind::Invite)};
}

using Root = SignedInRoot;

// Each case puts the saved state in `pending` by hand and lets one restore decide scope, room and
// view. For example, the saved "!gone" is not in the list, so the scope becomes home and home's
// own saved selection, "!h", is opened.
TEST(NavigationRestore, TheFirstListAppliesTheSavedPlaceOnce) {
  const NavigationScope home{}, in_space{Kind::Space, "!s"}, gone_space{Kind::Space, "!gone"};
  struct Case {
    const char* what;
    std::optional<NavigationState> saved;
    NavigationScope scope;
    std::optional<std::string> selected;
    MainView view;
  } cases[] = {
      {"no file: the first conversation, in its space", std::nullopt, in_space, "!a", MainView::Conversation},
      {"the saved space and room", NavigationState{in_space, {{in_space, {Sel::Room, "!b"}}, {home, {Sel::Room, "!h"}}}}, in_space, "!b",
       MainView::Conversation},
      {"a saved space that is gone: home", NavigationState{gone_space, {{home, {Sel::Room, "!h"}}}}, home, "!h", MainView::Conversation},
      {"a saved room that is gone: the scope's first room", NavigationState{in_space, {{in_space, {Sel::Room, "!left"}}}}, in_space, "!a",
       MainView::Conversation},
      {"a saved room of another scope is not opened here", NavigationState{in_space, {{in_space, {Sel::Room, "!h"}}}}, in_space, "!a",
       MainView::Conversation},
      {"the invitations", NavigationState{home, {{home, {Sel::Invites, {}}}}}, home, std::nullopt, MainView::Invitations},
      {"direct messages", NavigationState{{Kind::Direct, {}}, {}}, {Kind::Direct, {}}, "!d", MainView::Conversation},
  };
  for (const Case& c : cases) {
    Root r;
    r.state.navigation.pending = c.saved;
    r.state.replace_room_list(rooms());
    restore_navigation_state(r.state);
    EXPECT_TRUE(r.state.navigation.restored) << c.what;
    EXPECT_FALSE(r.state.navigation.pending) << c.what;
    EXPECT_EQ(r.state.scope, c.scope) << c.what;
    EXPECT_EQ(r.state.selected_room_id, c.selected) << c.what;
    EXPECT_EQ(r.state.main_view, c.view) << c.what;

    // A second list (the store's after the cache's) does not restore again.
    r.state.navigation.pending = NavigationState{{Kind::Direct, {}}, {}};
    // Applied again, the new pending state would open "!d", as in the table's last case; "!h"
    // staying selected shows that the second call leaves the place alone.
    r.state.selected_room_id = "!h";
    restore_navigation_state(r.state);
    EXPECT_EQ(r.state.selected_room_id, std::optional<std::string>("!h")) << c.what;
  }
}

TEST(NavigationRestore, TheStartUpLoadWaitsForTheFirstListToApplyTheSavedPlace) {
  Root r;
  r.state.own_user_id = "@me:x";
  {
    RootUpdate u(r.state);
    start_loading_cached_rooms(u);
  }
  // Read after the start, since both answers below have to carry the generation of the load they
  // belong to.
  const std::uint64_t g = r.state.loops.startup.generation;
  // No cached rooms: the saved place waits; the cached hierarchy is kept.
  CachedRoomListRead read;
  // "!b" and not "!a", because "!a" is what opens with no saved state; only "!b" can prove that
  // this one was used.
  read.navigation = NavigationState{{Kind::Space, "!s"}, {{{Kind::Space, "!s"}, {Sel::Room, "!b"}}}};
  read.space_hierarchies["!s"] = {SpaceRoomSummary{"!x", "!s", "X", "", std::nullopt, RoomKind::Text, {}, 1, "public"}};
  {
    RootUpdate u(r.state);
    apply_cached_rooms(u, std::move(read), g);
  }
  EXPECT_FALSE(r.state.navigation.restored);
  EXPECT_TRUE(r.state.navigation.pending);
  EXPECT_EQ(r.state.space_hierarchies.at("!s").size(), 1u);
  // The store's list applies it: the saved space and room are open again, and the space's
  // hierarchy is asked for.
  RootUpdate u(r.state);
  // This update stays open to the end of the test, so the effect queued by the restore can be
  // counted in it.
  apply_room_list(u, rooms(), g);
  EXPECT_TRUE(r.state.navigation.restored);
  EXPECT_EQ(r.state.scope, (NavigationScope{Kind::Space, "!s"}));
  EXPECT_EQ(r.state.selected_room_id, std::optional<std::string>("!b"));
  EXPECT_TRUE(r.state.navigation.hierarchy_loading.contains("!s"));
  EXPECT_EQ(u.effects.size(), 1u) << "the hierarchy load starts after the step";
}

TEST(NavigationRestore, NothingIsSavedBeforeTheRestoreOrInDemoModeAndChangesReachTheFile) {
  QTemporaryDir dir;
  // The "navigation" folder does not exist yet, so the read at the end can succeed only if saving
  // creates it.
  const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "navigation" / "n.json";
  Root r;
  r.state.replace_room_list(rooms());
  r.state.selected_room_id = "!h";
  // A list and a selected room are there, but `restored` is still false: saving now could put a
  // start-up place over the one in the file.
  note_navigation_change(r.state);
  save_navigation_state(r.state, path);
  EXPECT_FALSE(r.state.navigation.writer) << "before the restore nothing starts the writer";

  restore_navigation_state(r.state);
  r.state.demo_mode = true;
  save_navigation_state(r.state, path);
  EXPECT_FALSE(r.state.navigation.writer) << "demo mode";
  r.state.demo_mode = false;

  // With nothing pending, the restore above opened "!a" in "!s". The place is moved to home and
  // "!h" by hand, and the selection is recorded under the new scope, so the scope has to be set
  // first.
  r.state.scope = {};
  r.state.selected_room_id = "!h";
  r.state.navigation.selections[r.state.scope] = current_navigation_selection(r.state);
  save_navigation_state(r.state, path);
  ASSERT_TRUE(r.state.navigation.writer);
  r.state.navigation.writer->flush()->wait();
  EXPECT_EQ(read_navigation_file(path), (NavigationState{{}, {{{}, {Sel::Room, "!h"}}}}));
}

TEST(SpaceHierarchy, MergesKeepTheShownOrderAndTakeTheServersRecords) {
  auto entry = [](std::string id, std::string name = "") {
    SpaceRoomSummary s;
    s.room_id = std::move(id);
    s.name = std::move(name);
    return s;
  };
  std::vector<SpaceRoomSummary> list{entry("A"), entry("B"), entry("C")};
  // Known ids keep their position and take the new record, ids absent from the answer go, and new
  // ones are appended: A, B, C with D, C, A gives A, C, D.
  replace_space_rooms(list, {entry("D"), entry("C", "new C"), entry("A", "new A")});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], entry("A", "new A"));
  EXPECT_EQ(list[1], entry("C", "new C"));
  EXPECT_EQ(list[2], entry("D"));
  // Merging drops nothing, unlike replacing. An id given twice in one answer becomes one entry
  // with the later record.
  merge_space_rooms(list, {entry("E"), entry("E", "later E")});
  EXPECT_EQ(list.back(), entry("E", "later E"));
  replace_space_rooms(list, {});
  EXPECT_TRUE(list.empty());
}

TEST(SpaceHierarchy, OneLoadPerSpaceAtATimeAndUnforcedOnlyAfterThirtySeconds) {
  Root r;
  // An hour past the clock's zero, so that going back five seconds below still gives a positive
  // time.
  const auto t0 = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  // Returns the number of effects queued: 1 means a load was started, 0 that the call was refused.
  auto refresh = [&](bool force, std::chrono::steady_clock::time_point at) {
    RootUpdate u(r.state);
    refresh_space_hierarchy(u, "!s", force, at);
    return u.effects.size();
  };
  EXPECT_EQ(refresh(false, t0), 1u);
  EXPECT_EQ(refresh(true, t0), 0u) << "in flight, even forced";
  // A failed load keeps the list, records the text and clears the mark.
  r.state.space_hierarchies["!s"] = {};
  {
    RootUpdate u(r.state);
    finish_space_hierarchy_load(u, r.state.session, "!s", std::unexpected(Error("channel loading timed out")));
  }
  EXPECT_EQ(r.state.navigation.hierarchy_errors.at("!s"), "channel loading timed out");
  EXPECT_FALSE(r.state.navigation.hierarchy_loading.contains("!s"));
  EXPECT_TRUE(r.state.space_hierarchies.contains("!s"));
  // The wait counts from t0, when the failed load started, so a failure does not allow an earlier
  // retry. 29.9 s is refused, exactly 30 s is enough, and an elapsed time of -5 s counts as too
  // early.
  EXPECT_EQ(refresh(false, t0 + std::chrono::milliseconds(29900)), 0u);
  EXPECT_EQ(refresh(false, t0 - std::chrono::seconds(5)), 0u) << "a clock that went backwards";
  EXPECT_EQ(refresh(false, t0 + std::chrono::seconds(30)), 1u);
  EXPECT_FALSE(r.state.navigation.hierarchy_errors.contains("!s")) << "a new load clears the error";

  // Another session's answer is dropped.
  int other = 0;
  // shared_ptr's aliasing form: the handle owns nothing and deletes nothing, but holds a non-null
  // address different from the root's session. It serves for comparison and must not be
  // dereferenced.
  SessionHandle stranger(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&other));
  RootUpdate u(r.state);
  EXPECT_FALSE(apply_space_hierarchy_page(u, stranger, "!s", {SpaceRoomSummary{}}));
  // An accepted answer would end the load started at t0 + 30 s; the mark still being set shows
  // that this one was ignored.
  finish_space_hierarchy_load(u, stranger, "!s", std::vector<SpaceRoomSummary>{});
  EXPECT_TRUE(r.state.navigation.hierarchy_loading.contains("!s"));
}

}  // namespace
}  // namespace tovren::ui::navigation_restore_test
