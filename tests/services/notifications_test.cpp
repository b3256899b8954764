/*
 * Runs the notification code against a real D-Bus daemon of its own, with a recording object in
 * the place of the desktop's notification service. A shown notification crosses the bus into that
 * object's Notify slot, which stores it and returns an id; the test then sends an action or close
 * signal with that id, and a chosen target comes back through a channel polled with take(). Calls
 * are delivered only while events are processed, so the waits run the event loop. The tests
 * without a bus start this same binary again as a child process and count the failure lines on its
 * stderr.
 */
#include "desktop/notifications.h"

#include <QDBusConnection>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "accounts/test_support.h"
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// A recording notification service: owns org.freedesktop.Notifications on its own connection to the
// test bus, keeps every Notify call, and answers with actions or closes on request.
namespace tovren::test {

// The fields follow the order of Notify's parameters, with the id last, because Notify fills this
// by position; a field put in between would shift the values.
struct NotifyCall {
  QString app_name;
  uint replaces_id = 0;
  QString app_icon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int expire_timeout = 0;
  // The id returned to the caller, which invoke_action and close need to address this
  // notification.
  uint id = 0;
};

// The class info gives the D-Bus interface name under which the slots are exported, so it must
// match the one callers use. Slots run in the thread this object lives in, while it processes
// events, so calls_ needs no lock.
class RecordingNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  explicit RecordingNotificationServer(QDBusConnection connection) : connection_(std::move(connection)) {}

  // The object is registered before the name is taken: a client may call as soon as the name has
  // an owner and must find the object there.
  bool start() {
    return connection_.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots) &&
           connection_.registerService("org.freedesktop.Notifications");
  }
  void stop() {
    connection_.unregisterService("org.freedesktop.Notifications");
    connection_.unregisterObject("/org/freedesktop/Notifications");
  }

  // A reference to the live list: another Notify may move its elements, so keep none of them while
  // further calls can arrive.
  const std::vector<NotifyCall>& calls() const { return calls_; }

  // A D-Bus signal without a destination reaches every subscriber; the id tells them which
  // notification is meant. The arguments must go in as id, then key.
  void invoke_action(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                     "ActionInvoked");
    signal << id << key;
    connection_.send(signal);
  }
  void close(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                     "NotificationClosed");
    signal << id << reason;
    connection_.send(signal);
  }

 public slots:
  // The parameter types form the signature that a call is matched with, so changing one would make
  // Notify unreachable for callers.
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout) {
    uint id = next_id_++;
    calls_.push_back({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    return id;
  }

 private:
  QDBusConnection connection_;
  std::vector<NotifyCall> calls_;
  // Starts at 1 because the notification protocol keeps 0 for "replaces nothing".
  uint next_id_ = 1;
};

}  // namespace tovren::test

namespace tovren {
namespace {

// A private bus for this test process, so that parallel test processes never compete for the
// service name. Started before anything connects to the session bus, and ended at exit.
QString private_bus_address() {
  // The static runs the lambda once, so all tests share one daemon. A failed start is kept too:
  // later calls get the same empty string without a new try.
  static QString address = [] {
    test::app();
    // Static, so that the folder with the daemon's configuration and socket outlives this lambda.
    static QTemporaryDir dir;
    const QString config = dir.path() + "/bus.conf";
    // The stream is a temporary, closed at the end of the statement, so the configuration is
    // complete on disk before the daemon reads it.
    std::ofstream(config.toStdString())
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir=" << dir.path().toStdString()
        << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    // Never deleted, as QProcess's destructor would kill the running daemon; the exit handler ends
    // it instead.
    auto* daemon = new QProcess();
    // Without a fork the process id is the daemon's own, which the exit handler needs. The address
    // is printed on standard output, where readLine finds it.
    daemon->start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (!daemon->waitForStarted() || !daemon->waitForReadyRead(30000)) return QString();
    // Static, as atexit takes a plain function and a lambda that captures cannot become one.
    static qint64 pid = daemon->processId();
    std::atexit([] { ::kill(static_cast<pid_t>(pid), SIGTERM); });
    QString line = QString::fromUtf8(daemon->readLine()).trimmed();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", line.toUtf8().constData(), 1);
    return line;
  }();
  return address;
}

class DesktopNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = private_bus_address();
    // A fatal failure in SetUp keeps gtest from running the test body with an empty address.
    ASSERT_FALSE(address_.isEmpty()) << "could not start a private dbus-daemon";
  }

