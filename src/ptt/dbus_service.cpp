/*
 * Serves the push-to-talk interface on the session bus from a thread of its own. The starter
 * spawns the thread and waits for one status through a promise; the thread connects, registers the
 * object, requests the bus name, and only then reports success and enters an event loop. Accepted
 * calls pass from handleMessage to the event sender, and refused ones get an error reply. The
 * shared stop flag ends the loop, after which the object is unregistered before it is destroyed
 * and the connection is dropped last.
 */
#include "ptt/dbus_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <future>

namespace tovren::ptt {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The service object. Calls are checked here: a method of the interface with arguments, and any
// member it does not have, get a D-Bus error and send nothing.
class PushToTalkObject : public QDBusVirtualObject {
 public:
  explicit PushToTalkObject(PttEventSender events) : events_(std::move(events)) {}

  // Gives only the interface element, indented by two spaces and without a root, because
  // document() places it inside the node element. The path argument is ignored.
  QString introspect(const QString&) const override {
    const QString outer = QStringLiteral("  ");
    const QString inner = outer + QStringLiteral("  ");
    QString xml = outer + QStringLiteral("<interface name=\"%1\">\n").arg(QString::fromLatin1(kPttInterface));
    // Appends one method without arguments. The comment lines carry their own leading space, so
    // behind the four spaces of `inner` their text starts in the sixth column.
    auto method = [&](QStringList comment, const QString& name) {
      xml += inner + QStringLiteral("<!--\n");
      for (const QString& line : comment) xml += inner + line + QStringLiteral("\n");
      xml += inner + QStringLiteral(" -->\n");
      xml += inner + QStringLiteral("<method name=\"%1\">\n").arg(name);
      xml += inner + QStringLiteral("</method>\n");
    };
    method({QStringLiteral(" Begin transmitting (idempotent while held).")}, QStringLiteral("Press"));
    method({QStringLiteral(" Stop transmitting.")}, QStringLiteral("Release"));
    method({QStringLiteral(" Toggle transmission — the practical mapping for compositor"),
            QStringLiteral(" keybinds, which only fire on key press.")},
           QStringLiteral("Toggle"));
    xml += outer + QStringLiteral("</interface>\n");
    return xml;
  }

  // The result tells Qt whether the message was handled. The checks run from interface to member
  // to arguments, so an unknown member called with arguments gets UnknownMethod, not InvalidArgs.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // A caller that set the no-reply flag gets no message back, not even an error, yet the call
    // still counts as handled.
    auto answer = [&](const QDBusMessage& reply) {
      if (!message.isReplyRequired()) return true;
      return connection.send(reply);
    };
    if (message.interface() == kProperties) return answer(properties(message));
    // Introspect and Ping are matched only with their interface spelled out; a call without one is
    // looked up among the push-to-talk methods below.
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") && message.member() == QLatin1String("Introspect"))
      return answer(message.createReply(document()));
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Peer") && message.member() == QLatin1String("Ping"))
      return answer(message.createReply());
    // D-Bus lets a method call omit its interface, so an empty one is accepted and the member name
    // alone decides: a bare "Press" works.
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kPttInterface))
      return answer(message.createErrorReply(QDBusError::UnknownInterface,
                                             QStringLiteral("No such interface '%1'").arg(message.interface())));
    // Stays empty for every name but these three. The comparison is case-sensitive, so "press"
    // ends as UnknownMethod.
    std::optional<PttAction> action;
    if (message.member() == QLatin1String("Press")) action = PttAction::Press;
    else if (message.member() == QLatin1String("Release")) action = PttAction::Release;
    else if (message.member() == QLatin1String("Toggle")) action = PttAction::Toggle;
    if (!action)
      return answer(message.createErrorReply(QDBusError::UnknownMethod,
                                             QStringLiteral("Unknown method '%1'").arg(message.member())));
    // Must come before the send below, so that a call refused for its arguments produces no event.
    if (!message.arguments().isEmpty() || !message.signature().isEmpty())
      return answer(message.createErrorReply(QDBusError::InvalidArgs,
                                             QStringLiteral("%1 takes no arguments").arg(message.member())));
    send_push_to_talk_action(events_, *action);
    return answer(message.createReply());
  }

 private:
  // The whole introspection document: the standard interfaces and the service's own.
  QString document() const {
    // Fixed text up to the service's own interface, then introspect() and the closing tag. What it
    // declares has to stay in step with what handleMessage() and properties() answer.
    return QStringLiteral(
               "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
               "<node>\n"
               "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
               "    <method name=\"Ping\">\n    </method>\n"
               "  </interface>\n"
               "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
               "    <method name=\"Introspect\">\n      <arg type=\"s\" name=\"xml_data\" direction=\"out\"/>\n    </method>\n"
               "  </interface>\n"
               "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
               "    <method name=\"Get\">\n      <arg type=\"s\" name=\"interface_name\" direction=\"in\"/>\n"
               "      <arg type=\"s\" name=\"property_name\" direction=\"in\"/>\n"
               "      <arg type=\"v\" name=\"value\" direction=\"out\"/>\n    </method>\n"
               "    <method name=\"Set\">\n      <arg type=\"s\" name=\"interface_name\" direction=\"in\"/>\n"
               "      <arg type=\"s\" name=\"property_name\" direction=\"in\"/>\n"
               "      <arg type=\"v\" name=\"value\" direction=\"in\"/>\n    </method>\n"
               "    <method name=\"GetAll\">\n      <arg type=\"s\" name=\"interface_name\" direction=\"in\"/>\n"
               "      <arg type=\"a{sv}\" name=\"props\" direction=\"out\"/>\n    </method>\n"
               "  </interface>\n") +
           introspect(QString()) + QStringLiteral("</node>\n");
  }

  // The interface has no properties, so GetAll on it gives an empty map and a well-formed Get or
  // Set gives UnknownProperty. Signatures are compared as well as names: Get with "ss" reaches the
  // property error, while Get with just "s" falls through to InvalidArgs.
  QDBusMessage properties(const QDBusMessage& message) const {
    const QVariantList args = message.arguments();
    // A call without arguments gives an empty name here instead of reading the first element of an
    // empty list.
    const QString iface = args.isEmpty() ? QString() : args.first().toString();
    if (message.member() == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
      if (iface != QLatin1String(kPttInterface))
        return message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("No such interface '%1'").arg(iface));
      return message.createReply(QVariant::fromValue(QVariantMap{}));
    }
    // Both signatures guarantee a second argument, the property name, which the error text quotes.
    if ((message.member() == QLatin1String("Get") && message.signature() == QLatin1String("ss")) ||
        (message.member() == QLatin1String("Set") && message.signature() == QLatin1String("ssv")))
      return message.createErrorReply(QDBusError::UnknownProperty,
                                      QStringLiteral("No such property '%1'").arg(args.value(1).toString()));
    // Reached only when the member is right but its signature is not.
    if (message.member() == QLatin1String("Get") || message.member() == QLatin1String("Set") ||
        message.member() == QLatin1String("GetAll"))
      return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Invalid arguments"));
    return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("Unknown method '%1'").arg(message.member()));
  }

  PttEventSender events_;
};

}  // namespace

