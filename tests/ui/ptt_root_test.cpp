// The root view's side of push-to-talk: the backend restarts and which status applies, the global
// events against the call, and the binding editor of the settings window.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/ptt/ptt_handlers.h"
#include "ui/ptt/ptt_settings_snapshot.h"
#include "ui/app/root_services.h"
#include "ui/root/tovren.h"

namespace tovren::ui::ptt_root_test {
namespace {

using tovren::ptt::NumberedBackendStatus;
using tovren::ptt::PttBackendHandle;
using tovren::ptt::PttBackendStatus;

// Push-to-talk is driven here by two routes. Some tests build a whole root view and play its
// backend, answering captured start requests through the status and event senders that came with
// them; others apply the editor and snapshot functions to a bare RootState. The tests with a live
// backend declare Config first, then Restarts, then the root: the root asks for a backend while it
// is being constructed, so the temporary config folder and the replaced service must already be in
// place. Destruction runs in reverse, so the root is gone before either is put back.
struct Config {
  QTemporaryDir dir;
  // Read by the member initializer, so it holds the old value before the constructor body
  // overwrites the variable.
  QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  Config() {
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    QDir().mkpath(dir.filePath(QStringLiteral("tovren")));
  }
  // The body runs before the members are destroyed, so the variable stops naming the temporary
  // folder before QTemporaryDir removes it.
  ~Config() {
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so both
    // end up unset.
    if (previous.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", previous);
  }
};

// The backend starts the root asks for, answered by the test.
struct Restarts {
  // One captured start. The rebinding number has to travel back with the answer, since it tells
  // the root which of its requests a status belongs to.
  struct Request {
    std::vector<std::string> bindings;
    PttBackend backend;
    std::uint64_t rebinding;
    tovren::ptt::PttStatusSender status;
    tovren::ptt::PttEventSender events;
  };
  std::vector<Request> requests;
  // Copied before the constructor body installs the replacement, so the destructor can put back
  // what was there.
  RootServices saved = root_services();
  Restarts() {
    RootServices services;
    // The callback captures this, so the object must stay where it is while installed; the
    // destructor takes the callback out again.
    services.start_push_to_talk_backend = [this](std::vector<std::string> b, tovren::ptt::PttEventSender e, PttBackend k,
                                                 std::uint64_t n, tovren::ptt::PttStatusSender s) {
      // The callback receives the event sender second, but Request keeps it last, so the order
      // here follows the struct and not the parameters.
      requests.push_back({std::move(b), k, n, std::move(s), std::move(e)});
    };
    install_root_services(services);
  }
  ~Restarts() { install_root_services(saved); }
  // Plays backend i reporting that it has started. The returned flag is the one inside the handle
  // sent to the root, so a test can compare it with the root's current worker and see it turn true
  // when the root stops that backend. An index the root never asked for throws from at().
  StopFlag answer(std::size_t i, std::string text) {
    StopFlag flag = tovren::ptt::new_stop_flag();
    requests.at(i).status.send(NumberedBackendStatus{requests[i].rebinding, PttBackendStatus{PttBackendHandle(flag), std::move(text)}});
    return flag;
  }
};

// Request 0 comes from construction, 1 from choosing Portal and 2 from choosing X11. Answering 2
// before 1 makes the outdated answer arrive last, which is the order that could overwrite the
// newer status.
TEST(PttRoot, OnlyTheNewestRestartsStatusAppliesAndEveryReplacedBackendStops) {
  Config config;
  Restarts restarts;
  Tovren root(nullptr, nullptr, false);
  ASSERT_EQ(restarts.requests.size(), 1u);  // the start-up rebinding
  EXPECT_EQ(restarts.requests[0].bindings, std::vector<std::string>{"Ctrl + Space"});
  // The text is set with the request itself, before any backend has answered.
  EXPECT_EQ(root.state().ptt.status_text, "Rebinding push-to-talk...");
  StopFlag first = restarts.answer(0, "Global push-to-talk active.");
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.state().ptt.status_text == "Global push-to-talk active."; }, 2000));
  EXPECT_EQ(root.state().ptt.backend_worker, first);

  root.ptt_settings()->chooseBackend(static_cast<int>(PttBackend::Portal));
  root.ptt_settings()->chooseBackend(static_cast<int>(PttBackend::X11));
  ASSERT_EQ(restarts.requests.size(), 3u);
  EXPECT_TRUE(first->load());  // stopped when the restart began
  EXPECT_EQ(restarts.requests[2].backend, PttBackend::X11);
  // The older restart finishes last: its backend is stopped and its text never shows.
  StopFlag newest = restarts.answer(2, "X11 key grabs require an X11 session.");
  StopFlag older = restarts.answer(1, "Global push-to-talk active (desktop portal).");
  // The late answer must leave the text unchanged, so the text cannot show that it was processed;
  // its stop flag can, and the checks below mean something only after that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return older->load(); }, 2000));
  EXPECT_EQ(root.state().ptt.status_text, "X11 key grabs require an X11 session.");
  EXPECT_EQ(root.state().ptt.backend_worker, newest);
  EXPECT_FALSE(newest->load());
}

