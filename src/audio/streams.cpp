/*
 * Turns a saved device choice into a running microphone or speaker stream. The path runs from
 * resolve_audio_device, which finds the device and its host, through prepare, which reads the
 * configuration and makes the health cells, to start_stream, which starts what the host built. The
 * callbacks and the returned stream share those health cells, so trouble reported by a callback
 * can be read by the stream's holder. Failures come back as Error values, in most steps with a
 * context that tells the user what to do.
 */
#include "audio/streams.h"

#include <algorithm>
#include <cctype>

#include "audio/callbacks.h"

namespace tovren::audio {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Error device_error(const DeviceError& e) { return Error(e.text()); }

// Fills one "{}" per value, left to right; spare values are dropped and spare placeholders stay.
// The search restarts at the front each time, so only the last value may be free text such as a
// device name: an earlier one holding "{}" would take in the next value.
std::string replace_placeholders(std::string text, std::initializer_list<std::string_view> values) {
  for (auto v : values) {
    const auto at = text.find("{}");
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
  }
  return text;
}

// The host a resolved device belongs to.
AudioHost& host_of(AudioHost& given, ResolvedDevice& resolved) { return resolved.own_host ? *resolved.own_host : given; }

// What prepare hands to an opener. `resolved` may be the sole owner of the device's host, so it
// has to stay alive until the stream is built.
template <typename Stream>
struct Opening {
  ResolvedDevice resolved;
  DeviceConfig config;
  StreamRequest request;
  StreamHealth health;
};

template <typename Stream>
Result<Opening<Stream>> prepare(AudioHost& host, const std::optional<DeviceChoice>& choice, Direction direction) {
  auto resolved = resolve_audio_device(host, choice, direction);
  if (!resolved) return std::unexpected(resolved.error());
  // Asks the host the device was found on, which is not `host` when the choice names the other
  // kind.
  auto config = host_of(host, *resolved).default_config(resolved->device, direction);
  if (!config)
    return std::unexpected(device_error(config.error())
                               .context(direction == Direction::Input
                                            ? "Could not read the microphone configuration. Check OS microphone "
                                              "permission and close apps using exclusive audio access."
                                            : "Could not read the speaker configuration. Check OS sound settings and "
                                              "exclusive audio access."));
  // Rejected before the openers pass this type to dispatch_sample_type, so the user gets the
  // format's name in the message.
  if (!sample_type_accepted(config->sample_type)) {
    const std::string name(sample_type_name(config->sample_type));
    return fail(direction == Direction::Input
                    ? "Unsupported microphone sample format: " + name +
                          ". Choose another device or a standard format in OS sound settings."
                    : "Unsupported speaker sample format: " + name +
                          ". Choose another output or a standard format in OS sound settings.");
  }
  // Channels, rate and format repeat the device's default; only the buffer size is chosen here.
  StreamRequest request{config->channels, config->sample_rate, config->sample_type,
                        buffer_frames_for(resolved->device, config->sample_rate)};
  // `resolved` is moved out only after the request has read its device. The health clock starts
  // now, so the time spent building and starting the stream counts toward the stall limit.
  return Opening<Stream>{std::move(*resolved), *config, request, new_stream_health()};
}

// Takes the build result even when it failed, so both openers share one error path. A build error
// passes on with its own text, while a start error is wrapped in `start_failed`; in that case the
// built stream is destroyed with the parameter on return.
template <typename Stream>
Result<Stream> start_stream(DeviceResult<std::unique_ptr<DeviceStream>> built, StreamHealth health, std::uint32_t rate,
                            const char* start_failed) {
  if (!built) return std::unexpected(device_error(built.error()));
  if (auto started = (*built)->start(); !started) return std::unexpected(device_error(started.error()).context(start_failed));
  Stream stream;
  stream.stream = std::move(*built);
  stream.health = std::move(health);
  stream.sample_rate = rate;
  return stream;
}

}  // namespace

Result<std::pair<HostKind, std::string>> parse_device_id(const std::string& id) {
  // Splitting at the first colon keeps later ones in the device part: "ALSA:hw:1,0" gives Alsa and
  // "hw:1,0".
  const auto colon = id.find(':');
  if (colon == std::string::npos) return fail("failed to parse device ID \"" + id + "\": expected \"host:device_id\" format");
  const std::string word = id.substr(0, colon);
  const std::string host = lower(word);
  if (host == "alsa") return std::pair{HostKind::Alsa, id.substr(colon + 1)};
  if (host == "pulseaudio") return std::pair{HostKind::PulseAudio, id.substr(colon + 1)};
  // Quotes the word as it was written, not the lowered copy used for matching.
  return fail("host \"" + word + "\" is not supported on this platform");
}