  // Processes events until `done` holds (each wait is for something already under way).
  template <typename F>
  static void process_until(F done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
  }

  QString address_;
};

TEST_F(DesktopNotifications, EscapesMarkupInTheBodyOnly) {
  // The ampersands of the new entities are not escaped a second time, and both kinds of quotes
  // stay as they are.
  EXPECT_EQ(escape_notification_body("a<b>&c \"d\" 'e'"), "a&lt;b&gt;&amp;c \"d\" 'e'");
  EXPECT_EQ(escape_notification_body(""), "");
}

TEST_F(DesktopNotifications, ServiceGetsTheItemsAndActionsReachTheCaller) {
  // Qt keeps connections by name, so each test uses a name of its own.
  auto connection = QDBusConnection::connectToBus(address_, "recording-server-1");
  test::RecordingNotificationServer server(connection);
  ASSERT_TRUE(server.start());
  NotificationActionChannel channel;

  show_desktop_notification("Alice in #general", "<b>hi</b> & bye", {"!room:hs", std::nullopt}, channel.sender());
  show_desktop_notification("Bob", "second", {"!room2:hs", "$thread"}, channel.sender());
  process_until([&] { return server.calls().size() == 2; });

  for (const auto& call : server.calls()) {
    EXPECT_EQ(call.app_name, "Tovren");
    EXPECT_EQ(call.replaces_id, 0u);
    // A flat list of key and label in turn; "default" is the key for a click on the notification
    // itself.
    EXPECT_EQ(call.actions, (QStringList{"open", "Open conversation", "default", "Open conversation"}));
    EXPECT_EQ(call.hints, (QVariantMap{{"suppress-sound", true}}));
    EXPECT_EQ(call.expire_timeout, 6000);
  }
  // The two calls may arrive in either order, so they are told apart by summary.
  const auto& first = server.calls()[0].summary == "Bob" ? server.calls()[1] : server.calls()[0];
  const auto& second = server.calls()[0].summary == "Bob" ? server.calls()[0] : server.calls()[1];
  EXPECT_EQ(first.summary, "Alice in #general");
  EXPECT_EQ(first.body, "&lt;b&gt;hi&lt;/b&gt; &amp; bye");

  // Acted on in the other order, each opens its own conversation; "open" and "default" are the same.
  server.invoke_action(second.id, "open");
  std::optional<NotificationTarget> got;
  // The condition also does the taking: take() gives nothing until a target arrives, and a target
  // taken is not given again.
  process_until([&] { return (got = channel.take()).has_value(); });
  EXPECT_EQ(*got, (NotificationTarget{"!room2:hs", "$thread"}));
  server.invoke_action(first.id, "default");
  process_until([&] { return (got = channel.take()).has_value(); });
  EXPECT_EQ(*got, (NotificationTarget{"!room:hs", std::nullopt}));
  // Gives the service name back, so that the next server can own it and the test without a service
  // finds none.
  server.stop();
}

TEST_F(DesktopNotifications, ClosedOrOtherActionsSendNothing) {
  auto connection = QDBusConnection::connectToBus(address_, "recording-server-2");
  test::RecordingNotificationServer server(connection);
  ASSERT_TRUE(server.start());
  NotificationActionChannel channel;
  struct Case {
    bool close;
    const char* action;
  };
  // The close case leaves the action null, as its branch does not read it.
  const Case cases[] = {{true, nullptr}, {false, "reply"}};
  for (const auto& c : cases) {
    const std::size_t before = server.calls().size();
    // Run on a thread held by the test, so that its end can be seen while this thread processes
    // the server's events.
    QThread* thread = QThread::create(run_desktop_notification,
                                      NotificationRequest{"t", "b", {"!r:hs", std::nullopt}, channel.sender()});
    thread->start();
    process_until([&] { return server.calls().size() == before + 1; });
    const uint id = server.calls().back().id;
    if (c.close)
      server.close(id, 1);  // expired
    else
      server.invoke_action(id, c.action);
    // Both answers must end the thread, or this loop would not end either.
    process_until([&] { return thread->isFinished(); });
    // One more round of events, so that anything still posted is delivered before the channel is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(channel.take(), std::nullopt);
    delete thread;
  }
  server.stop();
}

