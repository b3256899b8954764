// The sidebar's room menu and scope menu: which entries each row and scope offers, in order, which
// can be chosen yet, what choosing one does, the room permalink's text and the leave's outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <variant>
#include <string>
#include <vector>

#include "root_fixtures.h"
#include "ui/app/root_update.h"
#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "ui/sidebar/sidebar_menus.h"

namespace tovren::ui::sidebar_menus_test {
namespace {

// Builds a room for a fixture. An empty name falls back to the id, read from r.id because the id
// parameter has already been moved from: room("!a:x", RoomKind::Text) is named "!a:x".
RoomSummary room(std::string id, RoomKind kind, std::string name = {}) {
  RoomSummary r;
  r.id = std::move(id);
  r.kind = kind;
  r.name = name.empty() ? r.id : std::move(name);
  return r;
}

// A space with a text and a voice channel, one room in Home and one direct chat.
RootState sample_state(bool manageable_space) {
  RootState state;
  RoomSummary space = room("!s:x", RoomKind::Space, "Guild");
  space.children = {"!t:x", "!v:x"};
  space.can_manage_space_children = manageable_space;
  // Order matters here: the lines below address rooms by position, 1 and 2 being the channels and
  // 4 the direct chat. Position 3 gets no parent, which leaves it in Home.
  std::vector<RoomSummary> rooms{space, room("!t:x", RoomKind::Text, "general"), room("!v:x", RoomKind::Voice, "lounge"),
                                 room("!h:x", RoomKind::Text, "home room"), room("!d:x", RoomKind::Direct, "Bob")};
  // The link between space and channel is kept on both sides, as children on the space and parents
  // on the channels. The removal test checks that both are undone.
  rooms[1].parents = rooms[2].parents = {"!s:x"};
  rooms[4].direct_user_id = "@bob:x";
  state.replace_room_list(std::move(rooms));
  return state;
}

NavigationScope space_scope() { return {NavigationScope::Kind::Space, "!s:x"}; }

// The space's cached hierarchy: its joined channels, a text room and a voice room the user has not
// joined, and a direct chat it lists too.
void cache_hierarchy(RootState& state) {
  // Each entry hangs directly under "!s:x". The via list is the servers the space names for a
  // room, and it stays empty unless a case needs it.
  auto entry = [](std::string id, RoomKind kind, std::string name, std::vector<std::string> via = {}) {
    SpaceRoomSummary e;
    e.room_id = std::move(id);
    e.kind = kind;
    e.name = std::move(name);
    e.parent_id = "!s:x";
    e.via = std::move(via);
    return e;
  };
  // The archive must stay at index 2, where a later test clears its via list, and the count of
  // five is what the removal test starts from. Its blank server must be left out of links. "!d:x"
  // is listed as a text room although the room list has it as a direct chat, so the entry's kind
  // alone cannot tell that it should not be drawn.
  state.space_hierarchies["!s:x"] = {entry("!t:x", RoomKind::Text, "general"), entry("!v:x", RoomKind::Voice, "lounge"),
                                     entry("!u:x", RoomKind::Text, "archive", {"a.example", "", "b.example"}),
                                     entry("!w:x", RoomKind::Voice, "stage"), entry("!d:x", RoomKind::Text, "Bob")};
}

// The part of a menu entry the tests compare. With the defaulted equality, whole vectors are
// compared at once, so a wrong order fails as well as a wrong entry.
struct Shown {
  std::string suffix;
  bool enabled;
  bool destructive;
  bool operator==(const Shown&) const = default;
};

// Cuts as many characters from the front of each id as element_id has: with "room-!h:x", the id
// "room-!h:x-leave" becomes "-leave". An empty element_id keeps the ids whole. An id shorter than
// element_id makes substr throw.
std::vector<Shown> shown(const std::vector<MenuEntry>& entries, const std::string& element_id) {
  std::vector<Shown> out;
  for (const MenuEntry& e : entries)
    out.push_back({e.id.substr(element_id.size()), e.availability.enabled, e.destructive});
  return out;
}

TEST(SidebarRoomMenu, EntriesFollowTheRowKindAndTheSpace) {
  const Shown link{"-copy-link", true, false}, id{"-copy-id", true, false}, notifications{"-notifications", true, false},
      settings{"-settings", true, false}, remove{"-remove-space", true, true}, leave{"-leave", true, true};
  struct Case {
    const char* name;
    NavigationScope scope;
    bool manageable;
    std::string room_id;
    std::vector<Shown> entries;
    // Last and defaulted, so that only the cases drawn from the hierarchy have to name it.
    bool cached_hierarchy = false;
  };
  const Case cases[] = {
      {"a text room in Home", {}, false, "!h:x", {link, id, notifications, settings, leave}},
      {"a direct chat has no notifications", {NavigationScope::Kind::Direct, ""}, false, "!d:x", {link, id, settings, leave}},
      {"a text channel of a space the user manages", space_scope(), true, "!t:x",
       {link, id, notifications, settings, remove, leave}},
      {"a voice channel of a space the user manages", space_scope(), true, "!v:x",
       {link, id, notifications, settings, remove, leave}},
      {"a space the user may not manage", space_scope(), false, "!t:x", {link, id, notifications, settings, leave}},
      {"a joined channel drawn from the hierarchy", space_scope(), true, "!t:x",
       {link, id, notifications, settings, remove, leave}, true},
      {"a room of the space not joined, for a manager", space_scope(), true, "!u:x", {link, id, remove}, true},
      {"a room of the space not joined, for a member", space_scope(), false, "!u:x", {link, id}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootState state = sample_state(c.manageable);
    if (c.cached_hierarchy) cache_hierarchy(state);
    state.scope = c.scope;
    // The open menu is recorded as one room id, not as a flag on each row, which is why the loop
    // below can expect exactly the matching row to be open.
    state.sidebar.room_menu_id = c.room_id;
    ChannelSidebarSnapshot snapshot = build_channel_sidebar_snapshot(state);
    const ChannelRow* row = nullptr;
    // The rows are held in a local because the row pointer points into this vector and is used
    // after the loop.
    const std::vector<ChannelRow> rows = snapshot.all_rows();
    for (const ChannelRow& r : rows) {
      EXPECT_EQ(r.menu_open, r.room_id == c.room_id) << r.room_id;  // one menu in the whole window
      if (r.room_id == c.room_id) row = &r;
    }
    // Stops the test here if the room has no row, since the lines below dereference the pointer.
    ASSERT_NE(row, nullptr);
    // Entry ids begin with "room-" and the room id even when the row comes from the hierarchy and
    // its own element id begins with "space-room-".
    EXPECT_EQ(shown(row->menu, "room-" + c.room_id), c.entries);
    for (const MenuEntry& e : row->menu) {
      EXPECT_FALSE(e.label.empty());
      EXPECT_EQ(e.availability.tooltip.empty(), e.availability.enabled) << e.id;  // a disabled entry says why
    }
  }
}

TEST(SidebarScopeMenu, HomeAndDirectOfferMarkReadASpaceItsSixEntries) {
  const Shown mark{"sidebar-scope-mark-read", true, false};
  struct Case {
    NavigationScope scope;
    std::vector<Shown> entries;
  };
  const Case cases[] = {
      {{}, {mark}},
      {{NavigationScope::Kind::Direct, ""}, {mark}},
      {space_scope(),
       {mark, {"sidebar-space-search", true, false}, {"sidebar-scope-invite", false, false},
        {"sidebar-scope-copy-link", true, false}, {"sidebar-scope-settings", true, false}, {"sidebar-scope-leave", true, true}}},
  };
  for (const Case& c : cases) {
    // No session is set in these cases, which is why the expected space menu has its invite entry
    // disabled while the other five are enabled.
    RootState state = sample_state(true);
    state.scope = c.scope;
    state.sidebar.header_menu_open = true;
    ChannelSidebarSnapshot snapshot = build_channel_sidebar_snapshot(state);
    EXPECT_TRUE(snapshot.header_options.enabled);
    EXPECT_EQ(shown(snapshot.scope_menu, ""), c.entries) << snapshot.title;
  }
  // "Invite" asks the homeserver: offered with a session, and choosing it opens the invite mode.
  RootState state = sample_state(true);
  state.scope = space_scope();
  state.session = placeholder_session();
  state.sidebar.header_menu_open = true;
  // The menu is taken out as a value because the snapshot is a temporary that ends with this
  // statement, and the iterator found next must stay valid.
  const std::vector<MenuEntry> menu = build_channel_sidebar_snapshot(state).scope_menu;
  auto invite = std::ranges::find(menu, std::string("sidebar-scope-invite"), &MenuEntry::id);
  ASSERT_NE(invite, menu.end());
  EXPECT_TRUE(invite->availability.enabled);
  // The update works on the state it is given, so the checks after the call read the results from
  // state itself.
  RootUpdate u(state);
  EXPECT_TRUE(sidebar::choose_scope_menu_entry(u, "sidebar-scope-invite"));
  EXPECT_FALSE(state.sidebar.header_menu_open);
  EXPECT_EQ(state.layers.space_dialog_mode, std::optional<int>(space_dialog::invite_to_space));
  EXPECT_EQ(state.space_dialog_space, std::optional<std::string>("!s:x"));
}

// Choosing is checked against the open menu and the entries the row offers, not just against the
// shape of the id. A refused choice returns false and must leave the menu and the effects
// untouched.
TEST(SidebarRoomMenu, OnlyAnOfferedAvailableEntryOfTheOpenMenuActs) {
  struct Case {
    const char* name;
    std::string open_menu;  // empty: no menu open
    std::string entry;
    bool acts;
  };
  const Case cases[] = {
      {"copy the id from the open menu", "!h:x", "room-!h:x-copy-id", true},
      {"a menu that is not open", "", "room-!h:x-copy-id", false},
      {"an entry of another row's menu", "!t:x", "room-!h:x-copy-id", false},
      {"an entry the row does not offer", "!h:x", "room-!h:x-remove-space", false},
      {"an unknown entry", "!h:x", "room-!h:x-bogus", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootState state = sample_state(true);
    // An empty open_menu leaves the optional unset, which is different from setting it to an empty
    // id.
    if (!c.open_menu.empty()) state.sidebar.room_menu_id = c.open_menu;
    const auto before = state.sidebar.room_menu_id;
    RootUpdate u(state);
    // The row is "!h:x" in each case, so the case with "!t:x" open asks for an entry of a row
    // whose menu is closed. The scope is Home, where that row has no "-remove-space" entry.
    EXPECT_EQ(sidebar::choose_room_menu_entry(u, "!h:x", c.entry), c.acts);
    if (c.acts) {
      EXPECT_FALSE(state.sidebar.room_menu_id);
      EXPECT_EQ(state.status_text, "Room ID copied");
      EXPECT_EQ(u.effects.size(), 1u);  // the clipboard
    } else {
      EXPECT_EQ(state.sidebar.room_menu_id, before);
      EXPECT_TRUE(u.effects.empty());
    }
  }
}

// A room of the space the user has not joined has the actions button of the joined ones; a voice
// room not joined has none, and a direct chat the space lists is not drawn in it at all.
TEST(SidebarRoomMenu, AnUnjoinedRoomOfTheSpaceHasItsMenu) {
  RootState state = sample_state(true);
  cache_hierarchy(state);
  state.scope = space_scope();
  ChannelSidebarSnapshot s = build_channel_sidebar_snapshot(state);
  std::vector<std::string> with_actions, without;
  // Each drawn row lands in one of the two lists, so the direct chat "!d:x" being in neither
  // expected list shows that it has no row.
  for (const ChannelRow& r : s.all_rows()) (r.show_actions ? with_actions : without).push_back(r.element_id);
  EXPECT_EQ(with_actions, (std::vector<std::string>{"space-room-!t:x", "space-room-!u:x", "voice-room-2"}));
  EXPECT_EQ(without, std::vector<std::string>{"space-voice-room-!w:x"});

  // Its link is its id through the servers the space names for it; no session work is asked for.
  state.session = placeholder_session();
  // Opens the menu anew for each choice, because a successful choice closes it. Effects and tasks
  // are moved out since the update ends with the call.
  auto choose = [&](const std::string& entry) {
    state.sidebar.room_menu_id = "!u:x";
    RootUpdate u(state);
    EXPECT_TRUE(sidebar::choose_room_menu_entry(u, "!u:x", "room-!u:x" + entry)) << entry;
    EXPECT_FALSE(state.sidebar.room_menu_id) << entry;
    return std::pair(std::move(u.effects), std::move(u.tasks));
  };
  // Gives the first copied text, or an empty string when nothing was copied, so a missing copy
  // shows up as a failed comparison.
  auto copied = [](const std::vector<Effect>& effects) {
    for (const Effect& e : effects)
      if (const auto* text = std::get_if<effect::CopyText>(&e)) return text->text.toStdString();
    return std::string();
  };
  auto [link_effects, link_tasks] = choose("-copy-link");
  EXPECT_EQ(copied(link_effects), "https://matrix.to/#/!u:x?via=a.example&via=b.example");
  EXPECT_EQ(state.status_text, "Link copied");
  EXPECT_TRUE(link_tasks.empty());
  // Without a server of its own it goes through the user's server.
  state.space_hierarchies["!s:x"][2].via.clear();
  // Set only now, so the link before it can have come from the space's servers alone. The server
  // is the part of the user id after the colon: "@me:home.example" gives "home.example".
  state.own_user_id = "@me:home.example";
  EXPECT_EQ(copied(choose("-copy-link").first), "https://matrix.to/#/!u:x?via=home.example");
  EXPECT_EQ(copied(choose("-copy-id").first), "!u:x");
  EXPECT_EQ(state.status_text, "Room ID copied");
  auto [remove_effects, remove_tasks] = choose("-remove-space");
  // Must hold before front() is called below, which is undefined on an empty vector.
  ASSERT_EQ(remove_tasks.size(), 1u);
  EXPECT_EQ(remove_tasks.front().name, "remove_room_from_space");
}

TEST(SidebarRoomMenu, SessionWorkStartsOnlyWithASession) {
  int marker = 0;
  // Shares ownership with an empty pointer while pointing at the marker: the handle tests as set,
  // yet it owns nothing and will not delete the local int.
  const SessionHandle session(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
  for (bool signed_in : {false, true}) {
    SCOPED_TRACE(signed_in ? "signed in" : "signed out");
    RootState state = sample_state(true);
    state.scope = space_scope();
    if (signed_in) state.session = session;
    // Gathers task names across the three choices, so the final comparison also checks their
    // order.
    std::vector<std::string> started;
    // The choice counts as accepted with or without a session; only the tasks, the status and the
    // menu tell the two apart.
    auto choose = [&](const std::string& entry) {
      state.sidebar.room_menu_id = "!t:x";
      RootUpdate u(state);
      EXPECT_TRUE(sidebar::choose_room_menu_entry(u, "!t:x", "room-!t:x" + entry)) << entry;
      for (const QueuedTask& t : u.tasks) started.push_back(t.name);
    };
    // A joined room's link is made by a queued task, unlike that of an unjoined room, which is
    // copied at once.
    choose("-copy-link");
    EXPECT_FALSE(state.sidebar.room_menu_id);  // closed either way
    choose("-remove-space");
    // Without a session the removal does nothing at all: the menu stays open.
    EXPECT_EQ(state.sidebar.room_menu_id.has_value(), !signed_in);
    choose("-leave");
    EXPECT_FALSE(state.sidebar.room_menu_id);
    // The status is set before any result arrives, and signed out as well, when no leave task is
    // queued.
    EXPECT_EQ(state.status_text, "Leaving general...");
    const std::vector<std::string> expected =
        signed_in ? std::vector<std::string>{"room_permalink", "remove_room_from_space", "leave_room"}
                  : std::vector<std::string>{};
    EXPECT_EQ(started, expected);
  }
}

TEST(RoomPermalink, AddressOrIdPercentEncoded) {
  struct Case {
    std::string room_id;
    std::optional<std::string> alias;
    std::vector<std::string> via;
    std::string link;
  };
  // A non-empty alias replaces the id and drops the via servers; an empty one counts as none.
  // Encoding works byte by byte, so the two bytes of "é" become "%C3%A9". It is stricter for
  // servers: "&" and "=" stay in an address but turn into "%26" and "%3D" in a via value, where
  // they would otherwise start another parameter.
  const Case cases[] = {
      {"!abc:example.org", std::nullopt, {"example.org"}, "https://matrix.to/#/!abc:example.org?via=example.org"},
      {"!abc:example.org", std::nullopt, {"x.org", "y.org:8448", "z.org"},
       "https://matrix.to/#/!abc:example.org?via=x.org&via=y.org:8448&via=z.org"},
      {"!abc:example.org", "#town:example.org", {"example.org"}, "https://matrix.to/#/%23town:example.org"},
      {"!abc:example.org", "", {}, "https://matrix.to/#/!abc:example.org"},
      // Nothing a room's creator chose can add a path, a query or a fragment to the link.
      {"!a/b?c#d:x", std::nullopt, {"x&via=evil"}, "https://matrix.to/#/!a%2Fb%3Fc%23d:x?via=x%26via%3Devil"},
      {"!r:x", "#a b/../c?via=evil:x", {"x"}, "https://matrix.to/#/%23a%20b%2F..%2Fc%3Fvia=evil:x"},
      // "@", "$", "!" and the like stay; controls, non-ASCII bytes, "%" and the brackets do not.
      {"!r:x", "#caf\xc3\xa9$@!+&=:x", {}, "https://matrix.to/#/%23caf%C3%A9$@!+&=:x"},
      {"!r:x", "#100%\t<\"`{}>\x7f:x", {}, "https://matrix.to/#/%23100%25%09%3C%22%60%7B%7D%3E%7F:x"},
  };
  for (const Case& c : cases) EXPECT_EQ(port::room_permalink_text(c.room_id, c.alias, c.via), c.link) << c.room_id;
  // A room known only from its space: the servers the space names for it, which its author chose.
  EXPECT_EQ(port::room_id_permalink("!a/b:x", {"x", "", "y&via=evil"}), "https://matrix.to/#/!a%2Fb:x?via=x&via=y%26via%3Devil");
  // With no servers the link ends after the id, without a bare "?".
  EXPECT_EQ(port::room_id_permalink("!r:x", {}), "https://matrix.to/#/!r:x");
}

TEST(LeaveOutcome, TheListIsReadAgainAndTheSelectionFoundByIdOrPlace) {
  struct Case {
    const char* name;
    std::string selected;
    std::string left;
    bool succeeded;
    // A list that still holds the room must not bring it back after a successful leave.
    bool store_still_lists_it;  // the list read after the leave still holds the room
    std::optional<std::string> selected_after;
    std::string status;
  };
  const Case cases[] = {
      {"leaving the selected room selects the one in its place", "!a:x", "!a:x", true, true, "!b:x", "Room left"},
      {"leaving the last room selects the one before", "!c:x", "!c:x", true, false, "!b:x", "Room left"},
      {"leaving a room above the selection keeps it", "!c:x", "!a:x", true, true, "!c:x", "Room left"},
      {"a refused leave keeps everything", "!a:x", "!a:x", false, true, "!a:x", "Could not leave room: M_FORBIDDEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootState state;
    std::vector<RoomSummary> rooms{room("!a:x", RoomKind::Text), room("!b:x", RoomKind::Text), room("!c:x", RoomKind::Text)};
    // Passes a copy, because rooms is used again below as the list read after the leave.
    state.replace_room_list(rooms);
    state.selected_room_id = c.selected;
    state.sidebar.room_menu_id = c.left;
    if (!c.store_still_lists_it) std::erase_if(rooms, [&](const RoomSummary& r) { return r.id == c.left; });
    // A default Status means success; a refusal carries the error whose text ends up in the status
    // line.
    port::LeaveOutcome out{c.left, c.succeeded ? Status{} : Status(std::unexpected(Error("M_FORBIDDEN"))), rooms};
    RootUpdate u(state);
    sidebar::apply_leave_result(u, std::move(out));
    // Selection follows the place in the list: leaving "!a:x" at 0 selects "!b:x", which moves up
    // to 0, while leaving "!c:x" at 2 leaves no such place and falls back to "!b:x" at 1.
    EXPECT_EQ(state.room_by_id(c.left) == nullptr, c.succeeded);
    EXPECT_EQ(state.selected_room_id, c.selected_after);
    EXPECT_EQ(state.status_text, c.status);
    EXPECT_EQ(state.sidebar.room_menu_id.has_value(), !c.succeeded);
  }
}

TEST(LeaveOutcome, LeavingTheShownSpaceReturnsHome) {
  RootState state = sample_state(true);
  state.scope = space_scope();
  RootUpdate u(state);
  // No list was read after this leave, so the space has to be taken out of the list already held.
  sidebar::apply_leave_result(u, port::LeaveOutcome{"!s:x", Status{}, std::nullopt});
  EXPECT_EQ(state.scope, NavigationScope{});
  EXPECT_EQ(state.room_by_id("!s:x"), nullptr);
}

TEST(RemovalOutcome, TheRoomLeavesTheSpaceOnlyWhenTheServerAgreed) {
  for (bool removed : {true, false}) {
    RootState state = sample_state(true);
    RootUpdate u(state);
    sidebar::apply_removal_result(
        u, port::RemovalOutcome{"!s:x", "!t:x", removed ? Status{} : Status(std::unexpected(Error("M_FORBIDDEN")))});
    const bool still_child = state.room_by_id("!s:x")->children == std::vector<std::string>{"!t:x", "!v:x"};
    EXPECT_EQ(still_child, !removed);
    // "!t:x" has the space as its only parent, so a removal empties the list. The room itself
    // stays in the room list, as the user is still in it.
    EXPECT_EQ(state.room_by_id("!t:x")->parents.empty(), removed);
    EXPECT_EQ(state.status_text, removed ? "Room removed from space" : "Could not remove room from space: M_FORBIDDEN");
  }
  // A room the user has not joined leaves the space's cached hierarchy, where its row came from.
  RootState state = sample_state(true);
  cache_hierarchy(state);
  state.scope = space_scope();
  RootUpdate u(state);
  sidebar::apply_removal_result(u, port::RemovalOutcome{"!s:x", "!u:x", Status{}});
  for (const ChannelRow& r : build_channel_sidebar_snapshot(state).all_rows()) EXPECT_NE(r.room_id, "!u:x");
  // Five entries were cached and only the archive goes, so a removal that dropped the whole
  // hierarchy would fail here though it passed the row check above.
  EXPECT_EQ(state.space_hierarchies["!s:x"].size(), 4u);
}

}  // namespace
}  // namespace tovren::ui::sidebar_menus_test
