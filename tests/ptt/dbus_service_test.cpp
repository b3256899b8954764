// The push-to-talk D-Bus service on the suite's private session bus, called as another program
// would call it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <thread>

#include "ptt/dbus_service.h"
#include "ptt_fixtures.h"

namespace tovren::ptt {
namespace {

using testing::take_actions;
using testing::take_rest;

// Sends one method call over the test's own session-bus connection and waits up to 3000 ms. A call
// that times out comes back as an error message, so checking the reply type also catches a service
// that does not answer.
QDBusMessage call(const QString& member, const QVariantList& args = {}, const QString& iface = QString::fromLatin1(kPttInterface)) {
  QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(kPttServiceName), QString::fromLatin1(kPttObjectPath), iface, member);
  m.setArguments(args);
  return QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
}

// Asks the bus itself who owns the name, so the answer does not depend on what the service
// believes about its own state.
bool name_owned() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(kPttServiceName)); }

// Good calls come first and refused ones after them, so the events can be compared as one sequence
// once the calls are done.
TEST(PttDbusService, CallsBecomeEventsAndBadCallsGetErrors) {
  PttEventReceiver events;
  std::optional<StopFlag> stop = start_push_to_talk_dbus_service(events.sender());
  ASSERT_TRUE(stop);
  struct Case {
    QString member;
    QVariantList args;
    QString iface;
    QString error;  // empty: an empty reply
  };
  const Case cases[] = {
      {"Press", {}, kPttInterface, ""},
      {"Press", {}, kPttInterface, ""},
      {"Release", {}, kPttInterface, ""},
      {"Toggle", {}, kPttInterface, ""},
      {"Press", {QVariant(1)}, kPttInterface, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Toggle", {QStringLiteral("now")}, kPttInterface, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Hold", {}, kPttInterface, "org.freedesktop.DBus.Error.UnknownMethod"},
      {"Get", {QString::fromLatin1(kPttInterface), QStringLiteral("Held")}, "org.freedesktop.DBus.Properties",
       "org.freedesktop.DBus.Error.UnknownProperty"},
      {"Get", {QString::fromLatin1(kPttInterface)}, "org.freedesktop.DBus.Properties", "org.freedesktop.DBus.Error.InvalidArgs"},
  };
  for (const Case& c : cases) {
    QDBusMessage reply = call(c.member, c.args, c.iface);
    // An empty error string in the row stands for success, which must also carry no return values.
    if (c.error.isEmpty()) {
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.member.toStdString() << reply.errorMessage().toStdString();
      EXPECT_TRUE(reply.arguments().isEmpty());
    } else {
      EXPECT_EQ(reply.errorName(), c.error) << c.member.toStdString();
    }
  }
  // Both Press calls arrive as events: the service passes repeats on and leaves it to the receiver
  // to treat them as one.
  EXPECT_EQ(take_actions(events, 4), (std::vector<PttAction>{PttAction::Press, PttAction::Press, PttAction::Release, PttAction::Toggle}));
  EXPECT_TRUE(take_rest(events, std::chrono::milliseconds(200)).empty());  // refused calls sent nothing

  QDBusMessage all = call(QStringLiteral("GetAll"), {QString::fromLatin1(kPttInterface)}, QStringLiteral("org.freedesktop.DBus.Properties"));
  // This has to stop the test on an error reply, because the cast below would turn an error's text
  // into an empty map and pass.
  ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(qdbus_cast<QVariantMap>(all.arguments().value(0)).isEmpty());

  QDBusMessage xml = call(QStringLiteral("Introspect"), {}, QStringLiteral("org.freedesktop.DBus.Introspectable"));
  const QString text = xml.arguments().value(0).toString();
  // The comparison includes indentation and line breaks, so a change in the layout of the
  // introspection text fails here even if the XML means the same.
  EXPECT_TRUE(text.contains(QStringLiteral(
      "  <interface name=\"org.tovren.PushToTalk\">\n"
      "    <!--\n"
      "     Begin transmitting (idempotent while held).\n"
      "     -->\n"
      "    <method name=\"Press\">\n"
      "    </method>\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("     Toggle transmission — the practical mapping for compositor\n"
                                           "     keybinds, which only fire on key press.\n")));

  (*stop)->store(true);
  // The service notices its flag in its own time, so the name is polled for up to 20 times 100 ms,
  // about 2 seconds.
  bool gone = false;
  for (int i = 0; i < 20 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gone = !name_owned();
  }
  EXPECT_TRUE(gone);
}

// Both starts succeed although the first already owns the name: the second replaces it rather than
// being refused or queued behind it.
TEST(PttDbusService, ANewerInstanceTakesTheName) {
  PttEventReceiver first_events, second_events;
  auto first = start_push_to_talk_dbus_service(first_events.sender());
  auto second = start_push_to_talk_dbus_service(second_events.sender());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(call(QStringLiteral("Press")).type(), QDBusMessage::ReplyMessage);
  // The call is addressed to the name, so it reaches whoever owns it now. The first service keeps
  // running but receives nothing.
  EXPECT_EQ(take_actions(second_events, 1), std::vector<PttAction>{PttAction::Press});
  EXPECT_TRUE(take_rest(first_events, std::chrono::milliseconds(200)).empty());
  (*first)->store(true);
  (*second)->store(true);
  // Leaves both services time to see their flags before the receivers go out of scope and another
  // test asks for the same name.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

TEST(PttDbusService, WithoutASessionBusThereIsNoService) {
  // No socket exists at this path, so connecting fails. The private bus address comes back at the
  // end of the scope, which later tests in the same process depend on.
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  PttEventReceiver events;
  EXPECT_FALSE(start_push_to_talk_dbus_service(events.sender()));
}

}  // namespace
}  // namespace tovren::ptt