// Reports through `reply` once on every path: the cause at the first step that fails, or success
// once the name is owned. After success it blocks until the stop flag is set.
void run_push_to_talk_dbus_service(const PttEventSender& events, const StopFlag& stop, const std::function<void(Status)>& reply) {
  static std::atomic<int> connections{0};
  // Qt hands back the existing connection when a name is reused, so the counter gives each run its
  // own: "tovren-ptt-dbus-1", then "tovren-ptt-dbus-2".
  const QString name = QStringLiteral("tovren-ptt-dbus-%1").arg(++connections);
  {
    // Lives in an inner block so that this handle is gone before the final disconnect; Qt keeps a
    // connection open while a handle still refers to it.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) {
      reply(fail(bus.lastError().message().toStdString()));
      QDBusConnection::disconnectFromBus(name);
      return;
    }
    // Registered before the name is requested, so a call that arrives as soon as the name is owned
    // already finds the object. It lives on this stack, so each later exit must unregister it
    // first.
    PushToTalkObject object(events);
    if (!bus.registerVirtualObject(QString::fromLatin1(kPttObjectPath), &object)) {
      reply(fail(bus.lastError().message().toStdString()));
      QDBusConnection::disconnectFromBus(name);
      return;
    }
    // Allow replacement (1), replace existing (2), do not queue (4).
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("RequestName"));
    // The flags are 1 + 2 + 4 = 7, passed as unsigned because RequestName takes a 32-bit unsigned
    // integer.
    request << QString::fromLatin1(kPttServiceName) << 7u;
    // Blocks this thread for up to 5000 ms. A timeout also comes back as an error message and
    // takes the branch below.
    QDBusMessage answer = bus.call(request, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage) {
      reply(fail((answer.errorName() + QStringLiteral(": ") + answer.errorMessage()).toStdString()));
      bus.unregisterObject(QString::fromLatin1(kPttObjectPath));
      QDBusConnection::disconnectFromBus(name);
      return;
    }
    // 1 means the name is now owned and 4 that this connection owned it already. 3, another owner
    // kept it, is a refusal, and so is the 0 that an answer without arguments yields.
    const uint code = answer.arguments().value(0).toUInt();
    if (code != 1 && code != 4) {
      reply(fail("the bus refused the name " + std::string(kPttServiceName)));
      bus.unregisterObject(QString::fromLatin1(kPttObjectPath));
      QDBusConnection::disconnectFromBus(name);
      return;
    }
    reply(Status{});
    // Qt delivers calls to an object on the thread it lives in, so this loop has to run for them
    // to be handled.
    QEventLoop loop;
    QTimer tick;
    // Setting the flag cannot wake an event loop, so the timer looks at it every 200 ms; that is
    // about the longest a stop goes unnoticed while the loop is idle.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (stop->load()) loop.quit();
    });
    tick.start(200);
    // A stop set during registration skips the loop instead of waiting for the first tick.
    if (!stop->load()) loop.exec();
    bus.unregisterObject(QString::fromLatin1(kPttObjectPath));
  }
  QDBusConnection::disconnectFromBus(name);
}

std::optional<StopFlag> start_push_to_talk_dbus_service(const PttEventSender& events, std::chrono::milliseconds limit) {
  StopFlag stop = new_stop_flag();
  // Shared with the thread, which may still be running and reply after this function has timed out
  // and returned.
  auto reply = std::make_shared<std::promise<Status>>();
  // Lets only the first reply through, since setting a promise twice throws.
  auto replied = std::make_shared<std::atomic<bool>>(false);
  std::future<Status> answer = reply->get_future();
  auto started = spawn_named_thread("ptt-dbus", [events, stop, reply, replied] {
    run_push_to_talk_dbus_service(events, stop, [&](Status s) {
      if (!replied->exchange(true)) reply->set_value(std::move(s));
    });
  });
  if (!started) return std::nullopt;
  bool ok = false;
  if (answer.wait_for(limit) == std::future_status::ready) {
    // get() throws future_error if the promise was destroyed without a value; that leaves `ok`
    // false, like a failed start.
    try {
      ok = answer.get().has_value();
    } catch (const std::future_error&) {
    }
  }
  if (ok) return stop;
  stop->store(true);  // a service that registers late must not run on without an owner
  return std::nullopt;
}

}  // namespace tovren::ptt
