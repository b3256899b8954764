// A link to one message: its room opens and the message is brought into view, highlighted when it
// is loaded, else fetched with the messages around it; the room's newest page, landing after that
// window, does not take its place.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/links/link_handlers.h"
#include "ui/app/root_update.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::event_links_test {
namespace {

// Plays a message link through links::open_link and reads the outcome from the root state and from
// the names of the tasks the update collected. The tests run no task: they stand in for a finished
// fetch by handing a page to the timeline's apply functions. What ties a fetch to its answer is
// timeline.jump_loading, set by the link and passed back with the page. Each step builds its own
// RootUpdate, so the tasks read from one belong to that step.
ChatMessage message(std::string id) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:hs";
  m.event_type = "m.room.message";
  m.body = "text of " + m.event_id;
  return m;
}

RoomSummary joined(std::string id) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.membership = "join";
  return r;
}

std::vector<std::string> task_names(const RootUpdate& u) {
  std::vector<std::string> out;
  for (const auto& task : u.tasks) out.push_back(task.name);
  return out;
}

// "!open:hs" shows "$here"; "!other:hs" is joined but not loaded.
struct TwoRooms : SignedInRoot {
  TwoRooms() {
    state.replace_room_list({joined("!open:hs"), joined("!other:hs")});
    state.selected_room_id = "!open:hs";
    state.main_view = MainView::Conversation;
    state.timeline.replace_messages({message("$before"), message("$here")});
  }
};

// A loaded target must be marked within the same update, while one in another room leaves a
// pending jump and a fetch task.
TEST(EventLinks, ALinkToAMessageOpensItsRoomAndJumpsToIt) {
  struct Case {
    const char* link;
    std::string room;
    std::optional<std::string> highlighted;  // at once (the message is loaded)
    std::vector<std::string> tasks_include;
  };
  // The matrix: form carries no sigils, so "open:hs" and "here" must come out as "!open:hs" and
  // "$here", the same target as the first link.
  const Case cases[] = {
      {"https://matrix.to/#/!open:hs/$here", "!open:hs", "$here", {}},
      {"matrix:roomid/open:hs/e/here", "!open:hs", "$here", {}},
      {"https://matrix.to/#/!other:hs/$far?via=hs", "!other:hs", std::nullopt, {"load_event_window"}},
  };
  for (const Case& c : cases) {
    TwoRooms root;
    RootUpdate u(root.state);
    links::open_link(u, c.link, 0, 0);
    EXPECT_EQ(root.state.selected_room_id, c.room) << c.link;
    EXPECT_EQ(root.state.timeline.highlighted_event_id, c.highlighted) << c.link;
    const std::vector<std::string> names = task_names(u);
    for (const std::string& wanted : c.tasks_include)
      EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << c.link << " starts " << wanted;
    if (!c.highlighted) {
      ASSERT_TRUE(root.state.timeline.jump_loading) << c.link;
      EXPECT_EQ(root.state.timeline.jump_loading->room_id, c.room);
      EXPECT_EQ(root.state.timeline.jump_loading->event_id, "$far");
    }
  }
}

TEST(EventLinks, TheRoomsNewestPageLandingAfterTheJumpLeavesTheMessageShown) {
  TwoRooms root;
  {
    RootUpdate u(root.state);
    links::open_link(u, "https://matrix.to/#/!other:hs/$far", 0, 0);
  }
  // The jump is dereferenced below, so the test has to stop here if none is pending.
  ASSERT_TRUE(root.state.timeline.jump_loading);
  WindowPage around;
  around.page.messages = {message("$older"), message("$far"), message("$newer")};
  around.newer_token = "t-newer";
  {
    RootUpdate landed(root.state);
    timeline::apply_event_window(landed, *root.state.timeline.jump_loading, std::move(around));
  }
  ASSERT_EQ(root.state.timeline.highlighted_event_id, "$far");
  RoomPage newest;
  // A single row, unlike the three of the window, so the size check below tells which page won.
  newest.messages = {message("$latest")};
  {
    RootUpdate late(root.state);
    timeline::apply_switched_room_page(late, "!other:hs", std::move(newest));
  }
  ASSERT_EQ(root.state.timeline.messages->size(), 3u);
  EXPECT_EQ(root.state.timeline.messages->at(1).event_id, "$far");
  EXPECT_TRUE(root.state.timeline.history_window);
  // The dropped page held "$latest", so the room is marked as having unread events; otherwise
  // nothing would record that its live end is still to be fetched.
  EXPECT_TRUE(root.state.loops.rooms_with_new_events.contains("!other:hs")) << "the live end is read on the way back";
}

}  // namespace
}  // namespace tovren::ui::event_links_test
