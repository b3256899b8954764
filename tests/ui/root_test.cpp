// The root view: overlay layer order and focus containment, its inputs, sliders, push-to-talk
// keys, the demo workspace and the call stage and rail snapshots.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "ui/demo/demo.h"
#include "ui/app/overlay_layers.h"
#include "ui/ptt/ptt_handlers.h"
#include "ui/ptt/ptt_keys.h"
#include "ui/call/call_builder.h"
#include "ui/call/call_handlers.h"
#include "ui/rail/rail_builder.h"
#include "ui/app/room_rules.h"
#include "ui/root/tovren.h"
#include "drafts/draft_store.h"
#include "ui/threads/threads_handlers.h"
#include "ui/composer/composer_status.h"
#include "ui/emoji/emoji_use.h"

namespace tovren::ui::root_test {
namespace {

// Each row sets flags on a default LayerStates and compares the one layer id that wins. Rows with
// two or more open layers test the order itself; rows with a single layer test which id a flag
// stands for.
TEST(OverlayLayers, TheTopmostLayerFollowsTheFixedOrder) {
  struct Case {
    const char* what;
    LayerStates states;
    std::optional<std::string_view> top;
  };
  // Takes a lambda that changes a default LayerStates and returns the result by value, so that
  // every row of the table below can state just the flags it turns on.
  auto with = [](auto set) {
    LayerStates s;
    set(s);
    return s;
  };
  // A space_dialog_mode of 0 already counts as open and gives the add-space menu, while 3 gives
  // the dialog. The first row has nothing open, so the field's default must differ from 0; testing
  // the mode for truth would lose the menu.
  const Case cases[] = {
      {"nothing open", {}, std::nullopt},
      {"settings view only", with([](LayerStates& s) { s.settings_view = true; }), "settings-overlay"},
      {"quick switcher over settings", with([](LayerStates& s) { s.settings_view = s.quick_switcher = true; }), "quick-switch-backdrop"},
      {"image viewer over room settings", with([](LayerStates& s) { s.image_viewer = s.room_settings = true; }), "image-viewer"},
      {"editor over everything", with([](LayerStates& s) { s.image_editor = s.video_viewer = s.image_viewer = true; }), "image-editor"},
      {"ringing call over the quick switcher", with([](LayerStates& s) { s.ringing_incoming_call = s.quick_switcher = true; }),
       "incoming-call-layer"},
      {"add-space menu", with([](LayerStates& s) { s.space_dialog_mode = 0; }), "add-space-menu-layer"},
      {"space dialog", with([](LayerStates& s) { s.space_dialog_mode = 3; }), "space-dialog-overlay"},
      {"profile over verification", with([](LayerStates& s) { s.user_profile_popup = s.verification = true; }),
       "user-profile-popup-layer"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and c.what names the
  // row that failed.
  for (const Case& c : cases) EXPECT_EQ(topmost_overlay_layer(c.states), c.top) << c.what;
  EXPECT_EQ(overlay_layer_title("room-details-overlay"), "Conversation details");
  // Adding a layer to the title table or taking one from it means changing this count too.
  EXPECT_EQ(overlay_layer_titles.size(), 16u);
}

// A window with a control outside a layer of three controls, and an empty layer.
struct LayerScene {
  // Declared before the window because members are destroyed in reverse order: the window and its
  // items must go while their engine still exists.
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  // These three pointers are borrowed from the window's object tree. They stay null when the scene
  // fails to load or a name isn't found, so a test asserts the ones it needs before using them.
  QQuickItem* layer = nullptr;
  QQuickItem* sentinel = nullptr;
  QQuickItem* empty = nullptr;

  // Builds the scene from inline QML. ASSERT macros return from the function and can't be used in
  // a constructor, so failures are recorded without stopping, and the tests check the window
  // themselves.
  LayerScene() {
    // Lets the engine find the Tovren module, and with it OverlayLayer, among the compiled-in
    // resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // "outside" and "after" are siblings of the two layers, so focus can start outside either one.
    // The lookups below go by object name: a layer answers to its layerId, and its end item to
    // that id followed by "-focus-end". The URL only serves as the base address of the inline
    // text.
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Tovren
Window {
  width: 400; height: 300; visible: true
  Button { objectName: "outside"; text: "Outside" }
  OverlayLayer {
    layerId: "image-viewer"; title: "Image preview"
    y: 50; width: 400; height: 100
    Row {
      Button { objectName: "first"; text: "1" }
      Button { objectName: "second"; text: "2" }
      Button { objectName: "third"; text: "3" }
    }
  }
  OverlayLayer { layerId: "pins-overlay"; title: "Pinned messages"; y: 200; width: 10; height: 10 }
  Button { objectName: "after"; y: 250; text: "After" }
}
)",
                      QUrl(QStringLiteral("qrc:/scene/Layers.qml")));
    // create() hands over ownership, which the unique_ptr takes. The cast gives null if creation
    // failed or the root object is no window; the component's errors are reported before the early
    // return.
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    for (const auto& e : component.errors()) ADD_FAILURE() << e.toString().toStdString();
    if (!window) return;
    layer = window->findChild<QQuickItem*>(QStringLiteral("image-viewer"));
    sentinel = window->findChild<QQuickItem*>(QStringLiteral("image-viewer-focus-end"));
    empty = window->findChild<QQuickItem*>(QStringLiteral("pins-overlay"));
    // Runs the event loop until the window is on screen, so that the tests move focus in a window
    // that is really shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Gives an empty string when no item has the focus, so a comparison fails with a readable
  // message instead of following a null pointer.
  QString focused() const { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); }
  // Returns null for an unknown name. The tests use the result at once, so a name passed here must
  // occur in the scene above.
  QQuickItem* item(const char* name) const { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); }
};

// Calls cycle_focus_in_layer directly instead of sending key events, so the result depends on that
// function and not on how the window system delivers Tab.
TEST(OverlayLayers, TabStaysInsideTheLayerAndWrapsAtBothEnds) {
  LayerScene scene;
  ASSERT_TRUE(scene.window && scene.layer && scene.sentinel);
  struct Step {
    bool backwards;
    const char* expected;
  };
  // Starting at the last control makes the very first forward step a wrap.
  scene.item("third")->forceActiveFocus(Qt::TabFocusReason);
  // Each step starts where the one before left the focus, so the order matters. Forward goes from
  // third to first, on to third, and wraps again; backwards from first wraps to third, walks down
  // to first, and wraps once more.
  const Step steps[] = {{false, "first"}, {false, "second"}, {false, "third"}, {false, "first"},
                        {true, "third"},  {true, "second"},  {true, "first"},  {true, "third"}};
  for (const Step& s : steps) {
    cycle_focus_in_layer(scene.layer, scene.sentinel, s.backwards);
    EXPECT_EQ(scene.focused().toStdString(), s.expected) << (s.backwards ? "Shift+Tab" : "Tab");
  }
  // From outside the layer, Tab enters it at its first control.
  scene.item("outside")->forceActiveFocus(Qt::TabFocusReason);
  cycle_focus_in_layer(scene.layer, scene.sentinel, false);
  EXPECT_EQ(scene.focused().toStdString(), "first");
}

TEST(OverlayLayers, ALayerWithoutControlsKeepsTheFocusOnItsContainer) {
  LayerScene scene;
  ASSERT_TRUE(scene.window && scene.empty);
  // The end item of the empty layer, which takes part in cycling but must not be left holding the
  // focus.
  QQuickItem* end = scene.window->findChild<QQuickItem*>(QStringLiteral("pins-overlay-focus-end"));
  scene.item("after")->forceActiveFocus(Qt::TabFocusReason);
  // The first pass comes in from the "after" button, outside the layer; the second starts from
  // wherever the first put the focus. In both directions the result has to lie within the layer
  // and not be its end item.
  for (bool backwards : {false, true}) {
    QQuickItem* now = cycle_focus_in_layer(scene.empty, end, backwards);
    EXPECT_TRUE(contains_item(scene.empty, now));
    EXPECT_NE(now, end);
  }
}

// The third constructor argument starts the root in demo mode. For each secret input the test
// types a text, looks for it in every stored text, then takes it and checks that the field is
// empty.
TEST(RootInputs, SecretsAreMaskedNeverKeptAndClearedWhenTaken) {
  Tovren root(nullptr, nullptr, true);
  for (InputName secret : {InputName::RecoverySecret, InputName::AccountPassword, InputName::DevicePassword}) {
    TextInputState* in = root.input(secret);
    ASSERT_NE(in, nullptr) << input_key(secret);
    EXPECT_TRUE(in->masked()) << input_key(secret);
    in->edited(QStringLiteral("hunter2"));
    // Null here means that the input has no stored copy in the state: the typed secret lives in
    // the input object alone.
    EXPECT_EQ(root.kept_text(in), nullptr) << input_key(secret);
    // Looks through all the other inputs as well, which catches a secret field wired to another
    // field's storage. Inputs without stored text are skipped.
    for (TextInputState* other : root.inputs())
      if (const std::string* kept = root.kept_text(other)) EXPECT_NE(*kept, "hunter2") << input_key(secret) << " in " << other->name().toStdString();
    // take_text both returns the text and clears the field, so the value can be taken once, and
    // the next secret in the loop starts with no leftover.
    EXPECT_EQ(in->take_text(), QStringLiteral("hunter2"));
    EXPECT_TRUE(in->text().isEmpty()) << input_key(secret);
  }
  // The seven permission inputs are separate fields, each with its own text.
  root.input(InputName::PowerKick)->edited(QStringLiteral("75"));
  EXPECT_EQ(root.state().room_settings.texts.kick_level, "75");
  EXPECT_EQ(root.state().room_settings.texts.ban_level, "");
  EXPECT_EQ(root.inputs().size(), 34u);  // with the thread filter, the thread reply field, the device and member fields and the event permission editor
}

// The rule is that silence stays at least one below activation, except when both are 0. The slider
// being moved gives way if silence is dragged too high, but also if activation is dragged too low.
TEST(RootSliders, VoiceThresholdsKeepSilenceBelowActivation) {
  struct Case {
    const char* slider;
    double value;
    std::uint8_t activation_before, silence_before;
    std::uint8_t activation, silence;
  };
  // With activation 50, silence 80 is cut to 49. With activation 0 there is no room below, so
  // silence is 0 as well. 20.5 is rounded to 21. Activation 10 over silence 35 is raised to 36,
  // while 70 already lies above 35 and is stored as it is.
  const Case cases[] = {
      {"silence_threshold", 80, 50, 35, 50, 49},
      {"silence_threshold", 80, 0, 0, 0, 0},
      {"silence_threshold", 20.5, 50, 35, 50, 21},
      {"activation_threshold", 10, 50, 35, 36, 35},
      {"activation_threshold", 70, 50, 35, 70, 35},
  };
  for (const Case& c : cases) {
    // A new root for each row, so that no threshold carries over from the row before.
    Tovren root(nullptr, nullptr, true);
    // Written straight into the state, past the sliders and their limits, so the starting pair is
    // exactly the one in the row.
    root.state().settings.voice_activation_threshold = c.activation_before;
    root.state().settings.voice_silence_threshold = c.silence_before;
    root.slider(QString::fromLatin1(c.slider))->change(c.value);
    EXPECT_EQ(root.state().settings.voice_activation_threshold, c.activation) << c.slider << " " << c.value;
    EXPECT_EQ(root.state().settings.voice_silence_threshold, c.silence) << c.slider << " " << c.value;
    // The slider snaps back to the stored value, and the call side receives it.
    double shown = root.slider(QString::fromLatin1(c.slider))->value();
    // The name is wrapped in std::string because comparing two const char pointers would compare
    // addresses, not text. It selects which of the two thresholds this slider shows.
    EXPECT_EQ(shown, std::string(c.slider) == "silence_threshold" ? c.silence : c.activation);
    EXPECT_EQ(root.call_controller().local_audio_state().silence_threshold, c.silence);
  }
  Tovren root(nullptr, nullptr, true);
  // The stored delays are unsigned, so a negative slider value has to be raised to 0 before it is
  // converted; -40 and -1 both end as 0.
  root.slider(QStringLiteral("ptt_release_delay"))->change(-40);
  EXPECT_EQ(root.state().settings.ptt_release_delay_ms, 0u);
  root.slider(QStringLiteral("voice_hold"))->change(-1);
  EXPECT_EQ(root.state().settings.voice_hold_ms, 0u);
  EXPECT_EQ(root.state().settings_save_generation, 0u);  // demo mode never saves
}

// A binding is a text of parts joined by " + ". A press matches when its key is the last part and
// the modifiers held are those named, no more and no fewer.
TEST(PushToTalkKeys, BindingsMatchTheKeyAndExactlyTheirModifiers) {
  struct Case {
    const char* binding;
    const char* key;
    PttModifiers mods;
    bool match;
  };
  // The first modifier flag is Ctrl. An extra modifier, as in the second row, or a missing one, as
  // in the third, spoils the match. Letter case is ignored for the key and the modifier names
  // alike.
  const Case cases[] = {
      {"Ctrl + Space", "Space", {true, false, false, false}, true},
      {"Ctrl + Space", "Space", {true, false, true, false}, false},
      {"Ctrl + Space", "Space", {}, false},
      {"ctrl + space", "SPACE", {true, false, false, false}, true},
      {"Cmd + Alt + F", "f", {false, true, false, true}, true},
      {"F8", "F8", {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(binding_matches_press(c.binding, c.key, c.mods), c.match) << c.binding << " / " << c.key;
  // A looser question than a match: does any part of any binding name this key? Modifiers count
  // too, so "ctrl" is found in "Ctrl + Space".
  EXPECT_TRUE(bindings_mention_key({"Ctrl + Space"}, "ctrl"));
  EXPECT_FALSE(bindings_mention_key({"Ctrl + Space"}, "Alt"));
}

TEST(PushToTalkKeys, TheWindowHoldsPushToTalkOnlyInAConnectedCall) {
  Tovren root(nullptr, nullptr, true);
  // Takes a new snapshot at every call, so each check sees the state after the latest key event.
  auto held = [&] { return root.call_controller().snapshot_call_state().push_to_talk_held; };
  // The arguments are the key, four modifier flags with Ctrl first, and whether this is an
  // automatic repeat. No binding is set in this test, so the built-in one, Ctrl with Space,
  // applies.
  root.press_push_to_talk_from_key(QStringLiteral("Space"), true, false, false, false, false);
  EXPECT_FALSE(held());  // not connected
  // Puts the controller into a connected call by hand, with a room id and name, so no media or
  // network is involved. The same key press that was ignored above now counts.
  root.call_controller().set_call_room_for_test(std::make_pair(std::string("!lounge"), std::string("lounge")), CallPhase::Connected);
  root.press_push_to_talk_from_key(QStringLiteral("Space"), false, false, false, false, false);
  EXPECT_FALSE(held());  // Space alone
  root.press_push_to_talk_from_key(QStringLiteral("Space"), true, false, false, false, false);
  EXPECT_TRUE(held());
  // A press that counts would move this number on. Keeping the value from before the repeat shows
  // that the repeat is dropped entirely, not handled as a second press.
  std::uint64_t generation = root.state().ptt.release_generation;
  root.press_push_to_talk_from_key(QStringLiteral("Space"), true, false, false, false, true);
  EXPECT_EQ(root.state().ptt.release_generation, generation);  // repeats are ignored
  root.release_push_to_talk_from_key(QStringLiteral("Control"));
  EXPECT_TRUE(held());  // not a part of the binding
  // Under the built-in settings the release takes effect at once; the next test sets a delay.
  // Space alone ends the hold, without an event for the modifier.
  root.release_push_to_talk_from_key(QStringLiteral("Space"));
  EXPECT_FALSE(held());
  // In voice activity mode the key has no effect, though the call is still connected and the press
  // is the one accepted earlier.
  root.state().settings.voice_input_mode = VoiceInputMode::VoiceActivity;
  root.press_push_to_talk_from_key(QStringLiteral("Space"), true, false, false, false, false);
  EXPECT_FALSE(held());
}

// A delayed release carries the generation that was current when it was scheduled. When the delay
// ends, it acts only if that number is still current, so a press in between cancels it without
// having to stop a timer.
TEST(PushToTalkKeys, ADelayedReleaseEndsPushToTalkUnlessAPressCameSince) {
  Tovren root(nullptr, nullptr, true);
  root.state().settings.push_to_talk_keys = {"F8"};
  root.state().settings.ptt_release_delay_ms = 40;
  root.call_controller().set_call_room_for_test(std::make_pair(std::string("!lounge"), std::string("lounge")), CallPhase::Connected);
  auto held = [&] { return root.call_controller().snapshot_call_state().push_to_talk_held; };
  auto press = [&] { root.press_push_to_talk_from_key(QStringLiteral("F8"), false, false, false, false, false); };
  press();
  root.release_push_to_talk_from_key(QStringLiteral("F8"));
  EXPECT_TRUE(held());  // until the delay ends
  // Read after the release and before the next press, so it is the number the pending release
  // belongs to.
  const std::uint64_t replaced = root.state().ptt.release_generation;
  press();
  // Calls the end-of-delay handler by hand with the outdated number. The check then doesn't depend
  // on when the real 40 ms timer fires.
  root.update([&](RootUpdate& u) { ptt::release_delay_elapsed(u, replaced); });
  EXPECT_TRUE(held());  // the press since then keeps it
  // This time no press follows, so the real timer ends the hold. qWaitFor runs the event loop and
  // returns as soon as the condition holds; the 5000 ms are just the upper limit.
  root.release_push_to_talk_from_key(QStringLiteral("F8"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !held(); }, 5000));
}

// Works without a root: a RootUpdate changes the RootState it was given and gathers the effects
// and the save request, which can then be inspected without being carried out.
TEST(PushToTalkBackend, AnotherBackendIsBoundAgainAndSavedTheSameOneIsNothing) {
  RootState state;
  state.settings.push_to_talk_backend = PttBackend::Evdev;
  RootUpdate same(state);
  // Choosing the current backend must leave no trace, or each click on the selected entry would
  // rebind the keys and write the settings.
  ptt::choose_backend(same, PttBackend::Evdev);
  EXPECT_TRUE(same.effects.empty());
  EXPECT_FALSE(same.settings_save);
  RootUpdate other(state);
  ptt::choose_backend(other, PttBackend::Portal);
  EXPECT_EQ(state.settings.push_to_talk_backend, PttBackend::Portal);
  EXPECT_EQ(state.ptt.status_text, "Rebinding push-to-talk...");
  EXPECT_EQ(state.status_text, RootState{}.status_text);  // the sign-in status line is not the backend's
  EXPECT_TRUE(other.settings_save);
  EXPECT_EQ(other.effects.size(), 1u);  // the rebind request
}

// Checks the generated messages through their times. Each row lists, for one room position, the
// minute offsets of the messages in order.
TEST(DemoWorkspace, ConversationsAreFixedListsPerRoomPosition) {
  struct Case {
    std::size_t position;
    std::vector<std::uint64_t> minutes;
  };
  // Both ends are included: range(0, 17) gives 18 offsets, the 18 messages that other tests expect
  // in the opened room.
  auto range = [](std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint64_t> v;
    for (auto i = from; i <= to; ++i) v.push_back(i);
    return v;
  };
  // Positions 1 to 4 have lists of their own. Position 0, which is a space, and position 12, past
  // the last of the twelve rooms, both get the general list of twelve messages.
  const Case cases[] = {
      {1, range(0, 17)}, {2, {0, 1, 2, 3, 14, 15}}, {3, {0, 1, 2, 12, 13}}, {4, {0, 1}}, {0, range(0, 11)}, {12, range(0, 11)},
  };
  for (const Case& c : cases) {
    auto messages = demo::demo_room_messages(c.position);
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(messages.size(), c.minutes.size()) << c.position;
    // Timestamps are texts holding milliseconds: a fixed start plus 60000 per minute. Minute 14,
    // for example, gives 1789992840000.
    for (std::size_t i = 0; i < messages.size(); ++i)
      EXPECT_EQ(messages[i].timestamp, std::to_string(1789992000000 + 60000 * static_cast<std::int64_t>(c.minutes[i])));
    // A second call must return equal messages, so neither the clock nor chance may enter into
    // them.
    EXPECT_EQ(messages, demo::demo_room_messages(c.position));
  }
  EXPECT_EQ(demo::demo_member_user_id(4), "@largemouth-bass:demo.tovren.invalid");
  // The last message of the opened room has two reactions, the first of them made up of three
  // events, which gives the demo a count above one to show.
  auto reactions = demo::demo_room_messages(1).back().reactions;
  ASSERT_EQ(reactions.size(), 2u);
  EXPECT_EQ(reactions[0].event_ids.size(), 3u);
}

TEST(DemoWorkspace, StartsInGeneralOfTheReefWithTheMemberPanelOpen) {
  Tovren root(nullptr, nullptr, true);
  const RootState& s = root.state();
  EXPECT_EQ(s.rooms.size(), 12u);
  // Index 0 is the space itself, so the conversation opened at the start is at index 1.
  EXPECT_EQ(s.selected_index(), std::optional<std::size_t>(1));
  EXPECT_EQ(s.scope.space_id, "!reef:demo.tovren.invalid");
  EXPECT_TRUE(s.members.visible);
  EXPECT_EQ(s.session, nullptr);
  EXPECT_EQ(s.rooms[0].children.back(), "!off-topic:demo.tovren.invalid");
  // The state and the timeline object are counted separately: the messages must not only be stored
  // but must also have reached the view.
  EXPECT_EQ(root.state().timeline.messages->size(), 18u);
  EXPECT_EQ(root.timeline()->message_count(), 18);
  EXPECT_EQ(root.user_widget()->snapshot().display_name, "trout");
  EXPECT_NE(root.user_widget()->snapshot().avatar, nullptr);
}

// The first half checks what the constructor seeded; the second seeds again over a changed
// selection and expects replacement, both in the state and on disk.
TEST(DemoWorkspace, RoomsImagesAndPicturesAreSeededAndASecondSeedingReplacesThem) {
  Tovren root(nullptr, nullptr, true);
  // A reference to the live state, so the checks after the second seeding see the new contents
  // without fetching it again.
  RootState& s = root.state();
  const std::string d = ":demo.tovren.invalid";
  // Spaces are unencrypted and have no members or parents. Every other room is encrypted, has five
  // members and belongs to exactly one parent.
  for (const RoomSummary& r : s.rooms) {
    SCOPED_TRACE(r.id);
    if (r.kind == RoomKind::Space) {
      EXPECT_FALSE(r.encrypted);
      EXPECT_TRUE(r.members.empty());
      EXPECT_TRUE(r.parents.empty());
    } else {
      EXPECT_TRUE(r.encrypted);
      EXPECT_EQ(r.members.size(), 5u);
      ASSERT_EQ(r.parents.size(), 1u);
    }
  }
  // The order is compared as well as the contents, because the children are kept as a list.
  EXPECT_EQ(s.rooms[0].children, (std::vector<std::string>{"!general" + d, "!games" + d, "!creative" + d, "!lounge" + d,
                                                            "!off-topic" + d}));
  EXPECT_EQ(s.rooms[6].parents, std::vector<std::string>{"!workshop" + d});
  EXPECT_EQ(s.rooms[10].parents, std::vector<std::string>{"!tovren" + d});
  EXPECT_EQ(s.rooms[4].participant_names, (std::vector<std::string>{"blobfish", "grouper", "eel"}));
  EXPECT_EQ(s.rooms[2].unread, 4u);
  EXPECT_EQ(s.rooms[2].highlights, 2u);
  EXPECT_EQ(s.rooms[1].unread, 0u);  // opened by the seeding
  for (const char* key : {"demo:fish-0", "demo:fish-1", "demo:fish-2", "demo:fish-3", "demo:fish-4", "demo:workshop", "demo:tovren"})
    EXPECT_TRUE(s.loaded_images->contains(key)) << key;
  EXPECT_FALSE(s.session);
  EXPECT_TRUE(s.status_text.empty());

  // The image cache maps a key to a file path. The key is the event id for a picture, and the
  // event id with ":link-preview:0" added for the cover of its first link.
  const QString first_picture = QString::fromStdString(s.image_cache->files.at("$demo-landscape"));
  const QString first_cover = QString::fromStdString(s.image_cache->files.at("$demo-guide:link-preview:0"));
  EXPECT_TRUE(first_picture.endsWith(QStringLiteral("/mountains.png")));
  EXPECT_TRUE(first_cover.endsWith(QStringLiteral("/game-cover.png")));
  EXPECT_TRUE(QFile::exists(first_picture));
  EXPECT_TRUE(QFile::exists(first_cover));

  // Moves away from room 1 first; otherwise finding room 1 selected after the second seeding would
  // prove nothing.
  root.select_room_at(2);
  root.update([](RootUpdate& u) { demo::seed_demo_workspace(u); });
  EXPECT_EQ(s.rooms.size(), 12u);
  EXPECT_EQ(s.selected_index(), std::optional<std::size_t>(1));
  // Still 18 and not 36: the messages are replaced, not appended.
  EXPECT_EQ(s.timeline.messages->size(), 18u);
  const QString second_picture = QString::fromStdString(s.image_cache->files.at("$demo-landscape"));
  // The second seeding writes to another folder, so a path remembered from the first no longer
  // leads to a picture.
  EXPECT_NE(second_picture, first_picture);
  EXPECT_TRUE(QFile::exists(second_picture));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(first_picture).absolutePath()));  // the earlier folder is gone
}

// The pictures go in the session's runtime folder, which the session's end empties, so that a demo
// ended by a signal leaves nothing behind in the system's temporary folder.
TEST(DemoWorkspace, ThePicturesAreWrittenInTheSessionsRuntimeFolder) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  // The XDG convention for a runtime folder is access by its owner alone, mode 0700. Setting it
  // here makes the temporary folder meet that condition.
  ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
  // The variable must be set before the root is made, since the constructor already writes the
  // pictures. From here to its restoring only EXPECT is used: an ASSERT would return early and
  // leave the changed variable to later tests.
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QString picture;
  {
    // The inner block ends the root while its runtime folder still exists, so the check after it
    // sees the root's own tidying and not that of QTemporaryDir.
    Tovren root(nullptr, nullptr, true);
    picture = QString::fromStdString(root.state().image_cache->files.at("$demo-landscape"));
    // Only the beginning of the path is compared, because what follows the last dash differs from
    // one folder to the next.
    EXPECT_TRUE(picture.startsWith(runtime.path() + QStringLiteral("/tovren-demo-"))) << picture.toStdString();
    EXPECT_TRUE(QFile::exists(picture));
  }
  EXPECT_FALSE(QFile::exists(picture));  // the folder goes with the demo
  // qgetenv returns an empty value for an unset variable, so an empty one is restored by unsetting
  // it.
  if (previous.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
  else qputenv("XDG_RUNTIME_DIR", previous);
}

// The window starts the build before the root exists; the root's seeding takes it, and a later
// seeding builds anew.
TEST(DemoWorkspace, ABuildStartedBeforeTheRootIsSeededOnceAndALaterSeedingBuildsAnew) {
  // Begins the build ahead of the root. The seeding in the constructor below must then end in the
  // same workspace as without this call.
  demo::start_building_demo_workspace();
  Tovren root(nullptr, nullptr, true);
  RootState& s = root.state();
  EXPECT_EQ(s.rooms.size(), 12u);
  EXPECT_EQ(s.selected_index(), std::optional<std::size_t>(1));
  const QString first_picture = QString::fromStdString(s.image_cache->files.at("$demo-landscape"));
  EXPECT_TRUE(QFile::exists(first_picture));

  // The prepared build has been used up by now. A different picture path shows that this seeding
  // made its own and didn't hand out the first one again.
  root.update([](RootUpdate& u) { demo::seed_demo_workspace(u); });
  const QString second_picture = QString::fromStdString(s.image_cache->files.at("$demo-landscape"));
  EXPECT_NE(second_picture, first_picture);
  EXPECT_TRUE(QFile::exists(second_picture));
}

// Makes a room with the fixed id "!r:x", the id that the call snapshots in these tests use for
// "this room". Participants are the people in the room's call; members are separate and are named
// @m0:x, @m1:x and so on, so the two groups never overlap.
RoomSummary room_with(RoomKind kind, std::vector<std::string> participants, std::size_t members) {
  RoomSummary room;
  room.id = "!r:x";
  room.kind = kind;
  room.participant_ids = std::move(participants);
  for (std::size_t i = 0; i < members; ++i) room.members.push_back({MemberMembership::Joined, "@m" + std::to_string(i) + ":x", "m" + std::to_string(i), std::nullopt, MemberPresence::Online, 0});
  return room;
}

TEST(CallStageSnapshot, TilesAndStatusFollowTheCallAndTheRoom) {
  RootState root;
  root.own_user_id = "@me:x";
  root.own_display_name = "me";
  CallSnapshot idle;
  CallSnapshot connecting;
  connecting.phase = CallPhase::Connecting;
  connecting.call_room_id = "!r:x";
  // Media identities are a user id with a device after it, "@a:x:DEV1", while the room lists plain
  // user ids. The builder has to bring the two together.
  CallSnapshot with_a = connecting;  // @a:x's media are in the call's media room, @b:x's are not
  with_a.media_room_identities = {"@a:x:DEV1"};
  struct Case {
    const char* what;
    RoomSummary room;
    CallSnapshot call;
    std::size_t tiles;
    std::string status;
  };
  // In the call, the tiles are the own one, the participants, then members in text rooms and
  // direct chats, up to 16. Thirty members thus give 16 tiles, and a direct chat with two members
  // gives 3, or 4 with a listed participant. The connected count is the own user plus the
  // participants whose media are present: 2 with @a:x, else 1. The own id listed as a participant
  // adds no second tile.
  const Case cases[] = {
      {"text room, not in its call", room_with(RoomKind::Text, {}, 3), idle, 0, ""},
      {"text room while connecting", room_with(RoomKind::Text, {}, 30), connecting, 16, "Waiting for others to join…"},
      {"direct chat, alone in the call", room_with(RoomKind::Direct, {}, 2), connecting, 3, "Ringing…"},
      {"voice channel with two, not in it", room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0), idle, 2, "2 in this channel"},
      {"voice channel with two, in it, one in its media", room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0), with_a, 3, "2 connected"},
      {"voice channel with two, in it, none in its media", room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0), connecting, 3, "1 connected"},
      {"direct chat whose peer's media are elsewhere", room_with(RoomKind::Direct, {"@b:x"}, 2), with_a, 4, "Ringing…"},
      {"own id listed as participant", room_with(RoomKind::Voice, {"@me:x"}, 0), connecting, 1, "1 connected"},
      {"empty voice channel", room_with(RoomKind::Voice, {}, 0), idle, 0, "No one is here yet"},
  };
  for (const Case& c : cases) {
    CallStageSnapshot s = build_call_stage_snapshot(root, c.room, c.call);
    EXPECT_EQ(s.tiles.size(), c.tiles) << c.what;
    EXPECT_EQ(s.status_text, c.status) << c.what;
    // The own tile leads only while the user is in this room's call; outside it the list may be
    // empty, and front() would be undefined.
    if (s.in_call) {
      EXPECT_EQ(s.tiles.front().name, "me (you)") << c.what;
    }
  }
  // A display name of blanks counts as none. The name then comes from the user id, "@me:x", and so
  // is still "me".
  root.own_display_name = " ";
  CallStageSnapshot s = build_call_stage_snapshot(root, room_with(RoomKind::Voice, {}, 0), connecting);
  EXPECT_EQ(s.tiles.front().name, "me (you)");

  // In the call, a member's tile connects once their media are in the media room; outside the
  // call the channel's people show as they are listed.
  s = build_call_stage_snapshot(root, room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0), with_a);
  // Stops the test if a tile is missing, as the indexes below rely on the own tile at 0, @a:x at 1
  // and @b:x at 2.
  ASSERT_EQ(s.tiles.size(), 3u);
  EXPECT_TRUE(s.tiles[1].joined) << "@a:x is in the media room";
  EXPECT_FALSE(s.tiles[1].connecting);
  EXPECT_FALSE(s.tiles[2].joined) << "@b:x has only a membership";
  EXPECT_TRUE(s.tiles[2].connecting);
  s = build_call_stage_snapshot(root, room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0), idle);
  for (const CallTile& t : s.tiles) EXPECT_TRUE(t.joined && !t.connecting) << t.element_id;
}

