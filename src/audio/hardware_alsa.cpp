// The ALSA host: PCM devices from the name hints; each stream runs a thread of its own that reads
// or writes one period at a time.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "audio/hardware_backends.h"
#include "audio/host_libraries.h"

namespace tovren::audio {

namespace {

// Called only once the host has opened libasound (every AlsaHost entry checks first).
const AlsaLibrary& alsa() { return **load_host_library<AlsaLibrary>(); }

// A device's hardware parameters, of the size libasound gives (snd_pcm_hw_params_alloca without
// naming the library's function at link time).
class HwParams {
 public:
  // Allocated in units of max_align_t so that the structure is suitably aligned; the extra unit
  // makes up for the division rounding down. For 600 bytes and 16-byte units that is 37 + 1 units,
  // or 608 bytes.
  HwParams() : bytes_(std::make_unique<std::max_align_t[]>(alsa().snd_pcm_hw_params_sizeof() / sizeof(std::max_align_t) + 1)) {}
  snd_pcm_hw_params_t* get() { return reinterpret_cast<snd_pcm_hw_params_t*>(bytes_.get()); }

 private:
  std::unique_ptr<std::max_align_t[]> bytes_;
};

// Takes the negative code an ALSA call returned. ALSA's own message becomes the detail, so
// DeviceError::text shows that message, while the kind lets callers tell a busy device from a
// missing or forbidden one. Codes not listed stay Backend.
DeviceError alsa_error(int code) {
  DeviceErrorKind kind = DeviceErrorKind::Backend;
  if (code == -EBUSY || code == -EAGAIN) kind = DeviceErrorKind::DeviceBusy;
  else if (code == -ENODEV || code == -ENOENT || code == -ENXIO) kind = DeviceErrorKind::DeviceNotAvailable;
  else if (code == -EACCES || code == -EPERM) kind = DeviceErrorKind::PermissionDenied;
  else if (code == -EINVAL) kind = DeviceErrorKind::ConfigNotSupported;
  return {kind, alsa().snd_strerror(code)};
}

// Gives nothing for a type without an ALSA format here, which build turns into ConfigNotSupported.
// default_config dereferences the result unchecked, so the types it tries must all keep a case
// here.
std::optional<snd_pcm_format_t> alsa_format_of(SampleType type) {
  switch (type) {
    case SampleType::I8: return SND_PCM_FORMAT_S8;
    case SampleType::I16: return SND_PCM_FORMAT_S16_LE;
    case SampleType::I24: return SND_PCM_FORMAT_S24_LE;  // 24 bits in a 32-bit sample
    case SampleType::I32: return SND_PCM_FORMAT_S32_LE;
    case SampleType::U8: return SND_PCM_FORMAT_U8;
    case SampleType::U16: return SND_PCM_FORMAT_U16_LE;
    case SampleType::U32: return SND_PCM_FORMAT_U32_LE;
    case SampleType::F32: return SND_PCM_FORMAT_FLOAT_LE;
    case SampleType::F64: return SND_PCM_FORMAT_FLOAT64_LE;
    default: return std::nullopt;
  }
}

snd_pcm_stream_t alsa_direction(Direction d) { return d == Direction::Input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK; }

// Closes the handle on every early return. Whoever takes the handle over, or closes it by hand,
// must set pcm to null, or it is closed twice.
struct Pcm {
  snd_pcm_t* pcm = nullptr;
  ~Pcm() {
    if (pcm) alsa().snd_pcm_close(pcm);
  }
};

class AlsaStream final : public DeviceStream {
 public:
  // Takes ownership of the open handle, which the destructor closes. The rate is kept at 1 or more
  // because the latency calculation divides by it.
  AlsaStream(Direction direction, snd_pcm_t* pcm, std::size_t channels, SampleType type, std::uint32_t rate,
             snd_pcm_uframes_t period, InputDataCallback in, OutputDataCallback out, StreamErrorCallback error)
      : direction_(direction), pcm_(pcm), channels_(channels), sample_bytes_(sample_bytes(type)),
        rate_(std::max<std::uint32_t>(rate, 1)), period_(period),
        input_(std::move(in)), output_(std::move(out)), error_(std::move(error)) {}
  // The thread is joined before the handle is closed, since it uses the handle until it ends. The
  // stream must therefore not be destroyed from its own callbacks: they run on that thread, and it
  // cannot join itself.
  ~AlsaStream() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    alsa().snd_pcm_close(pcm_);
  }

