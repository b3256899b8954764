// The desktop-portal backend against a test implementation of the global-shortcuts portal on the
// suite's private session bus.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "ptt/backend_selection.h"
#include "ptt/portal_backend.h"
#include "ptt_fixtures.h"

namespace tovren::ptt {
namespace {

using testing::take_actions;
using testing::take_rest;

constexpr auto kPortalPress = PttAction::Press;
constexpr auto kPortalRelease = PttAction::Release;

// How BindShortcuts ends: Accept responds with code 0, Cancel with code 1, and Never returns the
// request path but sends no response. CreateSession succeeds with each of them.
enum class BindAnswer { Accept, Cancel, Never };

// What the portal saw, shared with the test.
struct PortalLog {
  // Guards the lists below, which the portal's thread fills while the test's thread reads them.
  std::mutex mutex;
  QStringList shortcut_ids, descriptions, triggers;
  // Session paths as they were created and as they were closed, so a test can check that a backend
  // gave up exactly the session it opened.
  QStringList sessions, closed;
};

// Plays the portal's side of the protocol: a call is answered at once with a request path, and its
// outcome follows as a Response signal on that path. Being a virtual object, it also receives
// calls to session paths that are made up while the test runs.
class FakePortalObject : public QDBusVirtualObject {
 public:
  FakePortalObject(std::shared_ptr<PortalLog> log, BindAnswer answer) : log_(std::move(log)), answer_(answer) {}
  QString introspect(const QString&) const override { return {}; }
  // Runs on the portal's thread. Returning true tells Qt that the message was dealt with; false
  // leaves it unhandled.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    // Close is sent to the session's own path, so the message path tells which session is ending.
    if (m.interface() == QLatin1String("org.freedesktop.portal.Session") && m.member() == QLatin1String("Close")) {
      std::lock_guard lock(log_->mutex);
      log_->closed.push_back(m.path());
      bus.send(m.createReply());
      return true;
    }
    if (m.interface() != QLatin1String(kGlobalShortcutsInterface)) return false;
    // The caller's unique name as it appears in portal paths: the leading colon is dropped and
    // dots become underscores, so ":1.42" gives "1_42".
    const QString sender = m.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // Both methods handled here take their options map as the last argument, though their other
    // arguments differ.
    QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().last());
    // Built only from the caller's name and its token, so a caller can work out the path and
    // listen on it before making the call. That matters because the response is sent right behind
    // the reply.
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    QVariantMap results;
    uint code = 0;
    if (m.member() == QLatin1String("CreateSession")) {
      const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                  .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
      std::lock_guard lock(log_->mutex);
      log_->sessions.push_back(session);
      // The session path travels in the results of the Response signal as a plain string, not in
      // the method's direct reply.
      results.insert(QStringLiteral("session_handle"), session);
    } else if (m.member() == QLatin1String("BindShortcuts")) {
      // The shortcuts are an array of structures, each an id and a map of properties. Qt has no
      // registered type for it, so it is unpacked by hand, and the begin and end calls have to
      // follow that nesting exactly.
      const QDBusArgument list = m.arguments().at(1).value<QDBusArgument>();
      std::lock_guard lock(log_->mutex);
      list.beginArray();
      while (!list.atEnd()) {
        QString id;
        QVariantMap props;
        list.beginStructure();
        list >> id >> props;
        list.endStructure();
        log_->shortcut_ids.push_back(id);
        log_->descriptions.push_back(props.value(QStringLiteral("description")).toString());
        log_->triggers.push_back(props.value(QStringLiteral("preferred_trigger")).toString());
      }
      list.endArray();
      // The shortcuts are logged before the answer is chosen, so the log holds them even when the
      // user is made to cancel.
      code = answer_ == BindAnswer::Cancel ? 1 : 0;
    } else {
      return false;
    }
    // The reply goes out before the signal, so the caller knows the request was accepted when the
    // outcome arrives.
    bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    // The caller now holds a request path on which nothing will ever arrive, and only its own time
    // limit can end the wait.
    if (m.member() == QLatin1String("BindShortcuts") && answer_ == BindAnswer::Never) return true;
    QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    response << code << results;
    bus.send(response);
    return true;
  }

 private:
  std::shared_ptr<PortalLog> log_;
  BindAnswer answer_;
};

