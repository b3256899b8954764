// The server rail's hover label, release button and space scopes, and the user widget's texts,
// audio controls and frame, on a plain root state and through the region views.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/media_cache/avatar_image.h"
#include "ui/navigation/navigation_root.h"
#include "ui/rail/rail_builder.h"
#include "ui/rail/rail_handlers.h"
#include "ui/rail/rail_view.h"
#include "ui/rail/space_texts.h"
#include "ui/user_widget/user_widget_builder.h"
#include "ui/user_widget/user_widget_view.h"
#include "root_fixtures.h"

namespace tovren::ui::rail_user_widget_test {
namespace {

using Kind = NavigationScope::Kind;

using Root = SignedInRoot;

// The name is the id without its first character, so "!lounge" becomes "lounge". The id must
// therefore not be empty.
RoomSummary room(const char* id, RoomKind kind, std::vector<std::string> children = {}) {
  RoomSummary r;
  r.id = id;
  r.name = id + 1;
  r.kind = kind;
  r.children = std::move(children);
  return r;
}

TEST(ServerRailHover, TheLabelFollowsThePointerAndALateLeaveIsIgnored) {
  Root r;
  // A space whose id extends another's: only the whole element id marks an item.
  r.state.replace_room_list({room("!a", RoomKind::Space), room("!ab", RoomKind::Space)});
  struct Step {
    const char* item;
    bool entering;
    std::optional<std::string> label_after;
  };
  // The steps run on one state and build on each other, so their order matters. Moving from "home"
  // to "space-!ab" delivers the enter event before the leave event; a leave may clear the label
  // only if it still belongs to the item being left.
  const Step steps[] = {
      {"home", true, "home"},
      {"space-!ab", true, "space-!ab"},  // entered the next before leaving the first
      {"home", false, "space-!ab"},      // that late leave keeps the new label
      {"space-!ab", false, std::nullopt},
      {"discover", true, "discover"},
      {"discover", false, std::nullopt},
  };
  for (const Step& step : steps) {
    RootUpdate u(r.state);
    rail::hover_item(u, step.item, std::string("label of ") + step.item, 12, step.entering);
    const auto& tip = r.state.rail.tooltip;
    // Reduces the tooltip to its item id, so that no label at all can be compared with an expected
    // empty value.
    EXPECT_EQ(tip ? std::optional(tip->item_id) : std::nullopt, step.label_after) << step.item << " " << step.entering;
    ServerRailSnapshot s = build_server_rail_snapshot(r.state, CallSnapshot{});
    // An empty string matches none of the items, so after a valid leave the hover flags are all
    // expected to be false.
    const std::string held = step.label_after.value_or("");
    EXPECT_EQ(s.home_hovered, held == "home");
    EXPECT_EQ(s.discover_hovered, held == "discover");
    EXPECT_FALSE(s.direct_hovered);
    // "space-!a" is a prefix of "space-!ab", so a prefix comparison would mark both spaces.
    EXPECT_FALSE(s.space_items[0].hovered) << "the shorter id is never marked";
    EXPECT_EQ(s.space_items[1].hovered, held == "space-!ab");
    EXPECT_EQ(s.tooltip_y.has_value(), step.label_after.has_value());
    if (step.label_after) {
      EXPECT_EQ(s.tooltip_label, "label of " + held);
    }
  }
}

TEST(ServerRailLayout, TheReleaseButtonMovesEveryLaterTooltipDownBy48) {
  RootState root;
  RoomSummary chat = room("!d", RoomKind::Direct);
  chat.unread = 1;
  root.replace_room_list({room("!t", RoomKind::Text), room("!s1", RoomKind::Space), room("!v", RoomKind::Voice),
                          chat, room("!s2", RoomKind::Space)});
  // The same rooms are laid out without and with the release button, so the offset is the only
  // difference between the two passes.
  for (bool update : {false, true}) {
    root.rail.update_available = update;
    ServerRailSnapshot s = build_server_rail_snapshot(root, CallSnapshot{});
    const float offset = update ? 48 : 0;
    EXPECT_EQ(s.update_available, update);
    ASSERT_EQ(s.direct_items.size(), 1u);
    EXPECT_EQ(s.direct_items[0].y, 108 + offset);
    // Spaces count only spaces: the text and voice rooms between them take no place.
    ASSERT_EQ(s.space_items.size(), 2u);
    EXPECT_EQ(s.space_items[0].room_id, "!s1");
    // The one direct chat takes 48 above the spaces, so the first space is at 117 + 48 = 165 and
    // the second at 213. With the release button they move to 213 and 261.
    EXPECT_EQ(s.space_items[0].y, 117 + offset + 48);
    EXPECT_EQ(s.space_items[1].y, 117 + offset + 96);
    // The discover item follows one direct chat and two spaces: 117 + 48 + 96 = 261, or 309 with
    // the release button.
    EXPECT_EQ(s.discover_tooltip_y, 117 + offset + 48 + 96);
  }
}

// A direct chat's badge: its unread count, and at least 1 while it is marked unread.
TEST(ServerRailDirectBadge, CountsTheUnreadMessagesAndOneForAChatMarkedUnread) {
  struct Case {
    std::uint64_t unread;
    bool marked;
    std::uint64_t badge;
  };
  // The mark raises the badge to at least 1 but adds nothing to a real count: three unread
  // messages stay 3 when the chat is also marked.
  for (const Case c : {Case{0, false, 0}, Case{0, true, 1}, Case{3, false, 3}, Case{3, true, 3}}) {
    RootState root;
    RoomSummary chat = room("!d", RoomKind::Direct);
    chat.unread = c.unread;
    chat.marked_unread = c.marked;
    root.replace_room_list({chat});
    ServerRailSnapshot s = build_server_rail_snapshot(root, CallSnapshot{});
    ASSERT_EQ(s.direct_items.size(), 1u);
    EXPECT_EQ(s.direct_items[0].badge, c.badge) << c.unread << (c.marked ? " marked" : "");
  }
}

TEST(ServerRailVoiceMark, OwnCallWinsOverOthersAndACallOutsideTheSpaceMarksNothing) {
  RootState root;
  RoomSummary lounge = room("!lounge", RoomKind::Voice);
  RoomSummary stage = room("!stage", RoomKind::Voice);
  RoomSummary elsewhere = room("!elsewhere", RoomKind::Voice);
  // "!elsewhere" is in the room list but not among the space's children, so a call there must not
  // mark the space.
  root.replace_room_list({room("!s", RoomKind::Space, {"!lounge", "!stage"}), lounge, stage, elsewhere});
  struct Case {
    const char* what;
    std::optional<std::string> own_call;
    std::vector<std::string> busy;  // rooms with call participants
    SpaceCallState want;
  };
  // The own call takes precedence only when its room is a child of the space. With the own call in
  // "!elsewhere" and someone in "!stage", the space still shows the others' call. An own call in a
  // room that the list does not know must be handled without a mark.
  const Case cases[] = {
      {"nobody in a call", std::nullopt, {}, SpaceCallState::None},
      {"someone in a room of the space", std::nullopt, {"!stage"}, SpaceCallState::CallActive},
      {"own call in the space, others too", "!lounge", {"!stage"}, SpaceCallState::OwnCall},
      {"own call outside the space", "!elsewhere", {"!stage"}, SpaceCallState::CallActive},
      {"own call in a room not in the list", "!unknown", {}, SpaceCallState::None},
  };
  for (const Case& c : cases) {
    // The cases share one root, so the participants of the previous case have to be removed first.
    for (auto& r : root.rooms) r.participant_ids.clear();
    // The index maps an id to its position in the rooms. at() throws for an unknown id, so busy
    // may name only rooms from the list above.
    for (const auto& id : c.busy) root.rooms[root.room_index.at(id)].participant_ids = {"@p:x"};
    CallSnapshot call;
    // Without an own call the snapshot keeps its default values; with one, the phase and the room
    // are set together.
    if (c.own_call) {
      call.phase = CallPhase::Connected;
      call.call_room_id = c.own_call;
    }
    ServerRailSnapshot s = build_server_rail_snapshot(root, call);
    EXPECT_EQ(s.space_items.at(0).call, c.want) << c.what;
  }
  EXPECT_EQ(space_voice_label(SpaceCallState::OwnCall), QStringLiteral("Your voice channel is in this space"));
  EXPECT_EQ(space_voice_tooltip(SpaceCallState::CallActive), QStringLiteral("Voice active"));
  EXPECT_TRUE(space_voice_label(SpaceCallState::None).isEmpty());
}

TEST(ServerRailScopes, ASpaceClickLoadsItsHierarchyAndHomeOrDirectDoNot) {
  Root r;
  r.state.replace_room_list({room("!s", RoomKind::Space, {"!t"}), room("!t", RoomKind::Text)});
  struct Case {
    const char* scope;
    Kind kind;
    bool loads;
  };
  // The space has to be the last case, because the checks after the loop rely on it being the
  // scope that was selected last.
  const Case cases[] = {{"home", Kind::Home, false}, {"direct", Kind::Direct, false}, {"!s", Kind::Space, true}};
  for (const Case& c : cases) {
    RootUpdate u(r.state);
    rail::select_scope(u, c.scope);
    EXPECT_EQ(r.state.scope.kind, c.kind) << c.scope;
    // The loading marks are keyed by space id, so "home" and "direct" must not appear there.
    EXPECT_EQ(r.state.navigation.hierarchy_loading.contains(c.scope), c.loads) << c.scope;
  }
  EXPECT_EQ(r.state.selected_room_id, "!t") << "the space's room opens";
  // A second click within the reload interval starts no second load.
  RootUpdate again(r.state);
  rail::select_scope(again, "!s");
  EXPECT_TRUE(again.effects.empty());
}

TEST(UserWidgetTexts, NameStatusAndInitial) {
  RootState root;
  // Makes the state count as signed in without a real session: the owner is empty and the address
  // is merely that of the root. Code under test may check that the handle is set but must not read
  // through it.
  root.session = SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&root));
  // The fallback name is the part between "@" and the first colon, so the second colon before the
  // port must not confuse it.
  root.own_user_id = "@alice:example.org:8448";
  struct Case {
    const char* what;
    std::string display_name;
    MemberPresence presence;
    CallPhase phase;
    const char* name;
    const char* status;
    const char* initial;
  };
  // The initial is the first whole character, not the first byte: "å" and the emoji take several
  // bytes in UTF-8 and must not be split. Its case is kept, so the fallback name "alice" gives
  // "a". A call that is still connecting already replaces the presence text, although the user is
  // online.
  const Case cases[] = {
      {"named, online", "Alice Liddell", MemberPresence::Online, CallPhase::Idle, "Alice Liddell", "Online", "A"},
      {"no display name", "", MemberPresence::Unavailable, CallPhase::Idle, "alice", "Away", "a"},
      {"offline", "ålice", MemberPresence::Offline, CallPhase::Idle, "ålice", "Offline", "å"},
      {"presence not known", "😀 smile", MemberPresence::Unknown, CallPhase::Idle, "😀 smile", "Presence unavailable", "😀"},
      {"connecting to a call", "Alice", MemberPresence::Online, CallPhase::Connecting, "Alice", "In voice", "A"},
  };
  for (const Case& c : cases) {
    root.own_display_name = c.display_name;
    root.own_presence = c.presence;
    CallSnapshot call;
    call.phase = c.phase;
    UserWidgetSnapshot s = build_user_widget_snapshot(root, call);
    EXPECT_EQ(s.display_name, c.name) << c.what;
    EXPECT_EQ(user_widget_status_text(s), c.status) << c.what;
    EXPECT_EQ(own_avatar_initial(s.display_name), c.initial) << c.what;
  }
  EXPECT_EQ(own_avatar_initial(""), "?");
  RootState signed_out;
  // Without a session the name is "Guest", whatever the other fields would give.
  EXPECT_EQ(build_user_widget_snapshot(signed_out, CallSnapshot{}).display_name, "Guest");
  CallSnapshot connecting;
  connecting.phase = CallPhase::Connecting;
  UserWidgetSnapshot calling = build_user_widget_snapshot(root, connecting);
  EXPECT_EQ(voice_status_text(calling), "Connecting…");
  // The call names no room, so the channel name falls back to a general word.
  EXPECT_EQ(calling.voice_channel_name, "Voice");
  // An empty value means that the encryption state is not known yet, which must not read the same
  // as a definite false.
  EXPECT_EQ(media_encryption_text(std::nullopt), "Encryption status unknown");
  EXPECT_EQ(media_encryption_text(false), "Not end-to-end encrypted");
}

