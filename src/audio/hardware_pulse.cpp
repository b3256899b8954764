// The PulseAudio host: a main loop of its own (PulseLoop) per connection. The host keeps one
// connection for enumeration and look-ups; every stream opens a connection of its own, so each
// stream's callbacks run on that stream's own main-loop thread.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "audio/hardware_backends.h"
#include "audio/host_libraries.h"
#include "audio/pulse_loop.h"

namespace tovren::audio {

namespace {

// Every call below is made once create_pulse_host has loaded the library.
const PulseLibrary& pulse() { return **load_host_library<PulseLibrary>(); }

// The server socket from PULSE_SERVER (only a "unix:" address), PULSE_RUNTIME_PATH or
// XDG_RUNTIME_DIR; nothing lets libpulse pick its default. Servers are never spawned.
std::string pulse_server_address() {
  if (const char* server = std::getenv("PULSE_SERVER"); server && std::strncmp(server, "unix:", 5) == 0) return server;
  if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime)
    return std::string("unix:") + runtime + "/native";
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string("unix:") + xdg + "/pulse/native";
  return {};
}

DeviceError pulse_error(DeviceErrorKind kind, pa_context* context, const std::string& what = {}) {
  const int code = context ? pulse().pa_context_errno(context) : 0;
  std::string detail = what;
  if (code != 0) detail += (detail.empty() ? "" : ": ") + std::string(pulse().pa_strerror(code));
  return {kind, detail};
}

class Connection {
 public:
  // `shared_memory` false: audio goes through the socket. The server answers every block it took
  // from our shared memory with a release message of its own, apart from its request for more, so
  // a playback stream over shared memory wakes twice per request. (The microphone's stream keeps
  // it: its blocks cost less through the shared ring than through the socket, release messages
  // and all.)
  explicit Connection(const char* thread_name, bool shared_memory = true) : loop_(thread_name) {
    pa_proplist* properties = pulse().pa_proplist_new();
    if (!shared_memory) pulse().pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
    context_ = pulse().pa_context_new_with_proplist(loop_.api(), "Tovren", properties);
    pulse().pa_proplist_free(properties);
    pulse().pa_context_set_state_callback(context_, &Connection::on_state, this);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    loop_.stop();
    if (context_) {
      pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
      pulse().pa_context_disconnect(context_);
      pulse().pa_context_unref(context_);
    }
  }