// The bar's face: the controls only in this room's call (also while it connects), the join
// button outside any call, neither while in another room's call; a failed join of this room only.
TEST(CallBarSnapshot, TheFaceFollowsWhoseCallTheUserIsIn) {
  RootState root;
  CallSnapshot idle;
  CallSnapshot here;
  here.phase = CallPhase::Connecting;
  here.call_room_id = "!r:x";
  here.deafened = true;
  here.effective_mute = true;
  CallSnapshot elsewhere = here;
  elsewhere.call_room_id = "!other:x";
  // A failure is matched to the bar by its room id, and the room name goes into the title. The
  // same failure for "!other:x" must therefore not appear in this room's bar.
  const std::optional<CallError> failed_here = CallError{{}, 7, "!r:x", "Lounge", "Could not join the call: no focus"};
  const std::optional<CallError> failed_elsewhere = CallError{{}, 7, "!other:x", "Hall", "Could not join the call: no focus"};
  struct Case {
    const char* what;
    RoomKind kind;
    CallSnapshot call;
    std::optional<CallError> error;
    bool shown, in_this_call, in_another_call, failure;
  };
  // In the text room row with no call, the failure is for this very room, yet neither the bar nor
  // the failure shows: a text room gets the bar only through its own call.
  const Case cases[] = {
      {"voice channel, no call", RoomKind::Voice, idle, std::nullopt, true, false, false, false},
      {"voice channel, its call connecting", RoomKind::Voice, here, std::nullopt, true, true, false, false},
      {"voice channel, another call", RoomKind::Voice, elsewhere, std::nullopt, true, false, true, false},
      {"voice channel, its join failed", RoomKind::Voice, idle, failed_here, true, false, false, true},
      {"voice channel, another room's join failed", RoomKind::Voice, idle, failed_elsewhere, true, false, false, false},
      {"text room, no call", RoomKind::Text, idle, failed_here, false, false, false, false},
      {"text room, its call", RoomKind::Text, here, std::nullopt, true, true, false, false},
  };
  for (const Case& c : cases) {
    const CallBarSnapshot s = build_call_bar_snapshot(root, room_with(c.kind, {}, 0), c.call, c.error);
    EXPECT_EQ(s.shown, c.shown) << c.what;
    EXPECT_EQ(s.in_this_call, c.in_this_call) << c.what;
    EXPECT_EQ(s.in_another_call, c.in_another_call) << c.what;
    EXPECT_EQ(s.failure.has_value(), c.failure) << c.what;
    if (s.failure) {
      EXPECT_EQ(s.failure->title, "Could not join Lounge") << c.what;
    }
  }
  // A direct chat or text room by who is in its call: the join face shows in a direct chat only
  // while someone else is in it (the user's own membership alone is no call to join).
  root.own_user_id = "@me:x";
  struct PeopleCase {
    const char* what;
    RoomKind kind;
    std::vector<std::string> in_call;
    CallSnapshot call;
    bool shown, in_another_call;
  };
  // Each room here has two members, so the rows differ in who is in the call and not in who is in
  // the room. The same participant that brings up the bar in a direct chat leaves it hidden in a
  // text room.
  const PeopleCase people[] = {
      {"direct chat, the other person in its call", RoomKind::Direct, {"@bob:x"}, idle, true, false},
      {"direct chat, only the user's own membership", RoomKind::Direct, {"@me:x"}, idle, false, false},
      {"direct chat, nobody in its call", RoomKind::Direct, {}, idle, false, false},
      {"direct chat, the other person in it, the user elsewhere", RoomKind::Direct, {"@bob:x"}, elsewhere, true, true},
      {"text room, others in its call", RoomKind::Text, {"@bob:x"}, idle, false, false},
  };
  for (const PeopleCase& c : people) {
    const CallBarSnapshot s = build_call_bar_snapshot(root, room_with(c.kind, c.in_call, 2), c.call, std::nullopt);
    EXPECT_EQ(s.shown, c.shown) << c.what;
    EXPECT_FALSE(s.in_this_call) << c.what;
    EXPECT_EQ(s.in_another_call, c.in_another_call) << c.what;
    if (s.shown) {
      EXPECT_EQ(s.room_id, "!r:x") << c.what << ": the join goes to the chat's call";
    }
  }
  // Deafened without muting: both controls read as on.
  const CallBarSnapshot deafened = build_call_bar_snapshot(root, room_with(RoomKind::Voice, {}, 0), here, std::nullopt);
  EXPECT_TRUE(deafened.muted);
  EXPECT_TRUE(deafened.deafened);
  // A share still starting in the connected call: the bar shows its cancel control, not a running share.
  CallSnapshot starting = here;
  starting.phase = CallPhase::Connected;
  starting.screen_share_starting = true;
  const CallBarSnapshot share = build_call_bar_snapshot(root, room_with(RoomKind::Voice, {}, 0), starting, std::nullopt);
  EXPECT_TRUE(share.screen_share_starting);
  EXPECT_FALSE(share.screen_sharing);
}

