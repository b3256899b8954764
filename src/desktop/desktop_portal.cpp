/*
 * Turns a portal call whose answer arrives later as a signal into one blocking function. The token
 * sent with the call also fixes the path of the request object, so the signal can be subscribed to
 * first; a nested event loop then runs until the slot stores the answer or the caller's stop check
 * ends the wait.
 */
#include "desktop/desktop_portal.h"

#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <optional>

namespace tovren {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Receives one Request's Response on the caller's connection and event loop.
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

// Rebuilds the path the portal derives from the caller's unique bus name: the leading colon is
// dropped and dots become underscores, so ":1.42" with token "tovren_ab" ends in
// "/request/1_42/tovren_ab".
QString request_path(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

}  // namespace

// Id128 leaves out braces and hyphens, which a D-Bus object path element may not contain.
QString portal_token() { return QStringLiteral("tovren_") + QUuid::createUuid().toString(QUuid::Id128); }

Result<std::pair<uint, QVariantMap>> portal_request(QDBusConnection& bus, const QString& interface, const QString& method,
                                                    QVariantList args, QVariantMap options, const std::function<bool()>& stopped) {
  const QString service = QString::fromLatin1(kDesktopPortalService);
  const QString token = portal_token();
  options.insert(QStringLiteral("handle_token"), token);
  args.push_back(options);
  // Subscribed before the call, so a Response sent right after the reply is not missed.
  const QString path = request_path(bus, token);
  ResponseWaiter waiter;
  bus.connect(service, path, kRequestInterface, QStringLiteral("Response"), &waiter, SLOT(on_response(uint, QVariantMap)));
  QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kDesktopPortalPath), interface, method);
  call.setArguments(args);
  // The 15 seconds bound only the portal's method reply; the user's answer is awaited below
  // without a deadline.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 15000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    bus.disconnect(service, path, kRequestInterface, QStringLiteral("Response"), &waiter, SLOT(on_response(uint, QVariantMap)));
    return fail((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
  }
  if (!waiter.response) {
    QEventLoop loop;
    QTimer tick;
    // Without this tick the loop would wake only for a Response, and a stop request would go
    // unnoticed while a dialog stays open.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (stopped()) loop.quit();
    });
    tick.start(200);
    waiter.loop = &loop;
    loop.exec();
    waiter.loop = nullptr;
  }
  bus.disconnect(service, path, kRequestInterface, QStringLiteral("Response"), &waiter, SLOT(on_response(uint, QVariantMap)));
  if (!waiter.response) return fail("stopped before the portal answered");
  return *waiter.response;
}

std::string portal_response_cause(uint code) {
  if (code == 1) return "cancelled by the user";
  if (code == 2) return "the portal ended the request";
  return "unexpected response " + std::to_string(code);
}

}  // namespace tovren

#include "desktop_portal.moc"
