// Which backend starts where, and what its status line says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ptt/backend_selection.h"
#include "ptt/evdev_backend.h"
#include "ptt_fixtures.h"

namespace tovren::ptt {
namespace {

using testing::FakeDevice;
using testing::ScopedEnv;
using testing::devices_of;

// The four variables that describe a desktop session, set for one scope. Creating one before the
// backend starts keeps the session the tests run in from deciding the result; nullopt stands for a
// variable that is not set.
struct Session {
  ScopedEnv wayland, type, desktop, flatpak;
  Session(std::optional<std::string> wayland_display, std::optional<std::string> session_type, std::optional<std::string> desktop_,
          std::optional<std::string> flatpak_id)
      : wayland("WAYLAND_DISPLAY", std::move(wayland_display)),
        type("XDG_SESSION_TYPE", std::move(session_type)),
        desktop("XDG_CURRENT_DESKTOP", std::move(desktop_)),
        flatpak("FLATPAK_ID", std::move(flatpak_id)) {}
};

// Built from kNoReadableInputDevices so that it follows the wording there; two rows below use it,
// the Flatpak one with a further sentence.
const std::string kNoDevicesStatus = std::string("evdev push-to-talk unavailable: ") + kNoReadableInputDevices +
                                     ". Global hold-to-talk requires readable input devices.";

TEST(PttBackendSelection, WithoutABackendTheStatusSaysWhy) {
  // A directory that does not exist, so the keyboards of the machine running the test cannot make
  // a backend start.
  BackendEnvironment no_devices{input_device_directory("/nonexistent/input"), std::chrono::milliseconds(300)};
  struct Case {
    const char* name;
    std::vector<std::string> bindings;
    PttBackend backend;
    std::optional<std::string> wayland_display, session_type, desktop, flatpak;
    std::string status;
  };
  // Each row gives name, bindings, backend, the four variables in the order of Session, and the
  // whole status text. The last row needs a session bus without a portal, or none at all.
  const Case cases[] = {
      {"no bindings", {}, PttBackend::Automatic, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "No push-to-talk bindings configured; add one below."},
      {"niri without readable devices", {"F8"}, PttBackend::Automatic, "wayland-0", "wayland", "niri", std::nullopt, kNoDevicesStatus},
      {"direct input chosen in a Flatpak", {"F8"}, PttBackend::Evdev, std::nullopt, std::nullopt, std::nullopt, "org.tovren.Tovren",
       kNoDevicesStatus + " The Flatpak includes device access, but the host user must still be in the `input` group."},
      {"X11 grab in Wayland", {"F8"}, PttBackend::X11, "wayland-0", "wayland", std::nullopt, std::nullopt,
       "X11 key grabs require an X11 session."},
      {"portal outside Wayland", {"F8"}, PttBackend::Portal, "wayland-0", std::nullopt, std::nullopt, std::nullopt,
       "Desktop portal hotkeys require a Wayland session."},
      {"portal chosen, only mouse bindings", {"MOUSE4"}, PttBackend::Portal, "wayland-0", "wayland", std::nullopt, std::nullopt,
       "Desktop portal hotkey unavailable: all bindings are mouse buttons, which the portal cannot grab; enable the evdev backend."},
      {"X11 grab, only mouse bindings", {"MOUSE4"}, PttBackend::Automatic, std::nullopt, "x11", std::nullopt, std::nullopt,
       "Global push-to-talk unavailable: no keyboard bindings configured (mouse buttons need the evdev backend). No global backend is "
       "active."},
      {"automatic portal with no portal on the bus", {"F8"}, PttBackend::Automatic, "wayland-0", "wayland", std::nullopt, std::nullopt,
       "Global push-to-talk unavailable: portal session creation failed."},
  };
  for (const Case& c : cases) {
    // Names the row in a failure; as the checks are EXPECT, the remaining rows still run.
    SCOPED_TRACE(c.name);
    Session session(c.wayland_display, c.session_type, c.desktop, c.flatpak);
    PttEventReceiver events;
    PttBackendStatus status = start_push_to_talk_backend(c.bindings, events.sender(), c.backend, no_devices);
    EXPECT_FALSE(status.handle);
    EXPECT_EQ(status.text, c.status);
  }
}

TEST(PttBackendSelection, DirectInputStartsAndSaysHowItWasChosen) {
  PttEventReceiver events;
  // The same backend reached by choice and automatically: the text differs only in the ending ";
  // selected automatically".
  for (auto [backend, text] : {std::pair{PttBackend::Evdev, std::string("Global push-to-talk active (evdev; works everywhere, including niri and mouse buttons)")},
                               std::pair{PttBackend::Automatic, std::string("Global push-to-talk active (evdev; works everywhere, including niri "
                                                                            "and mouse buttons); selected automatically")}}) {
    // The desktop variable is a list separated by colons; niri stands second here, so comparing
    // the whole value with "niri" would miss it.
    Session niri("wayland-0", "wayland", "GNOME:niri", std::nullopt);
    // Declared before the status, so it is destroyed after the handle and outlives the backend
    // that reads from it.
    FakeDevice keyboard("/dev/input/event3", testing::kKeyboard);
    PttBackendStatus status = start_push_to_talk_backend({"F8"}, events.sender(), backend, {devices_of({&keyboard})});
    ASSERT_TRUE(status.handle);
    EXPECT_EQ(status.text, text);
    // Value 1 is a key press and 0 a release, as in evdev events.
    keyboard.write_key(KEY_F8, 1);
    EXPECT_EQ(testing::take_actions(events, 1), std::vector<PttAction>{PttAction::Press});
  }
}

TEST(PttBackendSelection, OnX11TheKeyGrabStartsWithTheMouseNote) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  Session x11("wayland-0", std::nullopt, std::nullopt, std::nullopt);  // WAYLAND_DISPLAY alone is not Wayland
  PttEventReceiver events;
  // A mixed list still starts: F10 can be grabbed, and MOUSE4 only adds the note. With MOUSE4
  // alone no backend starts, as the table above shows.
  PttBackendStatus status = start_push_to_talk_backend({"MOUSE4", "F10"}, events.sender(), PttBackend::Automatic);
  ASSERT_TRUE(status.handle);
  EXPECT_EQ(status.text, "Global push-to-talk active. Mouse-button bindings need the evdev backend (Linux settings).");
  // Checked so that a missing or failing xdotool shows up here and not as missing actions below.
  ASSERT_EQ(std::system("xdotool keydown F10 keyup F10"), 0);
  EXPECT_EQ(testing::take_actions(events, 2), (std::vector<PttAction>{PttAction::Press, PttAction::Release}));
}

TEST(PttBackendSelection, ABackendStartedForNobodyIsStoppedAgain) {
  Session niri("wayland-0", "wayland", "niri", std::nullopt);
  // On the heap so that it can go away before its sender, which is still passed on below.
  PttStatusReceiver* receiver = new PttStatusReceiver;
  PttStatusSender sender = receiver->sender();
  delete receiver;  // nobody listens any more
  FakeDevice keyboard("/dev/input/event3", testing::kKeyboard);
  PttEventReceiver events;
  // Called directly on the test's own thread, with a status sender whose receiver is already gone.
  run_push_to_talk_backend_thread({"F8"}, events.sender(), PttBackend::Evdev, 1, sender, {devices_of({&keyboard})});
  // The backend it started was stopped again: its reader ends after the next batch.
  keyboard.write_key(KEY_F8, 1);
  // This press may still come through, since the reader ends only after it; whatever arrives is
  // dropped and not checked.
  testing::take_rest(events, std::chrono::milliseconds(200));
  // A release and a new press would both give actions if a reader were still running, so silence
  // for 200 ms shows that it has ended.
  keyboard.write_key(KEY_F8, 0);
  keyboard.write_key(KEY_F8, 1);
  EXPECT_TRUE(testing::take_rest(events, std::chrono::milliseconds(200)).empty());
}

}  // namespace
}  // namespace tovren::ptt