// Each event carries its own time, so one that was queued before the call connected can be told
// from one made during it.
TEST(PttRoot, GlobalEventsActOnlyInACallConnectedBeforeThem) {
  Config config;
  Restarts restarts;
  Tovren root(nullptr, nullptr, false);
  auto held = [&] { return root.call_controller().snapshot_call_state().push_to_talk_held; };
  const auto before = std::chrono::steady_clock::now();
  auto send = [&](tovren::ptt::PttAction a, std::chrono::steady_clock::time_point at) {
    // Goes through the sender captured from the start-up request. The fixed wait after it gives
    // the event loop time to deliver the event even when nothing is expected to change and there
    // is no condition to wait for.
    restarts.requests[0].events.send(tovren::ptt::PttEvent{at, a});
    QTest::qWait(50);
  };
  send(tovren::ptt::PttAction::Press, std::chrono::steady_clock::now());
  EXPECT_FALSE(held());  // no call
  QTest::qWait(2);
  root.call_controller().set_call_room_for_test(std::make_pair(std::string("!lounge"), std::string("lounge")), CallPhase::Connected);
  send(tovren::ptt::PttAction::Press, before);  // from before the call connected
  EXPECT_FALSE(held());
  struct Step {
    tovren::ptt::PttAction action;
    bool held_after;
  };
  // The steps share one call, so each starts from the state the last one left. A repeated press
  // stays held, the two toggles switch on and then off, and the final release finds nothing held
  // and leaves it so.
  const Step steps[] = {{tovren::ptt::PttAction::Press, true},  {tovren::ptt::PttAction::Press, true},
                        {tovren::ptt::PttAction::Release, false}, {tovren::ptt::PttAction::Toggle, true},
                        {tovren::ptt::PttAction::Toggle, false},  {tovren::ptt::PttAction::Release, false}};
  for (const Step& s : steps) {
    send(s.action, std::chrono::steady_clock::now());
    EXPECT_EQ(held(), s.held_after) << int(s.action);
  }
}

