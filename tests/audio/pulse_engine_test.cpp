// The engine on a real PulseAudio daemon of the test's own: tones played into a null sink reach
// the capture broadcast, what the mixer holds reaches the speaker sink's monitor, and a speaker that
// vanishes mid-stream is reported and replaced without the capture side stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "audio/cues.h"
#include "audio/engine.h"
#include "audio/monitor.h"
#include "pulse_server.h"
#include "sink_recorder.h"
#include "tone.h"
#include "tone_source.h"

using namespace tovren::audio;
using clock_type = std::chrono::steady_clock;

namespace {

using tovren::testing::Recorder;
using tovren::testing::ToneSource;

test::PulseServer* server = nullptr;

template <typename F>
bool wait_for(F condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = clock_type::now() + limit;
  while (!condition()) {
    if (clock_type::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

tovren::DeviceChoice pulse(const std::string& name, const std::string& display = "") {
  return {"pulseaudio:" + name, display.empty() ? name : display};
}

// Collects `count` samples from the capture broadcast through a copy of its own.
std::vector<float> capture_samples(const tovren::VoiceActivityDetector& capture, std::size_t count) {
  std::vector<float> out;
  const auto deadline = clock_type::now() + std::chrono::seconds(20);
  while (out.size() < count && clock_type::now() < deadline) {
    auto next = tovren::next_capture_block(capture, deadline);
    if (next.kind == tovren::NextCaptureBlock::Kind::Block) out.insert(out.end(), next.block.begin(), next.block.end());
  }
  return out;
}

tovren::MediaPreferences prefs(std::optional<tovren::DeviceChoice> mic, std::optional<tovren::DeviceChoice> speaker) {
  tovren::MediaPreferences p;
  p.microphone = std::move(mic);
  p.speaker = std::move(speaker);
  return p;
}

// How often the process's threads of this name went to sleep and were woken again so far (their
// voluntary context switches).
long wakes_of(const std::string& thread_name) {
  long wakes = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm"), status(task.path() / "status");
    std::string name, line;
    std::getline(comm, name);
    if (name != thread_name) continue;
    while (std::getline(status, line))
      if (line.starts_with("voluntary_ctxt_switches:")) wakes += std::stol(line.substr(line.find(':') + 1));
  }
  return wakes;
}

class PulseEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new test::PulseServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server->ready()) << server->log(); }
};

}  // namespace

TEST_F(PulseEngine, ListsMicrophonesWithoutMonitorSourcesAndEverySpeaker) {
  auto lists = list_audio_devices();
  ASSERT_TRUE(lists) << lists.error().full_text();
  auto has = [](const std::vector<tovren::DeviceChoice>& v, const std::string& id) {
    return std::any_of(v.begin(), v.end(), [&](const auto& c) { return c.id == id; });
  };
  EXPECT_TRUE(has(lists->microphones, "pulseaudio:microphone"));
  EXPECT_FALSE(has(lists->microphones, "pulseaudio:speakers.monitor"));
  EXPECT_TRUE(has(lists->speakers, "pulseaudio:speakers"));
  EXPECT_TRUE(has(lists->speakers, "pulseaudio:mic_feed"));
  for (const auto& m : lists->microphones) EXPECT_FALSE(m.id.ends_with(".monitor")) << m.id;
  const auto speakers = std::find_if(lists->speakers.begin(), lists->speakers.end(),
                                     [](const auto& c) { return c.id == "pulseaudio:speakers"; });
  EXPECT_EQ(speakers->name, "Speakers");
}

TEST_F(PulseEngine, AToneAtTheMicrophoneReachesTheBroadcastAndTheTransmitGateActsOnIt) {
  auto engine = open_audio_engine(prefs(pulse("microphone"), pulse("speakers")), true, false);
  ASSERT_TRUE(engine) << engine.error().full_text();
  EXPECT_EQ((*engine)->input->sample_rate, 44100u);
  auto mic = tovren::copy_voice_activity_detector((*engine)->capture);
  ToneSource tone("mic_feed", 440.0, 0.5f);
  capture_samples(mic, 9600);  // the source's start-up
  const auto heard = capture_samples(mic, 48000);
  ASSERT_GE(heard.size(), 48000u);
  EXPECT_NEAR(test::peak_hz(heard, 48000), 440.0, 3.0);
  EXPECT_NEAR(test::rms(heard), 0.5 / std::sqrt(2.0), 0.05);
  EXPECT_GT((*engine)->capture.cells->input_level.load(), 0.3f);

  const std::span<const float> frame(heard.data(), kFrameSamples);
  tovren::apply_transmit_settings(mic, {.voice_activation = true});
  EXPECT_TRUE(tovren::update_voice_activity(mic, frame));
  tovren::apply_transmit_settings(mic, {.gate_open = false});  // push-to-talk, key up
  const bool send = tovren::update_voice_activity(mic, frame);
  EXPECT_EQ(tovren::convert_block_for_transmission(frame, send), std::vector<std::int16_t>(kFrameSamples, 0));
  tovren::apply_transmit_settings(mic, {.gate_open = true});
  const auto sent = tovren::convert_block_for_transmission(frame, tovren::update_voice_activity(mic, frame));
  EXPECT_GT(*std::max_element(sent.begin(), sent.end()), 10000);
}