TEST(UserWidgetFrame, GrowsWithTheTextAndDuringACall) {
  struct Case {
    int percent;
    bool in_call;
    float height;
  };
  // Text below 100 percent does not shrink the frame: 80 percent keeps 58 and 181. At 160 percent
  // the frame grows by 21.6 without a call and by 61.2 with one, since a call adds more text that
  // scales.
  const Case cases[] = {{100, false, 58}, {100, true, 181}, {80, false, 58}, {80, true, 181},
                        {160, true, 242.2f}, {160, false, 79.6f}};
  for (const Case& c : cases)
    EXPECT_NEAR(user_widget_frame_height(c.percent, c.in_call), c.height, 0.01) << c.percent << " " << c.in_call;
}

TEST(UserWidgetAudioControls, LabelsIconsAndChevronsFollowTheFlagsAndTheOpenMenu) {
  struct Case {
    const char* what;
    bool muted, deafened;
    std::optional<DeviceMenu> open;
    const char* mute_label;
    const char* mute_icon;
    const char* deafen_label;
    const char* input_chevron;
    const char* output_chevron;
  };
  // An open menu turns up the arrow of its own control only, so the input and output cases are
  // mirror images.
  const Case cases[] = {
      {"all off", false, false, std::nullopt, "Mute microphone", "microphone", "Deafen call audio", "chevron-down", "chevron-down"},
      {"deafened turns the microphone red too", true, true, std::nullopt, "Unmute microphone", "microphone-muted",
       "Enable call audio", "chevron-down", "chevron-down"},
      {"input menu open", false, false, DeviceMenu::Input, "Mute microphone", "microphone", "Deafen call audio", "chevron-up",
       "chevron-down"},
      {"output menu open", false, false, DeviceMenu::Output, "Mute microphone", "microphone", "Deafen call audio", "chevron-down",
       "chevron-up"},
  };
  for (const Case& c : cases) {
    UserWidgetSnapshot s;
    s.muted = c.muted;
    s.deafened = c.deafened;
    s.open_audio_menu = c.open;
    // Both looks come from the same snapshot; the second argument selects which side's flags, ids
    // and labels are used.
    AudioControlLook in = audio_control_look(s, DeviceMenu::Input), out = audio_control_look(s, DeviceMenu::Output);
    EXPECT_EQ(in.toggle_label, c.mute_label) << c.what;
    EXPECT_EQ(in.icon, c.mute_icon) << c.what;
    EXPECT_EQ(out.toggle_label, c.deafen_label) << c.what;
    EXPECT_EQ(in.chevron_icon, c.input_chevron) << c.what;
    EXPECT_EQ(out.chevron_icon, c.output_chevron) << c.what;
    EXPECT_EQ(in.toggle_id, "user-mute");
    EXPECT_EQ(out.chevron_id, "output-audio-menu");
    EXPECT_EQ(out.chevron_label, "Output device and volume");
  }
}

