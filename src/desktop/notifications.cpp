#include "desktop/notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "base/short_texts.h"

namespace tovren {

struct NotificationTargetSender::State {
  std::mutex mutex;
  NotificationActionChannel* receiver = nullptr;  // null once the channel is closed
  std::deque<NotificationTarget> queue;
};

bool NotificationTargetSender::send(NotificationTarget target) const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  if (!state_->receiver) return false;
  state_->queue.push_back(std::move(target));
  // Posted while the receiver cannot go away (its destructor takes this mutex first).
  QMetaObject::invokeMethod(state_->receiver, &NotificationActionChannel::target_ready, Qt::QueuedConnection);
  return true;
}

NotificationActionChannel::NotificationActionChannel(QObject* parent)
    : QObject(parent), state_(std::make_shared<NotificationTargetSender::State>()) {
  state_->receiver = this;
}

NotificationActionChannel::~NotificationActionChannel() {
  std::lock_guard lock(state_->mutex);
  state_->receiver = nullptr;
  state_->queue.clear();
}

NotificationTargetSender NotificationActionChannel::sender() const { return NotificationTargetSender(state_); }

std::optional<NotificationTarget> NotificationActionChannel::take() {
  std::lock_guard lock(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  NotificationTarget target = std::move(state_->queue.front());
  state_->queue.pop_front();
  return target;
}

std::string escape_notification_body(std::string_view text) { return html_escaped(text); }

namespace {

// The notification thread's listener for the service's answers.
class NotificationWaiter : public QObject {
  Q_OBJECT
 public:
  // Runs this thread's event loop until notification `id` has ended.
  void wait_for(uint id);
  // True when it ended by "default" or "open".
  bool opened() const { return outcome_.value_or(false); }
  // Ends the wait from any thread, answered or not.
  void stop() { QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection); }

 public slots:
  void action_invoked(uint id, const QString& action_key);
  void notification_closed(uint id, uint reason);

 private:
  bool check();
  QEventLoop loop_;
  std::optional<uint> id_;
  std::optional<bool> outcome_;
  std::vector<std::pair<uint, bool>> seen_;  // answers that may arrive before the id is known
};


// The notification threads still running and the waits among them. The application waits for every
// such thread before it goes: a thread left running while Qt is taken apart uses freed memory.
struct RunningNotifications {
  std::mutex mutex;
  std::vector<QThread*> threads;           // started here and not yet destroyed
  std::vector<NotificationWaiter*> waits;  // waiting for the service's answer
  bool closing = false;                    // the application is going: nothing waits any more
  const QCoreApplication* watched = nullptr;  // the application whose end is watched
};

RunningNotifications& running_notifications() {
  static auto* running = new RunningNotifications;  // outlives every thread, exit included
  return *running;
}

// Ends the application's notification threads: the waits stop and each thread is joined, so none
// outlives the objects it uses. Runs as the application is destroyed, on its thread.
void end_notification_threads() {
  RunningNotifications& running = running_notifications();
  std::vector<QThread*> threads;
  {
    std::lock_guard lock(running.mutex);
    running.closing = true;
    running.watched = nullptr;
    for (NotificationWaiter* waiter : running.waits) waiter->stop();
    threads = running.threads;
  }
  // A thread blocked on the bus gets the bus's own time-out; one that still runs after it is left.
  for (QThread* thread : threads)
    if (thread->wait(QDeadlineTimer(30000))) delete thread;
  std::lock_guard lock(running.mutex);
  running.closing = false;
}

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

void NotificationWaiter::action_invoked(uint id, const QString& action_key) {
  seen_.push_back({id, action_key == QLatin1String("default") || action_key == QLatin1String("open")});
  check();
}

void NotificationWaiter::notification_closed(uint id, uint /*reason*/) {
  seen_.push_back({id, false});
  check();
}

void NotificationWaiter::wait_for(uint id) {
  id_ = id;
  if (check()) return;
  RunningNotifications& running = running_notifications();
  {
    std::lock_guard lock(running.mutex);
    if (running.closing) return;
    running.waits.push_back(this);
  }
  loop_.exec();
  std::lock_guard lock(running.mutex);
  std::erase(running.waits, this);
}

bool NotificationWaiter::check() {
  if (!id_ || outcome_) return outcome_.has_value();
  for (const auto& [id, opened] : seen_) {
    if (id == *id_) {
      outcome_ = opened;
      loop_.quit();
      return true;
    }
  }
  return false;
}

void run_desktop_notification(NotificationRequest request) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Every thread shares the one failed connection, and calling on it records its error in that
  // shared object without a lock: threads doing so at once damage the heap. Reported here instead.
  if (!bus.isConnected()) {
    std::fprintf(stderr, "tovren: desktop notification failed: Not connected to D-Bus server\n");
    return;
  }
  // Listen before asking, so that an answer that comes right away is not missed.
  NotificationWaiter waiter;
  bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), &waiter,
              SLOT(action_invoked(uint, QString)));
  bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), &waiter,
              SLOT(notification_closed(uint, uint)));

  const QString open_label = QStringLiteral("Open conversation");
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
  call << QStringLiteral("Tovren") << uint(0) << QString() << QString::fromStdString(request.title)
       << QString::fromStdString(escape_notification_body(request.body))
       << QStringList{QStringLiteral("open"), open_label, QStringLiteral("default"), open_label}
       << QVariantMap{{QStringLiteral("suppress-sound"), true}} << int(6000);
  QDBusReply<uint> reply = bus.call(call, QDBus::Block);
  if (!reply.isValid()) {
    std::fprintf(stderr, "tovren: desktop notification failed: %s\n", reply.error().message().toUtf8().constData());
    return;
  }
  waiter.wait_for(reply.value());
  bus.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), &waiter,
                 SLOT(action_invoked(uint, QString)));
  bus.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), &waiter,
                 SLOT(notification_closed(uint, uint)));
  if (waiter.opened()) request.target_sender.send(std::move(request.target));
}

void show_desktop_notification(std::string title, std::string body, NotificationTarget target,
                               NotificationTargetSender target_sender) {
  NotificationRequest request{std::move(title), std::move(body), std::move(target), std::move(target_sender)};
  QThread* thread = QThread::create([request = std::move(request)]() mutable {
    // The kernel keeps 15 bytes of a thread name.
    std::string kernel_name = std::string(notification_thread_name).substr(0, 15);
    pthread_setname_np(pthread_self(), kernel_name.c_str());
    run_desktop_notification(std::move(request));
  });
  if (!thread) return;
  thread->setObjectName(QString::fromLatin1(notification_thread_name));
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  RunningNotifications& running = running_notifications();
  {
    std::lock_guard lock(running.mutex);
    running.threads.push_back(thread);
    if (const QCoreApplication* app = QCoreApplication::instance(); app && running.watched != app) {
      running.watched = app;
      qAddPostRoutine(end_notification_threads);
    }
  }
  QObject::connect(thread, &QObject::destroyed, [thread] {
    RunningNotifications& running = running_notifications();
    std::lock_guard lock(running.mutex);
    std::erase(running.threads, thread);
  });
  thread->start();
}

}  // namespace tovren

#include "notifications.moc"