// The tone is played as this layer plays (a buffer of twice its request), so the sink runs at its
// least latency and the monitor under the microphone passes the audio on in slivers of about half
// a millisecond. The microphone's thread reads them a buffer at a time, not woken for each (2,000
// wakes a second when it was), and none of the audio is lost.
TEST_F(PulseEngine, AMicrophoneWhoseSourceHandsOutSliversIsReadABufferAtATime) {
  auto engine = open_audio_engine(prefs(pulse("microphone"), pulse("speakers")), true, false);
  ASSERT_TRUE(engine) << engine.error().full_text();
  auto mic = tovren::copy_voice_activity_detector((*engine)->capture);
  ToneSource tone("mic_feed", 440.0, 0.5f);
  capture_samples(mic, 9600);  // the source's start-up
  const long wakes_before = wakes_of("tovren-audio-in");
  const auto started = clock_type::now();
  const auto heard = capture_samples(mic, 96000);
  const double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
  const double wakes = double(wakes_of("tovren-audio-in") - wakes_before) / seconds;
  ASSERT_GE(heard.size(), 96000u);
  EXPECT_NEAR(test::peak_hz(heard, 48000), 440.0, 3.0);
  EXPECT_NEAR(test::rms(heard), 0.5 / std::sqrt(2.0), 0.05);
  // Some 330 a second: one wake a little before each 10 ms buffer completes, and the slivers of
  // its last millisecond.
  EXPECT_LT(wakes, 800.0);
}

TEST_F(PulseEngine, ParticipantAudioAndCuesArePlayedOnTheSpeakers) {
  auto engine = open_audio_engine(prefs(std::nullopt, pulse("speakers")), false, false);
  ASSERT_TRUE(engine) << engine.error().full_text();
  EXPECT_FALSE((*engine)->input);
  Recorder speakers("speakers.monitor");
  auto remote = register_playback_stream((*engine)->mixer, "@peer:example.org:PEERDEV");
  queue_playback_samples(*remote, test::sine(440.0, 48000, 24000, 0.5f));
  ASSERT_TRUE(wait_for([&] { return speakers.heard().size() > 20000; }));
  const auto tone = speakers.heard();
  EXPECT_NEAR(test::peak_hz(tone, 48000), 440.0, 3.0);
  EXPECT_NEAR(test::rms(std::span(tone).subspan(2000, 16000)), 0.5 / std::sqrt(2.0), 0.05);

  // Deafened: the participant is silent, the cue still plays.
  set_playback_enabled((*engine)->mixer, false);
  // What the sink still held of the participant has been played once 100 ms of silence arrived.
  std::size_t quiet_from = 0;
  ASSERT_TRUE(wait_for([&] {
    const auto s = speakers.samples();
    std::size_t last_loud = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::abs(s[i]) > 0.05f) last_loud = i;
    std::size_t run = 0;
    for (std::size_t i = last_loud; i < s.size(); ++i) {
      run = std::abs(s[i]) < 0.001f ? run + 1 : 0;
      if (run >= 4800) {
        quiet_from = i;
        return true;
      }
    }
    return false;
  }));
  queue_playback_samples(*remote, test::sine(440.0, 48000, 24000, 0.5f));
  play_tone_table_cue(**engine, CallSound::Mute);
  ASSERT_TRUE(wait_for([&] { return speakers.heard(0.02f, quiet_from).size() > 3000; }));
  const auto cue = speakers.heard(0.02f, quiet_from);
  EXPECT_NEAR(test::frequency(cue, 48000), 440.0, 10.0);
  EXPECT_LE(test::rms(cue), 0.14);  // the cue alone, not the 0.5 participant tone
}