// The chat toggle and the call area's size: a voice channel's call area always fills the body and
// has no toggle; a text room's or direct chat's fills it only in its own call with the chat hidden.
TEST(CallBarSnapshot, TheChatToggleAndTheFilledBodyFollowTheRoomKindTheCallAndTheFlag) {
  RootState root;
  CallSnapshot idle;
  CallSnapshot here;
  here.phase = CallPhase::Connected;
  here.call_room_id = "!r:x";
  CallSnapshot elsewhere = here;
  elsewhere.call_room_id = "!other:x";
  struct Case {
    const char* what;
    RoomKind kind;
    CallSnapshot call;
    bool hidden;
    bool toggle, fills;
  };
  // The flag may still be set from an earlier call. It has an effect only in a text room's or
  // direct chat's own call; without one, or during another room's call, the conversation must stay
  // visible, so nothing fills the body.
  const Case cases[] = {
      {"voice channel, no call", RoomKind::Voice, idle, false, false, true},
      {"voice channel, its call", RoomKind::Voice, here, false, false, true},
      {"voice channel, its call, flag set", RoomKind::Voice, here, true, false, true},
      {"text room, its call", RoomKind::Text, here, false, true, false},
      {"text room, its call, chat hidden", RoomKind::Text, here, true, true, true},
      {"direct chat, its call, chat hidden", RoomKind::Direct, here, true, true, true},
      {"text room, no call, flag set", RoomKind::Text, idle, true, false, false},
      {"text room, another room's call, flag set", RoomKind::Text, elsewhere, true, false, false},
  };
  for (const Case& c : cases) {
    CallBar bar;
    // The last argument is the flag that the chat is hidden. The bar derives its toggle, its
    // tooltip and whether it fills the body from this one snapshot.
    bar.set_snapshot(build_call_bar_snapshot(root, room_with(c.kind, {}, 0), c.call, std::nullopt, c.hidden));
    EXPECT_EQ(bar.chat_toggle_shown(), c.toggle) << c.what;
    EXPECT_EQ(bar.fills_body(), c.fills) << c.what;
    // The tooltip names what a click would do, so it says "Show" while the chat is hidden. Its
    // text is compared only where the toggle is shown.
    if (c.toggle) {
      EXPECT_EQ(bar.chat_hidden(), c.hidden) << c.what;
      EXPECT_EQ(bar.chat_toggle_tooltip(), c.hidden ? QStringLiteral("Show call chat") : QStringLiteral("Hide call chat")) << c.what;
    }
  }
}

