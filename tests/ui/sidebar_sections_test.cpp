// The channel sidebar's frame around its rows: the quick actions each scope offers (the ones
// whose views are not built yet disabled, saying so), the section headers, the counts, and the
// room kept free at the end for the user widget.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ui/navigation/space_hierarchy_load.h"
#include "ui/app/root_update.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "root_fixtures.h"

namespace tovren::ui::sidebar_sections_test {
namespace {

RoomSummary room(std::string id, RoomKind kind, std::uint64_t highlights = 0) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  r.highlights = highlights;
  return r;
}

// A session the builder and handlers only test for presence; it is never used.
RootState signed_in_state(bool manageable) {
  RootState state;
  state.session = placeholder_session();
  RoomSummary space = room("!s:x", RoomKind::Space);
  space.can_manage_space_children = manageable;
  state.replace_room_list({space, room("!t:x", RoomKind::Text, 3), room("!i:x", RoomKind::Invite, 7),
                           room("!d:x", RoomKind::Direct, UINT64_MAX)});
  return state;
}

TEST(SidebarSections, QuickActionsByScope) {
  struct Action {
    std::string id, label;
    bool enabled;
    std::string tooltip;
    bool operator==(const Action&) const = default;
  };
  const NavigationScope home{NavigationScope::Kind::Home, ""}, direct{NavigationScope::Kind::Direct, ""},
      space{NavigationScope::Kind::Space, "!s:x"};
  struct Case {
    const char* name;
    NavigationScope scope;
    bool manageable;
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {"Home", home, false,
       {{"home-create-room", "Create Room", true, ""},
        {"home-join-address", "Join with Address", true, ""},
        {"home-search-messages", "Search messages", true, ""}}},
      {"Direct", direct, false, {{"direct-create-chat", "Create Chat", true, ""}}},
      {"a space the user may manage", space, true,
       {{"space-create-room", "Create Room", true, ""}, {"space-add-existing-room", "Add Existing Room", true, ""}}},
      {"a space the user may not manage", space, false, {}},
  };
  for (const Case& c : cases) {
    RootState state = signed_in_state(c.manageable);
    state.scope = c.scope;
    ChannelSidebarSnapshot s = build_channel_sidebar_snapshot(state);
    std::vector<Action> got;
    for (const SidebarAction& a : s.quick_actions)
      got.push_back({a.id, a.label, a.availability.enabled, a.availability.tooltip});
    EXPECT_EQ(got, c.actions) << c.name;
    EXPECT_EQ(s.action_scope, c.scope) << c.name;
    EXPECT_EQ(s.manageable_space_id, c.scope.kind == NavigationScope::Kind::Space && c.manageable ? "!s:x" : "") << c.name;
    // Only the offered, available action does anything when chosen.
    for (const Action& a : c.actions) {
      RootUpdate u(state);
      EXPECT_EQ(sidebar::choose_quick_action(u, a.id), a.enabled) << c.name << " " << a.id;
    }
    RootUpdate other(state);
    EXPECT_FALSE(sidebar::choose_quick_action(other, c.scope.kind == NavigationScope::Kind::Home ? "direct-create-chat"
                                                                                                   : "home-join-address"))
        << c.name << ": an action of another scope";
  }
}

TEST(SidebarSections, JoinWithAddressOpensItsDialogOnlyWhenSignedIn) {
  RootState state = signed_in_state(false);
  RootUpdate u(state);
  ASSERT_TRUE(sidebar::choose_quick_action(u, "home-join-address"));
  EXPECT_EQ(state.layers.space_dialog_mode, std::optional<int>(5));
  EXPECT_EQ(u.focus_target, std::optional<std::string>("space-address"));

  RootState signed_out;
  RootUpdate v(signed_out);
  sidebar::choose_quick_action(v, "home-join-address");
  EXPECT_FALSE(signed_out.layers.space_dialog_mode.has_value());
}

TEST(SidebarSections, HeadersCountsAndFlags) {
  struct Case {
    const char* name;
    NavigationScope scope;
    MainView main_view;
    const char* section_title;
    bool voice;
    bool invites_active, mentions_active;
  };
  const Case cases[] = {
      {"Home", {NavigationScope::Kind::Home, ""}, MainView::Home, "TEXT CHANNELS", true, false, false},
      {"Direct", {NavigationScope::Kind::Direct, ""}, MainView::Invitations, "DIRECT MESSAGES", false, true, false},
      {"a space", {NavigationScope::Kind::Space, "!s:x"}, MainView::Mentions, "TEXT CHANNELS", true, false, true},
  };
  for (const Case& c : cases) {
    RootState state = signed_in_state(false);
    state.scope = c.scope;
    state.main_view = c.main_view;
    ChannelSidebarSnapshot s = build_channel_sidebar_snapshot(state);
    EXPECT_EQ(s.section_title, c.section_title) << c.name;
    // Drawn from the scope alone, also when it has no voice rooms.
    EXPECT_EQ(s.show_voice_header, c.voice) << c.name;
    EXPECT_EQ(s.show_voice_rows, c.voice) << c.name;
    EXPECT_EQ(s.invites_active, c.invites_active) << c.name;
    EXPECT_EQ(s.mentions_active, c.mentions_active) << c.name;
    EXPECT_EQ(s.invite_count, 1u) << c.name;
    // The invitation's highlights do not count; the sum stops at the largest count.
    EXPECT_EQ(s.mention_count, UINT64_MAX) << c.name;
  }
}

TEST(SidebarSections, FooterReserveFollowsTextSizeAndCall) {
  struct Case {
    int text_percent;
    CallPhase phase;
    float reserve;
  };
  const Case cases[] = {
      {100, CallPhase::Idle, 74},       {100, CallPhase::Connecting, 197}, {100, CallPhase::Connected, 197},
      {80, CallPhase::Idle, 74},        {80, CallPhase::Connected, 197},   {150, CallPhase::Idle, 92},
      {150, CallPhase::Connected, 248}, {160, CallPhase::Idle, 95.6f},     {200, CallPhase::Idle, 95.6f},
  };
  for (const Case& c : cases) {
    RootState state = signed_in_state(false);
    state.settings.appearance.text_percent = c.text_percent;
    CallSnapshot call;
    call.phase = c.phase;
    EXPECT_FLOAT_EQ(build_channel_sidebar_snapshot(state, call).footer_reserve, c.reserve)
        << c.text_percent << " % " << static_cast<int>(c.phase);
  }
}

// The room's state never lists the user, so the voice row of their call adds them while it
// connects or runs; a row that lists them already (another device of theirs) keeps one entry. The
// speaking rings (bob heard, the user speaking) are lit in the call's own room only.
TEST(SidebarSections, TheVoiceRowOfTheUsersCallListsThem) {
  struct Case {
    const char* name;
    CallPhase phase;
    const char* call_room;
    bool listed_already;
    std::vector<std::string> names;
    std::vector<bool> speaking;
  };
  const Case cases[] = {
      {"connecting here", CallPhase::Connecting, "!v:x", false, {"bob", "alice"}, {true, true}},
      {"connected here", CallPhase::Connected, "!v:x", false, {"bob", "alice"}, {true, true}},
      {"connected elsewhere", CallPhase::Connected, "!w:x", false, {"bob"}, {false}},
      {"not in a call", CallPhase::Idle, "!v:x", false, {"bob"}, {false}},
      {"listed by the room already", CallPhase::Connected, "!v:x", true, {"bob", "alice"}, {true, true}},
  };
  for (const Case& c : cases) {
    RootState state;
    state.session = placeholder_session();
    state.own_user_id = "@alice:x";
    state.own_display_name = "alice";
    RoomSummary lounge = room("!v:x", RoomKind::Voice);
    lounge.participant_ids = {"@bob:x"};
    lounge.participant_names = {"bob"};
    if (c.listed_already) {
      lounge.participant_ids.push_back("@alice:x");
      lounge.participant_names.push_back("alice");
    }
    state.replace_room_list({lounge, room("!w:x", RoomKind::Voice)});
    CallSnapshot call;
    call.phase = c.phase;
    call.call_room_id = c.call_room;
    call.speaking_identities = {"@bob:x:BOBDEVICE"};
    call.speaking = true;
    ChannelSidebarSnapshot s = build_channel_sidebar_snapshot(state, call);
    ASSERT_EQ(s.voice_rows.size(), 2u) << c.name;
    EXPECT_EQ(s.voice_rows[0].participant_names, c.names) << c.name;
    std::vector<bool> speaking;
    for (const VoiceParticipant& p : s.voice_rows[0].participants) speaking.push_back(p.speaking);
    EXPECT_EQ(speaking, c.speaking) << c.name;
  }
}

// Retry loads the space's hierarchy again though the last load started moments ago, but never
// doubles a load that still runs.
TEST(SidebarSections, RetryReloadsTheHierarchyAtOnceButNotTwice) {
  RootState state = signed_in_state(false);
  state.scope = {NavigationScope::Kind::Space, "!s:x"};
  RootUpdate first(state);
  refresh_space_hierarchy(first, "!s:x", false);
  ASSERT_TRUE(state.navigation.hierarchy_loading.contains("!s:x"));
  // The first load failed: its error shows with Retry.
  state.navigation.hierarchy_loading.erase("!s:x");
  state.navigation.hierarchy_errors["!s:x"] = "timed out";
  RootUpdate plain(state);
  refresh_space_hierarchy(plain, "!s:x", false);
  EXPECT_FALSE(state.navigation.hierarchy_loading.contains("!s:x")) << "a plain refresh waits 30 s";

  RootUpdate retry(state);
  sidebar::refresh_space(retry, "!s:x");
  EXPECT_TRUE(state.navigation.hierarchy_loading.contains("!s:x"));
  EXPECT_FALSE(state.navigation.hierarchy_errors.contains("!s:x"));
  const std::size_t started = retry.effects.size();
  RootUpdate again(state);
  sidebar::refresh_space(again, "!s:x");
  EXPECT_EQ(again.effects.size(), started - 1) << "only the signal, no second load";
}

}  // namespace
}  // namespace tovren::ui::sidebar_sections_test