TEST(UserWidgetSnapshotApply, OnlyAChangedFieldReRenders) {
  UserWidget widget;
  UserWidgetSnapshot s;
  s.display_name = "Alice";
  // The widget starts with a default snapshot, so the name alone makes this first one a change.
  EXPECT_TRUE(widget.set_snapshot(s));
  EXPECT_FALSE(widget.set_snapshot(s)) << "the same snapshot twice";
  s.muted = true;
  EXPECT_TRUE(widget.set_snapshot(s)) << "one flag";
  // A different image object with the same picture counts as changed.
  UserWidgetSnapshot a = s, b = s;
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  // Preparing the same picture twice gives two separate image objects. The comparison goes by the
  // object and not by the pixels, so going from a to b re-renders, while setting b again does not.
  a.avatar = avatar::prepare_avatar_image(picture);
  b.avatar = avatar::prepare_avatar_image(picture);
  EXPECT_TRUE(widget.set_snapshot(a));
  EXPECT_TRUE(widget.set_snapshot(b));
  EXPECT_FALSE(widget.set_snapshot(b));
  EXPECT_EQ(widget.output_control().toggle_label, QStringLiteral("Deafen call audio"));
  // The muted flag set above was copied into b, so the microphone offers to unmute while the
  // output side is unchanged.
  EXPECT_EQ(widget.input_control().toggle_label, QStringLiteral("Unmute microphone"));
}

