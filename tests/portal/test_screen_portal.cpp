// A desktop portal's screen cast for tests. It takes org.freedesktop.portal.Desktop on the session
// bus, answers CreateSession, SelectSources, Start and OpenPipeWireRemote as the portal does (Start
// with the response code given by --start-response, 0 unless told), and serves one PipeWire video
// stream, 640 × 360 BGRx at 30 frames a second: the left half red, the right half green, with an
// 8 × 8 white pointer at (320, 180) sent as cursor metadata. With no session manager in the test
// daemon, it links its stream to the consumer named "tovren-screen-share" itself. Every call is
// written to standard output as one line; "ready" once the stream and the bus name are in place.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One entry of the `streams` list that Start returns: the PipeWire node id and a property map, on
// the bus a struct of type (ua{sv}). The two operators below must handle the members in the same
// order, since that order fixes the D-Bus signature.
struct PortalStream {
  uint node = 0;
  QVariantMap properties;
};

}  // namespace

// Makes the struct storable in a QVariant. That alone does not let it cross the bus: main must
// also register it with qDBusRegisterMetaType, which picks up the two operators.
Q_DECLARE_METATYPE(PortalStream)

QDBusArgument& operator<<(QDBusArgument& arg, const PortalStream& s) {
  // The begin and end calls wrap both values into one struct; without them they would be written
  // as two separate values.
  arg.beginStructure();
  arg << s.node << s.properties;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalStream& s) {
  arg.beginStructure();
  arg >> s.node >> s.properties;
  arg.endStructure();
  return arg;
}

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr int kCursorSize = 8, kCursorX = 320, kCursorY = 180;
// Room for the cursor header, the bitmap header and 8 × 8 × 4 = 256 bytes of pixels.
// on_param_changed asks for this size and on_process fills it in the same order, so a larger
// pointer must change both through this constant.
constexpr std::size_t kCursorMetaBytes = sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + kCursorSize * kCursorSize * 4;

// Flushes after each line because standard output is fully buffered when it is a pipe, and a test
// waiting for "ready" would otherwise see nothing. It is called from the Qt thread and from the
// PipeWire loop thread.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The producing side on a PipeWire thread loop.
struct Producer {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_stream* stream = nullptr;
  // PipeWire links these hooks into its own lists and gets `this` as callback data, so a Producer
  // must not be copied or moved once start() has run.
  spa_hook registry_listener{}, stream_listener{};
  spa_source* timer = nullptr;
  // Stays SPA_ID_INVALID until the stream first pauses; start() waits for that change, and Start
  // later hands the id to the client.
  uint32_t node = SPA_ID_INVALID;
  uint32_t consumer_node = SPA_ID_INVALID;
  uint32_t output_port = SPA_ID_INVALID, input_port = SPA_ID_INVALID;
  // Also serves as the "already linked" mark in try_link.
  pw_proxy* link = nullptr;
  uint32_t frame = 0;