// The banner of a failed join offers the room's permission settings only when the homeserver refused
// the call membership; its click opens them on the Permissions tab while the room is listed, and
// does nothing once the room has left the list. The join face of a direct chat whose call the
// other person is in is the bar without the stage.
TEST(CallBarSnapshot, APermissionFailureOffersTheRoomsPermissionsWhileTheRoomIsListed) {
  RootState root;
  root.own_user_id = "@me:x";
  CallSnapshot idle;
  // The last field of the error says whether the membership was refused. The failure itself shows
  // in both cases; only the offer of the permission settings depends on the field.
  for (const bool denied : {true, false}) {
    const CallError error{{}, 7, "!r:x", "Lounge", "Could not join the call: refused", denied};
    CallBar bar;
    bar.set_snapshot(build_call_bar_snapshot(root, room_with(RoomKind::Voice, {}, 0), idle, error));
    EXPECT_TRUE(bar.failure_shown()) << denied;
    EXPECT_EQ(bar.failure_permissions_shown(), denied);
  }

  Tovren window(nullptr, nullptr, true);
  // Replaces the demo's rooms with the single room "!r:x", so that "!gone:x" is certain not to be
  // listed.
  window.state().replace_room_list({room_with(RoomKind::Voice, {}, 0)});
  // The missing room comes first: after the successful call the layer would be open already, and a
  // wrongly opened one couldn't be told apart.
  window.update([](RootUpdate& u) { call::open_failure_permissions(u, "!gone:x"); });
  EXPECT_FALSE(window.state().layers.room_settings) << "a room no longer listed";
  EXPECT_FALSE(window.state().room_settings_room);
  window.update([](RootUpdate& u) { call::open_failure_permissions(u, "!r:x"); });
  EXPECT_TRUE(window.state().layers.room_settings);
  EXPECT_EQ(window.state().room_settings_room, std::optional<std::string>("!r:x"));
  EXPECT_EQ(window.state().room_settings.tab, 2) << "Permissions";

  CallSnapshot here;
  here.phase = CallPhase::Connected;
  here.call_room_id = "!r:x";
  struct Case {
    const char* what;
    RoomKind kind;
    std::vector<std::string> in_call;
    CallSnapshot call;
    bool stage;
  };
  // All four rows show the bar. The first, a direct chat the user hasn't joined, has no stage;
  // joining the same call, as in the second row, brings it.
  const Case cases[] = {
      {"direct chat, the other person in its call", RoomKind::Direct, {"@bob:x"}, idle, false},
      {"direct chat, the user in its call", RoomKind::Direct, {"@bob:x"}, here, true},
      {"voice channel, no call", RoomKind::Voice, {}, idle, true},
      {"text room, its call", RoomKind::Text, {}, here, true},
  };
  for (const Case& c : cases) {
    CallBar bar;
    bar.set_snapshot(build_call_bar_snapshot(root, room_with(c.kind, c.in_call, 2), c.call, std::nullopt));
    EXPECT_TRUE(bar.shown()) << c.what;
    EXPECT_EQ(bar.stage_shown(), c.stage) << c.what;
  }
}