  DeviceResult<void> connect() {
    const std::string server = pulse_server_address();
    if (pulse().pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return std::unexpected(DeviceError{DeviceErrorKind::HostNotAvailable, ""});
    if (!loop_.start()) return std::unexpected(DeviceError{DeviceErrorKind::HostNotAvailable, ""});
    Lock lock(*this);
    for (;;) {
      const auto state = pulse().pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return {};
      if (!PA_CONTEXT_IS_GOOD(state)) return std::unexpected(DeviceError{DeviceErrorKind::HostNotAvailable, ""});
      wait();
    }
  }

  struct Lock {
    explicit Lock(Connection& c) : c_(c) { c_.loop_.lock(); }
    ~Lock() { c_.loop_.unlock(); }
    Connection& c_;
  };

  void wait() { loop_.wait(); }
  void signal() { loop_.signal(); }
  // On the main-loop thread: nothing the server sends is read until then (PulseLoop::rest_until).
  void rest_until(std::chrono::steady_clock::time_point until) { loop_.rest_until(until); }
  // Waits, with the lock held, until the operation is done.
  void finish(pa_operation* op) {
    if (!op) return;
    while (pulse().pa_operation_get_state(op) == PA_OPERATION_RUNNING) wait();
    pulse().pa_operation_unref(op);
  }

  pa_context* context() const { return context_; }
  // Called on the main-loop thread when the server connection fails.
  std::function<void()> on_failed;

 private:
  static void on_state(pa_context* context, void* self) {
    auto* c = static_cast<Connection*>(self);
    if (!PA_CONTEXT_IS_GOOD(pulse().pa_context_get_state(context)) && c->on_failed) c->on_failed();
    c->signal();
  }
  PulseLoop loop_;
  pa_context* context_ = nullptr;
};

struct DeviceInfo {
  AudioDevice device;
  pa_sample_spec spec{};
};

struct ListState {
  Connection* connection;
  std::vector<DeviceInfo> found;
  bool failed = false;
};

template <typename Info>
void collect(pa_context*, const Info* info, int eol, void* data, bool input) {
  auto* state = static_cast<ListState*>(data);
  if (eol < 0) state->failed = true;
  if (eol != 0) {
    state->connection->signal();
    return;
  }
  DeviceInfo d;
  d.device.host = HostKind::PulseAudio;
  d.device.name = info->name ? info->name : "";
  d.device.display_name = info->description ? info->description : d.device.name;
  d.device.input = input;
  d.device.output = !input;
  d.spec = info->sample_spec;
  state->found.push_back(std::move(d));
}

void on_source(pa_context* c, const pa_source_info* i, int eol, void* data) { collect(c, i, eol, data, true); }
void on_sink(pa_context* c, const pa_sink_info* i, int eol, void* data) { collect(c, i, eol, data, false); }

std::optional<SampleType> sample_type_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8: return SampleType::U8;
    case PA_SAMPLE_S16LE: case PA_SAMPLE_S16BE: return SampleType::I16;
    case PA_SAMPLE_S24LE: case PA_SAMPLE_S24BE: case PA_SAMPLE_S24_32LE: case PA_SAMPLE_S24_32BE: return SampleType::I24;
    case PA_SAMPLE_S32LE: case PA_SAMPLE_S32BE: return SampleType::I32;
    case PA_SAMPLE_FLOAT32LE: case PA_SAMPLE_FLOAT32BE: return SampleType::F32;
    default: return std::nullopt;
  }
}

std::optional<pa_sample_format_t> pulse_format_of(SampleType type) {
  switch (type) {
    case SampleType::U8: return PA_SAMPLE_U8;
    case SampleType::I16: return PA_SAMPLE_S16LE;
    case SampleType::I24: return PA_SAMPLE_S24_32LE;
    case SampleType::I32: return PA_SAMPLE_S32LE;
    case SampleType::F32: return PA_SAMPLE_FLOAT32LE;
    default: return std::nullopt;
  }
}

class PulseStream final : public DeviceStream {
 public:
  PulseStream(Direction direction, InputDataCallback in, OutputDataCallback out, StreamErrorCallback error)
      : connection_(direction == Direction::Input ? "tovren-audio-in" : "tovren-audio-out",
                    direction == Direction::Input),
        direction_(direction), input_(std::move(in)), output_(std::move(out)), error_(std::move(error)) {
    connection_.on_failed = [this] { report_failure(); };
  }
  ~PulseStream() override {
    {
      Connection::Lock lock(connection_);
      closing_ = true;
      connection_.on_failed = nullptr;
      if (stream_) {
        pulse().pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_disconnect(stream_);
        pulse().pa_stream_unref(stream_);
      }
    }
  }

