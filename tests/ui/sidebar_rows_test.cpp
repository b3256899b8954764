// The channel sidebar's rows in a space whose hierarchy is cached: the hierarchy's rooms, joined or
// not, are its own row kinds after the scope's other rooms, rooms known only from the hierarchy are
// dimmed and open the space's preview, rooms of a sub-space are marked nested, and the hierarchy's
// load shows as loading or as an error with Retry; and the Direct scope's rows, each showing its
// person, newest activity first.
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/root_update.h"
#include "ui/media_cache/avatar_image.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "root_fixtures.h"

namespace tovren::ui::sidebar_rows_test {
namespace {

RoomSummary room(std::string id, RoomKind kind, std::string name, std::vector<std::string> parents) {
  RoomSummary r;
  r.id = std::move(id);
  r.kind = kind;
  r.name = std::move(name);
  r.parents = std::move(parents);
  return r;
}

SpaceRoomSummary entry(std::string id, RoomKind kind, std::string name, std::optional<std::string> parent) {
  SpaceRoomSummary e;
  e.room_id = std::move(id);
  e.kind = kind;
  e.name = std::move(name);
  e.parent_id = std::move(parent);
  return e;
}

// The Guild space: a joined text room and voice room of its own, a joined room of its sub-space
// Annex, and rooms the user has not joined: text, nested text, voice, and one with no name.
RootState guild_state() {
  RootState state;
  RoomSummary space = room("!s:x", RoomKind::Space, "Guild", {});
  space.children = {"!t:x", "!v:x", "!sub:x"};
  state.replace_room_list({space, room("!t:x", RoomKind::Text, "tavern", {"!s:x"}),
                           room("!v:x", RoomKind::Voice, "lounge", {"!s:x"}),
                           room("!j:x", RoomKind::Text, "annex hall", {"!sub:x"}),
                           room("!h:x", RoomKind::Text, "home room", {})});
  state.scope = {NavigationScope::Kind::Space, "!s:x"};
  state.space_hierarchies["!s:x"] = {
      entry("!s:x", RoomKind::Space, "Guild", std::nullopt),
      entry("!t:x", RoomKind::Text, "tavern", "!s:x"),
      entry("!a:x", RoomKind::Text, "Archive", "!s:x"),
      entry("!sub:x", RoomKind::Space, "Annex", "!s:x"),
      entry("!n:x", RoomKind::Text, "Annex notes", "!sub:x"),
      entry("!j:x", RoomKind::Text, "annex hall", "!sub:x"),
      entry("!w:x", RoomKind::Voice, "Stage", "!s:x"),
      entry("!v:x", RoomKind::Voice, "lounge", "!s:x"),
      entry("!e:x", RoomKind::Text, "", "!s:x"),
  };
  return state;
}

struct Drawn {
  std::string list;  // "text", "hierarchy", "voice", "hierarchy voice"
  std::string element_id;
  std::string name;
  std::string section;
  bool joined;
  bool nested;
  bool actions;
  bool opens;
  bool operator==(const Drawn&) const = default;
};

void PrintTo(const Drawn& d, std::ostream* os) {
  *os << d.list << ": " << d.element_id << " \"" << d.name << "\" " << d.section << (d.joined ? " joined" : "") << (d.nested ? " nested" : "")
      << (d.actions ? " actions" : "") << (d.opens ? " opens" : "");
}

std::vector<Drawn> drawn(const ChannelSidebarSnapshot& s) {
  std::vector<Drawn> out;
  const std::pair<const char*, const std::vector<ChannelRow>*> lists[] = {
      {"text", &s.text_rows}, {"hierarchy", &s.hierarchy_text_rows}, {"voice", &s.voice_rows}, {"hierarchy voice", &s.hierarchy_voice_rows}};
  for (const auto& [list, rows] : lists)
    for (const ChannelRow& r : *rows)
      out.push_back({list, r.element_id, r.name, r.section, r.joined, r.nested, r.show_actions, r.open.enabled});
  return out;
}

TEST(SidebarRows, HierarchyRoomsAreDrawnJoinedOrNot) {
  const std::vector<Drawn> guild{
      {"hierarchy", "space-room-!t:x", "tavern", "Text channels", true, false, true, true},
      {"hierarchy", "space-room-!a:x", "Archive", "Text channels", false, false, true, true},
      {"hierarchy", "space-room-!n:x", "Annex notes", "Text channels", false, true, true, true},
      {"hierarchy", "space-room-!j:x", "annex hall", "Text channels", true, true, true, true},
      {"hierarchy", "space-room-!e:x", "!e:x", "Text channels", false, false, true, true},
      {"voice", "voice-room-2", "lounge", "Voice channels", true, false, true, true},
      {"hierarchy voice", "space-voice-room-!w:x", "Stage", "Voice channels", false, false, false, true},
  };
  const std::vector<Drawn> guild_uncached{
      {"text", "room-!t:x", "tavern", "Text channels", true, false, true, true},
      {"voice", "voice-room-2", "lounge", "Voice channels", true, false, true, true},
  };
  const std::vector<Drawn> home{
      {"text", "room-!h:x", "home room", "Text channels", true, false, true, true},
  };
  struct Case {
    const char* name;
    void (*change)(RootState&);
    std::vector<Drawn> rows;
  };
  const Case cases[] = {
      {"the cached hierarchy, in its order after the scope's own rooms", [](RootState&) {}, guild},
      {"no cached hierarchy: the joined rooms only",
       [](RootState& s) { s.space_hierarchies.clear(); }, guild_uncached},
      {"another space's hierarchy is not drawn",
       [](RootState& s) {
         s.space_hierarchies["!other:x"] = std::move(s.space_hierarchies["!s:x"]);
         s.space_hierarchies.erase("!s:x");
       },
       guild_uncached},
      {"Home draws no hierarchy rooms",
       [](RootState& s) { s.scope = {NavigationScope::Kind::Home, ""}; }, home},
      {"Home draws the rooms that only a space left since lists",
       [](RootState& s) {
         s.space_hierarchies["!left:x"] = std::move(s.space_hierarchies["!s:x"]);
         s.space_hierarchies.erase("!s:x");
         s.scope = {NavigationScope::Kind::Home, ""};
       },
       {{"text", "room-!j:x", "annex hall", "Text channels", true, false, true, true}, home.front()}},
  };
  for (const Case& c : cases) {
    RootState state = guild_state();
    c.change(state);
    ChannelSidebarSnapshot s = build_channel_sidebar_snapshot(state);
    std::vector<Drawn> got = drawn(s);
    EXPECT_EQ(got, c.rows) << c.name;
  }
}

TEST(SidebarRows, AnUnjoinedRoomOpensAsTheSpacesPreviewAndAJoinedOneOpensItself) {
  RootState state = guild_state();
  state.main_view = MainView::Conversation;
  state.selected_room_id = "!t:x";
  auto selected = [](const RootState& st) {
    std::vector<std::string> ids;
    for (const ChannelRow& r : build_channel_sidebar_snapshot(st).all_rows())
      if (r.selected) ids.push_back(r.room_id);
    return ids;
  };
  EXPECT_EQ(selected(state), std::vector<std::string>{"!t:x"});
  for (const ChannelRow& r : build_channel_sidebar_snapshot(state).all_rows())
    if (!r.joined) EXPECT_FALSE(r.unread_flag || r.highlights) << r.element_id;

  // The archive is not joined: it becomes the previewed room, and the only selected row.
  RootUpdate preview(state);
  sidebar::open_hierarchy_room(preview, "!a:x");
  EXPECT_EQ(state.previewed_room_id, std::optional<std::string>("!a:x"));
  EXPECT_EQ(selected(state), std::vector<std::string>{"!a:x"});
  // So does a voice room of the hierarchy.
  RootUpdate voice(state);
  sidebar::open_hierarchy_room(voice, "!w:x");
  EXPECT_EQ(selected(state), std::vector<std::string>{"!w:x"});
  // The joined annex hall opens itself and ends the preview.
  RootUpdate open(state);
  sidebar::open_hierarchy_room(open, "!j:x");
  EXPECT_FALSE(state.previewed_room_id.has_value());
  EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!j:x"));
  EXPECT_EQ(selected(state), std::vector<std::string>{"!j:x"});
  // Outside a space there is no hierarchy to open from.
  state.scope = {NavigationScope::Kind::Home, ""};
  RootUpdate home(state);
  sidebar::open_hierarchy_room(home, "!a:x");
  EXPECT_FALSE(state.previewed_room_id.has_value());
}

TEST(SidebarRows, TheHierarchyLoadShowsAsLoadingOrAsAnErrorWithRetry) {
  struct Case {
    const char* name;
    bool cached;
    bool loading;
    std::optional<std::string> error;
    bool shows_loading;
    std::string shown_error;
  };
  const Case cases[] = {
      {"first load running", false, true, std::nullopt, true, ""},
      {"reload running over a cached list", true, true, std::nullopt, false, ""},
      {"failed with nothing cached", false, false, "Couldn't load the space", false, "Couldn't load the space"},
      {"failed over a cached list", true, false, "Couldn't load the space", false, "Couldn't load the space"},
      {"loaded", true, false, std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    RootState state = guild_state();
    if (!c.cached) state.space_hierarchies.clear();
    if (c.loading) state.navigation.hierarchy_loading.insert("!s:x");
    if (c.error) state.navigation.hierarchy_errors["!s:x"] = *c.error;
    // Another space's load never shows here.
    state.navigation.hierarchy_loading.insert("!other:x");
    state.navigation.hierarchy_errors["!other:x"] = "not this one";
    ChannelSidebarSnapshot s = build_channel_sidebar_snapshot(state);
    EXPECT_EQ(s.hierarchy_loading, c.shows_loading) << c.name;
    EXPECT_EQ(s.hierarchy_error, c.shown_error) << c.name;
    EXPECT_EQ(s.hierarchy_retry_space_id, c.error ? "!s:x" : "") << c.name;
  }
}

MemberSummary member(std::string id, std::string name, MemberPresence presence = MemberPresence::Online) {
  MemberSummary m;
  m.user_id = std::move(id);
  m.name = std::move(name);
  m.presence = presence;
  return m;
}

// The Direct scope: each direct chat shows its person (their picture, else their initial on a tile
// coloured by who they are) at 32 px, newest activity first, then by the lower-cased name, then by
// the place in the room list; a room elsewhere shows its own picture or "#" at 20 px.
TEST(SidebarRows, DirectChatsShowTheirPersonNewestFirst) {
  RootState state;
  state.own_user_id = "@me:x";
  auto direct = [](std::string id, std::uint64_t activity, std::vector<MemberSummary> members) {
    RoomSummary r = room(std::move(id), RoomKind::Direct, "room name", {});
    r.latest_activity = activity;
    r.members = std::move(members);
    return r;
  };
  const MemberSummary me = member("@me:x", "Me");
  std::vector<RoomSummary> rooms{
      direct("!alone:x", 100, {me}),                                             // nobody else: no name, the room's colour
      direct("!zed:x", 300, {me, member("@zed:x", "zed", MemberPresence::Unavailable)}),
      direct("!big:x", 200, {member("@big:x", "ßig", MemberPresence::Offline), me}),
      direct("!al2:x", 100, {me, member("@al2:x", "Alice")}),
      direct("!al1:x", 100, {me, member("@al1:x", "alice")}),
      room("!lobby:x", RoomKind::Text, "Lobby", {}),
  };
  rooms[0].name.clear();
  rooms[1].direct_user_id = "@zed-main:x";  // the chat's own record of its person decides the colour
  rooms[5].avatar_url = "mxc://x/lobby";
  state.replace_room_list(std::move(rooms));
  auto images = std::make_shared<LoadedImages>();
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  const AvatarHandle lobby_picture = avatar::prepare_avatar_image(picture);
  (*images)["mxc://x/lobby"] = lobby_picture;
  state.loaded_images = images;

  struct Row {
    std::string room_id;
    std::string text;
    std::optional<std::string> seed;
    float size;
    std::optional<MemberPresence> presence;
    bool operator==(const Row&) const = default;
  };
  auto rows_of = [&] {
    std::vector<Row> out;
    for (const ChannelRow& r : build_channel_sidebar_snapshot(state).text_rows)
      out.push_back({r.room_id, r.avatar_text, r.avatar_seed, r.avatar_size, r.presence});
    return out;
  };
  state.scope = {NavigationScope::Kind::Direct, ""};
  const std::vector<Row> expected{
      {"!zed:x", "Z", "@zed-main:x", 32, MemberPresence::Unavailable},
      {"!big:x", "SS", "@big:x", 32, MemberPresence::Offline},  // an upper case of several characters
      {"!alone:x", "?", "!alone:x", 32, MemberPresence::Unknown},
      {"!al2:x", "A", "@al2:x", 32, MemberPresence::Online},  // "alice" twice: the list's order
      {"!al1:x", "A", "@al1:x", 32, MemberPresence::Online},
  };
  EXPECT_EQ(rows_of(), expected);
  // Home shows the room: its picture at 20 px, with "#" standing in for it.
  state.scope = {};
  ChannelSidebarSnapshot home = build_channel_sidebar_snapshot(state);
  ASSERT_EQ(home.text_rows.size(), 1u);
  EXPECT_EQ(rows_of(), (std::vector<Row>{{"!lobby:x", "#", std::nullopt, 20, std::nullopt}}));
  EXPECT_EQ(home.text_rows.front().avatar, lobby_picture);

  // A refresh that changes a direct chat in the Direct scope builds the list again, in its new order;
  // elsewhere its row is patched where it stands.
  EXPECT_TRUE(row_patches_keep_order(state, {"!zed:x"}));
  state.scope = {NavigationScope::Kind::Direct, ""};
  EXPECT_FALSE(row_patches_keep_order(state, {"!lobby:x", "!zed:x"}));
  EXPECT_TRUE(row_patches_keep_order(state, {"!lobby:x"}));
}

// A session the builder only tests for presence; it is never used.
TEST(SidebarRows, TheEmptyTextSaysWhyTheScopeHasNoTextRooms) {
  using Kind = ConnectionStatus::Kind;
  struct Case {
    const char* name;
    void (*setup)(RootState&);
    std::string empty_text;
    std::string room_list_error;
  };
  static constexpr auto signed_in_ = [](RootState& s) {
    s.session = placeholder_session();
    s.loops.startup.room_list_loaded = true;
  };
  const Case cases[] = {
      {"no session", [](RootState&) {}, "Sign in to load rooms", ""},
      {"room list not read yet, though an error is kept",
       [](RootState& s) {
         s.session = placeholder_session();
         s.loops.startup.room_list_error = "disk full";
       },
       "Loading rooms…", "disk full"},
      {"room list read failed",
       [](RootState& s) {
         signed_in_(s);
         s.loops.startup.room_list_error = "disk full";
       },
       "Couldn't load rooms", "disk full"},
      {"syncing",
       [](RootState& s) {
         signed_in_(s);
         s.loops.connection_status = ConnectionStatus{Kind::Syncing, ""};
       },
       "Syncing rooms… Cached conversations are available while you wait.", ""},
      {"offline",
       [](RootState& s) {
         signed_in_(s);
         s.loops.connection_status = ConnectionStatus{Kind::Offline, "timeout"};
       },
       "Offline — no cached conversations here. Retry when your connection returns.", ""},
      {"expired",
       [](RootState& s) {
         signed_in_(s);
         s.loops.connection_status = ConnectionStatus{Kind::SignInRequired, ""};
       },
       "This session has expired. Sign in again to update your conversations.", ""},
      {"online Home without rooms", [](RootState& s) { signed_in_(s); }, "No rooms yet", ""},
      {"Direct without chats",
       [](RootState& s) {
         signed_in_(s);
         s.scope = {NavigationScope::Kind::Direct, ""};
       },
       "No direct messages yet", ""},
      {"Direct with only a direct invitation",
       [](RootState& s) {
         signed_in_(s);
         s.scope = {NavigationScope::Kind::Direct, ""};
         RoomSummary invite = room("!i:x", RoomKind::Invite, "Bob", {});
         invite.invite_is_direct = true;
         s.replace_room_list({invite});
       },
       "Your invitations are in Home → Invites", ""},
      {"a space with only a voice room",
       [](RootState& s) {
         signed_in_(s);
         RoomSummary space = room("!s:x", RoomKind::Space, "Guild", {});
         space.children = {"!v:x"};
         s.replace_room_list({space, room("!v:x", RoomKind::Voice, "lounge", {"!s:x"})});
         s.scope = {NavigationScope::Kind::Space, "!s:x"};
       },
       "No text rooms here", ""},
      {"a space whose hierarchy lists only a voice room not joined",
       [](RootState& s) {
         signed_in_(s);
         s.replace_room_list({room("!s:x", RoomKind::Space, "Guild", {})});
         s.scope = {NavigationScope::Kind::Space, "!s:x"};
         s.space_hierarchies["!s:x"] = {entry("!w:x", RoomKind::Voice, "Stage", "!s:x")};
       },
       "No text rooms here", ""},
      {"a space with nothing in it",
       [](RootState& s) {
         signed_in_(s);
         s.replace_room_list({room("!s:x", RoomKind::Space, "Guild", {})});
         s.scope = {NavigationScope::Kind::Space, "!s:x"};
         s.space_hierarchies["!s:x"] = {};
       },
       "No rooms yet", ""},
  };
  for (const Case& c : cases) {
    RootState state;
    c.setup(state);
    ChannelSidebarSnapshot s = build_channel_sidebar_snapshot(state);
    EXPECT_TRUE(s.text_rows_empty()) << c.name;
    EXPECT_EQ(s.empty_text, c.empty_text) << c.name;
    EXPECT_EQ(s.room_list_error, c.room_list_error) << c.name;
  }
  // Unjoined hierarchy rows alone fill the text section.
  RootState state = guild_state();
  state.replace_room_list({room("!s:x", RoomKind::Space, "Guild", {})});
  EXPECT_FALSE(build_channel_sidebar_snapshot(state).text_rows_empty());
}

}  // namespace
}  // namespace tovren::ui::sidebar_rows_test