// The stage's order: the shared screens first (the own, then each remote source by its key, named
// after the sharer whether or not the room lists them), then the own tile, the participants and the
// members that fill the stage; screens count towards the 16 tiles, and another room's stage shows
// none of the call's screens.
TEST(CallStageSnapshot, SharedScreensLeadThenThePeopleInTheirOrder) {
  RootState root;
  root.own_user_id = "@me:x";
  root.own_display_name = "me";
  // One small picture serves for all the shares, since the test looks at which tiles exist and
  // never at their contents.
  const auto image = std::make_shared<const QImage>(4, 4, QImage::Format_RGB32);
  root.call_video.screen_share = image;
  root.call_video.remote_screen_shares = {{"@a:x:DEV1", image}, {"@z:x:DEV9", image}};
  CallSnapshot call;
  call.phase = CallPhase::Connected;
  call.call_room_id = "!r:x";
  call.screen_sharing = true;
  call.media_room_identities = {"@a:x:DEV1", "@b:x:DEV2"};
  const auto ids_of = [](const CallStageSnapshot& s) {
    std::vector<std::string> ids;
    for (const CallTile& t : s.tiles) ids.push_back(t.element_id);
    return ids;
  };

  RoomSummary voice = room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0);
  // Gives @a:x a display name through the member list. @b:x stays a participant without a member
  // entry, and @z:x appears nowhere in the room, which covers the fallback to the user id in the
  // screen's name.
  voice.members.push_back({MemberMembership::Joined, "@a:x", "Ada", std::nullopt, MemberPresence::Online, 0});
  CallStageSnapshot s = build_call_stage_snapshot(root, voice, call);
  EXPECT_EQ(ids_of(s), (std::vector<std::string>{"screen-@me:x", "screen-@a:x:DEV1", "screen-@z:x:DEV9", "participant-@me:x",
                                                 "participant-@a:x", "participant-@b:x"}));
  ASSERT_EQ(s.tiles.size(), 6u);
  EXPECT_EQ(s.tiles[0].name, "me's screen");
  EXPECT_EQ(s.tiles[1].name, "Ada's screen");
  EXPECT_EQ(s.tiles[2].name, "@z:x's screen") << "a sharer the room does not list";
  // A screen tile counts as joined from the start and carries no speaking or muted mark; those
  // belong to the tiles of people.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(s.tiles[i].joined) << i;
    EXPECT_FALSE(s.tiles[i].active) << i;
    EXPECT_FALSE(s.tiles[i].muted) << i;
  }
  EXPECT_EQ(s.status_text, "3 connected") << "screens are no people";

  // A text room of 30 members: three screens, the own tile and twelve members make the 16.
  s = build_call_stage_snapshot(root, room_with(RoomKind::Text, {}, 30), call);
  ASSERT_EQ(s.tiles.size(), 16u);
  EXPECT_EQ(s.tiles[2].element_id, "screen-@z:x:DEV9");
  EXPECT_EQ(s.tiles[3].element_id, "participant-@me:x");
  EXPECT_EQ(s.tiles[4].element_id, "participant-@m0:x");
  // Members start at index 4, so the last place, 15, goes to @m11:x, and @m12:x to @m29:x are left
  // out.
  EXPECT_EQ(s.tiles[15].element_id, "participant-@m11:x");

  // Another voice channel while the call is here: its people only.
  CallSnapshot elsewhere = call;
  elsewhere.call_room_id = "!other:x";
  // The own tile is missing too, not just the screens, because the user isn't in this room's call.
  s = build_call_stage_snapshot(root, voice, elsewhere);
  EXPECT_EQ(ids_of(s), (std::vector<std::string>{"participant-@a:x", "participant-@b:x"}));
}

