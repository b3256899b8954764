// Device identifiers, stream health and the media device worker.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <qcorotask.h>

#include <latch>
#include <thread>

#include "audio/streams.h"
#include "desktop/devices.h"

using namespace tovren::audio;
using clock_type = std::chrono::steady_clock;

TEST(DeviceIds, ParseHostWordAndDevicePart) {
  // Only the first colon separates, so "alsa:hw:CARD=PCH,DEV=0" keeps "hw:CARD=PCH,DEV=0" as its
  // device. An empty device part still parses. The host and device of a failing row are not
  // compared.
  struct Case { const char* id; bool ok; HostKind host; const char* device; const char* error; };
  const Case cases[] = {
      {"PulseAudio:alsa_input.usb", true, HostKind::PulseAudio, "alsa_input.usb", ""},
      {"alsa:hw:CARD=PCH,DEV=0", true, HostKind::Alsa, "hw:CARD=PCH,DEV=0", ""},
      {"alsa:", true, HostKind::Alsa, "", ""},
      {"default", false, HostKind::Alsa, "", "failed to parse device ID \"default\": expected \"host:device_id\" format"},
      {"Jack:system", false, HostKind::Alsa, "", "host \"Jack\" is not supported on this platform"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto parsed = parse_device_id(c.id);
    // Settles which side of the result exists before either is read.
    ASSERT_EQ(parsed.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(parsed->first, c.host);
      EXPECT_EQ(parsed->second, c.device);
    } else {
      EXPECT_EQ(parsed.error().text, c.error);
    }
  }
}

TEST(DeviceIds, MonitorSourcesAndBufferSizes) {
  // Only a PulseAudio name ending in ".monitor", dot included, counts as a monitor; the same
  // ending on an ALSA device does not.
  EXPECT_FALSE(is_not_monitor_device({HostKind::PulseAudio, "speakers.monitor", "", true, false}));
  EXPECT_FALSE(is_not_monitor_device({HostKind::PulseAudio, ".monitor", "", true, false}));
  EXPECT_TRUE(is_not_monitor_device({HostKind::PulseAudio, "monitor", "", true, false}));
  EXPECT_TRUE(is_not_monitor_device({HostKind::Alsa, "loop.monitor", "", true, false}));
  EXPECT_EQ(device_choice_for({HostKind::PulseAudio, "mic", "Desk mic", true, false}),
            (tovren::DeviceChoice{"pulseaudio:mic", "Desk mic"}));
  const AudioDevice pulse{HostKind::PulseAudio, "x", "", true, false};
  struct Case { std::uint32_t rate, frames; };
  // The buffer is 10 ms, the rate divided by 100 and cut to whole frames: 44100 gives 441 and 150
  // gives 1.
  for (const Case c : {Case{48000, 480}, Case{44100, 441}, Case{16000, 160}, Case{8000, 80}, Case{150, 1}})
    EXPECT_EQ(buffer_frames_for(pulse, c.rate), c.frames) << c.rate;
  EXPECT_EQ(buffer_frames_for({HostKind::Alsa, "default", "", true, true}, 48000), std::nullopt);
}

TEST(DeviceIds, EntriesNameTheDeviceByItsDescription) {
  struct Case {
    const char* description;
    const char* shown;
  };
  // Only the first line is shown, without a trailing carriage return. A null or empty description,
  // or one whose first line is empty, falls back to the device name.
  const Case cases[] = {
      {"HDA Intel PCH, ALC892 Analog\nFront speakers", "HDA Intel PCH, ALC892 Analog"},
      {"USB Audio\r\nDefault Audio Device", "USB Audio"},
      {"Loopback\r", "Loopback"},
      {"One line", "One line"},
      {"", "hw:CARD=PCH,DEV=0"},
      {nullptr, "hw:CARD=PCH,DEV=0"},
      {"\nOnly a second line", "hw:CARD=PCH,DEV=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(alsa_display_name("hw:CARD=PCH,DEV=0", c.description), c.shown) << c.shown;
  // The identifier keeps the host's name exactly; one name on both hosts gives two entries.
  EXPECT_EQ(device_choice_for({HostKind::PulseAudio, "a b:c%20\u00e9", "Mic", true, false}).id, "pulseaudio:a b:c%20\u00e9");
  EXPECT_EQ(device_choice_for({HostKind::Alsa, "a b:c%20\u00e9", "Mic", true, false}).id, "alsa:a b:c%20\u00e9");
}

TEST(DeviceIds, DeviceErrorsShowTheirDetailElseTheirKind) {
  EXPECT_EQ((DeviceError{DeviceErrorKind::DeviceBusy, ""}).text(),
            "The requested device is temporarily busy. Another application or stream may be using it.");
  EXPECT_EQ((DeviceError{DeviceErrorKind::DeviceBusy, "Entity killed"}).text(), "Entity killed");
  EXPECT_EQ((DeviceError{DeviceErrorKind::Other, ""}).text(), "An error occurred.");
}

TEST(DeviceIds, AnUnparsableSavedChoiceNamesTheDirection) {
  auto host = create_audio_host(HostKind::Alsa);
  ASSERT_TRUE(host);
  // Fails while parsing, before any device is looked up. The full text joins the message for the
  // user and its cause with a colon.
  auto resolved = resolve_audio_device(**host, tovren::DeviceChoice{"nocolon", "Mic"}, Direction::Input);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().full_text(),
            "The saved microphone choice is invalid. Choose it again in Voice settings.: failed to parse device ID "
            "\"nocolon\": expected \"host:device_id\" format");
  // The identifier parses but matches no device, so the message can only use the name saved with
  // the choice. Output makes it a speaker where Input makes it a microphone.
  auto missing = resolve_audio_device(**host, tovren::DeviceChoice{"alsa:no_such_pcm_here", "Old headset"}, Direction::Output);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(),
            "The selected speaker 'Old headset' is unavailable. Reconnect it or choose another device in Voice settings.");
}

TEST(StreamHealthRecord, StallsAfterFiveSecondsUnlessAnErrorIsStored) {
  auto health = new_stream_health();
  // Exactly five seconds is still fine; one millisecond more is a stall. No callback has been
  // recorded yet, so the time runs from the start.
  EXPECT_EQ(stream_problem(health, health.start + std::chrono::seconds(5)), std::nullopt);
  const auto stalled = stream_problem(health, health.start + std::chrono::seconds(5) + std::chrono::milliseconds(1));
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->size(), 93u);
  EXPECT_EQ(*stalled, kStalledStreamText);
  // Milliseconds since the start. A callback at 10 s leaves a gap of only 4 s at 14 s.
  health.last_callback_ms->store(10000);
  EXPECT_EQ(stream_problem(health, health.start + std::chrono::seconds(14)), std::nullopt);
  store_stream_error(health, "Speaker stream stopped: first. Reconnect the device or choose another output.");
  // A later error replaces the earlier one, and it is reported even though the gap alone would be
  // no problem.
  store_stream_error(health, "Speaker stream stopped: second. Reconnect the device or choose another output.");
  EXPECT_EQ(stream_problem(health, health.start + std::chrono::seconds(14)),
            "Speaker stream stopped: second. Reconnect the device or choose another output.");
}