// The suffix counts for PulseAudio alone: "x.monitor" is a monitor there, while an ALSA device of
// the same name passes.
bool is_not_monitor_device(const AudioDevice& device) {
  const std::string_view suffix = ".monitor";
  return !(device.host == HostKind::PulseAudio && device.name.size() >= suffix.size() &&
           device.name.ends_with(suffix));
}

// The id has to read back through parse_device_id, whose second part goes to find_device;
// resolve_audio_device uses the display name just for its error text.
DeviceChoice device_choice_for(const AudioDevice& device) {
  return DeviceChoice{std::string(host_word(device.host)) + ":" + device.name, device.display_name};
}

std::optional<std::uint32_t> buffer_frames_for(const AudioDevice& device, std::uint32_t sample_rate) {
  if (device.host != HostKind::PulseAudio) return std::nullopt;
  // 48000 Hz gives 480 frames and 44100 Hz gives 441; a rate below 100 would divide to 0, which
  // the lower bound lifts to 1.
  return std::max<std::uint32_t>(sample_rate / 100, 1);
}

// Reads the device list once for each direction, and a failure of either read gives up both lists.
// A device with input and output appears in both, and monitors are filtered from the microphones
// only.
Result<AudioDeviceLists> list_audio_devices() {
  auto host = default_audio_host();
  AudioDeviceLists lists;
  auto inputs = host->devices();
  if (!inputs) return std::unexpected(device_error(inputs.error()).context("Could not list microphones"));
  for (const auto& d : *inputs)
    if (d.input && is_not_monitor_device(d)) lists.microphones.push_back(device_choice_for(d));
  auto outputs = host->devices();
  if (!outputs) return std::unexpected(device_error(outputs.error()).context("Could not list speakers"));
  for (const auto& d : *outputs)
    if (d.output) lists.speakers.push_back(device_choice_for(d));
  return lists;
}

Result<ResolvedDevice> resolve_audio_device(AudioHost& host, const std::optional<DeviceChoice>& choice,
                                            Direction direction) {
  const auto word = direction_word(direction);
  if (!choice) {
    auto device = host.default_device(direction);
    if (!device)
      return fail(replace_placeholders("No default {} is available. Connect a device and choose it in Voice settings.",
                                       {word}));
    // A null own_host makes host_of fall back to the given host.
    return ResolvedDevice{std::move(*device), nullptr};
  }
  auto parsed = parse_device_id(choice->id);
  if (!parsed)
    return std::unexpected(parsed.error().context(
        replace_placeholders("The saved {} choice is invalid. Choose it again in Voice settings.", {word})));
  ResolvedDevice resolved;
  AudioHost* lookup = &host;
  if (parsed->first != host.kind()) {
    auto other = create_audio_host(parsed->first);
    if (!other) return std::unexpected(device_error(other.error()));
    // The new host is stored in the result so that it lives as long as the device does there.
    // `lookup` points to the heap object, which stays in place when the owning pointer moves.
    resolved.own_host = std::move(*other);
    lookup = resolved.own_host.get();
  }
  auto device = lookup->find_device(parsed->second);
  // A saved device that is gone is an error, not a reason to fall back to the default one.
  if (!device)
    return fail(replace_placeholders(
        "The selected {} '{}' is unavailable. Reconnect it or choose another device in Voice settings.",
        {word, choice->name}));
  resolved.device = std::move(*device);
  return resolved;
}