// Speaking marks: a participant heard speaking (any of their devices), and the own tile while the
// microphone transmits; being in the call is not speaking.
TEST(CallStageSnapshot, SpeakingMarksFollowTheCallMedia) {
  RootState root;
  root.own_user_id = "@me:x";
  CallSnapshot call;
  call.phase = CallPhase::Connected;
  call.call_room_id = "!r:x";
  call.participant_identities = {"@a:x:DEV1", "@b:x:DEV2"};
  // Only the second person is speaking. The match has to get from "@b:x:DEV2" to the tile of
  // "@b:x", while being listed as a participant, as @a:x is, must not be enough.
  call.speaking_identities = {"@b:x:DEV2"};
  CallStageSnapshot s = build_call_stage_snapshot(root, room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0), call);
  ASSERT_EQ(s.tiles.size(), 3u);
  EXPECT_FALSE(s.tiles[0].active) << "own tile";
  EXPECT_FALSE(s.tiles[1].active) << "@a:x is in the call, silent";
  EXPECT_TRUE(s.tiles[2].active) << "@b:x is heard";
  // The own tile takes its mark from this separate flag and not from the list of speaking
  // identities.
  call.speaking = true;
  s = build_call_stage_snapshot(root, room_with(RoomKind::Voice, {"@a:x", "@b:x"}, 0), call);
  EXPECT_TRUE(s.tiles[0].active) << "own tile while transmitting";
}

