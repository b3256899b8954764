// The direct-input backend and the binding recorder, on devices the test writes key events into.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ptt/evdev_backend.h"
#include "ptt_fixtures.h"

namespace tovren::ptt {
namespace {

using testing::FakeDevice;
using testing::devices_of;
using testing::take_actions;
using testing::take_rest;

constexpr auto P = PttAction::Press;
constexpr auto R = PttAction::Release;

// One key record to write. The value follows the kernel's convention: 1 is a press, 0 a release
// and 2 an autorepeat.
struct Key {
  std::size_t device;  // 0 keyboard, 1 mouse
  unsigned code;
  int value;
};

// Bindings and devices share one held state: Press is sent when the first binding becomes held and
// Release when the last one ends. In the first case KEY_A completes CTRL + A and sends Press,
// BTN_SIDE adds MOUSE4 silently, KEY_A going up leaves MOUSE4 held, and BTN_SIDE going up sends
// Release.
TEST(EvdevBackend, KeyStreamsBecomeOnePressAndOneRelease) {
  struct Case {
    const char* name;
    std::vector<std::string> bindings;
    std::vector<Key> keys;
    std::vector<PttAction> expected;
  };
  // A row may end with a key still down: "CTRL alone is either side" finishes on a held right
  // Ctrl, hence the unmatched last Press.
  const Case cases[] = {
      {"a binding and a second device's button held together",
       {"CTRL + A", "MOUSE4"},
       {{0, KEY_LEFTCTRL, 1}, {0, KEY_A, 1}, {1, BTN_SIDE, 1}, {0, KEY_A, 0}, {1, BTN_SIDE, 0}},
       {P, R}},
      {"extra keys do not matter", {"CTRL + A"}, {{0, KEY_LEFTSHIFT, 1}, {0, KEY_RIGHTCTRL, 1}, {0, KEY_A, 1}, {0, KEY_A, 0}}, {P, R}},
      {"RIGHTCTRL is one side only", {"RIGHTCTRL"}, {{0, KEY_LEFTCTRL, 1}, {0, KEY_LEFTCTRL, 0}, {0, KEY_RIGHTCTRL, 1}, {0, KEY_RIGHTCTRL, 0}}, {P, R}},
      {"CTRL alone is either side", {"CTRL"}, {{0, KEY_LEFTCTRL, 1}, {0, KEY_LEFTCTRL, 0}, {0, KEY_RIGHTCTRL, 1}}, {P, R, P}},
      {"autorepeat sends nothing new", {"F8"}, {{0, KEY_F8, 1}, {0, KEY_F8, 2}, {0, KEY_F8, 2}, {0, KEY_F8, 0}}, {P, R}},
      {"a kernel key name", {"f13"}, {{0, KEY_F13, 1}, {0, KEY_F13, 0}}, {P, R}},
      {"modifier order does not matter", {"CTRL + SPACE"}, {{0, KEY_SPACE, 1}, {0, KEY_LEFTCTRL, 1}, {0, KEY_SPACE, 0}}, {P, R}},
      {"the main key without its modifier", {"CTRL + SPACE"}, {{0, KEY_SPACE, 1}, {0, KEY_SPACE, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, because a device hands its read end to one start and has none left
    // for a second.
    FakeDevice keyboard("/dev/input/event3", testing::kKeyboard), mouse("/dev/input/event5", testing::kMouse);
    PttEventReceiver events;
    StopFlag stop = new_stop_flag();
    ASSERT_TRUE(start_evdev_push_to_talk(c.bindings, events.sender(), stop, devices_of({&keyboard, &mouse})));
    FakeDevice* devices[] = {&keyboard, &mouse};
    // Each device has its own reader, so the order across devices rests on the short pause inside
    // write_key. Without it the two releases in the first case could be handled the other way
    // round.
    for (const Key& k : c.keys) devices[k.device]->write_key(k.code, k.value);
    // The first call returns as soon as the expected number has arrived, and the second catches
    // surplus events. For a row that expects nothing, the first returns at once and the 150 ms
    // wait is the whole check.
    auto got = take_actions(events, c.expected.size());
    auto rest = take_rest(events, std::chrono::milliseconds(150));
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, c.expected);
    stop->store(true);
  }
}

// A key held on a device that disappears never gets a release record, so the backend has to drop
// that device's keys itself or transmission would stay on.
TEST(EvdevBackend, AnUnpluggedDeviceLetsGoOfItsKeys) {
  FakeDevice keyboard("/dev/input/event3", testing::kKeyboard), mouse("/dev/input/event5", testing::kMouse);
  PttEventReceiver events;
  StopFlag stop = new_stop_flag();
  ASSERT_TRUE(start_evdev_push_to_talk({"MOUSE4", "F8"}, events.sender(), stop, devices_of({&keyboard, &mouse})));
  mouse.write_key(BTN_SIDE, 1);
  keyboard.write_key(KEY_F8, 1);
  // Two bindings are held by now, but together they count as one Press.
  EXPECT_EQ(take_actions(events, 1), std::vector<PttAction>{P});
  mouse.unplug();  // F8 is still held on the keyboard: nothing yet
  EXPECT_TRUE(take_rest(events, std::chrono::milliseconds(200)).empty());
  // No release of F8 was written, so the Release below can come only from the device going away.
  keyboard.unplug();
  EXPECT_EQ(take_actions(events, 1), std::vector<PttAction>{R});
  stop->store(true);
}

// The stop flag does not interrupt a reader that is waiting for input; it takes effect once the
// batch being waited for has been handled.
TEST(EvdevBackend, AStoppedReaderEndsAfterItsDevicesNextBatch) {
  FakeDevice keyboard("/dev/input/event3", testing::kKeyboard);
  PttEventReceiver events;
  StopFlag stop = new_stop_flag();
  ASSERT_TRUE(start_evdev_push_to_talk({"F8"}, events.sender(), stop, devices_of({&keyboard})));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader waits in its read
  stop->store(true);
  keyboard.write_key(KEY_F8, 1);  // the batch it was waiting for is still handled
  EXPECT_EQ(take_actions(events, 1), std::vector<PttAction>{P});
  // The reader may have closed its end by now. The suite ignores SIGPIPE, so such a write returns
  // an error instead of ending the test program.
  keyboard.write_key(KEY_F8, 0);
  EXPECT_TRUE(take_rest(events, std::chrono::milliseconds(200)).empty());
}

// The text quotes the binding as the user typed it, while the cause names the token after
// upper-casing: "ctrl + q + x" is quoted unchanged, but its bad modifier is reported as Q. One bad
// binding refuses the whole start, as with F8 next to "-".
TEST(EvdevBackend, BadBindingsAndMissingDevicesAreErrors) {
  struct Case {
    std::vector<std::string> bindings;
    std::string text, cause;
  };
  const Case cases[] = {
      {{"ctrl + q + x"}, "invalid binding 'ctrl + q + x'", "unsupported modifier 'Q'"},
      {{"F8", "-"}, "invalid binding '-'", "'-' cannot be used as a push-to-talk trigger"},
      {{""}, "invalid binding ''", "'' cannot be used as a push-to-talk trigger"},
  };
  for (const Case& c : cases) {
    FakeDevice keyboard("/dev/input/event3", testing::kKeyboard);
    // The default sender has no receiver, which is enough here because the start fails before
    // there is an event to send.
    auto started = start_evdev_push_to_talk(c.bindings, {}, new_stop_flag(), devices_of({&keyboard}));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text, c.text);
    EXPECT_EQ(started.error().causes, std::vector<std::string>{c.cause});
  }
  // A mouse is not read when no binding names a mouse button; nothing readable at all is the same.
  FakeDevice mouse("/dev/input/event5", testing::kMouse);
  auto no_keyboard = start_evdev_push_to_talk({"F8"}, {}, new_stop_flag(), devices_of({&mouse}));
  ASSERT_FALSE(no_keyboard);
  EXPECT_EQ(no_keyboard.error().text, kNoReadableInputDevices);
  auto nothing = start_evdev_push_to_talk({"F8"}, {}, new_stop_flag(), input_device_directory("/nonexistent/input"));
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text, kNoReadableInputDevices);
}

// Side buttons are reported when pressed, but modifiers when let go, so a modifier held as part of
// a longer combination is not reported at the moment it goes down.
TEST(BindingRecorder, SideButtonsOnPressAndSideModifiersOnRelease) {
  FakeDevice keyboard("/dev/input/event3", testing::kKeyboard), mouse("/dev/input/event5", testing::kMouse);
  RecorderReceiver tokens;
  StopFlag stop = new_stop_flag();
  ASSERT_TRUE(record_mouse_button_binding(tokens.sender(), stop, devices_of({&keyboard, &mouse})));
  mouse.write_key(BTN_EXTRA, 1);      // MOUSE5 on the press
  mouse.write_key(BTN_EXTRA, 0);      // nothing
  keyboard.write_key(KEY_LEFTSHIFT, 1);  // nothing on the press
  keyboard.write_key(KEY_LEFTSHIFT, 2);
  keyboard.write_key(KEY_LEFTSHIFT, 0);  // LEFTSHIFT on the release
  // Ordinary keys give no token; this recorder reports side buttons and modifiers.
  keyboard.write_key(KEY_A, 1);
  // There was no press before this release, and it still gives a token: the release record alone
  // is what counts.
  keyboard.write_key(KEY_RIGHTCTRL, 0);
  // Collects until 500 ms pass without a token, so a surplus token would show up in the comparison
  // too.
  std::vector<std::string> got;
  while (auto t = tokens.wait_take(std::chrono::milliseconds(500))) got.push_back(*t);
  std::sort(got.begin(), got.end());  // two devices, two threads
  EXPECT_EQ(got, (std::vector<std::string>{"LEFTSHIFT", "MOUSE5", "RIGHTCTRL"}));
  stop->store(true);
  // The error is a fixed text: it speaks of /dev/input although another directory was given.
  auto none = record_mouse_button_binding(tokens.sender(), new_stop_flag(), input_device_directory("/nonexistent/input"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "no readable keyboard or mouse devices under /dev/input");
}

}  // namespace
}  // namespace tovren::ptt