Result<MicrophoneStream> open_microphone_stream(AudioHost& host, const std::optional<DeviceChoice>& choice,
                                                const VoiceActivityDetector& capture,
                                                std::shared_ptr<std::atomic<float>> input_gain,
                                                std::shared_ptr<AudioProcessor> processor) {
  auto opening = prepare<MicrophoneStream>(host, choice, Direction::Input);
  if (!opening) return std::unexpected(opening.error());
  auto& o = *opening;
  // The data callback holds a share of this context, so it outlives this function for as long as
  // the callback is kept.
  auto context = std::make_shared<CaptureContext>();
  context->resampler = LinearResampler(o.config.sample_rate, kInternalRate);
  context->health = o.health;
  context->sender = capture.sender;
  context->cells = capture.cells;
  context->gain = std::move(input_gain);
  context->processor = std::move(processor);
  context->channels = o.config.channels;
  InputDataCallback data;
  // The sample type is known only at run time, but capture_callback needs it as a template
  // argument. The tag carries it as a constant, so the lambda stored in `data` is the one for that
  // type and can cast the untyped buffer to S.
  dispatch_sample_type(o.config.sample_type, [&](auto tag) {
    constexpr SampleType T = decltype(tag)::value;
    using S = typename SampleTraits<T>::Storage;
    data = [context](const void* samples, std::size_t count, const CallbackInfo& info) {
      capture_callback<T>(*context, std::span<const S>(static_cast<const S*>(samples), count), info);
    };
  });
  // Captures the health cells alone; the text stored here is what stream_problem then returns for
  // the opened stream, ahead of any stall.
  StreamErrorCallback error = [health = o.health](const DeviceError& e) {
    store_stream_error(health, "Microphone stream stopped: " + e.text() +
                                   ". Reconnect the device or choose another microphone.");
  };
  auto built = host_of(host, o.resolved).build_input_stream(o.resolved.device, o.request, std::move(data), std::move(error));
  return start_stream<MicrophoneStream>(std::move(built), o.health, o.config.sample_rate,
                                        "Could not start the microphone. Check microphone permission in OS privacy "
                                        "settings.");
}

Result<SpeakerStream> open_speaker_stream(AudioHost& host, const std::optional<DeviceChoice>& choice,
                                          const MixerHandle& mixer, std::shared_ptr<AudioProcessor> processor) {
  auto opening = prepare<SpeakerStream>(host, choice, Direction::Output);
  if (!opening) return std::unexpected(opening.error());
  auto& o = *opening;
  auto context = std::make_shared<RenderContext>();
  context->resampler = LinearResampler(o.config.sample_rate, kInternalRate);
  context->health = o.health;
  context->mixer = mixer;
  context->processor = std::move(processor);
  context->channels = o.config.channels;
  OutputDataCallback data;
  // Same dispatch as for the microphone, but the span is writable because this callback fills the
  // device's buffer.
  dispatch_sample_type(o.config.sample_type, [&](auto tag) {
    constexpr SampleType T = decltype(tag)::value;
    using S = typename SampleTraits<T>::Storage;
    data = [context](void* samples, std::size_t count, const CallbackInfo& info) {
      render_callback<T>(*context, std::span<S>(static_cast<S*>(samples), count), info);
    };
  });
  StreamErrorCallback error = [health = o.health](const DeviceError& e) {
    store_stream_error(health,
                       "Speaker stream stopped: " + e.text() + ". Reconnect the device or choose another output.");
  };
  auto built = host_of(host, o.resolved).build_output_stream(o.resolved.device, o.request, std::move(data), std::move(error));
  return start_stream<SpeakerStream>(std::move(built), o.health, o.config.sample_rate,
                                     "Could not start the speakers. Check OS sound settings.");
}

Result<OpenedStreams> open_requested_streams(DeviceSwitchRequest request) {
  auto host = default_audio_host();
  OpenedStreams opened;
  // Kept in the result so that a side without stream and error can be told from one that was
  // tried.
  opened.input_requested = request.reopen_input;
  opened.output_requested = request.reopen_output;
  if (request.reopen_input) {
    auto mic = open_microphone_stream(*host, request.preferences.microphone, request.capture, request.input_gain,
                                      request.processor);
    if (mic) opened.input = std::move(*mic);
    else opened.input_error = mic.error().full_text();
  }
  if (request.reopen_output) {
    auto speaker = open_speaker_stream(*host, request.preferences.speaker, request.mixer, request.processor);
    if (speaker) opened.output = std::move(*speaker);
    else opened.output_error = speaker.error().full_text();
  }
  // With keep_going, a failed side leaves its text in `opened` and the other side's stream is
  // still delivered. Without it, one failure fails the whole request: if the microphone fails and
  // the speaker opens, the speaker stream is dropped and the microphone's text returned. When both
  // fail, the input error wins.
  if (!request.keep_going && (opened.input_error || opened.output_error))
    return fail(opened.input_error ? *opened.input_error : *opened.output_error);
  opened.preferences = std::move(request.preferences);
  return opened;
}

}  // namespace tovren::audio