namespace {

// QCoreApplication keeps a reference to argc and uses argv for as long as it exists, so these are
// globals and not locals of app().
int argc = 1;
char arg0[] = "devices_test";
char* argv[] = {arg0, nullptr};

// A process may have only one application object, so the tests share this one. QCoro::waitFor runs
// an event loop, which needs it.
QCoreApplication& app() {
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Records the thread that releases it.
struct Witness {
  std::shared_ptr<std::thread::id> released_on;
  Witness() = default;
  explicit Witness(std::shared_ptr<std::thread::id> on) : released_on(std::move(on)) {}
  // Moving empties the source, so the destructors of moved-from objects record nothing and only
  // the last holder reports its thread.
  Witness(Witness&& o) noexcept : released_on(std::move(o.released_on)) {}
  Witness& operator=(Witness&& o) noexcept {
    released_on = std::move(o.released_on);
    return *this;
  }
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;
  ~Witness() {
    if (released_on) *released_on = std::this_thread::get_id();
  }
};

}  // namespace

TEST(MediaDeviceWorker, PassesValuesAndOwnErrorsThroughOnANamedThread) {
  app();
  auto value = QCoro::waitFor(tovren::run_media_device_task([] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string(name);
  }));
  ASSERT_TRUE(value);
  // Linux keeps at most 15 characters of a thread name, so the expected name is cut the same way.
  EXPECT_EQ(*value, std::string(tovren::kMediaDeviceThreadName).substr(0, 15));
  // The operation returns a Result itself, so the outcome is a Result inside a Result.
  auto own = QCoro::waitFor(tovren::run_media_device_task([]() -> tovren::Result<int> { return tovren::fail("The device is gone"); }));
  ASSERT_TRUE(own);  // the worker succeeded; the operation's error is its value
  EXPECT_EQ(own->error().text, "The device is gone");
}

TEST(MediaDeviceWorker, AnOperationThatDiesIsReportedWithoutWaitingForTheLimit) {
  app();
  const auto start = clock_type::now();
  // The exception must not leave the worker thread, where it would end the process. It reaches the
  // caller as an error with a fixed text.
  auto got = QCoro::waitFor(tovren::run_media_device_task([]() -> int { throw std::runtime_error("driver bug"); }));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, tovren::kMediaWorkerStoppedText);
  EXPECT_LT(clock_type::now() - start, std::chrono::seconds(25));
}

TEST(MediaDeviceWorker, GivesUpAtTheLimitAndReleasesTheLateValueOnTheWorker) {
  app();
  // These three are shared pointers copied into the operation, because it goes on running after
  // waitFor has returned.
  auto released_on = std::make_shared<std::thread::id>();
  auto gate = std::make_shared<std::latch>(1);
  auto done = std::make_shared<std::latch>(1);
  auto got = QCoro::waitFor(tovren::run_media_device_task(
      [gate, done, released_on] {
        gate->wait();  // a device that answers only after the caller gave up
        // The return value is built before local objects are destroyed, so done opens when the
        // Witness exists but has perhaps not been released yet. That is why the test polls
        // afterwards.
        struct Signal {
          std::shared_ptr<std::latch> done;
          ~Signal() { done->count_down(); }
        } signal{done};
        return Witness(released_on);
      },
      std::chrono::milliseconds(50)));
  // The gate is still closed here, so the operation cannot have finished and only the 50 ms limit
  // can have ended the wait.
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, tovren::kMediaWorkerTimeoutText);
  gate->count_down();
  done->wait();
  // Witness is released before Signal's count_down only if it was dropped on the worker: wait for it.
  for (int i = 0; i < 1000 && *released_on == std::thread::id(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(*released_on, std::thread::id());
  // The late value must not be destroyed on the thread that gave up waiting.
  EXPECT_NE(*released_on, std::this_thread::get_id());
}
