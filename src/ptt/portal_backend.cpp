/*
 * Binds push-to-talk triggers through the desktop portal's GlobalShortcuts interface and turns its
 * signals into Press and Release actions. A worker thread with its own bus connection creates a
 * session, binds one shortcut per trigger, connects the signals and then runs an event loop until
 * the stop flag is set. The order matters, because each step needs the session handle from the
 * first. Success is reported from inside the worker once the signals are connected, and an earlier
 * failure when it returns; the spawning call waits for whichever comes, up to its limit.
 */
#include "ptt/portal_backend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <future>

#include "desktop/desktop_portal.h"

namespace tovren::ptt {

namespace {

// One entry of the BindShortcuts list, sent as a D-Bus structure of a string and a
// string-to-variant map.
struct Shortcut {
  QString id;
  QVariantMap properties;
};

}  // namespace
}  // namespace tovren::ptt

// Has to stand at global scope and ahead of the first use of Shortcut in a QVariant, which is why
// the namespace is closed around it.
Q_DECLARE_METATYPE(tovren::ptt::Shortcut)

QDBusArgument& operator<<(QDBusArgument& arg, const tovren::ptt::Shortcut& s) {
  // The structure markers make the two fields one D-Bus value; without them they would be written
  // as separate ones. Reading must use the same order.
  arg.beginStructure();
  arg << s.id << s.properties;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, tovren::ptt::Shortcut& s) {
  arg.beginStructure();
  arg >> s.id >> s.properties;
  arg.endStructure();
  return arg;
}

namespace tovren::ptt {

namespace {

// Receives the portal's shortcut signals on the worker's own connection and event loop.
class PortalSignals : public QObject {
  Q_OBJECT
 public:
  // Session and ids are filled in before the signals are connected, so the slots never compare
  // against half-set values.
  QString session;
  QStringList ids;
  PttEventSender events;

 public slots:
  // The parameter types must match the SLOT strings used when connecting, since Qt finds the slot
  // by that text at run time.
  void on_activated(const QDBusObjectPath& session_handle, const QString& id, qulonglong, const QVariantMap&) {
    if (ours(session_handle, id)) send_push_to_talk_action(events, PttAction::Press);
  }
  void on_deactivated(const QDBusObjectPath& session_handle, const QString& id, qulonglong, const QVariantMap&) {
    if (ours(session_handle, id)) send_push_to_talk_action(events, PttAction::Release);
  }