TEST_F(PulseEngine, DeviceChoicesThatCannotWorkSayWhy) {
  struct Case { std::optional<tovren::DeviceChoice> mic, speaker; bool capture; const char* text; };
  const Case cases[] = {
      {pulse("speakers"), pulse("speakers"), true,
       "Could not read the microphone configuration. Check OS microphone permission and close apps using exclusive "
       "audio access.: Device does not support input"},
      {std::nullopt, pulse("microphone"), false,
       "Could not read the speaker configuration. Check OS sound settings and exclusive audio access.: Device does "
       "not support output"},
      {pulse("microphone"), pulse("gone", "USB Headset"), true,
       "The selected speaker 'USB Headset' is unavailable. Reconnect it or choose another device in Voice settings."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto engine = open_audio_engine(prefs(c.mic, c.speaker), c.capture, false);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().text, c.text);
  }
  // Keep going: the microphone opens and the speaker's failure becomes the engine's problem.
  auto engine = open_audio_engine(prefs(pulse("microphone"), pulse("gone", "USB Headset")), true, true);
  ASSERT_TRUE(engine);
  EXPECT_TRUE((*engine)->input);
  EXPECT_FALSE((*engine)->output);
  EXPECT_EQ(audio_engine_problem(**engine), cases[2].text);
  EXPECT_EQ(start_mic_monitor(**engine, std::chrono::seconds(1)).error().text, "no default output device was found");
}

TEST_F(PulseEngine, ASpeakerThatVanishesIsReportedAndReplacedWhileCaptureGoesOn) {
  const auto module = server->pactl({"load-module", "module-null-sink", "sink_name=vanishing",
                                     "sink_properties=device.description=Vanishing"});
  ASSERT_FALSE(module.empty());
  const auto chosen = prefs(pulse("microphone"), pulse("vanishing", "Vanishing"));
  auto opened = open_audio_engine(chosen, true, true);
  ASSERT_TRUE(opened) << opened.error().full_text();
  auto& engine = **opened;
  EXPECT_EQ(audio_engine_problem(engine), std::nullopt);
  auto pump = tovren::copy_voice_activity_detector(engine.capture);
  ToneSource tone("mic_feed", 440.0, 0.5f);
  ASSERT_FALSE(capture_samples(pump, 4800).empty());

  server->pactl({"unload-module", QString::fromStdString(module)});
  ASSERT_TRUE(wait_for([&] { return audio_engine_problem(engine).has_value(); }));
  const auto problem = *audio_engine_problem(engine);
  EXPECT_TRUE(problem.starts_with("Speaker stream stopped: ")) << problem;
  EXPECT_TRUE(problem.ends_with(". Reconnect the device or choose another output.")) << problem;

  // Repairing on the same choice reopens only the speaker, which is gone.
  auto repair = prepare_device_switch(engine, chosen, true);
  ASSERT_TRUE(repair);
  EXPECT_FALSE(repair->reopen_input);
  EXPECT_TRUE(repair->reopen_output);
  auto retried = open_requested_streams(std::move(*repair));
  ASSERT_TRUE(retried);
  install_engine_streams(engine, std::move(*retried));
  EXPECT_EQ(audio_engine_problem(engine),
            "The selected speaker 'Vanishing' is unavailable. Reconnect it or choose another device in Voice settings.");

  // Choosing another speaker recovers; the capture subscription made before keeps receiving.
  const auto other = prefs(pulse("microphone"), pulse("speakers"));
  EXPECT_FALSE(prepare_device_switch(engine, chosen, false));
  auto request = prepare_device_switch(engine, other, false);
  ASSERT_TRUE(request);
  auto streams = open_requested_streams(std::move(*request));
  ASSERT_TRUE(streams) << streams.error().full_text();
  install_engine_streams(engine, std::move(*streams));
  EXPECT_EQ(audio_engine_problem(engine), std::nullopt);
  EXPECT_EQ(engine.mixer.mixer->state.output_rate, 48000u);
  const auto still = capture_samples(pump, 9600);
  ASSERT_GE(still.size(), 9600u);
  EXPECT_NEAR(test::peak_hz(still, 48000), 440.0, 5.0);
}

TEST_F(PulseEngine, TheDelayedMonitorPlaysTheMicrophoneOnTheSpeakers) {
  auto engine = open_audio_engine(prefs(pulse("microphone"), pulse("speakers")), true, false);
  ASSERT_TRUE(engine) << engine.error().full_text();
  ASSERT_TRUE(start_mic_monitor(**engine, std::chrono::milliseconds(300)));
  ASSERT_TRUE(start_mic_monitor(**engine, std::chrono::milliseconds(300)));  // replaces the first
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock((*engine)->mixer.mixer->mutex);
    return (*engine)->mixer.mixer->state.streams.size() == 1;
  }));
  Recorder speakers("speakers.monitor");
  ToneSource tone("mic_feed", 440.0, 0.5f);
  ASSERT_TRUE(wait_for([&] { return speakers.heard().size() > 9600; }));
  // The monitor adds no jitter buffer, so a loaded machine can leave gaps: look for the tone's pitch
  // rather than count its zero crossings.
  const auto echo = speakers.heard();
  EXPECT_GT(test::goertzel(echo, 440.0, 48000), 3.0 * test::goertzel(echo, 330.0, 48000));
  EXPECT_GT(test::goertzel(echo, 440.0, 48000), 3.0 * test::goertzel(echo, 660.0, 48000));
  engine->reset();  // the teardown ends the monitor before it closes the streams
}

