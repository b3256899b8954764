// The overlay layers' closing bookkeeping, the conversation details, the option pickers' menus,
// the panel labels and the form field's height.
#include <gtest/gtest.h>

#include "ui/layers/room_details.h"
#include "ui/forms/form_rules.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/layers/layers_builder.h"
#include "ui/members/members_builder.h"
#include "ui/panels/panel_labels.h"
#include "ui/pickers/option_menus.h"
#include "ui/members/members_handlers.h"
#include "ui/members/member_sort_picker.h"
#include "ui/app/root_update.h"
#include "ui/sign_in/sign_in_handlers.h"

namespace tovren::ui::overlay_layers_test {
namespace {

// The single room always has the id !r:x, which open_details also uses, so the two have to change
// together.
RootState with_room(const std::string& name, const std::string& topic) {
  RootState state;
  RoomSummary room;
  room.id = "!r:x";
  room.name = name;
  room.topic = topic;
  state.replace_room_list({room});
  return state;
}

// Runs one step and tells whether it queued the delayed close.
bool dismiss(RootState& state, std::string_view layer) {
  // False has two causes: the layer closed at once, or it was already closing. Tests look at the
  // snapshot or the closing map to tell which one happened.
  RootUpdate u(state);
  dismiss_popup_layer(u, layer);
  return !u.effects.empty();
}
// Stands in for the timer: it passes the generation the timer would carry, so no test has to wait
// for an exit animation.
void finish(RootState& state, std::string_view layer, std::uint64_t generation) {
  RootUpdate u(state);
  finish_layer_close(u, layer, generation);
}
// Opening goes through the handler instead of setting the room id, because the handler also
// removes a closing entry left by an earlier dismissal.
void open_details(RootState& state) {
  RootUpdate u(state);
  open_room_details(u, "!r:x");
}

TEST(LayerDismissal, ClosesAfterItsExitOnlyForTheNewestClose) {
  RootState state = with_room("Lobby", "");
  // With reduced motion the dismissal would finish at once and record no generation, and the
  // lookups in closing below would throw.
  state.settings.appearance.reduce_motion = false;
  open_details(state);

  // The first close stands: a second one records and queues nothing.
  EXPECT_TRUE(dismiss(state, "room-details-overlay"));
  // The map holds one generation per closing layer, and a finish acts only when its number matches
  // the entry. A second dismissal must not replace it, or the timer already running would no
  // longer match and the layer would stay.
  const std::uint64_t first = state.overlays.closing.at("room-details-overlay");
  EXPECT_FALSE(dismiss(state, "room-details-overlay"));
  EXPECT_EQ(state.overlays.closing.at("room-details-overlay"), first);
  EXPECT_TRUE(build_room_details_snapshot(state).open) << "drawn while closing";

  // Reopened during the exit: the old timer finds nothing.
  open_details(state);
  EXPECT_FALSE(is_layer_closing(state, "room-details-overlay"));
  finish(state, "room-details-overlay", first);
  EXPECT_TRUE(build_room_details_snapshot(state).open);

  // Dismissed again: the older generation does nothing, the newer closes.
  EXPECT_TRUE(dismiss(state, "room-details-overlay"));
  const std::uint64_t second = state.overlays.closing.at("room-details-overlay");
  // The entry was erased by the reopening, yet the numbering goes on. If it restarted, the first
  // timer would match the second close and cut its exit short.
  EXPECT_GT(second, first);
  finish(state, "room-details-overlay", first);
  EXPECT_TRUE(build_room_details_snapshot(state).open);
  finish(state, "room-details-overlay", second);
  EXPECT_FALSE(build_room_details_snapshot(state).open);
  EXPECT_TRUE(state.overlays.closing.empty());
}

TEST(LayerDismissal, ReducedMotionClosesAtOnce) {
  struct Case {
    std::optional<bool> choice;
    bool system;
  };
  // Motion is reduced either by the user's own choice or, when no choice is made, by the system
  // setting.
  for (const Case& c : {Case{true, false}, Case{std::nullopt, true}}) {
    RootState state = with_room("Lobby", "");
    state.settings.appearance.reduce_motion = c.choice;
    state.system_reduce_motion = c.system;
    open_details(state);
    EXPECT_FALSE(dismiss(state, "room-details-overlay"));
    EXPECT_FALSE(build_room_details_snapshot(state).open);
    EXPECT_TRUE(state.overlays.closing.empty());
  }
}

TEST(LayerDismissal, EachAnimatedLayerClosesItsOwnState) {
  RootState state;
  state.settings.appearance.reduce_motion = false;
  // All the layers are open in one state. Each later case still finds its own layer open, so
  // finishing one close has not touched the next one's field.
  state.layers.image_viewer = state.layers.quick_switcher = state.layers.verification = true;
  state.layers.space_dialog_mode = 0;
  state.room_settings_room = "!r:x";
  state.layers.room_settings = true;
  struct Case {
    std::string_view layer;
    std::function<bool(const RootState&)> open;
  };
  const std::vector<Case> cases{
      {"image-viewer", [](const RootState& s) { return s.layers.image_viewer; }},
      {"quick-switch-backdrop", [](const RootState& s) { return s.layers.quick_switcher; }},
      {"verification-layer", [](const RootState& s) { return s.layers.verification; }},
      {"add-space-menu-layer", [](const RootState& s) { return s.layers.space_dialog_mode.has_value(); }},
      {"room-settings-overlay", [](const RootState& s) { return s.room_settings_room.has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layer));
    EXPECT_TRUE(has_animated_close(c.layer));
    EXPECT_TRUE(dismiss(state, c.layer));
    // Dismissing only records the close. The layer's own field is cleared by the finish, which
    // keeps it drawn during the exit.
    EXPECT_TRUE(c.open(state));
    finish(state, c.layer, state.overlays.closing.at(std::string(c.layer)));
    EXPECT_FALSE(c.open(state));
  }
  // The space dialog's two ids are distinct entries.
  state.layers.space_dialog_mode = 2;
  EXPECT_TRUE(dismiss(state, "space-dialog-overlay"));
  EXPECT_FALSE(is_layer_closing(state, "add-space-menu-layer"));
  EXPECT_FALSE(has_animated_close("pins-overlay"));
}

TEST(LayerDismissal, LeavingTheAccountForgetsPendingCloses) {
  RootState state = with_room("Lobby", "");
  state.settings.appearance.reduce_motion = false;
  int marker = 0;  // a session the transition only tests for presence
  state.session = SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
  state.auth.busy = false;  // the saved sessions are restored
  open_details(state);
  dismiss(state, "room-details-overlay");
  const std::uint64_t generation = state.overlays.closing.at("room-details-overlay");
  {
    RootUpdate u(state);
    sign_in::start_account_transition(u, false, false);
  }
  // The timer of the old close can still fire after the account has changed. With its entry gone
  // it matches nothing and cannot close details opened afterwards.
  EXPECT_TRUE(state.overlays.closing.empty());
  state.overlays.room_details_room = "!r:x";  // still set: the timer must not be what clears it
  finish(state, "room-details-overlay", generation);
  EXPECT_TRUE(state.overlays.room_details_room.has_value());
}

TEST(RoomDetails, ShowsNameAndTopicAsPlainTextAndNothingForAMissingRoom) {
  struct Case {
    std::string topic, shown;
  };
  // A topic of nothing but spaces, tabs and line breaks counts as empty and gets the placeholder.
  // Other text passes through unchanged: tags are not interpreted, &amp; stays five characters and
  // the line break is kept.
  for (const Case& c : {Case{"  \n\t ", "No description set."}, Case{"", "No description set."},
                        Case{"<b>bold</b> &amp;\nnext", "<b>bold</b> &amp;\nnext"}}) {
    RootState state = with_room("<i>Lobby</i>", c.topic);
    state.overlays.room_details_room = "!r:x";
    const RoomDetailsSnapshot s = build_room_details_snapshot(state);
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.name, "<i>Lobby</i>");
    EXPECT_EQ(s.topic, c.shown);
  }
  RootState state = with_room("Lobby", "");
  // The id is set but names no listed room. The snapshot and the layer states must both say
  // closed, or one would report a layer the other does not draw.
  state.overlays.room_details_room = "!gone:x";
  EXPECT_FALSE(build_room_details_snapshot(state).open);
  EXPECT_FALSE(current_layer_states(state, {}).room_details);
}

TEST(OptionMenus, MarkTheCurrentChoiceOnly) {
  using pickers::checked_label;
  // An empty label means that no entry is checked. This menu takes no current value, so it has
  // none to check.
  EXPECT_EQ(checked_label(pickers::settings_member_filter_menu()), "");
  EXPECT_EQ(checked_label(pickers::panel_member_filter_menu(MemberMembership::Invited)), "Invited");
  EXPECT_EQ(checked_label(pickers::panel_member_sort_menu(pickers::MemberSort::ZToA)), "Z to A");
  EXPECT_EQ(checked_label(pickers::page_limit_menu(24)), "24");
  // 25 is not on offer. Nothing is checked, rather than the nearest entry.
  EXPECT_EQ(checked_label(pickers::page_limit_menu(25)), "");
  EXPECT_EQ(checked_label(pickers::share_resolution_menu(ShareResolution::FullHd)), "Up to 1080p");
  EXPECT_EQ(checked_label(pickers::share_frame_rate_menu(ShareFrameRate::Fps30)), "30 fps");

  const std::vector<DeviceChoice> devices{{"a", "Headset"}, {"b", "Desk mic"}};
  EXPECT_EQ(checked_label(pickers::device_menu(devices, std::nullopt)), "System default");
  // Devices match by id, and the label comes from the current list, so the stored name "renamed"
  // is ignored. An unknown id checks nothing and does not fall back to the system default, which
  // is a row of its own: two devices make three rows.
  EXPECT_EQ(checked_label(pickers::device_menu(devices, DeviceChoice{"b", "renamed"})), "Desk mic");
  EXPECT_EQ(checked_label(pickers::device_menu(devices, DeviceChoice{"z", "Gone"})), "");
  EXPECT_EQ(pickers::device_menu(devices, std::nullopt).size(), 3u);

  EXPECT_TRUE(pickers::space_room_version_menu({}, std::nullopt).empty());
  // Without a chosen version the rows are there but none is checked; without any versions there
  // are no rows at all.
  EXPECT_EQ(checked_label(pickers::space_room_version_menu({"10", "11"}, std::nullopt)), "");
  EXPECT_EQ(checked_label(pickers::space_room_version_menu({"10", "11"}, "11")), "11");
  EXPECT_TRUE(pickers::upgrade_version_menu({}).empty());

  const auto roles = pickers::member_role_menu();
  // A wrong size ends the test here, since the lines below index up to 2. The values run from
  // highest to lowest.
  ASSERT_EQ(roles.size(), 3u);
  EXPECT_EQ(roles[0].value, 100);
  EXPECT_EQ(roles[1].value, 50);
  EXPECT_EQ(roles[2].value, 0);
}

TEST(OptionMenus, HistoryVisibilityLabels) {
  // Each input gives one row in the same order. The comparison is exact: "Joined" with a capital
  // is not recognised and gets the label of "shared", so the last row repeats the first.
  const auto menu = pickers::history_visibility_menu({"shared", "invited", "joined", "world_readable", "Joined"});
  std::vector<std::string> labels;
  for (const auto& e : menu) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Since Selected (All Messages)", "Since Invited", "Since Joined",
                                              "Anyone (World Readable)", "Since Selected (All Messages)"}));
}

