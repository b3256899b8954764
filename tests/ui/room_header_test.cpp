// The room header and the conversation column around it: the column's line without a selected
// room, the bell and the pin count, and the header's popovers shutting one another.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/app/root_update.h"
#include "ui/room/room_builder.h"
#include "ui/room/room_handlers.h"

namespace tovren::ui::room_header_test {
namespace {

const std::string lobby = "!lobby:example.org";
const std::string chat = "!chat:example.org";

RoomSummary room(std::string id, RoomKind kind = RoomKind::Text) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  return r;
}

struct EmptyCase {
  const char* what;
  bool signed_in;
  bool loaded;
  bool cached_error;
  std::optional<ConnectionStatus::Kind> sync;
  NavigationScope::Kind scope;
  const char* text;
};

TEST(ConversationColumn, WithoutARoomItSaysWhy) {
  using Sync = ConnectionStatus::Kind;
  using Scope = NavigationScope::Kind;
  const EmptyCase cases[] = {
      {"signed out, whatever the sync", false, true, false, Sync::Offline, Scope::Home, "Sign in to load your Matrix rooms"},
      {"rooms not read yet", true, false, false, std::nullopt, Scope::Home, "Loading rooms…"},
      {"cached list unreadable", true, true, true, Sync::Syncing, Scope::Home,
       "Couldn't load cached rooms. Use Retry room list in the sidebar."},
      {"first sync running", true, true, false, Sync::Syncing, Scope::Space,
       "Syncing rooms… Cached conversations are available while you wait."},
      {"ready in Home", true, true, false, std::nullopt, Scope::Home, "No rooms in Home"},
      {"ready in direct chats", true, true, false, std::nullopt, Scope::Direct, "No direct messages yet"},
      {"ready in a space", true, true, false, std::nullopt, Scope::Space, "Select a channel from the list"},
      {"offline", true, true, false, Sync::Offline, Scope::Direct,
       "Offline — no cached conversations here. Retry when your connection returns."},
      {"session expired", true, true, false, Sync::SignInRequired, Scope::Home,
       "This session has expired. Sign in again to update your conversations."},
  };
  for (const EmptyCase& c : cases) {
    SignedInRoot root;
    if (!c.signed_in) root.state.session.reset();
    root.state.loops.startup.room_list_loaded = c.loaded;
    if (c.cached_error) root.state.loops.startup.room_list_error = "disk I/O error";
    if (c.sync) root.state.loops.connection_status = ConnectionStatus{*c.sync, "unreachable"};
    root.state.scope.kind = c.scope;
    const RoomHeaderSnapshot s = build_room_header_snapshot(root.state, {});
    EXPECT_FALSE(s.room_selected) << c.what;
    EXPECT_EQ(s.empty_text, c.text) << c.what;
  }
}

TEST(RoomHeader, TheBellIsForRoomsOfTheListAndThePinCountIsExact) {
  SignedInRoot root;
  RoomSummary muted = room(lobby);
  muted.notification_mode = NotificationLevel::Off;
  muted.pinned_events = {"$a", "$b", "$c"};
  root.state.replace_room_list({muted, room(chat, RoomKind::Direct)});
  root.state.selected_room_id = lobby;
  RoomHeaderSnapshot s = build_room_header_snapshot(root.state, {});
  EXPECT_TRUE(s.room_selected);
  EXPECT_TRUE(s.notifications_shown);
  EXPECT_TRUE(s.notifications_muted);
  EXPECT_EQ(s.pinned_total, 3u);

  root.state.selected_room_id = chat;
  s = build_room_header_snapshot(root.state, {});
  EXPECT_FALSE(s.notifications_shown);
  EXPECT_EQ(s.pinned_total, 0u);
}

struct CallButtonCase {
  const char* what;
  RoomKind kind;
  bool demo;
  CallPhase phase;
  bool shown;
};

// "start-call" is offered in a text room and a direct chat while no call runs (here or elsewhere,
// connecting or connected); never in a voice channel or the sample workspace.
TEST(RoomHeader, TheCallButtonShowsWhileNoCallRuns) {
  const CallButtonCase cases[] = {
      {"text room", RoomKind::Text, false, CallPhase::Idle, true},
      {"direct chat", RoomKind::Direct, false, CallPhase::Idle, true},
      {"voice channel", RoomKind::Voice, false, CallPhase::Idle, false},
      {"a call connecting", RoomKind::Direct, false, CallPhase::Connecting, false},
      {"a call connected", RoomKind::Text, false, CallPhase::Connected, false},
      {"sample workspace", RoomKind::Text, true, CallPhase::Idle, false},
  };
  for (const CallButtonCase& c : cases) {
    SignedInRoot root;
    root.state.replace_room_list({room(lobby, c.kind), room(chat)});
    root.state.selected_room_id = lobby;
    root.state.demo_mode = c.demo;
    CallSnapshot call;
    call.phase = c.phase;
    if (c.phase != CallPhase::Idle) call.call_room_id = chat;
    EXPECT_EQ(build_room_header_snapshot(root.state, call).call_shown, c.shown) << c.what;
  }
}

// The button joins the selected room's call; without a selected room, the current call's room.
TEST(RoomHeader, TheCallButtonJoinsTheSelectedRoomsCall) {
  SignedInRoot root;
  root.state.replace_room_list({room(lobby), room(chat, RoomKind::Direct)});
  for (const std::optional<std::string>& selected : {std::optional<std::string>(chat), std::optional<std::string>()}) {
    root.state.selected_room_id = selected;
    RootUpdate u(root.state);
    room::start_room_call(u);
    ASSERT_EQ(u.effects.size(), 1u);
    const auto* join = std::get_if<effect::JoinVoiceChannel>(&u.effects.front());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->room_id, selected);
  }
}