  // May succeed only once per stream: assigning over a thread that is still joinable ends the
  // process. A failed prepare leaves no thread behind, and the destructor copes with that.
  DeviceResult<void> start() override {
    if (const int rc = alsa().snd_pcm_prepare(pcm_); rc < 0) return std::unexpected(alsa_error(rc));
    thread_ = std::thread([this] { run(); });
    return {};
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), direction_ == Direction::Input ? "tovren-audio-in" : "tovren-audio-out");
    // Holds one period of interleaved samples: 480 frames of 2 channels at 2 bytes take 1920
    // bytes.
    std::vector<std::uint8_t> buffer(period_ * channels_ * sample_bytes_);
    const auto rate_latency = [this] {
      snd_pcm_sframes_t delay = 0;
      // An unknown or negative delay counts as no latency, so the second time in the callback info
      // then equals the first.
      if (alsa().snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return std::chrono::steady_clock::duration{};
      // Frames to microseconds: a delay of 480 frames at 48,000 Hz is 10,000 µs.
      return std::chrono::steady_clock::duration(std::chrono::microseconds(delay * 1000000LL / rate_));
    };
    while (!stop_) {
      // Waiting in short steps lets the owner stop the thread without touching the device.
      if (alsa().snd_pcm_wait(pcm_, 100) == 0) continue;
      snd_pcm_sframes_t done = 0;
      const auto now = std::chrono::steady_clock::now();
      if (direction_ == Direction::Input) {
        done = alsa().snd_pcm_readi(pcm_, buffer.data(), period_);
        // The device may deliver less than a period, so the callback is told the samples actually
        // read: 240 frames of 2 channels are 480 samples.
        if (done > 0)
          input_(buffer.data(), static_cast<std::size_t>(done) * channels_, CallbackInfo{now, now - rate_latency()});
      } else {
        // The delay is taken before this period is written, so it measures what is queued ahead of
        // it.
        output_(buffer.data(), period_ * channels_, CallbackInfo{now, now + rate_latency()});
        done = alsa().snd_pcm_writei(pcm_, buffer.data(), period_);
      }
      // An error caused while the owner is stopping the stream is not reported.
      if (done >= 0 || stop_) continue;
      // Overruns and underruns are recovered; anything else ends the stream.
      if (alsa().snd_pcm_recover(pcm_, static_cast<int>(done), 1) < 0) {
        // Reports the code of the failed read or write, not that of the recovery. The thread then
        // ends, but the handle stays open until the stream is destroyed.
        if (error_) error_(alsa_error(static_cast<int>(done)));
        return;
      }
    }
  }

