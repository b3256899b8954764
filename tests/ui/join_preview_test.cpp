// The conversation column's join preview on a plain root state: which previewed room it shows,
// its texts by case (topic empty or blank, a failed join, a join running), one join per room at a
// time, a failure kept for the room and the joined room opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/preview/join_preview_builder.h"
#include "ui/preview/join_preview_handlers.h"
#include "ui/app/root_update.h"
#include "root_fixtures.h"

namespace tovren::ui::join_preview_test {
namespace {

// Checks the join preview in two halves: build_join_preview_snapshot turns the root state into the
// column's texts, while join_previewed_room and apply_preview_join_result change that state when a
// join starts and ends. They share state.join_preview, where joining is a set of room ids and
// errors maps a room id to its failure, so one room's join does not disturb another's. Queued
// tasks are only inspected here; the outcomes are built by hand.
RoomSummary room(std::string id, RoomKind kind) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  return r;
}

// The servers and the join rule are fixed, which is why the expected members lines end in "public"
// and the expected via is x, y.
SpaceRoomSummary entry(std::string id, std::string name, std::string topic, std::uint64_t members) {
  SpaceRoomSummary e;
  e.room_id = std::move(id);
  e.parent_id = "!guild:x";
  e.name = std::move(name);
  e.topic = std::move(topic);
  e.via = {"x", "y"};
  e.joined_members = members;
  e.join_rule = "public";
  return e;
}

// Two spaces have hierarchies, and the previewed room is the second entry of the one in scope, so
// a lookup that looked only at the first entry of a hierarchy would miss it.
RootState previewing(SpaceRoomSummary previewed) {
  RootState state;
  state.session = placeholder_session();
  state.replace_room_list({room("!guild:x", RoomKind::Space), room("!old:x", RoomKind::Text)});
  state.scope = {NavigationScope::Kind::Space, "!guild:x"};
  // Has to come before the std::move below, after which the strings of previewed can no longer be
  // relied on.
  state.previewed_room_id = previewed.room_id;
  state.space_hierarchies["!other:x"] = {entry("!elsewhere:x", "Elsewhere", "", 1)};
  state.space_hierarchies["!guild:x"] = {entry("!tavern:x", "Tavern", "", 2), std::move(previewed)};
  return state;
}

TEST(JoinPreview, TextsByCase) {
  struct Case {
    const char* name;
    const char* topic;
    std::uint64_t members;
    const char* error;  // the room's stored failure, none when null
    bool joining;
    const char* shown_topic;
    const char* members_line;
    const char* error_box;
    const char* button;
  };
  const Case cases[] = {
      {"a topic, trimmed", "  Ale and\u00a0songs \n", 12, nullptr, false, "Ale and\u00a0songs", "12 members  \u00b7  public", "",
       "Join Channel"},
      {"an empty topic", "", 0, nullptr, false, "Join this channel to view its messages.", "0 members  \u00b7  public", "",
       "Join Channel"},
      {"a blank topic", " \t\n\u3000", 3, nullptr, false, "Join this channel to view its messages.",
       "3 members  \u00b7  public", "", "Join Channel"},
      {"a failed join", "Songs", 5, "Not allowed", false, "Songs", "5 members  \u00b7  public", "Could not join: Not allowed",
       "Retry Join"},
      {"a join running", "Songs", 5, nullptr, true, "Songs", "5 members  \u00b7  public", "", "Joining\u2026"},
  };
  for (const Case& c : cases) {
    RootState state = previewing(entry("!cellar:x", "Cellar <b>", c.topic, c.members));
    if (c.error) state.join_preview.errors["!cellar:x"] = c.error;
    if (c.joining) state.join_preview.joining.insert("!cellar:x");
    // A failure of the other listed room must not reach this preview, neither as error text nor by
    // turning the button into "Retry Join".
    state.join_preview.errors["!tavern:x"] = "another room's failure";
    const preview::JoinPreviewSnapshot s = preview::build_join_preview_snapshot(state);
    EXPECT_TRUE(s.shown) << c.name;
    EXPECT_EQ(s.room_id, "!cellar:x") << c.name;
    EXPECT_EQ(s.title, "#Cellar <b>") << c.name;
    EXPECT_EQ(s.topic, c.shown_topic) << c.name;
    EXPECT_EQ(s.members_line, c.members_line) << c.name;
    EXPECT_EQ(s.error, c.error_box) << c.name;
    EXPECT_EQ(s.joining, c.joining) << c.name;
    EXPECT_EQ(s.button_label, c.button) << c.name;
    EXPECT_EQ(s.via, (std::vector<std::string>{"x", "y"})) << c.name;
  }
}

TEST(JoinPreview, ShownOnlyForARoomAHierarchyLists) {
  RootState state = previewing(entry("!cellar:x", "Cellar", "", 1));
  // This room is listed under !other:x while the scope is !guild:x, so the lookup must not be
  // limited to the space in scope.
  state.previewed_room_id = "!elsewhere:x";
  EXPECT_EQ(preview::build_join_preview_snapshot(state).title, "#Elsewhere") << "any space's hierarchy";
  state.previewed_room_id = "!unlisted:x";
  EXPECT_FALSE(preview::build_join_preview_snapshot(state).shown) << "the column falls back to the selected room";
  state.previewed_room_id.reset();
  EXPECT_FALSE(preview::build_join_preview_snapshot(state).shown);
  RootState none;
  none.previewed_room_id = "!cellar:x";
  EXPECT_FALSE(preview::build_join_preview_snapshot(none).shown) << "no hierarchy loaded";
}

TEST(JoinPreview, OneJoinPerRoomAtATimeAndNoneSignedOut) {
  RootState state = previewing(entry("!cellar:x", "Cellar", "", 1));
  state.join_preview.errors["!cellar:x"] = "Not allowed";
  RootUpdate u(state);
  preview::join_previewed_room(u, "!cellar:x", {"x"});
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "join_previewed_room");
  EXPECT_EQ(state.status_text, "Joining channel...");
  EXPECT_FALSE(state.join_preview.errors.contains("!cellar:x")) << "the attempt forgets the last failure";
  EXPECT_EQ(preview::build_join_preview_snapshot(state).button_label, "Joining\u2026");

