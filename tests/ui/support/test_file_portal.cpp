/*
 * Turns each file chooser call that arrives over D-Bus into two messages: a reply carrying a
 * request path, then a Response signal sent from that path. The exported object only forwards to
 * TestFilePortal, adding the caller's bus name; open and save calls share one answer routine and
 * differ only in the counter they raise. The signal waits for the event loop, so the portal's
 * thread must run one before a caller gets its files.
 */
#include "test_file_portal.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QUrl>

namespace tovren::testing {
namespace test_file_portal {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString object_path = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's object on the bus; OpenFile's caller is read from the message being served.
class PortalObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
 public:
  explicit PortalObject(TestFilePortal* portal) : portal_(portal) {}

 public slots:
  QDBusObjectPath OpenFile(const QString& parent_window, const QString& title, const QVariantMap& options) {
    Q_UNUSED(parent_window);
    return QDBusObjectPath(portal_->open_file(title, options, message().service()));
  }
  QDBusObjectPath SaveFile(const QString& parent_window, const QString& title, const QVariantMap& options) {
    Q_UNUSED(parent_window);
    return QDBusObjectPath(portal_->save_file(title, options, message().service()));
  }

 private:
  TestFilePortal* portal_;
};

}  // namespace
}  // namespace test_file_portal

TestFilePortal::TestFilePortal() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tovren-test-portal"))) {
  if (!bus_.isConnected()) return;
  auto* object = new test_file_portal::PortalObject(this);
  // As a child, the object is deleted after the destructor body has run, so its raw pointer back
  // to the portal stays valid while calls can arrive.
  object->setParent(this);
  // The object goes first: whoever sees the name appear already finds the chooser behind it.
  registered_ = bus_.registerObject(test_file_portal::object_path, object, QDBusConnection::ExportAllSlots) && bus_.registerService(test_file_portal::service);
}

TestFilePortal::~TestFilePortal() {
  if (registered_) {
    bus_.unregisterService(test_file_portal::service);
    bus_.unregisterObject(test_file_portal::object_path);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("tovren-test-portal"));
}

QString TestFilePortal::save_file(const QString& title, const QVariantMap& options, const QString& sender) {
  ++save_calls_;
  return answer(title, options, sender);
}

QString TestFilePortal::open_file(const QString& title, const QVariantMap& options, const QString& sender) {
  ++calls_;
  return answer(title, options, sender);
}

QString TestFilePortal::answer(const QString& title, const QVariantMap& options, const QString& sender) {
  last_title_ = title;
  last_options_ = options;
  QString caller = sender;
  if (caller.startsWith(QLatin1Char(':'))) caller.remove(0, 1);
  // A bus name's colon and dots are not allowed in an object path: ":1.42" with the token "t1"
  // gives ".../request/1_42/t1", which the caller can work out beforehand to subscribe in time.
  caller.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString request = test_file_portal::object_path + QStringLiteral("/request/") + caller + QLatin1Char('/') +
                          options.value(QStringLiteral("handle_token")).toString();
  QStringList uris;
  for (const auto& file : files_) uris << QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
  // The files are read during the call, so a later answer_with leaves a pending answer unchanged.
  const unsigned response = uris.isEmpty() ? 1u : 0u;
  // The answer follows the call's reply, as the user's choice does.
  QTimer::singleShot(0, this, [this, request, uris, response] {
    QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    // The code must stay unsigned, since its C++ type sets the D-Bus type on the wire.
    signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
    bus_.send(signal);
  });
  return request;
}

}  // namespace tovren::testing

#include "test_file_portal.moc"
