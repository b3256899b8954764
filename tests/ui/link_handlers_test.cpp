// A click on a link: Matrix links open their room in its scope (a direct chat in Direct, a room a
// space lists only through its cached hierarchy in that space), a user link opens the profile card
// (a known member at once, anyone else once their profile arrives), rooms not joined go to the join
// dialog; other links reach the desktop only as web or mail links; the link menu's labels.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "root_fixtures.h"
#include "ui/join/join_handlers.h"
#include "ui/links/link_handlers.h"
#include "ui/timeline/message_text_handlers.h"
#include "ui/app/root_update.h"

namespace tovren::ui::link_handlers_test {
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
    EXPECT_EQ(root.state.space_dialog.texts.address, c.address) << c.link;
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
    if (c.join_dialog) EXPECT_EQ(root.state.space_dialog.texts.address, "#unknown:hs") << c.name;
  }
}

MemberSummary member(std::string user_id, std::string name, std::int64_t level, MemberPresence presence) {
  MemberSummary m;
  m.user_id = std::move(user_id);
  m.name = std::move(name);
  m.power_level = level;
  m.presence = presence;
  return m;
}

// A user link opens the card: the shown room's member record first, then any room's, at once and
// without a request to the homeserver; a person no room knows shows the localpart and asks for the profile. The same
// link again closes the card and asks nothing.
TEST(LinkHandlers, AUserLinkOpensTheProfileCard) {
  struct Case {
    const char* link;
    const char* user_id;
    const char* name;
    std::int64_t level;
    bool asks_profile;
  };
  const Case cases[] = {
      {"https://matrix.to/#/@bob:hs", "@bob:hs", "Bob here", 50, false},           // the shown room's record wins
      {"matrix:u/carol:hs", "@carol:hs", "Carol", 100, false},                    // only another room knows her
      {"https://matrix.to/#/@stranger:hs", "@stranger:hs", "stranger", 0, true},  // nobody: localpart, then the profile
  };
  for (const Case& c : cases) {
    SignedInRoot root;
    fill_rooms(root.state);
    root.state.rooms[0].members = {member("@bob:hs", "Bob here", 50, MemberPresence::Online)};
    root.state.rooms[2].members = {member("@bob:hs", "Bob elsewhere", 0, MemberPresence::Offline),
                                   member("@carol:hs", "Carol", 100, MemberPresence::Unavailable)};
    {
      RootUpdate u(root.state);
      links::open_link(u, c.link, 30, 40);
      ASSERT_TRUE(root.state.members.profile_popup) << c.link;
      EXPECT_EQ(root.state.members.profile_popup->member.user_id, c.user_id) << c.link;
      EXPECT_EQ(root.state.members.profile_popup->member.name, c.name) << c.link;
      EXPECT_EQ(root.state.members.profile_popup->member.power_level, c.level) << c.link;
      EXPECT_EQ(root.state.members.profile_popup->x, 30) << c.link;
      EXPECT_TRUE(root.state.layers.user_profile_popup) << c.link;
      // Besides the card's local question whether the person's identity changed.
      std::size_t requests = 0;
      for (const auto& task : u.tasks) requests += task.name == "load_identity_change" ? 0 : 1;
      EXPECT_EQ(u.tasks.size(), requests + 1) << c.link;
      EXPECT_EQ(requests, c.asks_profile ? 1u : 0u) << c.link;
    }
    RootUpdate again(root.state);
    links::open_link(again, c.link, 30, 40);
    EXPECT_FALSE(root.state.members.profile_popup) << c.link;
    EXPECT_TRUE(again.tasks.empty()) << c.link;
  }
}

// The fetched profile replaces the localpart only while the card still shows that person; a failure
// keeps the card and says why.
TEST(LinkHandlers, TheLinkedProfileReachesOnlyTheCardThatAskedForIt) {
  SignedInRoot root;
  fill_rooms(root.state);
  {
    RootUpdate u(root.state);
    links::open_link(u, "https://matrix.to/#/@stranger:hs", 0, 0);
  }
  MemberSummary fetched = member("@stranger:hs", "Stella Stranger", 0, MemberPresence::Unknown);
  fetched.avatar_url = "mxc://hs/stella";
  {
    RootUpdate u(root.state);
    links::apply_linked_profile(u, {"@other:hs", fetched});
  }
  EXPECT_EQ(root.state.members.profile_popup->member.name, "stranger");
  {
    RootUpdate u(root.state);
    links::apply_linked_profile(u, {"@stranger:hs", fetched});
  }
  EXPECT_EQ(root.state.members.profile_popup->member.name, "Stella Stranger");
  EXPECT_EQ(root.state.members.profile_popup->member.avatar_url, "mxc://hs/stella");
  {
    RootUpdate u(root.state);
    links::apply_linked_profile(u, {"@stranger:hs", std::unexpected(Error("M_NOT_FOUND: Profile not found"))});
  }
  EXPECT_EQ(root.state.status_text, "Could not load profile: M_NOT_FOUND: Profile not found");
  EXPECT_EQ(root.state.members.profile_popup->member.name, "Stella Stranger");
  // Closed by then: nothing changes.
  root.state.members.profile_popup.reset();
  root.state.status_text.clear();
  {
    RootUpdate u(root.state);
    links::apply_linked_profile(u, {"@stranger:hs", std::unexpected(Error("late"))});
  }
  EXPECT_TRUE(root.state.status_text.empty());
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
      if (middle) timeline::open_link_on_desktop(u, c.link);
      else links::open_link(u, c.link, 0, 0);
      EXPECT_EQ(u.effects.size(), c.opened ? 1u : 0u) << c.link << (middle ? " (middle)" : "");
    }
  }
  // The middle click hands even a Matrix permalink to the desktop, as a web link.
  SignedInRoot root;
  RootUpdate u(root.state);
  timeline::open_link_on_desktop(u, "https://matrix.to/#/!dm:hs");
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
  for (const Case& c : cases) EXPECT_EQ(timeline::link_menu_open_label(c.link), c.label) << c.link;
}

}  // namespace
}  // namespace tovren::ui::link_handlers_test