// The portal on its own thread and connection, as a separate program would be.
class FakePortal {
 public:
  // Returns once the portal is on the bus, so a test may start a backend straight after creating
  // it.
  explicit FakePortal(BindAnswer answer = BindAnswer::Accept) : log(std::make_shared<PortalLog>()) {
    std::promise<void> ready;
    // The connection, the object and the event loop live inside this function, on the thread that
    // uses them. The constructor waits for the promise, which is why it can be captured by
    // reference.
    thread_ = QThread::create([this, answer, &ready] {
      QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
      FakePortalObject object(log, answer);
      // SubPath sends calls for paths below the portal's own path to the same object; without it,
      // Close on a session would not arrive.
      bus.registerVirtualObject(QString::fromLatin1(kPortalPath), &object, QDBusConnection::SubPath);
      bus.interface()->registerService(QString::fromLatin1(kPortalService));
      QEventLoop loop;
      loop_ = &loop;
      // Fires from inside the running loop, after the name is registered and loop_ is set. The
      // destructor therefore finds a loop that can be told to quit.
      QTimer::singleShot(0, [&] { ready.set_value(); });
      loop.exec();
      bus.unregisterService(QString::fromLatin1(kPortalService));
      bus.unregisterObject(QString::fromLatin1(kPortalPath), QDBusConnection::UnregisterTree);
    });
    thread_->start();
    ready.get_future().wait();
  }
  ~FakePortal() {
    // The loop belongs to the other thread, so quit is queued to it rather than called directly.
    QMetaObject::invokeMethod(loop_, "quit", Qt::QueuedConnection);
    // The name and the object are given up after the loop ends, so this wait must come before the
    // thread object is deleted and the connection dropped.
    thread_->wait();
    delete thread_;
    // The connection has a fixed name. Dropping it lets the next portal in the same program open a
    // fresh one, and it also means that two portals must not exist at once.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }
  // Emits Activated or Deactivated for a session and shortcut id.
  void emit_signal(bool activated, const QString& session, const QString& id) {
    QDBusMessage s = QDBusMessage::createSignal(QString::fromLatin1(kPortalPath), QString::fromLatin1(kGlobalShortcutsInterface),
                                                activated ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
    // Arguments in the portal's order: session path, shortcut id, timestamp and options. The
    // timestamp is zero in these tests.
    s << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap{};
    // Looks up the portal's existing connection by name instead of opening another, so the signal
    // comes from the connection that owns the portal's name.
    QDBusConnection(QStringLiteral("fake-portal")).send(s);
  }
  QString session() {
    std::lock_guard lock(log->mutex);
    // The newest session, or an empty string when none was created: the index is then -1, for
    // which value() returns a default.
    return log->sessions.value(log->sessions.size() - 1);
  }
  QStringList closed() {
    std::lock_guard lock(log->mutex);
    return log->closed;
  }
  std::shared_ptr<PortalLog> log;

 private:
  QThread* thread_ = nullptr;
  QEventLoop* loop_ = nullptr;
};

// Ids number the keyboard bindings after the mouse ones are left out, so CTRL + SHIFT + F8 is
// push-to-talk-0 although it stands second in the list.
TEST(PortalBackend, ShortcutsAreBoundAndOnlyItsOwnSessionAndIdsPress) {
  FakePortal portal;
  PttEventReceiver events;
  StopFlag stop = new_stop_flag();
  // The start waits for the portal's answer to BindShortcuts, so the log is complete when it
  // returns.
  ASSERT_TRUE(spawn_portal_push_to_talk({"MOUSE4", "CTRL + SHIFT + F8", "F9"}, events.sender(), stop));
  {
    std::lock_guard lock(portal.log->mutex);
    EXPECT_EQ(portal.log->shortcut_ids, (QStringList{"push-to-talk-0", "push-to-talk-1"}));
    EXPECT_EQ(portal.log->descriptions, (QStringList{"Push to Talk", "Push to Talk"}));
    EXPECT_EQ(portal.log->triggers, (QStringList{"<Ctrl><Shift>f8", "f9"}));
  }
  const QString own = portal.session();
  struct Step {
    bool activated;
    QString session, id;
  };
  // Three of the six steps must be ignored: the first and fifth for their foreign session, the
  // second for its unknown id. What remains is Press, Press, Release.
  const Step steps[] = {
      {true, QStringLiteral("/org/freedesktop/portal/desktop/session/other/1"), QStringLiteral("push-to-talk-0")},
      {true, own, QStringLiteral("some-other-shortcut")},
      {true, own, QStringLiteral("push-to-talk-0")},
      {true, own, QStringLiteral("push-to-talk-1")},  // two Activated without a Deactivated: two presses
      {false, QStringLiteral("/org/freedesktop/portal/desktop/session/other/1"), QStringLiteral("push-to-talk-1")},
      {false, own, QStringLiteral("push-to-talk-1")},
  };
  for (const Step& s : steps) portal.emit_signal(s.activated, s.session, s.id);
  auto got = take_actions(events, 3);
  auto rest = take_rest(events, std::chrono::milliseconds(300));
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, (std::vector<PttAction>{kPortalPress, kPortalPress, kPortalRelease}));
  stop->store(true);
  // Waits up to 50 times 50 ms, about 2.5 seconds, for the worker to notice its flag and send
  // Close.
  for (int i = 0; i < 50 && portal.closed().isEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(portal.closed(), QStringList{own});  // the session is closed when the worker stops
}

TEST(PortalBackend, RefusalsAndSilenceAreErrors) {
  // No portal is running yet, and the error still concerns the bindings: with nothing to bind, the
  // start is refused without needing one.
  auto mice = spawn_portal_push_to_talk({"MOUSE4", "MOUSE5"}, {}, new_stop_flag());
  ASSERT_FALSE(mice);
  EXPECT_EQ(mice.error().text, "all bindings are mouse buttons, which the portal cannot grab; enable the evdev backend");
  {
    // The inner scope takes this portal off the bus before the silent one registers the same
    // names.
    FakePortal cancelling(BindAnswer::Cancel);
    auto cancelled = spawn_portal_push_to_talk({"F8"}, {}, new_stop_flag());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().text, "portal shortcut binding was rejected");
    // Response code 1 reaches the caller as this cause, below the general text about the rejected
    // binding.
    EXPECT_EQ(cancelled.error().causes, std::vector<std::string>{"cancelled by the user"});
  }
  FakePortal silent(BindAnswer::Never);
  StopFlag stop = new_stop_flag();
  // A short limit replaces the default, so the test need not sit through the normal wait for a
  // user's answer.
  auto waited = spawn_portal_push_to_talk({"F8"}, {}, stop, std::chrono::milliseconds(500));
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().text, "timed out waiting for the desktop portal");
  // The flag is set and the pause taken while the portal still exists, so a worker that is still
  // ending has a portal to talk to.
  stop->store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// Differs from the timeout above in going through the backend selection, where the caller gets a
// status and never sees the stop flag.
TEST(PortalBackend, AStartThatTimedOutStopsItsWorkerAndClosesItsSession) {
  FakePortal silent(BindAnswer::Never);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0"), type("XDG_SESSION_TYPE", "wayland");
  PttEventReceiver events;
  // An input directory that does not exist rules out direct input, and the portal gets 300 ms to
  // answer before the start gives up.
  BackendEnvironment environment{input_device_directory("/nonexistent/input"), std::chrono::milliseconds(300)};
  PttBackendStatus status = start_push_to_talk_backend({"F8"}, events.sender(), PttBackend::Portal, environment);
  EXPECT_FALSE(status.handle);
  EXPECT_EQ(status.text, "Desktop portal hotkey unavailable: timed out waiting for the desktop portal.");
  // No handle could ever stop the worker, so the failed start did: it gives up its session.
  for (int i = 0; i < 40 && silent.closed().isEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(silent.closed(), QStringList{silent.session()});
}

TEST(PortalBackend, AWaylandSessionChoosesThePortalAfterAFailedDirectInputInAFlatpak) {
  FakePortal portal;
  // The session is described completely, so the choice of backend does not depend on the desktop
  // that runs the tests.
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0"), type("XDG_SESSION_TYPE", "wayland"), desktop("XDG_CURRENT_DESKTOP", "GNOME"),
      flatpak("FLATPAK_ID", "org.tovren.Tovren");
  PttEventReceiver events;
  ::testing::internal::CaptureStderr();
  // Standard error is captured around this call because a failed automatic attempt is reported
  // there, while the status text tells of the backend that was finally used.
  PttBackendStatus status = start_push_to_talk_backend({"MOUSE4", "F8"}, events.sender(), PttBackend::Automatic,
                                                       {input_device_directory("/nonexistent/input")});
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.handle);
  // F8 works through the portal and MOUSE4 cannot, so the start counts as a success and the text
  // adds what is left out.
  EXPECT_EQ(status.text, "Global push-to-talk active (desktop portal). Mouse-button bindings need the evdev backend (Linux settings).");
  EXPECT_TRUE(diagnostics.starts_with("tovren: evdev auto-selection failed: no readable input devices under /dev/input."))
      << diagnostics;
  // MOUSE4 was skipped, which makes F8 shortcut 0.
  portal.emit_signal(true, portal.session(), QStringLiteral("push-to-talk-0"));
  EXPECT_EQ(take_actions(events, 1), std::vector<PttAction>{kPortalPress});
  // Releasing the handle is what stops the worker; the session's Close shows that it did.
  status.handle->release();
  for (int i = 0; i < 50 && portal.closed().isEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(portal.closed().size(), 1);
}

}  // namespace
}  // namespace tovren::ptt
