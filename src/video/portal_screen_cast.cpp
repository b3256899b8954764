#include "video/portal_screen_cast.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <vector>

#include "logging.h"
#include "video/pipewire_stream.h"

namespace tovren::video {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

QString fresh_token() { return QStringLiteral("tovren_") + QUuid::createUuid().toString(QUuid::Id128); }

// Receives a Request's Response on the capture thread's own connection.
class ResponseWaiter : public QObject {
  Q_OBJECT
 public:
  QEventLoop* loop = nullptr;
  std::optional<std::pair<uint, QVariantMap>> response;

 public slots:
  void on_response(uint code, const QVariantMap& results) {
    response = std::make_pair(code, results);
    if (loop) loop->quit();
  }
};

QString request_path(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

std::string response_cause(uint code) {
  if (code == 1) return "cancelled by the user";
  if (code == 2) return "the portal ended the request";
  return "unexpected response " + std::to_string(code);
}

// Calls a ScreenCast method that answers through a Request object and waits (until `stop`) for its Response.
Result<QVariantMap> portal_request(QDBusConnection& bus, const CaptureStopFlag& stop, const QString& method, QVariantList args,
                                   QVariantMap options) {
  const QString token = fresh_token();
  options.insert(QStringLiteral("handle_token"), token);
  args.push_back(options);
  const QString path = request_path(bus, token);
  ResponseWaiter waiter;
  bus.connect(kService, path, kRequest, QStringLiteral("Response"), &waiter, SLOT(on_response(uint, QVariantMap)));
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QString::fromLatin1(kScreenCastInterface), method);
  call.setArguments(args);
  const QDBusMessage reply = bus.call(call, QDBus::Block, 15000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter, SLOT(on_response(uint, QVariantMap)));
    return fail((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
  }
  if (!waiter.response) {
    // The dialog stays open as long as the user takes; the wait ends when the share is stopped.
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (stop->load()) loop.quit();
    });
    tick.start(200);
    waiter.loop = &loop;
    loop.exec();
    waiter.loop = nullptr;
  }
  bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter, SLOT(on_response(uint, QVariantMap)));
  if (!waiter.response) return fail("stopped before the portal answered");
  if (waiter.response->first != 0) return fail(response_cause(waiter.response->first));
  return waiter.response->second;
}

QVariant portal_property(QDBusConnection& bus, const QString& name) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call.setArguments({QString::fromLatin1(kScreenCastInterface), name});
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

// The first stream's PipeWire node in Start's "streams" (a(ua{sv})).
std::optional<std::uint32_t> first_stream_node(const QVariant& streams) {
  if (streams.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  const QDBusArgument arg = streams.value<QDBusArgument>();
  std::optional<std::uint32_t> node;
  arg.beginArray();
  while (!arg.atEnd()) {
    uint id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    arg.endStructure();
    if (!node) node = id;
  }
  arg.endArray();
  return node;
}

QString object_path_text(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

}  // namespace

Result<PortalScreenCast> open_portal_screen_cast(const CaptureStopFlag& stop) {
  static std::atomic<int> connections{0};
  PortalScreenCast cast;
  const QString name = QStringLiteral("tovren-screen-cast-%1").arg(++connections);
  cast.connection = name.toStdString();
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  auto failed = [&](Error error) -> Result<PortalScreenCast> {
    close_portal_screen_cast(cast);
    return std::unexpected(std::move(error));
  };
  if (!bus.isConnected()) return failed(Error(bus.lastError().message().toStdString()).context("no session bus"));

  auto created = portal_request(bus, stop, QStringLiteral("CreateSession"), {},
                                {{QStringLiteral("session_handle_token"), fresh_token()}});
  if (!created) return failed(created.error().context("portal session creation failed"));
  cast.session = object_path_text(created->value(QStringLiteral("session_handle"))).toStdString();
  if (cast.session.empty()) return failed(Error("no session handle in the answer").context("portal session creation failed"));
  const QDBusObjectPath session(QString::fromStdString(cast.session));

  const uint modes = portal_property(bus, QStringLiteral("AvailableCursorModes")).toUInt();
  cast.cursor_mode = (modes & kCursorModeMetadata) || modes == 0 ? kCursorModeMetadata : kCursorModeEmbedded;
  auto selected = portal_request(bus, stop, QStringLiteral("SelectSources"), {QVariant::fromValue(session)},
                                 {{QStringLiteral("types"), uint(1 | 2)},
                                  {QStringLiteral("multiple"), false},
                                  {QStringLiteral("cursor_mode"), cast.cursor_mode}});
  if (!selected) return failed(selected.error().context("portal source selection failed"));

  auto started = portal_request(bus, stop, QStringLiteral("Start"), {QVariant::fromValue(session), QString()}, {});
  if (!started) return failed(started.error().context("portal screen cast did not start"));
  auto node = first_stream_node(started->value(QStringLiteral("streams")));
  if (!node) return failed(Error("no stream in the answer").context("portal screen cast did not start"));
  cast.node = *node;

  QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, QString::fromLatin1(kScreenCastInterface),
                                                     QStringLiteral("OpenPipeWireRemote"));
  open.setArguments({QVariant::fromValue(session), QVariantMap{}});
  const QDBusMessage remote = bus.call(open, QDBus::Block, 15000);
  if (remote.type() != QDBusMessage::ReplyMessage || remote.arguments().isEmpty())
    return failed(Error(remote.errorMessage().toStdString()).context("the portal did not open the PipeWire remote"));
  const auto fd = remote.arguments().first().value<QDBusUnixFileDescriptor>();
  if (!fd.isValid()) return failed(Error("no descriptor in the answer").context("the portal did not open the PipeWire remote"));
  cast.pipewire_fd = ::dup(fd.fileDescriptor());
  log_target("tovren::screen_capture")->debug("portal screen cast: node {}, cursor mode {}", cast.node, cast.cursor_mode);
  return cast;
}

