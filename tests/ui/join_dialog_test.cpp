// The "Join with Address" dialog's handlers on a plain root state: a refused address starts
// nothing, one join at a time, a failure stays in the open dialog, a joined room or space opens
// and the dialog closes with its address emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/join/join_handlers.h"
#include "ui/join/join_view.h"
#include "ui/app/root_update.h"
#include "root_fixtures.h"

namespace tovren::ui::join_dialog_test {
namespace {

// Drives the join dialog without a running app: a test puts a RootState into a RootUpdate, calls a
// handler, then reads the state, the tasks collected and the snapshot built for the view. A join
// has two halves, submit_join, which queues a task and marks the dialog busy, and
// apply_join_result, which takes the outcome. The queued task is not run here; the tests make up
// the outcome and apply it with the dialog's current generation.
RoomSummary room(std::string id, RoomKind kind) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  return r;
}

// The address is written after open_join_dialog, so nothing the opening does to the texts can wipe
// it. It lives in space_dialog.texts, not in join_dialog. The list starts with one room, so later
// size checks can tell a kept list (1) from a replaced one (2).
RootState open_dialog(const std::string& address) {
  RootState state;
  state.session = placeholder_session();
  state.replace_room_list({room("!old:x", RoomKind::Text)});
  RootUpdate u(state);
  join::open_join_dialog(u);
  state.space_dialog.texts.address = address;
  return state;
}

TEST(JoinDialog, RefusedAddressesStartNothing) {
  for (const char* typed : {"lobby", "", "https://matrix.to/#/@bob:x", "https://example.org/"}) {
    RootState state = open_dialog(typed);
    RootUpdate u(state);
    join::submit_join(u);
    EXPECT_TRUE(u.tasks.empty()) << typed;
    EXPECT_FALSE(state.join_dialog.busy) << typed;
    EXPECT_EQ(build_join_dialog_snapshot(state).error, "Invalid Address") << typed;
    EXPECT_EQ(state.space_dialog.texts.address, typed) << "the input is kept";
  }
}

TEST(JoinDialog, OneJoinAtATimeAndTheDialogStaysWhileItRuns) {
  RootState state = open_dialog("  #lobby:x ");
  RootUpdate u(state);
  join::submit_join(u);
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "join_room_by_address");
  EXPECT_EQ(state.status_text, "Joining #lobby:x...");
  JoinDialogSnapshot busy = build_join_dialog_snapshot(state);
  EXPECT_TRUE(busy.busy);
  EXPECT_EQ(busy.submit_label, "Working...");

  // A fresh update, since u still holds the first join's task and would hide whether this press
  // added another.
  RootUpdate again(state);
  join::submit_join(again);
  EXPECT_TRUE(again.tasks.empty());
  RootUpdate dismiss(state);
  join::dismiss_join_dialog(dismiss);
  EXPECT_TRUE(join::join_dialog_open(state));
  // closing holds the layers whose exit is running, so an empty one means the dismissal did not
  // even begin.
  EXPECT_TRUE(state.overlays.closing.empty());
}

TEST(JoinDialog, AFailedJoinStaysInTheDialog) {
  RootState state = open_dialog("#lobby:x");
  RootUpdate u(state);
  join::submit_join(u);
  port::JoinOutcome failed;
  failed.joined = std::unexpected(Error("Unknown room"));
  RootUpdate done(state);
  join::apply_join_result(done, state.join_dialog.generation, std::move(failed));
  EXPECT_TRUE(join::join_dialog_open(state));
  JoinDialogSnapshot s = build_join_dialog_snapshot(state);
  EXPECT_FALSE(s.busy);
  EXPECT_EQ(s.submit_label, "Join");
  EXPECT_EQ(s.error, "Could not join: Unknown room");
  EXPECT_EQ(state.rooms.size(), 1u) << "the room list stays";
  // The next opening starts without the failure.
  RootUpdate reopen(state);
  join::open_join_dialog(reopen);
  EXPECT_EQ(build_join_dialog_snapshot(state).error, "");
}

TEST(JoinDialog, AJoinedRoomOrSpaceOpensAndTheDialogCloses) {
  struct Case {
    const char* name;
    RoomKind kind;
    NavigationScope scope;
    const char* status;
  };
  const Case cases[] = {
      {"a room", RoomKind::Text, {NavigationScope::Kind::Home, ""}, "Room joined"},
      {"a space", RoomKind::Space, {NavigationScope::Kind::Space, "!new:x"}, "Space joined"},
  };
  for (const Case& c : cases) {
    RootState state = open_dialog("https://matrix.to/#/%23new%3Ax?via=x");
    // Starts in Direct, which neither case expects, so the scope has to be changed by the join: to
    // Home for a room, to the space's own id for a space.
    state.scope = {NavigationScope::Kind::Direct, ""};
    RootUpdate u(state);
    join::submit_join(u);
    port::JoinOutcome out;
    out.joined = std::string("!new:x");
    out.rooms = {room("!old:x", RoomKind::Text), room("!new:x", c.kind)};
    RootUpdate done(state);
    join::apply_join_result(done, state.join_dialog.generation, std::move(out));
    EXPECT_FALSE(join::join_dialog_open(state)) << c.name;
    EXPECT_FALSE(state.join_dialog.busy) << c.name;
    EXPECT_EQ(state.rooms.size(), 2u) << c.name;
    EXPECT_EQ(state.scope, c.scope) << c.name;
    // Checked for rooms only; a joined space shows up in the scope instead.
    if (c.kind != RoomKind::Space) EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!new:x")) << c.name;
    EXPECT_EQ(state.status_text, c.status) << c.name;
    EXPECT_EQ(state.space_dialog.texts.address, "") << c.name;
  }
}

}  // namespace
}  // namespace tovren::ui::join_dialog_test
