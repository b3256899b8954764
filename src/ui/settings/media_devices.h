// The Voice & Video page's audio devices and microphone test: listing the microphones and speakers
// on the media device worker, the device choosers' texts, saving a choice, and the test that opens
// the chosen devices, plays the microphone back after a second and shows its level.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "call/call_controller.h"
#include "settings/settings_file.h"
#include "ui/app/root_update.h"

namespace tovren::audio {
struct AudioDeviceLists;
struct AudioEngine;
}  // namespace tovren::audio

namespace tovren::ui {
class RootAccess;
}

namespace tovren::ui::settings {

// Numbered as the choosers' element ids number them.
enum class AudioDeviceKind : std::uint8_t { Microphone = 0, Speaker = 1 };

inline constexpr int kMeterBars = 36;
inline constexpr int kMeterGreenBars = 31;  // bars 31 to 35 are amber

// A chooser's closed text: "System default" without a choice, else the choice's name, followed by
// " (unavailable)" when no listing runs and no listed device has the choice's id.
std::string device_chooser_text(const std::optional<DeviceChoice>& choice, const std::vector<DeviceChoice>& devices,
                                bool refreshing);
// An input level as the page shows it: round(clamp(rms × 1000, 0, 100)).
std::uint8_t level_percent(float rms);
// How many of the meter's bars a level lights.
int lit_meter_bars(std::uint8_t level);

// Starts a listing unless one runs.
void refresh_media_devices(RootUpdate& u);
// The root's side of the listing effect: lists on the media device worker, then applies the result.
void start_device_listing(RootAccess& root, std::uint64_t generation);
// The listing's result: dropped when a newer listing started; a failure keeps the old lists.
void apply_device_lists(RootUpdate& u, std::uint64_t generation, Result<audio::AudioDeviceLists> lists);
// A chooser's item: no choice means the system default. Saved; a running test stops when the
// device changes.
void choose_media_device(RootUpdate& u, AudioDeviceKind kind, std::optional<DeviceChoice> choice);
// "Retry audio devices": stops the tests, opens the chosen devices again (also a stream that went
// away although its choice stayed) and lists the devices again.
void retry_audio_devices(RootUpdate& u);

// The volumes and processing switches of `media_preferences` reach a running echo test at once.
void apply_preferences_to_microphone_test(RootState& state);

bool microphone_test_running(const RootState& state);
// The test button: stops a running (or starting) test, else starts the echo test.
void toggle_microphone_test(RootUpdate& u);
// Opens the saved devices on the media device worker; with `echo` the microphone is played back
// after a second, without it only its level is shown. The level test is refused, and shows
// nothing, while a call connects or runs (`call_busy`): the call holds the microphone.
void start_microphone_test(RootUpdate& u, bool echo, bool call_busy = false);
// Whether the call must send nothing of the microphone: from the echo test's start until it stops
// or fails (its playback would reach the call).
bool microphone_test_mutes_call(const RootState& state);
// Ends every device test: the echo test, the level monitor and the camera preview; their devices are
// released on worker threads.
void stop_microphone_test(RootState& state);
// The opened engine, or why it could not open ("Microphone test: " and the reason); dropped (and
// released) when the test moved on, or when a level test finds the call busy.
void microphone_test_opened(RootUpdate& u, std::uint64_t generation, Result<std::shared_ptr<audio::AudioEngine>> engine,
                            bool call_busy = false);
// One 50 ms tick: reads the level; false when the tick's test is over (another started, it was
// stopped, neither the Voice & Video page nor the quick audio menu shows any more, or a level test
// met a busy call).
bool poll_microphone_test(RootUpdate& u, std::uint64_t generation, bool call_busy = false);
// A call that connects or runs.
bool call_busy(const CallSnapshot& call);

}  // namespace tovren::ui::settings