// The rail marks the scope the window shows, also while nothing is open in it (a space just
// made, the direct messages without chats): the empty view belongs to the current scope.
TEST(ServerRailSnapshot, TheShownScopeIsMarkedAlsoWithNothingOpen) {
  using Kind = NavigationScope::Kind;
  // At most one of the three marks is set in a row. The invitations keep the home mark, but the
  // discover page takes the mark from the space even though the scope is still that space.
  struct Case {
    const char* what;
    NavigationScope scope;
    MainView view;
    bool home, direct, space;
  } cases[] = {
      {"home, nothing open", {Kind::Home, {}}, MainView::Home, true, false, false},
      {"home, a conversation", {Kind::Home, {}}, MainView::Conversation, true, false, false},
      {"home, the invitations", {Kind::Home, {}}, MainView::Invitations, true, false, false},
      {"direct, nothing open", {Kind::Direct, {}}, MainView::Home, false, true, false},
      {"a space, nothing open", {Kind::Space, "!s:x"}, MainView::Home, false, false, true},
      {"a space, a conversation", {Kind::Space, "!s:x"}, MainView::Conversation, false, false, true},
      {"a space, the discover page", {Kind::Space, "!s:x"}, MainView::Directory, false, false, false},
  };
  for (const Case& c : cases) {
    RootState root;
    // The room list must contain the space, or the rail would have no item for it and the check of
    // its mark nothing to look at.
    RoomSummary space;
    space.id = "!s:x";
    space.kind = RoomKind::Space;
    root.replace_room_list({space});
    root.scope = c.scope;
    root.main_view = c.view;
    ServerRailSnapshot s = build_server_rail_snapshot(root, CallSnapshot{});
    EXPECT_EQ(s.home_active, c.home) << c.what;
    EXPECT_EQ(s.direct_active, c.direct) << c.what;
    ASSERT_EQ(s.space_items.size(), 1u);
    EXPECT_EQ(s.space_items[0].current, c.space) << c.what;
  }
}

TEST(ServerRailSnapshot, DirectChatsWithActivityAreStackedAndHeightIsArithmetic) {
  RootState root;
  root.own_user_id = "@me:x";
  // Makes a direct chat between the user and one other person. id + 1 skips the leading "!" of the
  // literal, so "!a:x" has the partner "@a:x".
  auto direct = [](const char* id, std::uint64_t unread, std::uint64_t highlights) {
    RoomSummary r;
    r.id = id;
    r.kind = RoomKind::Direct;
    r.unread = unread;
    r.highlights = highlights;
    r.members = {{MemberMembership::Joined, "@me:x", "me", std::nullopt, MemberPresence::Online, 0},
                 {MemberMembership::Joined, std::string("@") + (id + 1), "", std::nullopt, MemberPresence::Online, 0}};
    return r;
  };
  RoomSummary space;
  space.id = "!s:x";
  space.kind = RoomKind::Space;
  // "!a:x" has the most unread messages but is the open chat. "!b:x" has an unread message and
  // "!c:x" only a highlight, which makes two visible chats.
  root.replace_room_list({direct("!a:x", 2, 0), direct("!b:x", 1, 0), direct("!c:x", 0, 1), space});
  root.main_view = MainView::Conversation;
  root.scope = {NavigationScope::Kind::Direct, {}};
  root.selected_room_id = "!a:x";
  for (bool update : {false, true}) {
    root.rail.update_available = update;
    ServerRailSnapshot s = build_server_rail_snapshot(root, CallSnapshot{});
    // An available update puts one more 48-high entry above the chats, which moves everything
    // below it down by that much.
    float offset = update ? 48 : 0;
    ASSERT_EQ(s.direct_items.size(), 3u);
    EXPECT_FALSE(s.direct_items[0].shown);  // the open chat is left out
    // The open chat keeps its place in the list but takes up no height, so the second item stands
    // at the first position, 108, and the third 48 lower.
    EXPECT_EQ(s.direct_items[1].y, offset + 108);
    EXPECT_EQ(s.direct_items[2].y, offset + 156);  // highlights alone count as activity
    // A fixed 117, two visible chats at 48 each and one space at 48 make 261, or 309 with the
    // update entry. A new entry or another spacing in the rail has to be reflected in this sum.
    EXPECT_EQ(s.height, offset + 117 + 48 * 2 + 48);
    EXPECT_EQ(s.space_items.front().y, offset + 117 + 96);
    EXPECT_TRUE(s.direct_active);
  }
  RootState invited;
  RoomSummary invite;
  invite.id = "!i:x";
  invite.kind = RoomKind::Invite;
  // The largest possible value makes the sum of two invitations overflow if their highlights were
  // added. The expected count of 2 shows that each invitation counts as one, whatever it holds.
  invite.highlights = std::numeric_limits<std::uint64_t>::max();
  invited.replace_room_list({invite, invite});
  // Both entries started with the same id. After the second is renamed, the list is set again, so
  // that whatever replace_room_list works out from the ids matches the two distinct ones.
  invited.rooms[1].id = "!j:x";
  invited.replace_room_list(invited.rooms);
  ScopeActivity home = scope_activity(invited, {NavigationScope::Kind::Home, {}});
  EXPECT_TRUE(home.unread);
  EXPECT_EQ(home.highlights, 2u);
  // Invitations count towards the activity of the home scope but not towards the rail's total of
  // highlights.
  EXPECT_EQ(build_server_rail_snapshot(invited, CallSnapshot{}).total_highlights, 0u);
  EXPECT_TRUE(build_server_rail_snapshot(invited, CallSnapshot{}).signed_out);
}

TEST(QuickReactions, MostUsedFirstThenRecentOrder) {
  std::vector<std::string> recent = {"A", "B", "C", "D"};
  // B and D tie at 5 uses and keep their order in the recent list. A has no count and fills the
  // third place as the most recent of the rest; C is dropped, as three are returned.
  EXPECT_EQ(quick_reactions(recent, {{"B", 5}, {"D", 5}}), (std::vector<std::string>{"B", "D", "A"}));
  EXPECT_EQ(quick_reactions({"A"}, {}), std::vector<std::string>{"A"});
  EXPECT_TRUE(quick_reactions({}, {}).empty());
  LiveSettings settings;
  // Records e0 to e32, one more than the list keeps. The newest goes to the front and the oldest,
  // e0, falls off the end.
  for (int i = 0; i < 33; ++i) ui::record_emoji_use(settings, "e" + std::to_string(i));
  EXPECT_EQ(settings.recent_emojis.size(), 32u);
  EXPECT_EQ(settings.recent_emojis.front(), "e32");
  // Using an emoji that is already listed moves it to the front and doesn't add a second entry.
  // Its count goes to 2: once in the loop and once here.
  ui::record_emoji_use(settings, "e10");
  EXPECT_EQ(settings.recent_emojis.front(), "e10");
  EXPECT_EQ(std::count(settings.recent_emojis.begin(), settings.recent_emojis.end(), "e10"), 1);
  EXPECT_EQ(settings.emoji_use_counts["e10"], 2u);
}

}  // namespace
}  // namespace tovren::ui::root_test