TEST(PttBindingEditor, RecordingTurnsKeysButtonsAndTokensIntoOneBinding) {
  struct Key {
    bool down;
    std::string key;
    // Filled by position: the first flag is Control and the third is Shift, so {true, false, true}
    // with "f" gives "CTRL + SHIFT + F".
    PttModifiers mods{};
  };
  struct Case {
    const char* name;
    std::vector<Key> keys;
    // Decides what releasing a lone Shift does: without the recorder it becomes "SHIFT" at once,
    // with it the row keeps recording so that the recorder can supply the token.
    bool raw_recorder;
    std::string binding;  // of row 0 afterwards ("old" when unchanged)
    bool still_recording;
  };
  // In the first case Control going down stores nothing, K with the Control flag stores "CTRL + K"
  // and ends the recording, and the later release of Control finds no recording and changes
  // nothing. Modifiers are written in a fixed order and letters in upper case.
  const Case cases[] = {
      {"Control then K", {{true, "Control", {true}}, {true, "K", {true}}, {false, "Control"}}, false, "CTRL + K", false},
      {"Shift+Control+F in any order", {{true, "f", {true, false, true}}}, false, "CTRL + SHIFT + F", false},
      {"Shift alone without the raw recorder", {{true, "Shift"}, {false, "Shift"}}, false, "SHIFT", false},
      {"Shift alone waits for the raw recorder", {{true, "Shift"}, {false, "Shift"}}, true, "old", true},
      {"Super alone is CMD either way", {{true, "Super"}, {false, "Super"}}, true, "CMD", false},
      {"Meta alone is CMD", {{true, "Meta"}, {false, "Meta"}}, false, "CMD", false},
      {"Shift, then F while held", {{true, "Shift"}, {true, "F", {false, false, true}}}, false, "SHIFT + F", false},
      {"Escape keeps the old binding", {{true, "Escape"}}, false, "old", false},
      {"Esc as the window names it", {{true, "Esc"}}, false, "old", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootState state;
    state.settings.push_to_talk_keys = {"old", "F8"};
    state.ptt.binding_recording.row = 0;
    for (const Key& k : c.keys) {
      RootUpdate u(state);
      // A modifier going down may still be followed by another key, so a lone one can become a
      // binding only on release; that is why the two directions call different functions.
      if (k.down) ptt::press_key(u, ptt::KeyPress{k.key, k.mods, false}, CallSnapshot{});
      else ptt::finish_ptt_modifier_recording(u, k.key, c.raw_recorder);
    }
    EXPECT_EQ(state.settings.push_to_talk_keys[0], c.binding);
    EXPECT_EQ(state.ptt.binding_recording.row.has_value(), c.still_recording);
  }
}

// The blocks build on one state, so the rows each one leaves are the starting point of the next.
TEST(PttBindingEditor, RowsAreAddedDeletedAndRecordedFromMouseAndRecorder) {
  RootState state;
  state.settings.push_to_talk_keys = {"F8"};
  {
    RootUpdate u(state);
    ptt::add_push_to_talk_binding(u);
    EXPECT_TRUE(u.effects.empty());  // no restart for an empty row
    EXPECT_TRUE(u.settings_save);
  }
  EXPECT_EQ(state.settings.push_to_talk_keys, (std::vector<std::string>{"F8", ""}));
  {
    RootUpdate u(state);
    ptt::toggle_ptt_recording(u, 0);
    ptt::toggle_ptt_recording(u, 1);  // moves the recording; row 0 unchanged
    ptt::record_ptt_mouse_button(u, 0, "MOUSE5");  // another row's box does nothing
    EXPECT_EQ(state.ptt.binding_recording.row, std::optional<std::size_t>(1));
    ptt::record_ptt_mouse_button(u, 1, "MOUSE5");
    // One effect for the whole block: starting a recording, moving it and the ignored click on row
    // 0 queue nothing.
    EXPECT_EQ(u.effects.size(), 1u);  // the restart
  }
  EXPECT_EQ(state.settings.push_to_talk_keys, (std::vector<std::string>{"F8", "MOUSE5"}));
  EXPECT_FALSE(state.ptt.binding_recording.row);
  {
    RootUpdate u(state);
    ptt::apply_recorded_ptt_token(u, "LEFTCTRL");  // nothing records: dropped
    EXPECT_TRUE(u.effects.empty());
    ptt::toggle_ptt_recording(u, 0);
    ptt::apply_recorded_ptt_token(u, "LEFTCTRL");
  }
  EXPECT_EQ(state.settings.push_to_talk_keys, (std::vector<std::string>{"LEFTCTRL", "MOUSE5"}));
  {
    RootUpdate u(state);
    ptt::toggle_ptt_recording(u, 1);
    // Row 1 is recording when row 0 goes, and "MOUSE5" moves up to index 0. The recording must
    // end, as its index 1 would then lie past the last row.
    ptt::delete_push_to_talk_binding(u, 0);
    ptt::delete_push_to_talk_binding(u, 5);  // gone rows change nothing
  }
  EXPECT_EQ(state.settings.push_to_talk_keys, std::vector<std::string>{"MOUSE5"});
  EXPECT_FALSE(state.ptt.binding_recording.row);
  EXPECT_EQ(state.ptt.status_text, "Rebinding push-to-talk...");
}

TEST(PttRoot, MouseButtonsInTheWindowMatchWholeMouseBindings) {
  Tovren root(nullptr, nullptr, true);
  root.call_controller().set_call_room_for_test(std::make_pair(std::string("!lounge"), std::string("lounge")), CallPhase::Connected);
  auto held = [&] { return root.call_controller().snapshot_call_state().push_to_talk_held; };
  // Lower case on purpose: the back button still matches "mouse4" below, so case does not count.
  root.state().settings.push_to_talk_keys = {"mouse4", "CTRL + MOUSELEFT"};
  ptt::press_mouse_button(root, Qt::ForwardButton, false);
  ptt::press_mouse_button(root, Qt::LeftButton, false);  // a modifier before the token never matches here
  EXPECT_FALSE(held());
  // The binding matches here, so the last argument alone keeps the press from taking hold; the
  // same button with false does press.
  ptt::press_mouse_button(root, Qt::BackButton, true);  // held back for the focused control
  EXPECT_FALSE(held());
  ptt::press_mouse_button(root, Qt::BackButton, false);
  EXPECT_TRUE(held());
  ptt::release_mouse_button(root, Qt::BackButton);
  EXPECT_FALSE(held());
  // Row 1 records while the button pressed next is bound in row 0, so the recording blocks every
  // row's binding and not just its own.
  root.state().ptt.binding_recording.row = 1;  // while recording, the window presses nothing
  ptt::press_mouse_button(root, Qt::BackButton, false);
  EXPECT_FALSE(held());
  EXPECT_EQ(root.state().settings.push_to_talk_keys[1], "CTRL + MOUSELEFT");  // and records nothing
}

// Presses go to the focused control instead of push-to-talk while the quick switcher is open,
// while the message search field has the keyboard with its menu closed, and inside the thread
// browser.
TEST(PttRoot, PressesAreHeldBackForTheSwitcherTheSearchFieldAndTheThreadBrowser) {
  struct Case {
    const char* what;
    std::function<void(RootState&)> open;
    const char* focused;
    bool in_thread_browser;
    bool held_back;
  };
  // Opens the panel without placing the focus, which each case names separately. The field holds
  // presses back only when the panel is open, "search-query" has the focus and no menu is open;
  // the cases below drop one of these at a time.
  auto searching = [](RootState& s) {
    s.main_view = MainView::Conversation;
    s.search_panel.open = true;
  };
  const Case cases[] = {
      {"nothing open", [](RootState&) {}, "composer-input", false, false},
      {"the quick switcher", [](RootState& s) { s.layers.quick_switcher = true; }, "quick-switch-input", false, true},
      {"the search field", searching, "search-query", false, true},
      {"the search field with its menu open",
       [&](RootState& s) { searching(s); s.search_panel.open_menu = SearchMenu::Scope; }, "search-query", false, false},
      {"the search panel, the composer focused", searching, "composer-input", false, false},
      {"inside the thread browser", [](RootState& s) { s.layers.thread_browser = true; }, "thread-browser-list", true, true},
      {"the thread browser open, focus elsewhere", [](RootState& s) { s.layers.thread_browser = true; }, "composer-input", false, false},
  };
  for (const Case& c : cases) {
    RootState state;
    c.open(state);
    EXPECT_EQ(ptt::presses_held_back(state, c.focused, c.in_thread_browser), c.held_back) << c.what;
  }
}

TEST(PttSettingsBlock, RowsStatusBackendAndDelayComeFromTheRoot) {
  RootState state;
  state.settings.push_to_talk_keys = {};
  EXPECT_TRUE(build_ptt_settings_snapshot(state).rows.empty());  // only the "+" button
  // The middle row is both empty and recording, so the label for an empty binding and the
  // recording marks are checked on one row between two plain ones.
  state.settings.push_to_talk_keys = {"CTRL + K", "", "MOUSE4"};
  state.ptt.binding_recording.row = 1;
  state.ptt.status_text = "X11 key grabs require an X11 session.";
  state.settings.push_to_talk_backend = PttBackend::Portal;
  state.settings.ptt_release_delay_ms = 250;
  PttSettingsSnapshot snap = build_ptt_settings_snapshot(state);
  ASSERT_EQ(snap.rows.size(), 3u);
  EXPECT_EQ(snap.rows[0], (PttBindingRowSnapshot{"CTRL + K", false, false, false}));
  EXPECT_EQ(snap.rows[1], (PttBindingRowSnapshot{"Press Edit Keybind", true, true, true}));
  // Differs from the first row's flags in the last one alone, which is false for row 0 and true
  // for the rows after it.
  EXPECT_EQ(snap.rows[2], (PttBindingRowSnapshot{"MOUSE4", false, false, true}));
  EXPECT_EQ(snap.status, "X11 key grabs require an X11 session.");
  EXPECT_EQ(snap.backend_label, "Desktop portal");
  EXPECT_EQ(snap.release_delay_text, "250 ms");
}

TEST(PttSettingsBlock, ChoosingAModeLetsGoOfPushToTalkAndIsSaved) {
  Tovren root(nullptr, nullptr, true);
  root.call_controller().set_call_room_for_test(std::make_pair(std::string("!lounge"), std::string("lounge")), CallPhase::Connected);
  // The key has to take hold first, or the check after the mode change would pass without anything
  // being let go.
  root.press_push_to_talk_from_key(QStringLiteral("Space"), true, false, false, false, false);
  ASSERT_TRUE(root.call_controller().snapshot_call_state().push_to_talk_held);
  root.update([](RootUpdate& u) { ptt::choose_voice_mode(u, VoiceInputMode::VoiceActivity); });
  EXPECT_FALSE(root.call_controller().snapshot_call_state().push_to_talk_held);
  EXPECT_EQ(root.call_controller().snapshot_call_state().voice_input_mode, VoiceInputMode::VoiceActivity);
  // The settings view must report the new mode as well as the call, since the two are read through
  // different objects.
  EXPECT_EQ(root.ptt_settings()->voice_mode(), PttSettingsView::VoiceMode::VoiceActivity);
}

}  // namespace
}  // namespace tovren::ui::ptt_root_test