TEST_F(DesktopNotifications, WithoutAServiceTheFailureIsWrittenOnce) {
  NotificationActionChannel channel;
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStderr();
    // The bus runs but nobody owns the service name, and its configuration lists no service folder
    // to start one from.
    run_desktop_notification(NotificationRequest{"t", "b", {"!r:hs", std::nullopt}, channel.sender()});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("tovren: desktop notification failed: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  EXPECT_EQ(channel.take(), std::nullopt);
}

// Without a session bus every notification fails at once; the program still ends only after every
// notification thread has, so none of them runs on while the application is taken apart.
constexpr int notifications_without_a_bus = 40;

TEST(DesktopNotificationsWithoutABus, HelperShowsManyAndEnds) {
  // Does nothing in a normal run; the next test sets the variable that turns this one into the
  // child's program.
  if (!test::is_helper("DesktopNotificationsWithoutABus.HelperShowsManyAndEnds")) return;
  // Static, because QCoreApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "tovren-notifications-helper";
  static char* argv[] = {name, nullptr};
  auto* app = new QCoreApplication(argc, argv);
  {
    NotificationActionChannel channel;
    for (int i = 0; i < notifications_without_a_bus; ++i)
      show_desktop_notification("t", "b", {"!r:hs", std::nullopt}, channel.sender());
  }
  // Right away, as a program that quits while its notifications are still on their way.
  delete app;
}

TEST(DesktopNotificationsWithoutABus, EveryFailureIsReportedAndTheProgramEndsCleanly) {
  test::app();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // No bus, and no display through which the bus library could start one.
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  env.remove("DISPLAY");
  env.insert(QString::fromLatin1(test::helper_variable), "DesktopNotificationsWithoutABus.HelperShowsManyAndEnds");
  QProcess helper;
  helper.setProcessEnvironment(env);
  // Keeps gtest's own report on stdout out of the lines counted below.
  helper.setProcessChannelMode(QProcess::SeparateChannels);
  helper.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=DesktopNotificationsWithoutABus.HelperShowsManyAndEnds"});
  ASSERT_TRUE(test::wait_for_exit(helper)) << "the helper crashed: " << helper.readAllStandardError().toStdString();
  EXPECT_EQ(helper.exitCode(), 0);
  // Forty lines that each end in a newline split into 41 parts, the last one empty; skipping it
  // leaves 40.
  const QStringList lines = QString::fromUtf8(helper.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
  // One failure line for each, and nothing else (no warning of Qt used after its application).
  EXPECT_EQ(lines.size(), notifications_without_a_bus) << lines.join('\n').toStdString();
  for (const QString& line : lines)
    EXPECT_EQ(line, "tovren: desktop notification failed: Not connected to D-Bus server") << line.toStdString();
}

TEST(NotificationChannel, ClosedChannelDropsTargets) {
  test::app();
  NotificationTargetSender sender;
  {
    NotificationActionChannel channel;
    sender = channel.sender();
    EXPECT_TRUE(sender.send({"a", {}}));
    EXPECT_EQ(channel.take(), (NotificationTarget{"a", {}}));
  }
  // The sender outlives its channel here: sending reports false. A sender that never had a channel
  // does the same.
  EXPECT_FALSE(sender.send({"b", {}}));
  EXPECT_FALSE(NotificationTargetSender().send({"c", {}}));
}

}  // namespace
}  // namespace tovren

#include "notifications_test.moc"