namespace tovren::ui::root_test {
namespace {

// Points the settings at a temporary folder for as long as it lives. Declare it before the root,
// so that the root is destroyed before the variable is put back and the folder removed.
struct TempConfig {
  QTemporaryDir dir;
  // A member initializer runs before the constructor's body, so the old value is read before it is
  // overwritten.
  QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  TempConfig() {
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    // The folder has to exist because the test writes the settings file itself, and QFile doesn't
    // create missing folders.
    QDir().mkpath(dir.filePath(QStringLiteral("tovren")));
  }
  // Restoring in the destructor also covers a test that an ASSERT ends early.
  ~TempConfig() {
    if (previous.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", previous);
  }
  QString settings_path() const { return dir.filePath(QStringLiteral("tovren/settings.toml")); }
};

TEST(RootSettings, DemoModeReadsNoSettingsFileAndNormalStartAppliesIt) {
  TempConfig config;
  // Whatever the file holds, the demo keeps the built-in values and never writes.
  {
    QFile file(config.settings_path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Both values differ from the built-in ones, so reading the file by mistake would show:
    // voice_hold_ms would be 900 instead of 250.
    file.write("voice_hold_ms = 900\nptt_release_delay_ms = 5000\n");
  }
  // The file is closed at the end of each block, so what was written has reached it before it is
  // read back for the comparison.
  QByteArray before;
  {
    QFile file(config.settings_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    before = file.readAll();
  }
  Tovren demo_root(nullptr, nullptr, true);
  EXPECT_EQ(demo_root.state().settings.voice_hold_ms, 250u);
  demo_root.ptt_settings()->chooseBackend(static_cast<int>(PttBackend::X11));
  EXPECT_EQ(demo_root.state().settings.push_to_talk_backend, PttBackend::X11);  // takes effect
  EXPECT_EQ(demo_root.state().settings_save_generation, 0u);                      // but is not saved
  QFile file(config.settings_path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

TEST(RootSettings, ChoosingTheSameBackendChangesNothingAndANewOneRequestsOneSave) {
  TempConfig config;
  // The third argument is false here, a normal start, in which a change of settings does ask for a
  // save.
  Tovren root(nullptr, nullptr, false);
  QSignalSpy rebinds(&root, &Tovren::pushToTalkRebindRequested);
  // There is no settings file in the new folder, so the backend is still the default, Automatic,
  // and this choice is no change.
  root.ptt_settings()->chooseBackend(static_cast<int>(PttBackend::Automatic));
  EXPECT_EQ(rebinds.count(), 0);
  EXPECT_EQ(root.state().settings_save_generation, 0u);
  // Two real changes in a row: each emits one rebind request and moves the save generation on by
  // one, so neither is merged with or lost to the other.
  root.ptt_settings()->chooseBackend(static_cast<int>(PttBackend::Portal));
  root.ptt_settings()->chooseBackend(static_cast<int>(PttBackend::Evdev));
  EXPECT_EQ(rebinds.count(), 2);
  EXPECT_EQ(root.state().settings_save_generation, 2u);
  EXPECT_EQ(root.state().ptt.status_text, "Rebinding push-to-talk...");
}

}  // namespace
}  // namespace tovren::ui::root_test

namespace tovren::ui::root_test {
namespace {

// The root awaits a started request after the step that queued it has ended; the applier and
// what it holds must still be there when the outcome comes.
TEST(RootUpdateStep, AnOutcomeThatArrivesAfterTheStepIsAppliedWithWhatTheHandlerGaveIt) {
  Tovren root(nullptr, nullptr, true);
  // The parameters are taken by value because they are then kept in the coroutine's own frame. A
  // reference could point to something gone by the time the sleep ends.
  auto later = [](SessionHandle session, std::string text) -> QCoro::Task<Outcome<std::string>> {
    // The delay makes sure that update() has returned before there is an outcome to apply.
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return Outcome<std::string>{std::move(session), 7, std::move(text)};
  };
  auto held = std::make_shared<std::string>("held");
  // Watches the string without keeping it alive, so it expires as soon as the last owner goes.
  std::weak_ptr<std::string> watch = held;
  root.update([&](RootUpdate& u) {
    // start takes a name, a function that begins the request and the applier for its outcome. The
    // string is moved into the applier, which leaves the applier as its only owner; the watch
    // therefore tells whether the applier still exists.
    u.start("later", [later, session = u.state.session] { return later(session, " arrived"); },
            [held = std::move(held)](RootUpdate& next, std::string&& value, std::uint64_t generation) {
              next.state.status_text = *held + value + " " + std::to_string(generation);
            });
  });
  EXPECT_FALSE(watch.expired()) << "the applier went with the step while its request was running";
  EXPECT_TRUE(QTest::qWaitFor([&] { return root.state().status_text.ends_with(" arrived 7"); }, 10000))
      << root.state().status_text;
  // The whole text shows that all three parts arrived: "held" from the applier's capture, "
  // arrived" from the request and 7, the generation the outcome carried.
  EXPECT_EQ(root.state().status_text, "held arrived 7");
}

TEST(RootConstruction, NormalStartLoadsTheSavedAccountsAndStopsTheLoadingIndicator) {
  QTemporaryDir home;
  QByteArray old_home = qgetenv("HOME"), old_data = qgetenv("XDG_DATA_HOME"), old_config = qgetenv("XDG_CONFIG_HOME");
  // All three variables are redirected before the root is made, so it finds neither the saved
  // accounts nor the settings of the person running the test.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  {
    Tovren root(nullptr, nullptr, false);
    // Loading runs in the background and needs the event loop, so the flag is still set right
    // after construction. It clears only during the wait below.
    EXPECT_TRUE(root.state().loading_saved_accounts);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root.state().loading_saved_accounts; }, 10000));
    EXPECT_EQ(root.state().status_text, "Choose a saved account or sign in below");
    EXPECT_TRUE(root.state().saved_accounts.accounts.empty());
    EXPECT_EQ(root.state().main_view, MainView::Home);  // no session: the home view
  }
  // The root has ended with the block above, so nothing of it sees the restored variables.
  qputenv("HOME", old_home);
  old_data.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", old_data);
  old_config.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", old_config);
}

}  // namespace
}  // namespace tovren::ui::root_test

namespace tovren::ui::root_test {
namespace {

TEST(RootTyping, TheOwnRowShowsTheBadgeWhileTheUserTypesInTheListsRoom) {
  Tovren root(nullptr, nullptr, true);
  const std::string room = *root.state().selected_room_id;
  // Looks for the user's own row in the current snapshot and returns false if there is none, so a
  // missing row fails the positive checks.
  auto own_row_typing = [&] {
    for (const auto& row : root.member_list()->snapshot().rows)
      if (row.user_id == root.state().own_user_id) return row.typing;
    return false;
  };
  // The count before any change. After two equal calls it may be higher by one only, since the
  // second changes nothing.
  int renders = root.member_list()->render_count();
  root.set_own_typing(room, true);
  EXPECT_TRUE(own_row_typing());
  root.set_own_typing(room, true);  // again: no refresh
  EXPECT_EQ(root.member_list()->render_count(), renders + 1);
  // The end of typing in another room must not clear the badge of the room whose members are
  // listed.
  root.set_own_typing("!elsewhere:x", false);
  EXPECT_TRUE(own_row_typing());
  root.set_own_typing(room, false);
  EXPECT_FALSE(own_row_typing());
}

// A correction of a thread's message that failed shows in the thread's composer, with its retry;
// the room's composer shows it not.
TEST(ThreadComposerStatus, AFailedCorrectionOfAThreadsMessageShowsInTheThreadsComposer) {
  Tovren root(nullptr, nullptr, true);
  const std::string room = *root.state().selected_room_id;
  QueuedEdit failed;
  // The thread root is what assigns the correction to the thread's composer; the event id names
  // the message inside the thread that was to be corrected.
  failed.original_transaction_id = "tovren-thread-fix";
  failed.body = "Friends-only lobby, code in a minute";
  failed.event_id = "$demo-20";
  failed.error = "Original message sent, but the correction failed: M_FORBIDDEN";
  failed.thread_root = "$demo-16";
  DraftArchive archive;
  archive.edits[room] = {failed};
  root.update([&](RootUpdate& u) {
    // The store is replaced before the thread is opened, in the same step, so that the thread's
    // composer finds the failed correction when it is built. The archive is passed in directly,
    // and the path is one that isn't expected to exist.
    u.state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), archive);
    threads::open_thread_for_row(u, "$demo-16");
  });
  ASSERT_TRUE(root.state().timeline.thread_pane.thread_root);
  // The card is made of the transaction id, the error and the corrected text, in that order, taken
  // over from the queued edit unchanged.
  const std::vector<composer::CorrectionCard> expected{{"tovren-thread-fix", failed.error, failed.body, true}};
  EXPECT_EQ(root.thread_composer()->snapshot().status.corrections, expected);
  EXPECT_TRUE(root.composer()->snapshot().status.corrections.empty());
}

}  // namespace
}  // namespace tovren::ui::root_test