  DeviceResult<void> open(const AudioDevice& device, const StreamRequest& request) {
    if (auto connected = connection_.connect(); !connected) return connected;
    const auto format = pulse_format_of(request.sample_type);
    if (!format) return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Sample format is not supported"});
    pa_sample_spec spec{*format, request.sample_rate, static_cast<std::uint8_t>(request.channels)};
    if (!pulse().pa_sample_spec_valid(&spec)) return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, ""});
    pa_channel_map map;
    pulse().pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    frame_bytes_ = pulse().pa_frame_size(&spec);
    sample_bytes_ = pulse().pa_sample_size(&spec);
    sample_rate_ = request.sample_rate;

    Connection::Lock lock(connection_);
    stream_ = pulse().pa_stream_new(connection_.context(), direction_ == Direction::Input ? "Tovren microphone" : "Tovren speaker",
                            &spec, &map);
    if (!stream_) return std::unexpected(pulse_error(DeviceErrorKind::Backend, connection_.context()));
    pulse().pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE |
                                                PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                PA_STREAM_ADJUST_LATENCY);
    const auto bytes = request.buffer_frames ? static_cast<std::uint32_t>(*request.buffer_frames * frame_bytes_) : 0u;
    int rc = 0;
    if (direction_ == Direction::Input) {
      // The server is asked for half buffers and the callback hears of a whole one (on_read): the
      // last sample of a buffer is handed over within half a buffer of its capture, not a whole one.
      if (bytes) attr.fragsize = std::max<std::uint32_t>(bytes / 2 / frame_bytes_, 1) * frame_bytes_;
      buffer_bytes_ = bytes;
      pulse().pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
      rc = pulse().pa_stream_connect_record(stream_, device.name.c_str(), request.buffer_frames ? &attr : nullptr, flags);
    } else {
      if (bytes) {
        // One buffer held by the server, asked for half a buffer at a time: what the mixer hands
        // over waits 5 to 10 ms before it is played. (Quarters gave fewer underruns under load but
        // no shorter delay on a quiet machine, for some 0.4 % of a core more.)
        attr.tlength = bytes;
        attr.minreq = bytes / 2;
      }
      pulse().pa_stream_set_write_callback(stream_, &PulseStream::on_write, this);
      pulse().pa_stream_set_underflow_callback(stream_, &PulseStream::on_underflow, this);
      rc = pulse().pa_stream_connect_playback(stream_, device.name.c_str(), request.buffer_frames ? &attr : nullptr, flags,
                                      nullptr, nullptr);
    }
    if (rc < 0) return std::unexpected(pulse_error(DeviceErrorKind::Backend, connection_.context()));
    for (;;) {
      const auto state = pulse().pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) {
        ready_ = true;
        return {};
      }
      if (!PA_STREAM_IS_GOOD(state))
        return std::unexpected(pulse_error(DeviceErrorKind::DeviceNotAvailable, connection_.context()));
      connection_.wait();
    }
  }

  std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }

  DeviceResult<void> start() override {
    Connection::Lock lock(connection_);
    if (!stream_ || !PA_STREAM_IS_GOOD(pulse().pa_stream_get_state(stream_)))
      return std::unexpected(DeviceError{DeviceErrorKind::DeviceNotAvailable, ""});
    struct Done {
      Connection* connection;
      int success = 0;
    } done{&connection_};
    connection_.finish(pulse().pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* d) {
          auto* r = static_cast<Done*>(d);
          r->success = success;
          r->connection->signal();
        },
        &done));
    if (!done.success) return std::unexpected(pulse_error(DeviceErrorKind::Backend, connection_.context()));
    return {};
  }

 private:
  std::chrono::steady_clock::duration latency() {
    pa_usec_t usec = 0;
    int negative = 0;
    if (pulse().pa_stream_get_latency(stream_, &usec, &negative) < 0 || negative) return {};
    return std::chrono::microseconds(usec);
  }

  // The server hands a fragment over in many small pieces, each announced by a call of this
  // callback: reading each as it came (with a latency query of its own) cost the capture thread
  // several times the work of the audio itself. So nothing is read until the pieces complete the
  // buffer begun (the capture path works on whole 10 ms frames, and a frame can go on no sooner),
  // and then everything readable goes to the data callback at once. The latency is read before the
  // first piece is dropped: it is the age of the oldest sample handed over.
  //
  // A source can hand out far smaller pieces than it was asked for: a sink's monitor runs at the
  // least latency any of the sink's clients asks for, and one that keeps a buffer only twice its
  // request (as this layer's own speaker stream does) makes it pass on slivers of half a
  // millisecond, each a wake of this thread, 2,000 a second. So once a buffer went on, nothing is
  // read until shortly before the next one's last sample is captured: the pieces of the meantime
  // are read in one wake, and the piece that completes the buffer still goes on as it arrives.
  static void on_read(pa_stream* s, std::size_t readable, void* self) {
    auto* p = static_cast<PulseStream*>(self);
    ++p->pieces_;
    if (p->buffer_bytes_ > 0 && readable < p->buffer_bytes_ - p->into_buffer_) return;
    const void* data = nullptr;
    std::size_t bytes = 0;
    auto& gathered = p->gathered_;
    gathered.clear();
    std::chrono::steady_clock::duration age{};
    bool aged = false;
    std::optional<std::chrono::steady_clock::time_point> handed_at;  // the last hand-over's
    const auto hand_over = [&] {
      if (gathered.empty()) return;
      const auto now = std::chrono::steady_clock::now();
      p->input_(gathered.data(), gathered.size() / p->sample_bytes_, CallbackInfo{now, now - age});
      if (p->buffer_bytes_ > 0) p->into_buffer_ = (p->into_buffer_ + gathered.size()) % p->buffer_bytes_;
      handed_at = now;
      gathered.clear();
      aged = false;
    };
    // Nothing more arrives while this callback runs: once what it announced is read, a further
    // look would only cost another call into libpulse.
    std::size_t left = readable;
    while (left > 0 && pulse().pa_stream_peek(s, &data, &bytes) >= 0 && bytes > 0) {
      left -= std::min(left, bytes);
      if (data) {
        if (!aged) age = p->latency(), aged = true;
        const auto* from = static_cast<const std::uint8_t*>(data);
        gathered.insert(gathered.end(), from, from + bytes);
      } else {
        hand_over();  // a hole: what came before it is handed over on its own
      }
      pulse().pa_stream_drop(s);
    }
    hand_over();
    // A source that hands out halves, as asked, is read as it comes: a rest would only trade the
    // wake for the first half for a wake of its own.
    if (p->buffer_bytes_ > 0 && handed_at && p->pieces_ > kPiecesBeforeRest) p->rest_until_next_buffer(*handed_at);
    if (handed_at) p->pieces_ = 0;
  }

  // The time of `bytes` of this stream's audio.
  std::chrono::microseconds span_of(std::size_t bytes) const {
    const std::uint64_t frames = bytes / frame_bytes_;
    return std::chrono::microseconds(sample_rate_ == 0 ? 0 : frames * 1'000'000 / sample_rate_);
  }

  // After a hand-over at `handed_at`, as soon as the piece that completed a buffer arrived: the
  // next buffer is complete the rest of its audio later, not sooner (the server cannot send a
  // sample before it is captured). Rests until kRestMargin before then, so that the piece that
  // completes it is read as it comes. (The stream's latency cannot tell when that is: a monitor's
  // counts what its sink still holds to play.)
  void rest_until_next_buffer(std::chrono::steady_clock::time_point handed_at) {
    const auto until = handed_at + span_of(buffer_bytes_ - into_buffer_) - kRestMargin;
    if (until > std::chrono::steady_clock::now()) connection_.rest_until(until);
  }

  static void on_write(pa_stream* s, std::size_t requested, void* self) {
    auto* p = static_cast<PulseStream*>(self);
    void* data = nullptr;
    std::size_t bytes = requested;
    if (pulse().pa_stream_begin_write(s, &data, &bytes) < 0 || !data) return;
    bytes = bytes / p->frame_bytes_ * p->frame_bytes_;
    const auto now = std::chrono::steady_clock::now();
    // Asked at each request the delay to the speaker is much the same, and every look costs a few
    // of libpulse's checks (system calls among them): it is read again every 100 ms.
    if (now - p->latency_read_at_ >= kLatencyReread) {
      p->output_latency_ = p->latency();
      p->latency_read_at_ = now;
    }
    p->output_(data, bytes / p->sample_bytes_, CallbackInfo{now, now + p->output_latency_});
    pulse().pa_stream_write(s, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
  }

  static void on_underflow(pa_stream*, void* self) {
    static_cast<PulseStream*>(self)->underruns_.fetch_add(1, std::memory_order_relaxed);
  }

  static void on_state(pa_stream* s, void* self) {
    auto* p = static_cast<PulseStream*>(self);
    if (!PA_STREAM_IS_GOOD(pulse().pa_stream_get_state(s))) p->report_failure();
    p->connection_.signal();
  }

  // A stream killed by the server (its device vanished) or a lost connection: reported once. Failures
  // before the stream was ready are open()'s to report.
  void report_failure() {
    if (!ready_ || closing_ || failed_ || !error_) return;
    failed_ = true;
    error_(pulse_error(DeviceErrorKind::DeviceNotAvailable, connection_.context()));
  }

  Connection connection_;
  Direction direction_;
  InputDataCallback input_;
  OutputDataCallback output_;
  StreamErrorCallback error_;
  pa_stream* stream_ = nullptr;
  std::size_t frame_bytes_ = 1;
  std::size_t sample_bytes_ = 1;
  bool ready_ = false;
  bool closing_ = false;
  bool failed_ = false;
  std::atomic<std::uint64_t> underruns_{0};
  std::size_t buffer_bytes_ = 0;        // the input's buffer in bytes; 0: every piece is read at once
  std::size_t into_buffer_ = 0;         // bytes handed over since the last whole buffer
  std::vector<std::uint8_t> gathered_;  // the read callback's pieces, kept between calls for their room
  std::uint32_t sample_rate_ = 0;
  // How long before the next buffer is due the input stream reads again: pieces of the last
  // millisecond each still wake it.
  static constexpr std::chrono::microseconds kRestMargin{1000};
  static constexpr std::size_t kPiecesBeforeRest = 4;  // pieces announced for one buffer
  std::size_t pieces_ = 0;  // announced since the last hand-over
  static constexpr std::chrono::milliseconds kLatencyReread{100};
  std::chrono::steady_clock::duration output_latency_{};
  std::chrono::steady_clock::time_point latency_read_at_{};  // the clock's start: the first request reads it
};