  RootUpdate again(state);
  preview::join_previewed_room(again, "!cellar:x", {"x"});
  EXPECT_TRUE(again.tasks.empty()) << "a second press while the join runs";
  RootUpdate other(state);
  preview::join_previewed_room(other, "!tavern:x", {"x"});
  EXPECT_EQ(other.tasks.size(), 1u) << "another room joins alongside";

  // The room is previewed and listed as before, so the missing session alone stops the join. The
  // joining set has to stay empty too: an id left there with no task to finish it would block
  // later joins of that room.
  RootState signed_out = previewing(entry("!cellar:x", "Cellar", "", 1));
  signed_out.session.reset();
  RootUpdate none(signed_out);
  preview::join_previewed_room(none, "!cellar:x", {"x"});
  EXPECT_TRUE(none.tasks.empty());
  EXPECT_TRUE(signed_out.join_preview.joining.empty());
}

TEST(JoinPreview, AFailureStaysForTheRoomAndAJoinedRoomOpens) {
  RootState state = previewing(entry("!cellar:x", "Cellar", "", 1));
  RootUpdate u(state);
  preview::join_previewed_room(u, "!cellar:x", {"x"});
  port::JoinedRooms failed;
  failed.joined = std::unexpected(Error("Not allowed"));
  RootUpdate refused(state);
  // The id says which room the attempt was for. The failure is stored under it and the id leaves
  // the joining set, without which the retry below would count as a second press during a running
  // join.
  preview::apply_preview_join_result(refused, "!cellar:x", std::move(failed));
  preview::JoinPreviewSnapshot s = preview::build_join_preview_snapshot(state);
  EXPECT_FALSE(s.joining);
  EXPECT_EQ(s.error, "Could not join: Not allowed");
  EXPECT_EQ(s.button_label, "Retry Join");
  EXPECT_EQ(state.previewed_room_id, std::optional<std::string>("!cellar:x")) << "the preview stays";
  EXPECT_EQ(state.rooms.size(), 2u) << "the room list stays";
  EXPECT_EQ(state.status_text, "Could not join channel: Not allowed");

  RootUpdate retry(state);
  preview::join_previewed_room(retry, "!cellar:x", {"x"});
  port::JoinedRooms out;
  out.joined = std::string("!cellar:x");
  // The new list contains the joined room, so it can be selected as soon as the list is in place.
  out.rooms = {room("!guild:x", RoomKind::Space), room("!old:x", RoomKind::Text), room("!cellar:x", RoomKind::Text)};
  RootUpdate joined(state);
  preview::apply_preview_join_result(joined, "!cellar:x", std::move(out));
  EXPECT_TRUE(state.join_preview.joining.empty());
  EXPECT_TRUE(state.join_preview.errors.empty());
  EXPECT_FALSE(state.previewed_room_id);
  EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!cellar:x"));
  EXPECT_EQ(state.status_text, "Channel joined");
  EXPECT_FALSE(preview::build_join_preview_snapshot(state).shown);
}

TEST(JoinPreview, AJoinWhoseRoomListCouldNotBeReadStillCounts) {
  // The room already synced into the list: it opens from the current list.
  RootState state = previewing(entry("!cellar:x", "Cellar", "", 1));
  // The result below leaves its rooms empty, which stands for a list that could not be read. It
  // must not replace this one, or there would be no room left to open.
  state.replace_room_list({room("!guild:x", RoomKind::Space), room("!old:x", RoomKind::Text), room("!cellar:x", RoomKind::Text)});
  state.join_preview.joining.insert("!cellar:x");
  port::JoinedRooms out;
  out.joined = std::string("!cellar:x");
  RootUpdate u(state);
  preview::apply_preview_join_result(u, "!cellar:x", std::move(out));
  EXPECT_EQ(state.status_text, "Channel joined");
  EXPECT_FALSE(state.previewed_room_id);
  EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!cellar:x"));

  // Not in the list yet: the preview closes, nothing opens, no failure is shown.
  RootState later = previewing(entry("!cellar:x", "Cellar", "", 1));
  // Nothing was put into joining for this state, so the result is also accepted when no join is on
  // record for the room.
  port::JoinedRooms unlisted;
  unlisted.joined = std::string("!cellar:x");
  RootUpdate v(later);
  preview::apply_preview_join_result(v, "!cellar:x", std::move(unlisted));
  EXPECT_EQ(later.status_text, "Channel joined");
  EXPECT_FALSE(later.previewed_room_id);
  EXPECT_TRUE(later.join_preview.errors.empty());
  // Both rooms set up by previewing are still there, so the empty list of the result was not taken
  // over.
  EXPECT_EQ(later.rooms.size(), 2u);
}

}  // namespace
}  // namespace tovren::ui::join_preview_test