TEST(RoomHeader, TheHeadersPopoversShutOneAnother) {
  SignedInRoot root;
  root.state.replace_room_list({room(lobby), room(chat)});
  root.state.selected_room_id = lobby;
  RootState& state = root.state;
  {
    // The bell opens the room's popup and closes the thread browser and the pins; again, it closes.
    RootUpdate u(state);
    state.layers.thread_browser = true;
    const std::uint64_t generation = state.threads.thread_list_generation;
    state.room_header.pinned.room_id = lobby;
    room::toggle_channel_notifications(u, lobby);
    EXPECT_EQ(state.sidebar.notification_popup_room, lobby);
    EXPECT_FALSE(state.layers.thread_browser);
    EXPECT_GT(state.threads.thread_list_generation, generation);  // a list still loading is dropped
    EXPECT_FALSE(state.room_header.pinned.room_id);
    room::toggle_channel_notifications(u, chat);
    EXPECT_EQ(state.sidebar.notification_popup_room, chat);
    room::toggle_channel_notifications(u, chat);
    EXPECT_FALSE(state.sidebar.notification_popup_room);
  }
  // "toggle-members" closes all of them, whether it shows the list or hides it.
  for (bool shown : {false, true}) {
    RootUpdate u(state);
    state.members.visible = shown;
    state.layers.thread_browser = true;
    state.room_header.pinned.room_id = lobby;
    state.sidebar.notification_popup_room = lobby;
    room::toggle_member_list(u);
    EXPECT_EQ(state.members.visible, !shown);
    EXPECT_FALSE(state.layers.thread_browser);
    EXPECT_FALSE(state.room_header.pinned.room_id);
    EXPECT_FALSE(state.sidebar.notification_popup_room);
  }
  {
    // "close-pins" hands the keyboard back to the composer.
    RootUpdate u(state);
    state.room_header.pinned.room_id = lobby;
    room::close_pinned_messages(u);
    EXPECT_FALSE(state.room_header.pinned.room_id);
    EXPECT_EQ(u.focus_target, "composer-input");
  }
}

// A pinned reply names what it answers, found in the conversation or among the other cards; a
// message at hand nowhere reads "Original message unavailable". A card with a link shows the
// preview of the link its text holds.
TEST(PinnedCards, AReplyNamesTheMessageItAnswers) {
  SignedInRoot root;
  root.state.replace_room_list({room(lobby)});
  root.state.selected_room_id = lobby;
  ChatMessage shown = text_message("$shown", "@bob:example.org", "  Who brings\n the   board? ");
  shown.sender_display_name = "Bob";
  root.state.timeline.replace_messages({shown});
  ChatMessage carded = text_message("$carded", "@carol:example.org", "Me!");
  auto reply = [](std::string id, std::string to) {
    ChatMessage m = text_message(std::move(id), "@dan:example.org", "answer");
    m.reply_to = std::move(to);
    return m;
  };
  PinnedPanelState& panel = root.state.room_header.pinned;
  panel.room_id = lobby;
  for (const ChatMessage& m : {reply("$r1", "$shown"), reply("$r2", "$carded"), reply("$r3", "$gone"), carded})
    panel.cards.push_back({m, m.event_id, m.sender, m.body, false});
  panel.cards.push_back({std::nullopt, "$lost", "@eve:example.org", "unavailable", true});
  // A link with the sender's preview: the card shows its title.
  ChatMessage linked = text_message("$link", "@bob:example.org", "Rules at https://example.org/rules tonight");
  linked.link_previews = std::vector<LinkPreview>{{"https://example.org/nowhere", "Not this one", std::nullopt, std::nullopt},
                                                  {"https://example.org/rules", "House rules", "Read before playing", std::nullopt}};
  panel.cards.push_back({linked, linked.event_id, linked.sender, linked.body, false});
  panel.event_ids = {"$r1", "$r2", "$r3", "$carded", "$lost", "$link"};
  const RoomHeaderSnapshot s = build_room_header_snapshot(root.state, {});
  ASSERT_EQ(s.pin_extras.size(), 6u);
  ASSERT_TRUE(s.pin_extras[5].link_preview);
  EXPECT_EQ(s.pin_extras[5].link_preview->title_line, "House rules");
  EXPECT_EQ(s.pin_extras[5].link_preview->url, "https://example.org/rules");
  EXPECT_FALSE(s.pin_extras[3].link_preview) << "a message without a link has no preview";
  EXPECT_EQ(s.pin_extras[0].reply_line, std::optional<std::string>("Bob: Who brings the board?"));
  EXPECT_EQ(s.pin_extras[1].reply_line, std::optional<std::string>("carol: Me!"));
  EXPECT_EQ(s.pin_extras[2].reply_line, std::optional<std::string>("Original message unavailable"));
  EXPECT_FALSE(s.pin_extras[3].reply_line);
  // A card whose event could not be read still has its sender's tile.
  EXPECT_EQ(s.pin_extras[4].initial, "E");
  EXPECT_NE(s.pin_extras[4].tile_colour, 0u);
}

}  // namespace
}  // namespace tovren::ui::room_header_test