  Direction direction_;
  snd_pcm_t* pcm_;
  std::size_t channels_;
  std::size_t sample_bytes_;
  std::uint32_t rate_;
  snd_pcm_uframes_t period_;
  InputDataCallback input_;
  OutputDataCallback output_;
  StreamErrorCallback error_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class AlsaHost final : public AudioHost {
 public:
  HostKind kind() const override { return HostKind::Alsa; }

  DeviceResult<std::vector<AudioDevice>> devices() override {
    if (!library_) return std::unexpected(library_.error());
    void** hints = nullptr;
    if (const int rc = alsa().snd_device_name_hint(-1, "pcm", &hints); rc < 0) return std::unexpected(alsa_error(rc));
    std::vector<AudioDevice> out;
    // The list of hints ends with a null pointer.
    for (void** h = hints; *h; ++h) {
      char* name = alsa().snd_device_name_get_hint(*h, "NAME");
      char* desc = alsa().snd_device_name_get_hint(*h, "DESC");
      char* io = alsa().snd_device_name_get_hint(*h, "IOID");
      if (name) {
        AudioDevice d;
        d.host = HostKind::Alsa;
        d.name = name;
        d.display_name = alsa_display_name(name, desc);
        // A hint without IOID serves both directions.
        d.input = !io || std::string(io) == "Input";
        d.output = !io || std::string(io) == "Output";
        out.push_back(std::move(d));
      }
      // The hint strings are allocated for the caller, so they are freed here even for an entry
      // without a name; free accepts null.
      std::free(name);
      std::free(desc);
      std::free(io);
    }
    alsa().snd_device_name_free_hint(hints);
    return out;
  }

  std::optional<AudioDevice> default_device(Direction direction) override {
    if (!library_) return std::nullopt;
    Pcm probe;
    // Opening is the test for whether a default exists. SND_PCM_NONBLOCK makes a device in use
    // fail at once instead of waiting for it, so a busy default also counts as none. The probe
    // closes the handle on return.
    if (alsa().snd_pcm_open(&probe.pcm, "default", alsa_direction(direction), SND_PCM_NONBLOCK) < 0) return std::nullopt;
    return AudioDevice{HostKind::Alsa, "default", "Default ALSA device", direction == Direction::Input,
                       direction == Direction::Output};
  }

  std::optional<AudioDevice> find_device(const std::string& name) override {
    if (!library_) return std::nullopt;
    // The hints come first because they carry a readable display name; a device found only by
    // probing shows its PCM name. An error from the listing is ignored and the probing still runs.
    if (auto listed = devices()) {
      for (auto& d : *listed)
        if (d.name == name) return d;
    }
    // Names with parameters ("hw:CARD=x,DEV=0" and the like) need not be among the hints.
    AudioDevice d{HostKind::Alsa, name, name, false, false};
    Pcm probe;
    if (alsa().snd_pcm_open(&probe.pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) == 0) {
      d.input = true;
      // Closed before the playback side is tried, so that this probe does not itself hold the
      // device.
      alsa().snd_pcm_close(probe.pcm);
    }
    // Needed after the close above, since probe would otherwise close the same handle again if the
    // next open failed.
    probe.pcm = nullptr;
    if (alsa().snd_pcm_open(&probe.pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0) d.output = true;
    // Neither direction opened: the name is unknown or the device is in use, and both look the
    // same to the caller.
    if (!d.input && !d.output) return std::nullopt;
    return d;
  }

  DeviceResult<DeviceConfig> default_config(const AudioDevice& device, Direction direction) override {
    if (!library_) return std::unexpected(library_.error());
    Pcm probe;
    if (const int rc = alsa().snd_pcm_open(&probe.pcm, device.name.c_str(), alsa_direction(direction), SND_PCM_NONBLOCK); rc < 0)
      return std::unexpected(alsa_error(rc));
    HwParams params;
    snd_pcm_hw_params_t* hw = params.get();
    // Fills the parameters with everything the device can do. The test calls below leave them
    // unchanged, so no answer narrows the next.
    if (const int rc = alsa().snd_pcm_hw_params_any(probe.pcm, hw); rc < 0) return std::unexpected(alsa_error(rc));
    DeviceConfig config;
    // The preferred type the device takes, two channels and 48,000 Hz where it can.
    bool found = false;
    // In order of preference: the first format the device accepts wins, so one that takes both I16
    // and F32 is reported as I16.
    for (auto type : {SampleType::I16, SampleType::F32, SampleType::I32, SampleType::I24, SampleType::U8, SampleType::I8,
                      SampleType::U16, SampleType::U32, SampleType::F64}) {
      if (alsa().snd_pcm_hw_params_test_format(probe.pcm, hw, *alsa_format_of(type)) == 0) {
        config.sample_type = type;
        found = true;
        break;
      }
    }
    if (!found) return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Sample format is not supported"});
    unsigned channels = 2;
    if (alsa().snd_pcm_hw_params_test_channels(probe.pcm, hw, channels) != 0) {
      // Falls back to the fewest channels the device has, so a mono microphone gives 1. A failed
      // query or a zero also becomes 1, as check_stream_request refuses a count of 0.
      if (alsa().snd_pcm_hw_params_get_channels_min(hw, &channels) < 0 || channels == 0) channels = 1;
    }
    config.channels = static_cast<std::uint16_t>(channels);
    unsigned rate = 48000;
    int dir = 0;
    // Without 48,000 Hz the highest rate is taken: a device that goes up to 44,100 Hz gives 44100.
    if (alsa().snd_pcm_hw_params_test_rate(probe.pcm, hw, rate, 0) != 0) alsa().snd_pcm_hw_params_get_rate_max(hw, &rate, &dir);
    config.sample_rate = rate;
    return config;
  }

  DeviceResult<std::unique_ptr<DeviceStream>> build_input_stream(const AudioDevice& device, const StreamRequest& request,
                                                                 InputDataCallback data,
                                                                 StreamErrorCallback error) override {
    // The callback of the other direction stays empty; the stream's thread calls only the one
    // matching its direction.
    return build(device, request, Direction::Input, std::move(data), nullptr, std::move(error));
  }
  DeviceResult<std::unique_ptr<DeviceStream>> build_output_stream(const AudioDevice& device,
                                                                  const StreamRequest& request, OutputDataCallback data,
                                                                  StreamErrorCallback error) override {
    return build(device, request, Direction::Output, nullptr, std::move(data), std::move(error));
  }

 private:
  // Without libasound the host stays, the fallback of default_audio_host, and every device call
  // answers the loader's error.
  const DeviceResult<const AlsaLibrary*> library_ = load_host_library<AlsaLibrary>();

  // Opens and configures the device, then hands it to a stream that does not run until start is
  // called. Until that handover the Pcm guard owns the handle, so each failing return closes it.
  DeviceResult<std::unique_ptr<DeviceStream>> build(const AudioDevice& device, const StreamRequest& request,
                                                    Direction direction, InputDataCallback in, OutputDataCallback out,
                                                    StreamErrorCallback error) {
    if (!library_) return std::unexpected(library_.error());
    if (auto bad = check_stream_request(request); !bad.detail.empty()) return std::unexpected(bad);
    const auto format = alsa_format_of(request.sample_type);
    if (!format) return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Sample format is not supported"});
    Pcm pcm;
    // Mode 0 opens for blocking use, unlike the probes, as the stream's thread reads and writes
    // whole periods.
    if (const int rc = alsa().snd_pcm_open(&pcm.pcm, device.name.c_str(), alsa_direction(direction), 0); rc < 0)
      return std::unexpected(alsa_error(rc));
    HwParams params;
    snd_pcm_hw_params_t* hw = params.get();
    unsigned rate = request.sample_rate;
    // Each step narrows the parameters left by the one before. The first negative code skips the
    // remaining steps and is the one reported.
    int rc = alsa().snd_pcm_hw_params_any(pcm.pcm, hw);
    if (rc >= 0) rc = alsa().snd_pcm_hw_params_set_access(pcm.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (rc >= 0) rc = alsa().snd_pcm_hw_params_set_format(pcm.pcm, hw, *format);
    if (rc >= 0) rc = alsa().snd_pcm_hw_params_set_channels(pcm.pcm, hw, request.channels);
    // Asks for exactly this rate and fails if the device lacks it, so the stream runs at the rate
    // the caller requested.
    if (rc >= 0) rc = alsa().snd_pcm_hw_params_set_rate(pcm.pcm, hw, rate, 0);
    if (rc >= 0 && request.buffer_frames) {
      snd_pcm_uframes_t period = *request.buffer_frames;
      // buffer_frames sets the period, not the whole buffer. The device may settle on a nearby
      // size, which is why the period is read back below.
      rc = alsa().snd_pcm_hw_params_set_period_size_near(pcm.pcm, hw, &period, nullptr);
    }
    if (rc >= 0) rc = alsa().snd_pcm_hw_params(pcm.pcm, hw);
    if (rc < 0) return std::unexpected(alsa_error(rc));
    snd_pcm_uframes_t period = 0;
    alsa().snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    // Without a usable answer a period of 10 ms is assumed, 480 frames at 48,000 Hz. The lower
    // limit of 1 matters for rates under 100 Hz, where the division gives 0.
    if (period == 0) period = std::max<snd_pcm_uframes_t>(request.sample_rate / 100, 1);
    auto stream = std::make_unique<AlsaStream>(direction, pcm.pcm, request.channels, request.sample_type, rate, period,
                                               std::move(in), std::move(out), std::move(error));
    // The stream owns the handle from here on, so the guard must let go of it.
    pcm.pcm = nullptr;
    return std::unique_ptr<DeviceStream>(std::move(stream));
  }
};

}  // namespace

// Succeeds even without libasound; the loader's error then comes from the device calls.
// default_audio_host depends on this.
DeviceResult<std::unique_ptr<AudioHost>> create_alsa_host() { return std::unique_ptr<AudioHost>(new AlsaHost()); }

}  // namespace tovren::audio