class PulseHost final : public AudioHost {
 public:
  PulseHost() : connection_("tovren-pulse") {}
  DeviceResult<void> connect() { return connection_.connect(); }

  HostKind kind() const override { return HostKind::PulseAudio; }

  DeviceResult<std::vector<AudioDevice>> devices() override {
    auto sources = list(true);
    if (!sources) return std::unexpected(sources.error());
    auto sinks = list(false);
    if (!sinks) return std::unexpected(sinks.error());
    std::vector<AudioDevice> out;
    for (auto& d : *sources) out.push_back(std::move(d.device));
    for (auto& d : *sinks) out.push_back(std::move(d.device));
    return out;
  }

  std::optional<AudioDevice> default_device(Direction direction) override {
    std::string name;
    {
      Connection::Lock lock(connection_);
      struct Got {
        Connection* connection;
        std::string name;
        Direction direction;
      } got{&connection_, {}, direction};
      connection_.finish(pulse().pa_context_get_server_info(
          connection_.context(),
          [](pa_context*, const pa_server_info* info, void* d) {
            auto* g = static_cast<Got*>(d);
            const char* n = info ? (g->direction == Direction::Input ? info->default_source_name : info->default_sink_name)
                                 : nullptr;
            if (n) g->name = n;
            g->connection->signal();
          },
          &got));
      name = got.name;
    }
    if (name.empty()) return std::nullopt;
    auto found = lookup(name, direction);
    if (!found) return std::nullopt;
    return found->device;
  }