TEST_F(PulseEngine, AMicrophoneThatVanishesStopsTheLevelAndTheGate) {
  const auto module = server->pactl({"load-module", "module-remap-source", "source_name=headset",
                                     "master=mic_feed.monitor", "source_properties=device.description=Headset"});
  ASSERT_FALSE(module.empty());
  auto opened = open_audio_engine(prefs(pulse("headset", "Headset"), pulse("speakers")), true, true);
  ASSERT_TRUE(opened) << opened.error().full_text();
  auto& engine = **opened;
  ToneSource tone("mic_feed", 440.0, 0.5f);
  auto pump = tovren::copy_voice_activity_detector(engine.capture);
  tovren::apply_transmit_settings(pump, {.voice_activation = true});
  ASSERT_TRUE(wait_for([&] {
    auto next = tovren::next_capture_block(pump, clock_type::now() + std::chrono::milliseconds(100));
    return next.kind == tovren::NextCaptureBlock::Kind::Block && tovren::update_voice_activity(pump, next.block);
  }));
  server->pactl({"unload-module", QString::fromStdString(module)});
  ASSERT_TRUE(wait_for([&] { return audio_engine_problem(engine).has_value(); }));
  const auto problem = *audio_engine_problem(engine);
  EXPECT_TRUE(problem.starts_with("Microphone stream stopped: ")) << problem;
  EXPECT_TRUE(problem.ends_with(". Reconnect the device or choose another microphone.")) << problem;
  EXPECT_EQ(engine.capture.cells->input_level.load(), 0.0f);
  EXPECT_FALSE(tovren::is_transmitting(pump));
  // The system default takes over; the same subscription hears it.
  auto request = prepare_device_switch(engine, prefs(std::nullopt, pulse("speakers")), true);
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->reopen_input);
  EXPECT_FALSE(request->reopen_output);
  auto streams = open_requested_streams(std::move(*request));
  ASSERT_TRUE(streams);
  install_engine_streams(engine, std::move(*streams));
  EXPECT_EQ(audio_engine_problem(engine), std::nullopt);
  EXPECT_FALSE(capture_samples(pump, 4800).empty());
}

TEST_F(PulseEngine, ASpeakerThatStopsAskingForAudioIsReportedAsStalled) {
  auto opened = open_audio_engine(prefs(std::nullopt, pulse("speakers")), false, false);
  ASSERT_TRUE(opened) << opened.error().full_text();
  auto& engine = **opened;
  server->pactl({"suspend-sink", "speakers", "1"});
  ASSERT_TRUE(wait_for([&] { return audio_engine_problem(engine).has_value(); }));
  EXPECT_EQ(audio_engine_problem(engine), kStalledStreamText);
  // A repair switch on the same device gives a fresh stream. It is asked for while the stall is
  // reported: once the sink resumes, the old stream may be called again before the request is made.
  auto request = prepare_device_switch(engine, engine.preferences, true);
  ASSERT_TRUE(request);
  server->pactl({"suspend-sink", "speakers", "0"});
  auto streams = open_requested_streams(std::move(*request));
  ASSERT_TRUE(streams) << streams.error().full_text();
  install_engine_streams(engine, std::move(*streams));
  EXPECT_EQ(audio_engine_problem(engine), std::nullopt);
}

TEST(PulseServerLoss, BothStreamsReportTheLostServerAndTheEngineClosesWithoutHanging) {
  test::PulseServer own;
  ASSERT_TRUE(own.ready()) << own.log();
  auto opened = open_audio_engine(prefs(pulse("microphone"), pulse("speakers")), true, false);
  ASSERT_TRUE(opened) << opened.error().full_text();
  own.kill();
  ASSERT_TRUE(wait_for([&] {
    auto problem = audio_engine_problem(**opened);
    return problem && problem->starts_with("Microphone stream stopped: ") &&
           problem->find(" Speaker stream stopped: ") != std::string::npos;
  }));
  opened->reset();
  // With no server, the default host is ALSA.
  EXPECT_EQ(default_audio_host()->kind(), HostKind::Alsa);
}
