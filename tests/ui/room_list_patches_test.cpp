// A refresh that keeps every room in its place patches the sidebar's rows, keeps the rail unless a
// count it shows changed (moving its badges on where it can) and keeps the timeline's room links unless a name changed; anything else
// builds them again. Either way, after every refresh each of these regions shows exactly what a
// build from the whole state gives, and the sidebar's row model holds the snapshot's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ui/demo/demo.h"
#include "ui/invites/invitation_cards.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/rail/rail_builder.h"
#include "ui/root/session_refresh.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/timeline/timeline_builder.h"
#include "root_fixtures.h"

namespace tovren::ui::room_list_patches_test {
namespace {

// The call the demo workspace shows: the regions draw it.
CallSnapshot demo_call() {
  CallSnapshot call;
  demo::present_demo_call(call);
  return call;
}

std::string demo_id(const std::string& local) { return "!" + local + ":demo.tovren.invalid"; }

RoomSummary& in(std::vector<RoomSummary>& rooms, const std::string& local) {
  auto found = std::find_if(rooms.begin(), rooms.end(), [&](const RoomSummary& r) { return r.id == demo_id(local); });
  EXPECT_NE(found, rooms.end()) << local;
  return *found;
}

void remove(std::vector<RoomSummary>& rooms, const std::string& local) {
  std::erase_if(rooms, [&](const RoomSummary& r) { return r.id == demo_id(local); });
}

// The session loop's round: the rooms the refresh did not touch are handed on as the objects of
// the previous round, as the store read shares them.
struct Refreshing {
  Tovren root{nullptr, nullptr, true};
  SharedRoomList shared;

  Refreshing() {
    root.push_region_snapshots();
    shared = share_rooms(root.state().rooms);
    apply(shared);
  }

  void apply(SharedRoomList list) {
    root.update([&](RootUpdate& u) { apply_sync_refresh(u, SyncRound{u.state.session, {}, {}, false, std::nullopt, list}); },
                RenderCause::SyncRefresh);
  }

  // Applies `change` to a copy of the list; only the rooms it changed become new objects.
  void refresh(const std::function<void(std::vector<RoomSummary>&)>& change) {
    std::vector<RoomSummary> rooms;
    for (const auto& r : shared) rooms.push_back(*r);
    change(rooms);
    SharedRoomList next;
    for (RoomSummary& r : rooms) {
      auto same = std::find_if(shared.begin(), shared.end(), [&](const auto& old) { return old->id == r.id && *old == r; });
      next.push_back(same != shared.end() ? *same : std::make_shared<const RoomSummary>(std::move(r)));
    }
    shared = next;
    apply(std::move(next));
  }