TEST(OptionMenus, TheMemberPanelShowsTheChosenFilter) {
  RootState state;
  RoomSummary room;
  room.id = "!r:x";
  // Two joined, one invited and none banned give the titles 2, 1 and 0, which also covers the
  // singular. The state is shared by the cases, so each filter has to replace the one before.
  for (auto [id, membership] : {std::pair{"@a:x", MemberMembership::Joined}, std::pair{"@b:x", MemberMembership::Invited},
                                std::pair{"@c:x", MemberMembership::Joined}}) {
    MemberSummary m;
    m.user_id = id;
    m.membership = membership;
    room.members.push_back(m);
  }
  state.replace_room_list({room});
  state.selected_room_id = "!r:x";
  state.members.visible = true;
  struct Case {
    MemberMembership filter;
    std::string title;
  };
  for (const Case& c : {Case{MemberMembership::Joined, "2 members"}, Case{MemberMembership::Invited, "1 member"},
                        Case{MemberMembership::Banned, "0 members"}}) {
    RootUpdate u(state);
    members::set_member_filter(u, c.filter);
    const MemberListSnapshot s = build_member_list_snapshot(state);
    EXPECT_EQ(s.title, c.title);
    for (const MemberRow& row : s.rows) {
      EXPECT_EQ(row.membership, c.filter);
    }
  }
}

TEST(PanelLabels, CloseButtonsFollowTheirIds) {
  // The wording cannot be had by just replacing dashes in the id: thread-browser becomes "threads"
  // and room-details becomes "conversation details".
  EXPECT_EQ(panels::close_button_label("close-thread-browser"), "Close threads");
  EXPECT_EQ(panels::close_button_label("close-notifications"), "Close notifications");
  EXPECT_EQ(panels::close_button_label("close-room-details"), "Close conversation details");
  EXPECT_EQ(panels::member_count_title(1), "1 member");
  EXPECT_EQ(panels::member_count_title(0), "0 members");
}

TEST(FormField, HeightFollowsTheTextSize) {
  // The height is 38 at 100 percent and scales in proportion: 38 × 0.8 = 30.4 and 38 × 1.6 = 60.8.
  // It is not rounded to whole units.
  EXPECT_DOUBLE_EQ(forms::form_field_height(80), 30.4);
  EXPECT_DOUBLE_EQ(forms::form_field_height(100), 38.0);
  EXPECT_DOUBLE_EQ(forms::form_field_height(160), 60.8);
}

}  // namespace
}  // namespace tovren::ui::overlay_layers_test
