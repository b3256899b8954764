// A click on a link: Matrix links open their room in its scope (a direct chat in Direct, a room a
// space lists only through its cached hierarchy in that space), a user link says the profile card
// is not there yet, rooms not joined go to the join dialog; other links reach the desktop only as
// web or mail links; the link menu's labels.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "root_fixtures.h"
#include "ui/join/join_handlers.h"
#include "ui/links/link_handlers.h"
#include "ui/root/root_update.h"

namespace tovren::ui {
namespace {

RoomSummary room(std::string id, RoomKind kind, std::vector<std::string> children = {}) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  r.membership = "join";
  r.children = std::move(children);
  return r;
}

// Rooms: a space with one child, a second space whose cached hierarchy alone lists a room, a direct
// chat, a room in no space with an alias, and the room open at the start.
void fill_rooms(RootState& state) {
  state.rooms.push_back(room("!start:hs", RoomKind::Text));
  state.rooms.push_back(room("!reef:hs", RoomKind::Space, {"!lobby:hs"}));
  state.rooms.push_back(room("!lobby:hs", RoomKind::Text));
  state.rooms.push_back(room("!deep:hs", RoomKind::Space));
  state.rooms.push_back(room("!trench:hs", RoomKind::Text));
  state.rooms.push_back(room("!dm:hs", RoomKind::Direct));
  RoomSummary aliased = room("!aliased:hs", RoomKind::Text);
  aliased.canonical_alias = "#tide:hs";
  state.rooms.push_back(aliased);
  RoomSummary left = room("!left:hs", RoomKind::Text);
  left.membership = "leave";
  state.rooms.push_back(left);
  SpaceRoomSummary entry;
  entry.room_id = "!trench:hs";
  state.space_hierarchies["!deep:hs"] = {entry};
  state.selected_room_id = "!start:hs";
}

TEST(LinkHandlers, MatrixLinksOpenTheirRoomInItsScope) {
  using K = NavigationScope::Kind;
  struct Case {
    const char* link;
    K scope;
    const char* space;
    std::optional<std::string> room;
  };
  const Case cases[] = {
      {"https://matrix.to/#/!dm:hs/$event?via=hs", K::Direct, "", "!dm:hs"},
      {"matrix:roomid/dm:hs", K::Direct, "", "!dm:hs"},
      {"https://matrix.to/#/!trench:hs", K::Space, "!deep:hs", "!trench:hs"},
      {"https://matrix.to/#/!lobby:hs/$e", K::Space, "!reef:hs", "!lobby:hs"},
      {"https://matrix.to/#/%23tide:hs", K::Home, "", "!aliased:hs"},
      {"matrix:r/tide:hs", K::Home, "", "!aliased:hs"},
      // A space without an event: its scope, the space's first room opened by the scope switch.
      {"https://matrix.to/#/!reef:hs", K::Space, "!reef:hs", "!lobby:hs"},
  };
  for (const Case& c : cases) {
    SignedInRoot root;
    fill_rooms(root.state);
    {
      RootUpdate u(root.state);
      links::open_link(u, c.link, 10, 20);
    }
    EXPECT_EQ(root.state.scope.kind, c.scope) << c.link;
    EXPECT_EQ(root.state.scope.space_id, c.space) << c.link;
    EXPECT_EQ(root.state.selected_room_id, c.room) << c.link;
  }
}

TEST(LinkHandlers, RoomsNotJoinedOpenTheJoinDialogWithTheAddress) {
  struct Case {
    const char* link;
    const char* address;
  };
  const Case cases[] = {
      {"https://matrix.to/#/!left:hs/$e?via=hs", "https://matrix.to/#/!left:hs/$e?via=hs"},
      {"matrix:roomid/elsewhere:hs?via=hs", "matrix:roomid/elsewhere:hs?via=hs"},
  };
  for (const Case& c : cases) {
    SignedInRoot root;
    fill_rooms(root.state);
    {
      RootUpdate u(root.state);
      links::open_link(u, c.link, 0, 0);
    }
    EXPECT_TRUE(join::join_dialog_open(root.state)) << c.link;
    EXPECT_EQ(root.state.text_mirrors[join::address_input], c.address) << c.link;
    EXPECT_EQ(root.state.selected_room_id, std::optional<std::string>("!start:hs")) << c.link;
  }
}

TEST(LinkHandlers, AnAliasOfNoJoinedRoomIsResolvedFirstAndItsAnswerOpensTheRoomOrTheJoinDialog) {
  const std::string alias_link = "https://matrix.to/#/%23unknown:hs/$ev";
  {
    // Without a session nothing happens.
    RootState state;
    fill_rooms(state);
    RootUpdate u(state);
    links::open_link(u, alias_link, 0, 0);
    EXPECT_TRUE(u.tasks.empty());
    EXPECT_FALSE(join::join_dialog_open(state));
  }
  struct Case {
    const char* name;
    Result<std::string> answer;
    bool another_link, another_room;
    std::optional<std::string> opened;  // the room shown afterwards
    bool join_dialog;
  };
  const Case cases[] = {
      {"names a joined room", std::string("!aliased:hs"), false, false, "!aliased:hs", false},
      {"names a room not joined", std::string("!left:hs"), false, false, "!start:hs", true},
      {"no answer", std::unexpected(Error("Room link resolution failed")), false, false, "!start:hs", true},
      {"another link opened since", std::string("!aliased:hs"), true, false, "!start:hs", false},
      {"another room shown since", std::string("!aliased:hs"), false, true, "!lobby:hs", false},
  };
  for (const Case& c : cases) {
    SignedInRoot root;
    fill_rooms(root.state);
    RootUpdate u(root.state);
    links::open_link(u, alias_link, 0, 0);
    ASSERT_EQ(u.tasks.size(), 1u) << c.name;
    EXPECT_EQ(u.tasks[0].name, "resolve_room_alias") << c.name;
    EXPECT_EQ(root.state.status_text, "Opening #unknown:hs…") << c.name;
    EXPECT_FALSE(join::join_dialog_open(root.state)) << c.name;
    const std::uint64_t generation = root.state.link_generation;
    if (c.another_link) ++root.state.link_generation;
    if (c.another_room) root.state.selected_room_id = "!lobby:hs";
    RootUpdate answered(root.state);
    links::apply_resolved_alias(answered, generation, std::string("!start:hs"), "#unknown:hs", std::string("$ev"), c.answer);
    EXPECT_EQ(root.state.selected_room_id, c.opened) << c.name;
    EXPECT_EQ(join::join_dialog_open(root.state), c.join_dialog) << c.name;
    if (c.join_dialog) EXPECT_EQ(root.state.text_mirrors[join::address_input], "#unknown:hs") << c.name;
  }
}

// Until the profile card is drawn, a user link says so and opens no layer.
TEST(LinkHandlers, AUserLinkSaysTheProfileCardIsNotThereYet) {
  SignedInRoot root;
  fill_rooms(root.state);
  for (const char* link : {"https://matrix.to/#/@bob:hs", "matrix:u/stranger:hs"}) {
    root.state.status_text.clear();
    {
      RootUpdate u(root.state);
      links::open_link(u, link, 30, 40);
    }
    EXPECT_EQ(root.state.status_text, "The profile card is not available yet") << link;
    EXPECT_FALSE(root.state.members.profile_popup) << link;
    EXPECT_FALSE(root.state.layers.user_profile_popup) << link;
  }
}

// The primary and the middle click alike: only web and mail links reach the desktop; a text that
// looks like a Matrix link but does not parse opens nothing.
TEST(LinkHandlers, OnlyWebAndMailLinksReachTheDesktop) {
  struct Case {
    const char* link;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.org/a?b=c", true}, {"mailto:bob@example.org", true}, {"http://example.org", true},
      {"file:///etc/passwd", false},       {"matrix:", false},               {"smb://host/share", false},
      {"x-scheme:anything", false},
  };
  for (const Case& c : cases) {
    for (bool middle : {false, true}) {
      SignedInRoot root;
      RootUpdate u(root.state);
      if (middle) links::open_link_on_desktop(u, c.link);
      else links::open_link(u, c.link, 0, 0);
      EXPECT_EQ(u.effects.size(), c.opened ? 1u : 0u) << c.link << (middle ? " (middle)" : "");
    }
  }
  // The middle click hands even a Matrix permalink to the desktop, as a web link.
  SignedInRoot root;
  RootUpdate u(root.state);
  links::open_link_on_desktop(u, "https://matrix.to/#/!dm:hs");
  EXPECT_EQ(u.effects.size(), 1u);
}

TEST(LinkHandlers, TheLinkMenuNamesWhatItOpens) {
  struct Case {
    const char* link;
    const char* label;
  };
  const Case cases[] = {
      {"https://example.org", "Open link"},
      {"matrix:u/bob:hs", "Open profile"},
      {"https://matrix.to/#/!room:hs", "Open room"},
      {"https://matrix.to/#/%23alias:hs", "Open room"},
      {"https://matrix.to/#/!room:hs/$event", "Go to message"},
      {"matrix:roomid/room:hs/e/event", "Go to message"},
      {"matrix:nonsense", "Open link"},
  };
  for (const Case& c : cases) EXPECT_EQ(links::link_menu_open_label(c.link), c.label) << c.link;
}

}  // namespace
}  // namespace tovren::ui