  // Every room-list region as a build from the whole state draws it.
  void expect_as_built(const std::string& what) {
    const RootState& state = root.state();
    const ChannelSidebarSnapshot built = build_channel_sidebar_snapshot(state, demo_call());
    const ChannelSidebarSnapshot& shown = root.channel_sidebar()->snapshot();
    EXPECT_EQ(shown.text_rows, built.text_rows) << what;
    EXPECT_EQ(shown.hierarchy_text_rows, built.hierarchy_text_rows) << what;
    EXPECT_EQ(shown.voice_rows, built.voice_rows) << what;
    EXPECT_EQ(shown.mention_count, built.mention_count) << what;
    EXPECT_EQ(shown.invite_count, built.invite_count) << what;
    EXPECT_TRUE(shown == built) << what;
    EXPECT_EQ(root.channel_sidebar()->row_model().rows(), built.text_rows) << what;
    EXPECT_TRUE(root.server_rail()->snapshot() == build_server_rail_snapshot(state, demo_call())) << what;
    const TimelineSnapshot timeline = build_timeline_snapshot(state);
    ASSERT_TRUE(root.timeline()->snapshot().room_links.list) << what;
    EXPECT_EQ(*root.timeline()->snapshot().room_links.list, *timeline.room_links.list) << what;
    EXPECT_TRUE(root.timeline()->snapshot() == timeline) << what;
  }
};

struct Case {
  const char* what;
  std::function<void(std::vector<RoomSummary>&)> setup;  // a refresh before the one under test
  std::function<void(std::vector<RoomSummary>&)> change;
  bool patched;  // the sidebar took row patches
};

std::vector<Case> cases() {
  auto none = [](std::vector<RoomSummary>&) {};
  auto direct_chat = [](std::vector<RoomSummary>& rooms) {
    RoomSummary dm = in(rooms, "general");
    dm.id = demo_id("dm");
    dm.kind = RoomKind::Direct;
    dm.name = "Old name";
    dm.children.clear();
    dm.parents.clear();
    MemberSummary partner;
    partner.user_id = "@partner:demo.tovren.invalid";
    partner.name = "Partner";
    dm.members = {partner};
    rooms.push_back(dm);
  };
  auto invite = [](std::vector<RoomSummary>& rooms) {
    RoomSummary r = in(rooms, "off-topic");
    r.id = demo_id("invited");
    r.name = "invited";
    r.kind = RoomKind::Invite;
    r.invite_sender = "@host:demo.tovren.invalid";
    rooms.push_back(r);
  };
  return {
      {"a message in the open room", none, [](auto& rooms) { ++in(rooms, "general").latest_activity; }, true},
      {"a room of the scope renamed", none, [](auto& rooms) { in(rooms, "games").name = "board-games"; }, true},
      {"a mention in another room of the scope", none, [](auto& rooms) { in(rooms, "creative").highlights = 2; }, true},
      {"a count cleared by reading elsewhere", none,
       [](auto& rooms) {
         RoomSummary& games = in(rooms, "games");
         games.unread = games.notifications = games.highlights = 0;
       },
       true},
      {"a room outside the scope gets unread messages", none,
       [](auto& rooms) {
         in(rooms, "projects").unread = 9;
         in(rooms, "projects").highlights = 1;
       },
       true},
      {"a message with a mention in a quiet room of the scope", none,
       [](auto& rooms) {
         in(rooms, "off-topic").unread = 1;
         in(rooms, "off-topic").highlights = 1;
       },
       true},
      {"a mention in the open room", none, [](auto& rooms) { in(rooms, "general").highlights = 3; }, true},
      {"a participant joins the voice channel", none,
       [](auto& rooms) {
         in(rooms, "lounge").participant_names.push_back("trout");
         in(rooms, "lounge").participant_ids.push_back("@trout:demo.tovren.invalid");
       },
       true},
      {"a direct chat's partner renamed", direct_chat,
       [](auto& rooms) {
         in(rooms, "dm").members[0].name = "New partner name";
         in(rooms, "dm").unread = 1;
       },
       true},
      // The sidebar's counts move on from the shown ones: an invitation's count is none of them, and
      // a count at the largest value is summed over the list again, as the full build saturates.
      {"a mention in an invitation", invite, [](auto& rooms) { in(rooms, "invited").highlights = 4; }, true},
      {"a mention count at the largest value", none,
       [](auto& rooms) { in(rooms, "creative").highlights = std::numeric_limits<std::uint64_t>::max(); }, true},
      {"two rooms change places", none,
       [](auto& rooms) {
         std::iter_swap(std::find_if(rooms.begin(), rooms.end(), [](auto& r) { return r.id == demo_id("games"); }),
                        std::find_if(rooms.begin(), rooms.end(), [](auto& r) { return r.id == demo_id("creative"); }));
       },
       false},
      {"an invitation turned joined", invite,
       [](auto& rooms) {
         in(rooms, "invited").kind = RoomKind::Text;
         in(rooms, "reef").children.push_back(demo_id("invited"));
       },
       false},
      {"the space renamed", none, [](auto& rooms) { in(rooms, "reef").name = "The Deep Reef"; }, false},
      {"a room moved to another space", none,
       [](auto& rooms) {
         std::erase(in(rooms, "reef").children, demo_id("creative"));
         in(rooms, "workshop").children.push_back(demo_id("creative"));
       },
       false},
      {"a room turned into a voice channel", none, [](auto& rooms) { in(rooms, "creative").kind = RoomKind::Voice; }, false},
      // Last, so the rooms the cases above change are there when they run one after another.
      {"a room of the scope left", none, [](auto& rooms) { remove(rooms, "games"); }, false},
      {"the open room left", none, [](auto& rooms) { remove(rooms, "general"); }, false},
  };
}

TEST(RoomListPatches, EachRefreshLeavesTheRegionsAsAFullBuildWouldDrawThem) {
  for (const Case& c : cases()) {
    Refreshing r;
    r.refresh(c.setup);
    r.expect_as_built(std::string(c.what) + " (set-up)");
    r.refresh(c.change);
    EXPECT_EQ(r.root.room_region_refresh().patch_sidebar(), c.patched) << c.what;
    r.expect_as_built(c.what);
  }
}

TEST(RoomListPatches, RefreshesOneAfterAnotherStayAsAFullBuild) {
  // Patches follow what the previous refresh left, so a stale row would carry on into the next.
  Refreshing r;
  for (const Case& c : cases()) {
    r.refresh(c.setup);
    r.expect_as_built(std::string(c.what) + " (set-up, in sequence)");
    r.refresh(c.change);
    r.expect_as_built(std::string(c.what) + " (in sequence)");
  }
}

TEST(RoomListPatches, ARenamedRowIsReplacedWhereItIsAndTheRailIsLeftAlone) {
  Refreshing r;
  const int rail_renders = r.root.server_rail()->render_count();
  const auto& rows = r.root.channel_sidebar()->row_model();
  r.refresh([](auto& rooms) { in(rooms, "games").name = "board-games"; });
  EXPECT_EQ(rows.last_changes().changed, 1);
  EXPECT_EQ(rows.last_changes().inserted + rows.last_changes().removed + rows.last_changes().moved, 0);
  auto games = std::find_if(rows.rows().begin(), rows.rows().end(), [](const ChannelRow& row) { return row.room_id == demo_id("games"); });
  ASSERT_NE(games, rows.rows().end());
  EXPECT_EQ(games->name, "board-games");
  EXPECT_EQ(r.root.server_rail()->render_count(), rail_renders);
  EXPECT_EQ(r.root.state().selected_room_id, demo_id("general"));
}

TEST(RoomListPatches, OtherStepsAndChangedSelectionsBuildTheRegionsAgain) {
  Refreshing r;
  // A step that is not a refresh: its change is not known.
  r.root.update([](RootUpdate& u) { u.state.rooms[u.state.room_index.at(demo_id("games"))].name = "renamed by hand"; });
  EXPECT_FALSE(r.root.room_region_refresh().patch_sidebar());
  r.expect_as_built("a step that is not a refresh");
  // A refresh after another room was opened: the selection the rows show differs from the last push.
  r.root.update([](RootUpdate& u) { u.state.selected_room_id = demo_id("creative"); });
  r.refresh([](auto& rooms) { in(rooms, "creative").unread = 0; });
  r.expect_as_built("a refresh after another room was opened");
}

// The change a refresh records, on a plain root state.
TEST(RoomListPatches, TheRefreshRecordsWhatItChanged) {
  struct Expect {
    const char* what;
    std::function<void(std::vector<RoomSummary>&)> change;
    bool structure, rail_counts, links;
    std::vector<std::string> rooms;
  };
  auto room = [](std::string id, RoomKind kind = RoomKind::Text) {
    RoomSummary r;
    r.id = std::move(id);
    r.name = r.id;
    r.kind = kind;
    return r;
  };
  const Expect cases[] = {
      {"nothing", [](auto&) {}, false, false, false, {}},
      {"latest activity", [](auto& rooms) { rooms[1].latest_activity = 5; }, false, false, false, {"!a"}},
      {"unread count", [](auto& rooms) { rooms[1].unread = 2; }, false, true, false, {"!a"}},
      {"name", [](auto& rooms) { rooms[2].name = "bee"; }, false, false, true, {"!b"}},
      {"address", [](auto& rooms) { rooms[2].canonical_alias = "#b:x"; }, false, false, true, {"!b"}},
      {"a direct chat's topic", [](auto& rooms) { rooms[3].topic = "t"; }, false, true, false, {"!d"}},
      {"kind", [](auto& rooms) { rooms[2].kind = RoomKind::Voice; }, true, false, false, {"!b"}},
      {"the space's children", [](auto& rooms) { rooms[0].children.push_back("!b"); }, true, false, false, {"!s"}},
      {"order", [](auto& rooms) { std::swap(rooms[1], rooms[2]); }, true, false, false, {}},
      {"a room removed", [](auto& rooms) { rooms.pop_back(); }, true, false, false, {}},
  };
  for (const Expect& c : cases) {
    SignedInRoot signed_in;
    RootState& state = signed_in.state;
    std::vector<RoomSummary> rooms = {room("!s", RoomKind::Space), room("!a"), room("!b"), room("!d", RoomKind::Direct)};
    rooms[0].children = {"!a"};
    state.replace_room_list(rooms);
    c.change(rooms);
    RootUpdate update(state);
    apply_sync_refresh(update, SyncRound{state.session, rooms, {}, false, std::nullopt});
    const RoomListChange& change = state.loops.room_change;
    EXPECT_TRUE(change.known) << c.what;
    EXPECT_EQ(change.structure, c.structure) << c.what;
    if (c.structure) continue;
    EXPECT_EQ(change.rail_counts, c.rail_counts) << c.what;
    EXPECT_EQ(change.links, c.links) << c.what;
    EXPECT_EQ(change.rooms, c.rooms) << c.what;
  }
}

// Random refreshes, most of them changing a few counts, some the list's shape, the spaces or their
// hierarchies: after each the rail and the sidebar show what a build from a copy of the state
// draws from scratch (nothing the previous steps left behind can carry into it).
TEST(RoomListPatches, RandomRefreshesStayAsABuildFromACopyOfTheState) {
  const std::vector<std::string> space_names = {"reef", "workshop", "tovren"};
  const std::vector<std::string> spaces = {demo_id("reef"), demo_id("workshop"), demo_id("tovren")};
  for (unsigned seed : {1u, 2u, 3u}) {
    Refreshing r;
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    int added = 0, patched = 0;
    const int steps = 250;
    for (int step = 0; step < steps; ++step) {
      const std::size_t op = pick(20);
      std::string what;
      if (op == 18) {
        // A hierarchy load: entries of rooms in and out of the list, some listed twice.
        const std::string space = spaces[pick(spaces.size())];
        std::vector<SpaceRoomSummary> entries;
        for (std::size_t n = pick(5); n > 0; --n) {
          SpaceRoomSummary entry;
          const auto& rooms = r.root.state().rooms;
          entry.room_id = pick(4) == 0 ? demo_id("unjoined" + std::to_string(pick(3))) : rooms[pick(rooms.size())].id;
          entry.name = "entry " + std::to_string(n);
          entry.kind = pick(3) == 0 ? RoomKind::Voice : RoomKind::Text;
          entries.push_back(entry);
        }
        what = "hierarchy of " + space;
        r.root.update([&](RootUpdate& u) { u.state.space_hierarchies[space] = entries; });
      } else if (op == 19) {
        what = "another scope";
        const std::size_t to = pick(spaces.size() + 2);
        NavigationScope scope = to == 0   ? NavigationScope{NavigationScope::Kind::Home, {}}
                                : to == 1 ? NavigationScope{NavigationScope::Kind::Direct, {}}
                                          : NavigationScope{NavigationScope::Kind::Space, spaces[to - 2]};
        r.root.update([&](RootUpdate& u) { navigation::navigate_to_room(u, scope, std::nullopt); });
      } else {
        r.refresh([&](std::vector<RoomSummary>& rooms) {
          RoomSummary& room = rooms[pick(rooms.size())];
          what = std::to_string(op) + " on " + room.id;
          switch (op) {
            case 13: room.name += "+"; break;
            case 14:
              // Now and then an invitation comes or is answered, which the invitations pane shows.
              if (room.kind != RoomKind::Space && pick(3) == 0)
                room.kind = room.kind == RoomKind::Invite ? RoomKind::Text : RoomKind::Invite;
              else if (room.kind == RoomKind::Text || room.kind == RoomKind::Voice)
                room.kind = room.kind == RoomKind::Text ? RoomKind::Voice : RoomKind::Text;
              break;
            case 15: {
              // A room added (or listed once more) as a space's child.
              RoomSummary& space = in(rooms, space_names[pick(space_names.size())]);
              if (pick(2)) {
                space.children.push_back(room.id);
              } else {
                RoomSummary copy = room;
                copy.id = demo_id("added" + std::to_string(added++));
                if (copy.kind == RoomKind::Space) copy.kind = RoomKind::Text;
                copy.children.clear();
                space.children.push_back(copy.id);
                rooms.insert(rooms.begin() + static_cast<std::ptrdiff_t>(pick(rooms.size() + 1)), copy);
              }
              break;
            }
            case 16:
              if (room.kind != RoomKind::Space) {
                const std::string id = room.id;
                std::erase_if(rooms, [&](const RoomSummary& x) { return x.id == id; });
              }
              break;
            case 17:
              if (room.participant_ids.empty()) {
                room.participant_ids = {"@trout:demo.tovren.invalid"};
                room.participant_names = {"trout"};
              } else {
                room.participant_ids.clear();
                room.participant_names.clear();
              }
              break;
            default:
              // Counts, most steps: a message, a mention, a room read or marked.
              room.unread = pick(3) ? room.unread + 1 : 0;
              room.notifications = pick(2) ? room.unread : 0;
              room.highlights = pick(4) == 0 ? pick(3) : room.highlights;
              room.marked_unread = pick(6) == 0;
              ++room.latest_activity;
          }
        });
        if (r.root.room_region_refresh().patch_sidebar()) ++patched;
      }
      // Built on a thread of its own, which has no index of earlier builds to reuse.
      const RootState copy = r.root.state();
      auto [built, rail] = std::async(std::launch::async, [&] {
                             return std::pair(build_channel_sidebar_snapshot(copy, demo_call()), build_server_rail_snapshot(copy, demo_call()));
                           }).get();
      ASSERT_TRUE(r.root.invitations()->snapshot() == invites::build_invitations_snapshot(copy))
          << "seed " << seed << " step " << step << ": " << what;
      ASSERT_TRUE(r.root.channel_sidebar()->snapshot() == built) << "seed " << seed << " step " << step << ": " << what;
      ASSERT_EQ(r.root.channel_sidebar()->row_model().rows(), built.text_rows) << "seed " << seed << " step " << step << ": " << what;
      ASSERT_TRUE(r.root.server_rail()->snapshot() == rail) << "seed " << seed << " step " << step << ": " << what;
    }
    // Most refreshes went the incremental way, so it is that way the comparison watched.
    EXPECT_GT(patched, steps / 3) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tovren::ui::room_list_patches_test