  std::optional<AudioDevice> find_device(const std::string& name) override {
    if (auto d = lookup(name, Direction::Input)) return d->device;
    return std::nullopt;
  }

  DeviceResult<DeviceConfig> default_config(const AudioDevice& device, Direction direction) override {
    if (direction == Direction::Input && !device.input)
      return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Device does not support input"});
    if (direction == Direction::Output && !device.output)
      return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Device does not support output"});
    auto info = lookup(device.name, direction);
    if (!info) return std::unexpected(DeviceError{DeviceErrorKind::DeviceNotAvailable, ""});
    const auto type = sample_type_of(info->spec.format);
    if (!type) return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Sample format is not supported"});
    return DeviceConfig{info->spec.channels, info->spec.rate, *type};
  }

  DeviceResult<std::unique_ptr<DeviceStream>> build_input_stream(const AudioDevice& device, const StreamRequest& request,
                                                                 InputDataCallback data,
                                                                 StreamErrorCallback error) override {
    if (!device.input) return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Device does not support input"});
    return build(device, request, Direction::Input, std::move(data), nullptr, std::move(error));
  }

  DeviceResult<std::unique_ptr<DeviceStream>> build_output_stream(const AudioDevice& device,
                                                                  const StreamRequest& request, OutputDataCallback data,
                                                                  StreamErrorCallback error) override {
    if (!device.output)
      return std::unexpected(DeviceError{DeviceErrorKind::ConfigNotSupported, "Device does not support output"});
    return build(device, request, Direction::Output, nullptr, std::move(data), std::move(error));
  }