 private:
  // The signals come from the portal's one shared object, so both the session and the shortcut id
  // are compared before anything is sent.
  bool ours(const QDBusObjectPath& handle, const QString& id) const { return handle.path() == session && ids.contains(id); }
};

// A GlobalShortcuts call answered through its Request; the wait ends when the backend is stopped.
Result<std::pair<uint, QVariantMap>> portal_request(QDBusConnection& bus, const StopFlag& stop, const QString& method, QVariantList args,
                                                    QVariantMap options) {
  return tovren::portal_request(bus, QString::fromLatin1(kGlobalShortcutsInterface), method, std::move(args), std::move(options),
                                [&stop] { return stop->load(); });
}

// Failures are returned, and only success goes through `reply`, at the moment the shortcuts are
// ready; the thread body in spawn_portal_push_to_talk() joins the two.
Status run_portal_push_to_talk(const std::vector<std::string>& triggers, const PttEventSender& events, const StopFlag& stop,
                               const std::function<void(Status)>& reply) {
  static std::atomic<int> connections{0};
  const QString name = QStringLiteral("tovren-ptt-portal-%1").arg(++connections);
  // Running the work in a lambda means that each return inside it destroys the bus handle and the
  // signal receiver before the connection is dropped below.
  Status result = [&]() -> Status {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) return std::unexpected(Error(bus.lastError().message().toStdString()).context("portal connection failed"));
    PortalSignals signals_;
    signals_.events = events;

    QVariantMap session_options{{QStringLiteral("session_handle_token"), portal_token()}};
    auto created = portal_request(bus, stop, QStringLiteral("CreateSession"), {}, session_options);
    if (!created) return std::unexpected(created.error().context("portal session creation failed"));
    // The call itself went through; a non-zero response means that the portal or the user
    // declined.
    if (created->first != 0)
      return std::unexpected(Error(portal_response_cause(created->first)).context("portal session creation failed"));
    // The handle is accepted both as an object path and as a plain string, and is kept as text for
    // comparison with the signals.
    const QVariant handle = created->second.value(QStringLiteral("session_handle"));
    signals_.session = handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
                           ? handle.value<QDBusObjectPath>().path()
                           : handle.toString();
    if (signals_.session.isEmpty())
      return std::unexpected(Error("no session handle in the answer").context("portal session creation failed"));

    QList<Shortcut> shortcuts;
    for (std::size_t i = 0; i < triggers.size(); ++i) {
      Shortcut s;
      // Ids follow the trigger index, so two triggers become "push-to-talk-0" and
      // "push-to-talk-1".
      s.id = QStringLiteral("push-to-talk-%1").arg(i);
      s.properties = {{QStringLiteral("description"), QStringLiteral("Push to Talk")},
                      {QStringLiteral("preferred_trigger"), QString::fromStdString(triggers[i])}};
      signals_.ids.push_back(s.id);
      shortcuts.push_back(s);
    }
    // From here on each way out must close the session. The call waits up to 2000 ms and its
    // answer is ignored, as the worker is ending anyway.
    auto close_session = [&] {
      bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), signals_.session,
                                              QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
               QDBus::Block, 2000);
    };
    auto bound = portal_request(bus, stop, QStringLiteral("BindShortcuts"),
                                {QVariant::fromValue(QDBusObjectPath(signals_.session)), QVariant::fromValue(shortcuts), QString()},
                                {});
    if (!bound) {
      close_session();
      return std::unexpected(bound.error().context("portal shortcut binding failed"));
    }
    if (bound->first != 0) {
      close_session();
      return std::unexpected(Error(portal_response_cause(bound->first)).context("portal shortcut binding was rejected"));
    }
    for (const char* member : {"Activated", "Deactivated"}) {
      // The first letter is enough to tell the two members apart: "Activated" takes the press
      // slot, "Deactivated" the release slot.
      const char* slot = member[0] == 'A' ? SLOT(on_activated(QDBusObjectPath, QString, qulonglong, QVariantMap))
                                          : SLOT(on_deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap));
      if (!bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                       QString::fromLatin1(kGlobalShortcutsInterface), QString::fromLatin1(member), &signals_, slot)) {
        close_session();
        return fail(bus.lastError().message().toStdString());
      }
    }
    reply(Status{});
    QEventLoop loop;
    QTimer tick;
    // The loop delivers the portal signals, and the timer checks the flag every 200 ms because
    // setting it does not wake the loop. A stop that is already set ends the loop at the first
    // tick.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (stop->load()) loop.quit();
    });
    tick.start(200);
    loop.exec();
    // Needs the connection, so it comes before the lambda ends and the disconnect follows.
    close_session();
    return {};
  }();
  QDBusConnection::disconnectFromBus(name);
  return result;
}

}  // namespace

Status spawn_portal_push_to_talk(const std::vector<std::string>& bindings, const PttEventSender& events, const StopFlag& stop,
                                 std::chrono::milliseconds limit) {
  // QtDBus can marshal the two types only after registration, so this happens before the worker
  // starts; the static makes it run once, even with concurrent callers.
  static const int registered = [] {
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    return 0;
  }();
  (void)registered;
  std::vector<std::string> triggers = portal_triggers_for_bindings(bindings);
  // Without a trigger there is nothing to bind, so no thread is started and no portal session
  // opened.
  if (triggers.empty()) return fail("all bindings are mouse buttons, which the portal cannot grab; enable the evdev backend");
  // Shared ownership lets the worker answer even after this function has timed out and returned.
  auto reply = std::make_shared<std::promise<Status>>();
  auto replied = std::make_shared<std::atomic<bool>>(false);
  std::future<Status> answer = reply->get_future();
  auto started = spawn_named_thread("ptt-portal", [triggers, events, stop, reply, replied] {
    auto send = [&](Status s) {
      if (!replied->exchange(true)) reply->set_value(std::move(s));
    };
    // A failure before readiness becomes the reply here. One that follows a reported success is
    // dropped by `replied`, as a promise can be set only once.
    Status ended = run_portal_push_to_talk(triggers, events, stop, send);
    if (!ended) send(std::move(ended));
  });
  if (!started) return std::unexpected(started.error().context("failed to spawn portal worker"));
  // The worker is not stopped by a timeout; it goes on until the caller sets `stop`.
  if (answer.wait_for(limit) != std::future_status::ready) return fail("timed out waiting for the desktop portal");
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return fail("timed out waiting for the desktop portal");
  }
}

}  // namespace tovren::ptt

#include "portal_backend.moc"
