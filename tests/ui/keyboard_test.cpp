// The keyboard's rules on the root state: the layer focus stack, the order in which Escape closes
// things, the list keys and the window's activation.
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ui/keyboard/escape_order.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/root/layer_focus_stack.h"
#include "ui/keyboard/main_window_keys.h"
#include "ui/quick_switch/quick_switch_candidates.h"
#include "ui/keyboard/window_activation.h"
#include "ui/app/root_state.h"

namespace tovren::ui::keyboard_test {
namespace {

// Tests the keyboard and focus rules without a window, by calling their functions on a RootState
// or a plain vector. update_layer_focus_stack pairs layer ids with the control that had focus
// before them and returns the control to focus again. dismiss_topmost_overlay handles one Escape
// press: it changes the state, returns whether the key was used and may name a focus_target in the
// update. The switcher keys act on quick_switch, and window activation queues effects. With
// reduced motion a layer closes at once; otherwise it first passes through overlays.closing.
std::vector<std::string> ids(const std::vector<LayerFocusEntry>& stack) {
  std::vector<std::string> out;
  for (const auto& e : stack) out.push_back(e.layer_id);
  return out;
}

// The table shows three outcomes. A top that is not in the stack is pushed with the remembered
// control. A top that lies deeper in the stack pops everything above it, and the control of the
// lowest popped entry is given back. No top empties the stack in the same way.
TEST(LayerFocusStack, GivesBackTheFocusOfTheLayerThatWasOnTop) {
  // Focus handles standing for the controls that had focus at each opening.
  auto before_a = std::make_unique<QQuickItem>(), inside_a = std::make_unique<QQuickItem>(),
       inside_c = std::make_unique<QQuickItem>();
  // top is the topmost open layer at this update, or none, and remember is the control focused at
  // that moment. restore and stack are the expected results, with a null restore meaning that
  // focus is left alone.
  struct Step {
    std::optional<std::string_view> top;
    QQuickItem* remember;
    QQuickItem* restore;
    std::vector<std::string> stack;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In the replaced case A's entry stays under C's although A is closed. Closing C then pops both,
  // and the lower entry yields before_a; C's own entry holds inside_c, a control of the layer that
  // has gone.
  const Case cases[] = {
      {"B over A, B closes: back into A",
       {{"image-viewer", before_a.get(), nullptr, {"image-viewer"}},
        {"image-editor", inside_a.get(), nullptr, {"image-viewer", "image-editor"}},
        {"image-viewer", nullptr, inside_a.get(), {"image-viewer"}}}},
      {"A closes under B: nothing moves",
       {{"image-viewer", before_a.get(), nullptr, {"image-viewer"}},
        {"image-editor", inside_a.get(), nullptr, {"image-viewer", "image-editor"}},
        {"image-editor", inside_c.get(), nullptr, {"image-viewer", "image-editor"}}}},
      {"both close in one update: back to before A",
       {{"image-viewer", before_a.get(), nullptr, {"image-viewer"}},
        {"image-editor", inside_a.get(), nullptr, {"image-viewer", "image-editor"}},
        {std::nullopt, nullptr, before_a.get(), {}}}},
      {"A replaced by C: C pushed, closing C goes back to before A",
       {{"image-viewer", before_a.get(), nullptr, {"image-viewer"}},
        {"room-details-overlay", inside_c.get(), nullptr, {"image-viewer", "room-details-overlay"}},
        {std::nullopt, nullptr, before_a.get(), {}}}},
      {"nothing focused when A opened: nothing to give back",
       {{"image-viewer", nullptr, nullptr, {"image-viewer"}}, {std::nullopt, nullptr, nullptr, {}}}},
      {"no layer and an empty stack", {{std::nullopt, before_a.get(), nullptr, {}}}},
  };
  for (const Case& c : cases) {
    // One stack runs through all steps of a case, because each step builds on the entries left by
    // the one before.
    std::vector<LayerFocusEntry> stack;
    for (const Step& s : c.steps) {
      FocusHandle restore = update_layer_focus_stack(stack, s.top, s.remember);
      EXPECT_EQ(restore.data(), s.restore) << c.what;
      EXPECT_EQ(ids(stack), s.stack) << c.what;
    }
  }
  // A saved control that is gone reads as nothing to give back.
  std::vector<LayerFocusEntry> stack;
  auto gone = std::make_unique<QQuickItem>();
  update_layer_focus_stack(stack, "image-viewer", gone.get());
  // Destroys the control while the stack still refers to it. The entry therefore needs a handle
  // that turns null with the item; a raw pointer would dangle and be returned for focusing.
  gone.reset();
  EXPECT_EQ(update_layer_focus_stack(stack, std::nullopt, nullptr).data(), nullptr);
}

// Escape: which open thing one press closes, whether it is used, and whether the composer then
// takes the keyboard.
TEST(EscapeOrder, ClosesOneThingPerPressInTheFixedOrder) {
  using Open = std::function<void(RootState&)>;
  // In the rows about order, closed checks both that the expected thing is gone and that the next
  // one is still open; the second half is what pins the order. A false handled does not always
  // mean nothing was open: verification and a ringing call keep the key for themselves.
  struct Case {
    const char* what;
    Open open;
    EscapeContext context;
    bool handled;
    std::function<bool(const RootState&)> closed;  // what this press closed (or left alone)
    bool composer_focused;
  };
  // Rows call this before their own changes because it sets main_view, which the settings row then
  // overwrites. The rows capture it by reference, so it has to be declared ahead of the table.
  auto conversation = [](RootState& s) {
    s.replace_room_list({RoomSummary{.id = "!a:x", .name = "a"}});
    s.selected_room_id = "!a:x";
    s.main_view = MainView::Conversation;
  };
  // The rows overlap and so chain the order: the emoji picker goes before the completion, the
  // completion before the room menu, the message and room menus together before the reply target,
  // and the reply target before the open thread. A kit dialog sits between two of our layers: with
  // kit_modal_open the image editor still closes, but the profile popup does not. When a step is
  // moved, the row naming that pair has to change with it.
  const Case cases[] = {
      {"image viewer over the settings view",
       [](RootState& s) { s.layers.image_viewer = true; s.main_view = MainView::Settings; }, {}, true,
       [](const RootState& s) { return !s.layers.image_viewer && s.main_view == MainView::Settings; }, false},
      {"the settings view alone goes back to the conversation",
       [&](RootState& s) { conversation(s); s.main_view = MainView::Settings; }, {}, true,
       [](const RootState& s) { return s.main_view == MainView::Conversation; }, true},
      {"a kit dialog keeps the key even over our layers",
       [](RootState& s) { s.layers.user_profile_popup = true; }, {.kit_modal_open = true}, false,
       [](const RootState& s) { return s.layers.user_profile_popup; }, false},
      {"the image editor still goes before a kit dialog",
       [](RootState& s) { s.layers.image_editor = true; }, {.kit_modal_open = true}, true,
       [](const RootState& s) { return !s.layers.image_editor; }, false},
      {"verification keeps the key and the switcher below it stays",
       [](RootState& s) { s.layers.verification = s.layers.quick_switcher = true; }, {}, false,
       [](const RootState& s) { return s.layers.quick_switcher; }, false},
      {"a ringing call keeps the key and the room menu stays",
       [](RootState& s) { s.sidebar.room_menu_id = "!a:x"; }, {.ringing_call = true}, false,
       [](const RootState& s) { return s.sidebar.room_menu_id.has_value(); }, false},
      {"the profile popup before room settings",
       [](RootState& s) { s.members.profile_popup = UserProfilePopup{}; s.layers.user_profile_popup = true; s.room_settings_room = "!a:x"; },
       {}, true, [](const RootState& s) { return !s.members.profile_popup && s.room_settings_room; }, false},
      {"the pinned panel before the message editor, and the composer takes the keyboard",
       [](RootState& s) { s.room_header.pinned.room_id = "!a:x"; s.layers.message_editor_overlay = true; }, {}, true,
       [](const RootState& s) { return !s.room_header.pinned.room_id && s.layers.message_editor_overlay; }, true},
      {"the device menu of the user widget",
       [](RootState& s) { s.user_widget.open_device_menu = DeviceMenu::Output; s.layers.quick_switcher = true; }, {}, true,
       [](const RootState& s) { return !s.user_widget.open_device_menu && s.layers.quick_switcher; }, false},
      {"the room menu and the scope menu in one press, then the composer",
       [&](RootState& s) { conversation(s); s.sidebar.room_menu_id = "!a:x"; s.sidebar.header_menu_open = true; }, {}, true,
       [](const RootState& s) { return !s.sidebar.room_menu_id && !s.sidebar.header_menu_open; }, true},
      {"the notification popup, without moving the focus",
       [&](RootState& s) { conversation(s); s.sidebar.notification_popup_room = "!a:x"; s.sidebar.room_menu_id = "!a:x"; }, {}, true,
       [](const RootState& s) { return !s.sidebar.notification_popup_room && s.sidebar.room_menu_id; }, false},
      {"room settings leave the focus alone while the settings stay the target",
       [&](RootState& s) { conversation(s); s.room_settings_room = "!a:x"; s.layers.room_settings = true; }, {}, true,
       [](const RootState& s) { return !s.room_settings_room && !s.layers.room_settings; }, true},
      {"a push-to-talk recording stops",
       [&](RootState& s) { conversation(s); s.ptt.binding_recording.row = 0; s.timeline.emoji_picker_target = EmojiPickerTarget{}; }, {}, true,
       [](const RootState& s) { return !s.ptt.binding_recording.row && s.timeline.emoji_picker_target; }, true},
      {"the emoji picker before the completion, its search box emptied, then the composer",
       [&](RootState& s) { conversation(s); s.timeline.emoji_picker_target = EmojiPickerTarget{}; s.timeline.emoji_search = "cat"; },
       {.emoji_completion_open = true}, true,
       [](const RootState& s) { return !s.timeline.emoji_picker_target && s.timeline.emoji_search.empty(); }, true},
      {"the thread list's picker, without moving the focus",
       [&](RootState& s) { conversation(s); s.timeline.thread_pane.emoji_picker_target = EmojiPickerTarget{}; s.sidebar.room_menu_id = "!a:x"; },
       {.emoji_completion_open = true}, true,
       [](const RootState& s) { return !s.timeline.thread_pane.emoji_picker_target && s.sidebar.room_menu_id; }, false},
      {"the composer's completion before the room menu",
       [&](RootState& s) { conversation(s); s.sidebar.room_menu_id = "!a:x"; }, {.emoji_completion_open = true}, true,
       [](const RootState& s) { return s.sidebar.room_menu_id.has_value(); }, true},
      {"the message menu with the room menu, then the composer",
       [&](RootState& s) { conversation(s); s.timeline.message_menu_row = "$m"; s.sidebar.room_menu_id = "!a:x"; s.reply_target = ReplyTarget{"$m", "@b:x", "hi"}; },
       {}, true, [](const RootState& s) { return !s.timeline.message_menu_row && !s.sidebar.room_menu_id && s.reply_target; }, true},
      {"the reply target before the open thread",
       [&](RootState& s) { conversation(s); s.reply_target = ReplyTarget{"$m", "@b:x", "hi"}; s.timeline.thread_pane.thread_root = "$root"; },
       {}, true, [](const RootState& s) { return !s.reply_target && s.timeline.thread_pane.thread_root; }, true},
      {"the composer's mention popup before the quick switcher",
       [&](RootState& s) {
         conversation(s);
         s.composer_completion.query = composer::MentionQuery{};
         s.composer_completion.room_id = "!a:x";
         s.layers.quick_switcher = true;
       },
       {}, true, [](const RootState& s) { return !s.composer_completion.query && s.layers.quick_switcher; }, true},
      {"the search menu before the message editor",
       [&](RootState& s) {
         conversation(s);
         s.search_panel.open = true;
         // The menu belongs to the open panel, and one press closes just the menu: open_menu
         // returns to None while the panel and the message editor stay open.
         s.search_panel.open_menu = SearchMenu::Scope;
         s.layers.message_editor_overlay = true;
       },
       {}, true,
       [](const RootState& s) { return s.search_panel.open_menu == SearchMenu::None && s.search_panel.open && s.layers.message_editor_overlay; },
       false},
      {"the search panel before the reply target, without moving the focus",
       [&](RootState& s) { conversation(s); s.search_panel.open = true; s.reply_target = ReplyTarget{"$m", "@b:x", "hi"}; }, {}, true,
       [](const RootState& s) { return !s.search_panel.open && s.reply_target; }, false},
      {"the open thread closes last",
       [&](RootState& s) { conversation(s); s.timeline.thread_pane.thread_root = "$root"; }, {}, true,
       [](const RootState& s) { return !s.timeline.thread_pane.thread_root; }, true},
      {"nothing open: the key goes on", [&](RootState& s) { conversation(s); }, {}, false,
       [](const RootState&) { return true; }, false},
  };
  for (const Case& c : cases) {
    RootState state;
    state.settings.appearance.reduce_motion = true;  // closes at once, so each press's effect shows here
    c.open(state);
    RootUpdate u(state);
    EXPECT_EQ(dismiss_topmost_overlay(u, c.context), c.handled) << c.what;
    EXPECT_TRUE(c.closed(state)) << c.what;
    // An unset focus_target is not equal to "composer-input", so false covers both no focus move
    // and a move to something else.
    EXPECT_EQ(u.focus_target == std::optional<std::string>("composer-input"), c.composer_focused) << c.what;
  }
}

// Opens four things at once and closes them with four presses on the same state. Reduced motion
// has to be on: otherwise the first press would only start the image viewer's exit, and the second
// would be taken by that same layer.
TEST(EscapeOrder, RepeatedPressesWalkTheOrderUntilNothingIsLeft) {
  RootState state;
  state.settings.appearance.reduce_motion = true;
  state.replace_room_list({RoomSummary{.id = "!a:x", .name = "a"}});
  state.selected_room_id = "!a:x";
  state.main_view = MainView::Conversation;
  state.timeline.thread_pane.thread_root = "$root";
  state.sidebar.room_menu_id = "!a:x";
  state.layers.image_viewer = true;
  state.layers.space_dialog_mode = 3;
  // After each press, what is still open.
  using Left = std::function<bool(const RootState&)>;
  // The first three entries check the thing just closed and the next in line, so a press that
  // closed both neighbours at once would fail as well.
  const std::pair<const char*, Left> presses[] = {
      {"the image viewer", [](const RootState& s) { return !s.layers.image_viewer && s.sidebar.room_menu_id; }},
      {"the room menu", [](const RootState& s) { return !s.sidebar.room_menu_id && s.layers.space_dialog_mode; }},
      {"the space dialog", [](const RootState& s) { return !s.layers.space_dialog_mode && s.timeline.thread_pane.thread_root; }},
      {"the thread", [](const RootState& s) { return !s.timeline.thread_pane.thread_root; }},
  };
  for (const auto& [what, left] : presses) {
    RootUpdate u(state);
    EXPECT_TRUE(dismiss_topmost_overlay(u, {})) << what;
    EXPECT_TRUE(left(state)) << what;
  }
  // The fifth press finds nothing open, and false lets the key go on to others.
  RootUpdate last(state);
  EXPECT_FALSE(dismiss_topmost_overlay(last, {}));
}

// Takes one state from a closed switcher to an open but empty one and then to one with two
// results. The blocks depend on this order, as each builds on what the earlier ones set.
TEST(MainWindowKeys, UpAndDownWrapTheQuickSwitcherAndEnterOpensTheHighlightedRoom) {
  struct Wrap {
    std::size_t s, n;
    bool up;
    std::size_t expected;
  };
  // Up from index 0 of 3 wraps to 2 and from 2 steps to 1; down from 2 of 3 wraps to 0. A single
  // row stays at 0 in both directions.
  for (const Wrap& w : {Wrap{0, 3, true, 2}, Wrap{2, 3, true, 1}, Wrap{2, 3, false, 0}, Wrap{0, 1, false, 0}, Wrap{0, 1, true, 0}})
    EXPECT_EQ(wrap_selection(w.s, w.n, w.up), w.expected) << w.s << " of " << w.n << (w.up ? " up" : " down");

  RootState state;
  state.replace_room_list({RoomSummary{.id = "!a:x", .name = "a"}, RoomSummary{.id = "!b:x", .name = "b"}});
  {
    RootUpdate u(state);
    EXPECT_FALSE(handle_up_key(u)) << "a closed switcher leaves Up to the focused control";
    EXPECT_FALSE(handle_enter_key(u, false));
  }
  state.layers.quick_switcher = true;
  {
    RootUpdate u(state);
    EXPECT_TRUE(handle_down_key(u)) << "an empty switcher still takes the key";
    // There are no results to move through yet, so the key is used up and the highlight stays at
    // 0.
    EXPECT_EQ(state.quick_switch.highlighted, 0u);
  }
  state.settings.appearance.reduce_motion = true;  // the switcher closes without its exit
  // Both candidates point at rooms in the list set above, so Enter has a real room to select.
  state.quick_switch.results = {make_quick_switch_candidate("!a:x", "a", "Channel", "a", {.room_id = "!a:x"}, 0),
                                make_quick_switch_candidate("!b:x", "b", "Channel", "b", {.room_id = "!b:x"}, 0)};
  RootUpdate u(state);
  EXPECT_TRUE(handle_up_key(u));
  // Up from 0 of two results wraps to the last one, index 1. That is !b:x, so the Enter below must
  // open b and not the first room.
  EXPECT_EQ(state.quick_switch.highlighted, 1u);
  EXPECT_TRUE(handle_enter_key(u, false));
  EXPECT_FALSE(state.layers.quick_switcher);
  EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!b:x"));
}

// An effect is queued only when the window is lost while push-to-talk is held: an inactive window
// may never see the key come up, and the held state would last. Losing it with nothing held, or
// gaining it, queues none.
TEST(WindowActivation, LosingTheWindowLetsGoOfAHeldPushToTalk) {
  struct Case {
    bool active, held;
    bool releases;
  };
  for (const Case& c : {Case{false, true, true}, Case{false, false, false}, Case{true, true, false}}) {
    RootState state;
    // Starts from the opposite value, so the check of window_active below proves that the call
    // wrote it.
    state.keyboard.window_active = !c.active;
    CallSnapshot call;
    call.push_to_talk_held = c.held;
    RootUpdate u(state);
    apply_window_activation(u, c.active, call);
    EXPECT_EQ(state.keyboard.window_active, c.active);
    EXPECT_EQ(u.effects.size(), c.releases ? 1u : 0u) << "active " << c.active << ", held " << c.held;
  }
}

// With motion, Escape starts the layer's exit: the layer stays drawn while it closes, and a second
// press during the exit is used by the same layer instead of closing what lies beneath it.
TEST(EscapeOrder, APressDuringAnExitIsTakenByTheClosingLayer) {
  RootState state;
  state.settings.appearance.reduce_motion = false;
  state.layers.image_viewer = true;
  state.sidebar.room_menu_id = "!a:x";
  // The first press starts the exit and the second falls into it. Both must give the same picture:
  // key used, viewer still drawn and closing, room menu untouched.
  for (int press = 0; press < 2; ++press) {
    RootUpdate u(state);
    EXPECT_TRUE(dismiss_topmost_overlay(u, {})) << press;
    EXPECT_TRUE(state.layers.image_viewer) << press;
    EXPECT_TRUE(is_layer_closing(state, "image-viewer")) << press;
    EXPECT_TRUE(state.sidebar.room_menu_id) << press;
  }
  RootUpdate finish(state);
  // Plays the part of the finished exit. The value stored in closing is handed back with the layer
  // id, and at() throws if the entry is missing, so the second press must have left it in place.
  finish_layer_close(finish, "image-viewer", state.overlays.closing.at("image-viewer"));
  EXPECT_FALSE(state.layers.image_viewer);
  // The menu outlives the whole exit, so it takes a further press to close it.
  EXPECT_TRUE(state.sidebar.room_menu_id);
}

}  // namespace
}  // namespace tovren::ui::keyboard_test