 private:
  DeviceResult<std::unique_ptr<DeviceStream>> build(const AudioDevice& device, const StreamRequest& request,
                                                    Direction direction, InputDataCallback in, OutputDataCallback out,
                                                    StreamErrorCallback error) {
    if (auto bad = check_stream_request(request); !bad.detail.empty()) return std::unexpected(bad);
    auto stream = std::make_unique<PulseStream>(direction, std::move(in), std::move(out), std::move(error));
    if (auto opened = stream->open(device, request); !opened) return std::unexpected(opened.error());
    return std::unique_ptr<DeviceStream>(std::move(stream));
  }

  DeviceResult<std::vector<DeviceInfo>> list(bool sources) {
    Connection::Lock lock(connection_);
    ListState state{&connection_, {}, false};
    connection_.finish(sources ? pulse().pa_context_get_source_info_list(connection_.context(), on_source, &state)
                               : pulse().pa_context_get_sink_info_list(connection_.context(), on_sink, &state));
    if (state.failed)
      return std::unexpected(
          pulse_error(DeviceErrorKind::Backend, connection_.context(), sources ? "Failed to list sources" : "Failed to list sinks"));
    return std::move(state.found);
  }

  // A source or sink by name, the direction's kind first.
  std::optional<DeviceInfo> lookup(const std::string& name, Direction preferred) {
    for (bool sources : {preferred == Direction::Input, preferred != Direction::Input}) {
      Connection::Lock lock(connection_);
      ListState state{&connection_, {}, false};
      connection_.finish(sources ? pulse().pa_context_get_source_info_by_name(connection_.context(), name.c_str(), on_source, &state)
                                 : pulse().pa_context_get_sink_info_by_name(connection_.context(), name.c_str(), on_sink, &state));
      if (!state.found.empty()) return std::move(state.found.front());
    }
    return std::nullopt;
  }

  Connection connection_;
};

}  // namespace

DeviceResult<std::unique_ptr<AudioHost>> create_pulse_host() {
  if (auto library = load_host_library<PulseLibrary>(); !library) return std::unexpected(library.error());
  auto host = std::make_unique<PulseHost>();
  if (auto connected = host->connect(); !connected) return std::unexpected(connected.error());
  return std::unique_ptr<AudioHost>(std::move(host));
}

}  // namespace tovren::audio
