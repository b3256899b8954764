/*
 * Negotiates a screen cast with the desktop portal over a D-Bus connection of its own and turns
 * the resulting PipeWire stream into a screen source. The steps build on one another: the session
 * handle goes into the later portal calls, and the node and descriptor they yield open the stream.
 * Connection name, session and descriptor are stored as they become known, so one close function
 * can undo a handshake that broke off midway. The source runs the handshake inside its first
 * capture, then polls the stream, and keeps the session open until it is destroyed.
 */
#include "video/portal_screen_cast.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <vector>

#include "base/logging.h"
#include "desktop/desktop_portal.h"
#include "video/pipewire_stream.h"

namespace tovren::video {

namespace {

const QString kService = QString::fromLatin1(kDesktopPortalService);
const QString kPath = QString::fromLatin1(kDesktopPortalPath);

// A ScreenCast call answered through its Request: the results, or the failure with its cause.
Result<QVariantMap> screen_cast_request(QDBusConnection& bus, const CaptureStopFlag& stop, const QString& method, QVariantList args,
                                        QVariantMap options) {
  auto answered = portal_request(bus, QString::fromLatin1(kScreenCastInterface), method, std::move(args), std::move(options),
                                 [&stop] { return stop->load(); });
  if (!answered) return std::unexpected(answered.error());
  // An answer can arrive and still be a refusal: a non-zero response code, such as 1 when the user
  // cancels, becomes an error and its results are dropped.
  if (answered->first != 0) return fail(portal_response_cause(answered->first));
  return answered->second;
}

// Blocks for up to 5 seconds without looking at the stop flag. A failed read gives an invalid
// QVariant, whose toUInt() is 0, so the caller cannot tell it from a property that is 0.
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
  // Qt hands over a nested type it has no registered conversion for as a raw QDBusArgument. A
  // missing "streams" key gives an invalid QVariant and is turned away here too.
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
    // The loop reads the array to its end but keeps the first id: nodes 42 and 57 give 42, and an
    // empty array gives nothing.
    if (!node) node = id;
  }
  arg.endArray();
  return node;
}

// Accepts the handle as an object path or as a plain string. A missing value becomes an empty
// string, which the caller reports as no session handle.
QString object_path_text(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

}  // namespace

Result<PortalScreenCast> open_portal_screen_cast(const CaptureStopFlag& stop) {
  // connectToBus returns the existing connection when a name is already in use, so the counter
  // gives each cast a fresh name; otherwise closing one cast would disconnect another.
  static std::atomic<int> connections{0};
  PortalScreenCast cast;
  const QString name = QStringLiteral("tovren-screen-cast-%1").arg(++connections);
  cast.connection = name.toStdString();
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  // Every failure after this point must return through here, or the connection and session would
  // stay open. Fields not yet filled still hold their defaults, which the close function skips.
  auto failed = [&](Error error) -> Result<PortalScreenCast> {
    close_portal_screen_cast(cast);
    return std::unexpected(std::move(error));
  };
  if (!bus.isConnected()) return failed(Error(bus.lastError().message().toStdString()).context("no session bus"));

  auto created = screen_cast_request(bus, stop, QStringLiteral("CreateSession"), {},
                                {{QStringLiteral("session_handle_token"), portal_token()}});
  if (!created) return failed(created.error().context("portal session creation failed"));
  cast.session = object_path_text(created->value(QStringLiteral("session_handle"))).toStdString();
  if (cast.session.empty()) return failed(Error("no session handle in the answer").context("portal session creation failed"));
  const QDBusObjectPath session(QString::fromStdString(cast.session));

  // A bit mask: 7 picks metadata, 3 picks embedded and 1 picks hidden. A failed property read
  // arrives as 0 and so also picks metadata.
  const uint modes = portal_property(bus, QStringLiteral("AvailableCursorModes")).toUInt();
  // Metadata where offered (or when the portal does not say), else embedded; a portal offering
  // neither gets the hidden pointer, its only choice.
  cast.cursor_mode = (modes & kCursorModeMetadata) || modes == 0 ? kCursorModeMetadata
                     : (modes & kCursorModeEmbedded)            ? kCursorModeEmbedded
                                                                : kCursorModeHidden;
  // D-Bus values are typed and the portal expects unsigned numbers here; without the uint cast the
  // source types would be sent as a signed int.
  auto selected = screen_cast_request(bus, stop, QStringLiteral("SelectSources"), {QVariant::fromValue(session)},
                                 {{QStringLiteral("types"), uint(1 | 2)},
                                  {QStringLiteral("multiple"), false},
                                  {QStringLiteral("cursor_mode"), cast.cursor_mode}});
  if (!selected) return failed(selected.error().context("portal source selection failed"));

  auto started = screen_cast_request(bus, stop, QStringLiteral("Start"), {QVariant::fromValue(session), QString()}, {});
  if (!started) return failed(started.error().context("portal screen cast did not start"));
  auto node = first_stream_node(started->value(QStringLiteral("streams")));
  if (!node) return failed(Error("no stream in the answer").context("portal screen cast did not start"));
  cast.node = *node;

  QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, QString::fromLatin1(kScreenCastInterface),
                                                     QStringLiteral("OpenPipeWireRemote"));
  open.setArguments({QVariant::fromValue(session), QVariantMap{}});
  // This method returns its descriptor in the reply itself rather than through a Request, hence
  // the direct call. It can block for 15 seconds and does not watch the stop flag.
  const QDBusMessage remote = bus.call(open, QDBus::Block, 15000);
  if (remote.type() != QDBusMessage::ReplyMessage || remote.arguments().isEmpty())
    return failed(Error(remote.errorMessage().toStdString()).context("the portal did not open the PipeWire remote"));
  const auto fd = remote.arguments().first().value<QDBusUnixFileDescriptor>();
  if (!fd.isValid()) return failed(Error("no descriptor in the answer").context("the portal did not open the PipeWire remote"));
  // The QDBusUnixFileDescriptor closes its own descriptor when it goes out of scope, so the cast
  // keeps a duplicate that it must close or hand on.
  cast.pipewire_fd = ::dup(fd.fileDescriptor());
  log_target("tovren::screen_capture")->debug("portal screen cast: node {}, cursor mode {}", cast.node, cast.cursor_mode);
  return cast;
}

// Can be called again, or on a cast that was never opened, because each released field is reset
// and an empty one is skipped. The session is closed before the disconnect, since its Close call
// travels over that connection.
void close_portal_screen_cast(PortalScreenCast& cast) {
  if (cast.pipewire_fd >= 0) ::close(cast.pipewire_fd);
  cast.pipewire_fd = -1;
  if (cast.connection.empty()) return;
  const QString name = QString::fromStdString(cast.connection);
  if (!cast.session.empty()) {
    // Looks up the open connection by name. The reply is ignored, so a portal that does not answer
    // delays the teardown by 2 seconds at most but does not stop it.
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
    // Members are destroyed only after this body has run, so without the explicit reset the portal
    // session would close under a stream still in use.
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
      // Cleared before the result is checked, so the descriptor is left to connect() even when
      // that fails, and close_portal_screen_cast cannot close the same number a second time.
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
    // Makes the failure final: later captures return at once instead of opening the dialog again
    // after the user cancelled it. The stopped case above needs no such mark, as the capture loop
    // checks the stop flag before each capture.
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
  // Contacts no portal yet, so success here says nothing about the user's choice; a refusal shows
  // up later as a permanent error from capture().
  return std::unique_ptr<ScreenSource>(std::make_unique<PortalScreenSource>(stop));
}

}  // namespace tovren::video