  // Runs after registry events with properties, because the ports of the two sides are announced
  // separately and in no fixed order. It does nothing until both ports are known, and nothing
  // again once a link has been made.
  void try_link() {
    if (link || output_port == SPA_ID_INVALID || input_port == SPA_ID_INVALID) return;
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", node);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", output_port);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", consumer_node);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", input_port);
    // A lingering object stays on the server even when the client that created it goes away.
    pw_properties_set(props, PW_KEY_OBJECT_LINGER, "true");
    link = static_cast<pw_proxy*>(pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free(props);
    say("linked " + std::to_string(node) + " to " + std::to_string(consumer_node));
  }

  // Registry callback on the loop thread. It hears of objects that existed before the listener as
  // well as later ones, so the consumer may start before or after this program.
  static void on_global(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    auto* self = static_cast<Producer*>(data);
    if (!props) return;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
      const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
      if (name && std::strcmp(name, "tovren-screen-share") == 0) {
        // A consumer that starts again comes with a new node id. Its old input port and link are
        // forgotten, so that try_link makes a new link when the new port is announced; the output
        // port stays as it was.
        self->consumer_node = id;
        self->input_port = SPA_ID_INVALID;
        self->link = nullptr;
      }
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
      const char* node = spa_dict_lookup(props, PW_KEY_NODE_ID);
      const char* direction = spa_dict_lookup(props, PW_KEY_PORT_DIRECTION);
      if (!node || !direction) return;
      const uint32_t owner = uint32_t(std::stoul(node));
      // Ports carry only the id of their node, so a port is matched against the ids recorded so
      // far: the consumer's node must have been announced before its port.
      if (owner == self->node && std::strcmp(direction, "out") == 0) self->output_port = id;
      if (owner == self->consumer_node && std::strcmp(direction, "in") == 0) self->input_port = id;
    }
    self->try_link();
  }

  // The first pause means the server has given the stream its node id. Recording it and signalling
  // wakes start(); later pauses find the id set and change nothing.
  static void on_state(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* self = static_cast<Producer*>(data);
    if (state == PW_STREAM_STATE_PAUSED && self->node == SPA_ID_INVALID) {
      self->node = pw_stream_get_node_id(self->stream);
      pw_thread_loop_signal(self->loop, false);
    }
  }

  // Answers the agreed format with the buffers and metadata the stream wants. A null param means
  // that the format was cleared, so there is nothing to answer.
  static void on_param_changed(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Producer*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[2];
    // One block per buffer, which is why on_process looks only at datas[0]. The size is 640 × 360
    // × 4 = 921600 bytes with a stride of 2560; four buffers are preferred, two to eight accepted.
    // The data types are a bit mask, hence the shifts.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(kWidth * kHeight * 4),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    // Without this request the buffers carry no cursor metadata, and on_process would find none to
    // fill.
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                                                       SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
                                                                       SPA_POD_Int(int(kCursorMetaBytes))));
    pw_stream_update_params(self->stream, params, 2);
  }

  // Fills one buffer per cycle. With no free buffer the frame is skipped; a dequeued buffer is
  // queued again on every path, or the stream would run out of them.
  static void on_process(void* data) {
    auto* self = static_cast<Producer*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
    if (!buffer) return;
    spa_data& d = buffer->buffer->datas[0];
    // The data pointer is there because the stream is connected with PW_STREAM_FLAG_MAP_BUFFERS. A
    // buffer that is unmapped or too small gets no pixels.
    if (d.data && d.maxsize >= uint32_t(kWidth * kHeight * 4)) {
      auto* pixels = static_cast<uint8_t*>(d.data);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          uint8_t* p = pixels + (y * kWidth + x) * 4;
          // The border lies at 320: column 319 gets the bytes 0, 0, 255, 0 (red) and column 320
          // gets 0, 255, 0, 0 (green).
          const bool left = x < kWidth / 2;
          p[0] = 0;                      // B
          p[1] = left ? 0 : 255;         // G
          p[2] = left ? 255 : 0;         // R
          p[3] = 0;
        }
      d.chunk->offset = 0;
      d.chunk->size = uint32_t(kWidth * kHeight * 4);
      d.chunk->stride = kWidth * 4;
      d.chunk->flags = 0;
    }
    if (auto* cursor = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buffer->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
      // An id of 0 would tell the consumer that there is no cursor data.
      cursor->id = 1;
      cursor->flags = 0;
      cursor->position = {kCursorX, kCursorY};
      cursor->hotspot = {0, 0};
      // Each offset counts from the start of its own header: the bitmap from the cursor, the
      // pixels from the bitmap. The 256 pixel bytes thus end exactly at kCursorMetaBytes.
      cursor->bitmap_offset = sizeof(spa_meta_cursor);
      auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
      bitmap->format = SPA_VIDEO_FORMAT_BGRA;
      bitmap->size = {kCursorSize, kCursorSize};
      bitmap->stride = kCursorSize * 4;
      bitmap->offset = sizeof(spa_meta_bitmap);
      std::memset(SPA_PTROFF(bitmap, bitmap->offset, void), 255, kCursorSize * kCursorSize * 4);
    }
    pw_stream_queue_buffer(self->stream, buffer);
  }

  // The stream is connected as a driver, so nothing else sets its pace: each tick starts a cycle,
  // which leads to on_process.
  static void on_tick(void* data, uint64_t) { pw_stream_trigger_process(static_cast<Producer*>(data)->stream); }

  // Returns true once the node id is known and the frame timer runs, false when no daemon answers.
  // It must succeed before open_remote() is called or `node` is read by the portal.
  bool start() {
    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("test-portal", nullptr);
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    // Locked before the thread starts, so that no callback runs while the listeners and the stream
    // are being set up. The wait further down releases the lock for as long as it sleeps.
    pw_thread_loop_lock(loop);
    pw_thread_loop_start(loop);
    core = pw_context_connect(context, nullptr, 0);
    if (!core) {
      pw_thread_loop_unlock(loop);
      return false;
    }
    // Static because the listener keeps a pointer to this table rather than a copy; the same holds
    // for the stream events below.
    static const pw_registry_events registry_events = [] {
      pw_registry_events e{};
      e.version = PW_VERSION_REGISTRY_EVENTS;
      e.global = &Producer::on_global;
      return e;
    }();
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registry_listener, &registry_events, this);
    stream = pw_stream_new(core, "tovren-test-screen",
                           pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video", nullptr));
    static const pw_stream_events stream_events = [] {
      pw_stream_events e{};
      e.version = PW_VERSION_STREAM_EVENTS;
      e.state_changed = &Producer::on_state;
      e.param_changed = &Producer::on_param_changed;
      e.process = &Producer::on_process;
      return e;
    }();
    pw_stream_add_listener(stream, &stream_listener, &stream_events, this);
    uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    spa_rectangle size{kWidth, kHeight};
    spa_fraction rate{30, 1};
    const spa_pod* params[1];
    // A single format with fixed values and no ranges: a consumer takes 640 × 360 BGRx at 30/1 or
    // the negotiation fails.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    pw_stream_connect(stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    while (node == SPA_ID_INVALID) pw_thread_loop_wait(loop);
    timer = pw_loop_add_timer(pw_thread_loop_get_loop(loop), &Producer::on_tick, this);
    // First shot and interval are both 33 ms, about 30.3 frames a second; the false below makes
    // the first one relative to now.
    timespec value{0, 33'000'000}, interval{0, 33'000'000};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), timer, &value, &interval, false);
    pw_thread_loop_unlock(loop);
    return true;
  }

  // A new connection to the daemon, handed to the consumer as the portal does.
  int open_remote() {
    // Called from the Qt thread while the loop thread runs, so the context may be touched only
    // under the lock.
    pw_thread_loop_lock(loop);
    pw_core* remote = pw_context_connect(context, nullptr, 0);
    // Stealing takes the descriptor out of the connection, so the disconnect below does not close
    // it. The caller owns it then; -1 means that no connection was made.
    const int fd = remote ? pw_core_steal_fd(remote) : -1;
    if (remote) pw_core_disconnect(remote);
    pw_thread_loop_unlock(loop);
    return fd;
  }
};

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Registered for kPath with everything below it, so one object also receives calls on the session
// paths it hands out. Returning false leaves a call unhandled, and Qt answers it with an error.
class ScreenCastPortal : public QDBusVirtualObject {
 public:
  ScreenCastPortal(QDBusConnection bus, Producer& producer, uint start_response)
      : bus_(std::move(bus)), producer_(producer), start_response_(start_response) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == QStringLiteral("Get")) {
      const QString name = args.value(1).toString();
      // Both named properties are bit masks, 1 | 2 | 4 = 7 and 1 | 2 = 3; any other property name
      // is answered with 4.
      QVariant value = name == QStringLiteral("AvailableCursorModes") ? QVariant(uint(1 | 2 | 4))
                       : name == QStringLiteral("AvailableSourceTypes") ? QVariant(uint(1 | 2))
                                                                        : QVariant(uint(4));
      // Get must return a D-Bus variant; without the QDBusVariant wrapper the bare number would be
      // sent.
      bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    if (message.interface() == QStringLiteral("org.freedesktop.portal.Session") && member == QStringLiteral("Close")) {
      say("Close " + message.path().toStdString());
      bus_.send(message.createReply());
      return true;
    }
    if (message.interface() != QStringLiteral("org.freedesktop.portal.ScreenCast")) return false;
    // Answered directly in the reply, unlike the three calls below, which give their result in a
    // Response signal.
    if (member == QStringLiteral("OpenPipeWireRemote")) {
      say("OpenPipeWireRemote " + args.value(0).value<QDBusObjectPath>().path().toStdString());
      const int fd = producer_.open_remote();
      // The wrapper duplicates the descriptor, so the original is closed at once; otherwise each
      // call would leave one open.
      QDBusUnixFileDescriptor descriptor(fd);
      ::close(fd);
      bus_.send(message.createReply(QVariant::fromValue(descriptor)));
      return true;
    }
    const QVariantMap options = args.isEmpty() ? QVariantMap{} : qdbus_cast<QVariantMap>(args.last());
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    // The unique name in its path form: ":1.42" becomes "1_42". With the token "t1" the request
    // path ends in "/request/1_42/t1", which a client can work out beforehand and subscribe to
    // before it calls.
    const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    uint code = 0;
    QVariantMap results;
    if (member == QStringLiteral("CreateSession")) {
      const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                  .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
      say("CreateSession");
      results.insert(QStringLiteral("session_handle"), session);
    } else if (member == QStringLiteral("SelectSources")) {
      // An option the client left out is written as 0, so the line always has the same three
      // fields.
      say("SelectSources types=" + std::to_string(options.value(QStringLiteral("types")).toUInt()) +
          " multiple=" + std::to_string(options.value(QStringLiteral("multiple")).toBool()) +
          " cursor_mode=" + std::to_string(options.value(QStringLiteral("cursor_mode")).toUInt()));
    } else if (member == QStringLiteral("Start")) {
      say("Start " + std::to_string(start_response_));
      code = start_response_;
      // Any other code sends an empty result map, as for a cancelled or failed request.
      if (code == 0)
        results.insert(QStringLiteral("streams"),
                       QVariant::fromValue(QList<PortalStream>{{producer_.node, {{QStringLiteral("source_type"), uint(1)}}}}));
    } else {
      return false;
    }
    // The reply with the request path goes out before the Response signal, on the same connection,
    // so the client receives them in that order.
    bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    response << code << results;
    bus_.send(response);
    return true;
  }

 private:
  QDBusConnection bus_;
  // Only a reference: the producer must outlive the portal, which the order of declaration in main
  // ensures.
  Producer& producer_;
  uint start_response_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  uint start_response = 0;
  // Stops one short of the end so that argv[i + 1] exists: the option given last without a value
  // is ignored, and if it is repeated the last value wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--start-response") == 0) start_response = uint(std::stoul(argv[i + 1]));
  // The struct and the list of it are separate types to Qt D-Bus; both must be registered before
  // the first Start is answered.
  qDBusRegisterMetaType<PortalStream>();
  qDBusRegisterMetaType<QList<PortalStream>>();
  Producer producer;
  if (!producer.start()) {
    say("error: no PipeWire daemon");
    return 1;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  ScreenCastPortal portal(bus, producer, start_response);
  // The object is registered before the name is taken, so a client that waits for the name finds
  // the object already there. Taking the name fails if another portal holds it.
  if (!bus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    say("error: the portal name is taken");
    return 1;
  }
  say("ready " + std::to_string(producer.node));
  return app.exec();
}