void close_portal_screen_cast(PortalScreenCast& cast) {
  if (cast.pipewire_fd >= 0) ::close(cast.pipewire_fd);
  cast.pipewire_fd = -1;
  if (cast.connection.empty()) return;
  const QString name = QString::fromStdString(cast.connection);
  if (!cast.session.empty()) {
    QDBusConnection bus(name);
    bus.call(QDBusMessage::createMethodCall(kService, QString::fromStdString(cast.session), QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Close")),
             QDBus::Block, 2000);
  }
  QDBusConnection::disconnectFromBus(name);
  cast.connection.clear();
  cast.session.clear();
}

namespace {

class PortalScreenSource final : public ScreenSource {
 public:
  explicit PortalScreenSource(CaptureStopFlag stop) : stop_(std::move(stop)) {}
  ~PortalScreenSource() override {
    stream_.reset();
    close_portal_screen_cast(cast_);
  }

  CaptureResult capture() override {
    if (failed_) return {CaptureResult::Kind::PermanentError, {}};
    if (!stream_) {
      auto opened = open_portal_screen_cast(stop_);
      if (!opened) {
        log_target("tovren::screen_capture")->debug("portal screen cast failed: {}", opened.error().full_text());
        return give_up();
      }
      cast_ = std::move(*opened);
      auto connected = PipeWireScreenStream::connect(cast_.pipewire_fd, cast_.node);
      cast_.pipewire_fd = -1;  // the stream owns it now
      if (!connected) {
        log_target("tovren::screen_capture")->debug("PipeWire stream failed: {}", connected.error().full_text());
        return give_up();
      }
      stream_ = std::move(*connected);
    }
    DesktopFrameView view;
    switch (stream_->latest(picture_, view)) {
      case PipeWireScreenStream::State::Waiting: return {CaptureResult::Kind::TemporaryError, {}};
      case PipeWireScreenStream::State::Ended: return give_up();
      case PipeWireScreenStream::State::Frame: return {CaptureResult::Kind::Frame, view};
    }
    return {CaptureResult::Kind::TemporaryError, {}};
  }

 private:
  CaptureResult give_up() {
    // A share that was stopped while the dialog was open ends quietly.
    if (stop_->load()) return {CaptureResult::Kind::TemporaryError, {}};
    failed_ = true;
    return {CaptureResult::Kind::PermanentError, {}};
  }

  CaptureStopFlag stop_;
  PortalScreenCast cast_;
  std::unique_ptr<PipeWireScreenStream> stream_;
  std::vector<std::uint8_t> picture_;
  bool failed_ = false;
};

}  // namespace

Result<std::unique_ptr<ScreenSource>> open_portal_screen_source(const CaptureStopFlag& stop) {
  return std::unique_ptr<ScreenSource>(std::make_unique<PortalScreenSource>(stop));
}

}  // namespace tovren::video

#include "portal_screen_cast.moc"