// Rules are matched exactly, including their case: "Public" with a capital is as unknown as
// "private". An unknown or empty rule gets the most restrictive label, "Invite Only".
TEST(SpaceTexts, JoinRuleLabelsAndTheAddressOfANewSpace) {
  const std::pair<const char*, const char*> labels[] = {
      {"public", "Public"},           {"knock", "Ask to Join"},        {"restricted", "Space Members"},
      {"knock_restricted", "Ask to Join (Space)"}, {"invite", "Invite Only"}, {"", "Invite Only"},
      {"Public", "Invite Only"},      {"private", "Invite Only"},
  };
  for (const auto& [rule, label] : labels) EXPECT_EQ(join_rule_label(rule), label) << rule;
  // The server is everything after the first colon of the user id, which is how the port survives.
  // The name is inserted as given, so a caller that wants a valid address has to trim and check it
  // first.
  const std::tuple<const char*, const char*, const char*> aliases[] = {
      {"guild", "@alice:example.org", "#guild:example.org"},
      {"guild", "@alice:example.org:8448", "#guild:example.org:8448"},  // the port stays
      {"", "@alice:example.org", "#:example.org"},                      // nothing is checked here
      {" Guild ", "@alice:example.org", "# Guild :example.org"},        // nor trimmed or lower-cased
  };
  for (const auto& [name, user, want] : aliases) EXPECT_EQ(space_alias_for_user(name, user), want) << name << user;
}

}  // namespace
}  // namespace tovren::ui::rail_user_widget_test