namespace tovren::ui::sidebar_sections_test {
namespace {

// Without a homeserver (the sample workspace) the actions that create or add rooms say why they
// cannot, and choosing one does nothing.
TEST(SidebarSections, CreatingActionsNeedASignedInAccount) {
  const struct {
    NavigationScope scope;
    std::vector<std::pair<std::string, std::string>> disabled;
  } cases[] = {
      {{NavigationScope::Kind::Home, ""}, {{"home-create-room", "Creating a room needs a signed-in account"}}},
      {{NavigationScope::Kind::Direct, ""}, {{"direct-create-chat", "Starting a chat needs a signed-in account"}}},
      {{NavigationScope::Kind::Space, "!s:x"},
       {{"space-create-room", "Creating a room needs a signed-in account"},
        {"space-add-existing-room", "Adding an existing room needs a signed-in account"}}},
  };
  for (const auto& c : cases) {
    const auto actions = quick_actions_for(c.scope, true, false);
    for (const auto& [id, tooltip] : c.disabled) {
      auto found = std::ranges::find(actions, id, &SidebarAction::id);
      ASSERT_NE(found, actions.end()) << id;
      EXPECT_FALSE(found->availability.enabled) << id;
      EXPECT_EQ(found->availability.tooltip, tooltip) << id;
    }
  }
}

}  // namespace
}  // namespace tovren::ui::sidebar_sections_test
