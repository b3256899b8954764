#include "window_session.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>

#include "base/http.h"
#include "accounts/identity.h"
#include "accounts/locks.h"
#include "matrix/session/session_handle.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_view.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace tovren::testing {

namespace window_session {
namespace {

QMutex warnings_mutex;
QStringList captured_warnings;
QtMessageHandler previous_handler = nullptr;

void capture_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) {
    QMutexLocker lock(&warnings_mutex);
    captured_warnings.append(message);
  }
  if (previous_handler) previous_handler(type, context, message);
}

std::filesystem::path build_dir() {
  if (const char* dir = std::getenv("TOVREN_BUILD_DIR"); dir && *dir) return dir;
  return TOVREN_TEST_BUILD_DIR;
}

// A private X server for this test program. Windows on a shared server take the keyboard focus
// from each other (there is no window manager), so parallel window tests would steal each other's
// focus; each program gets its own screen instead. Xvfb picks a free display and writes its number.
class PrivateXServer {
 public:
  ~PrivateXServer() { stop(); }

  Status start() {
    int fds[2];
    if (pipe(fds) != 0) return fail("cannot make a pipe for Xvfb");
    pid_ = fork();
    if (pid_ < 0) return fail("cannot start Xvfb");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server ends with the test program, even on a crash
      ::close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    while (poll(&readable, 1, 20000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return fail("Xvfb did not start (is it installed? scripts/setup installs it)");
    qputenv("DISPLAY", QByteArray::fromStdString(":" + number));
    return {};
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// One application for the test program, on its private X server, set up as the program sets
// itself up.
class WindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (auto started = x_server_.start(); !started) GTEST_FAIL() << started.error().full_text();
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Mesa keeps its shader cache outside the sessions' folders, which go with each session.
    qputenv("MESA_SHADER_CACHE_DIR", QByteArray::fromStdString((build_dir() / "window-tests-shader-cache").string()));
    static int argc = 1;
    static char name[] = "tovren_window_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);  // as the program: Qt's file dialog needs it
    QGuiApplication::setQuitOnLastWindowClosed(false);  // a restart closes the only window
    if (auto prepared = ui::prepare_application(*app_); !prepared) GTEST_FAIL() << prepared.error().full_text();
    auto http = ImageHttpClient::create();
    if (!http) GTEST_FAIL() << http.error().full_text();
    ImageHttpClient::set_application_client(*http);
    previous_handler = qInstallMessageHandler(capture_warning);
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone(5000);
    QCoreApplication::processEvents();
    ImageHttpClient::set_application_client(nullptr);
    delete app_;
    app_ = nullptr;
    x_server_.stop();
  }

 private:
  PrivateXServer x_server_;
  QApplication* app_ = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

constexpr const char* xdg_variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};

bool is_shown(const QQuickItem* item) { return item->isVisible() && item->width() > 0 && item->height() > 0; }

// Whether a press at `point` (in the scene) misses `item` because an ancestor that clips its
// children (a scrolled view) does not reach there: the press would go to whatever lies under it.
bool clipped_at(const QQuickItem* item, QPoint point) {
  for (const QQuickItem* outer = item->parentItem(); outer; outer = outer->parentItem()) {
    if (!outer->clip()) continue;
    if (!outer->mapRectToScene(QRectF(0, 0, outer->width(), outer->height())).contains(point)) return true;
  }
  return false;
}

void visit_items(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
  visit(item);
  for (QQuickItem* child : item->childItems()) visit_items(child, visit);
}

QString describe(const QVariant& value) {
  if (!value.isValid()) return QStringLiteral("(no such property)");
  QString text = value.toString();
  if (text.isEmpty() && !value.canConvert<QString>()) return QStringLiteral("(%1)").arg(QString::fromLatin1(value.typeName()));
  return QStringLiteral("\"%1\"").arg(text);
}

bool same_value(const QVariant& actual, const QVariant& wanted) {
  if (actual == wanted) return true;
  return actual.isValid() && actual.canConvert<QString>() && wanted.canConvert<QString>() &&
         actual.toString() == wanted.toString();
}

}  // namespace
}  // namespace window_session

// Spins the event loop until `done` holds or the deadline passes.
bool WindowSession::spin_until(const std::function<bool()>& done) const {
  QDeadlineTimer deadline(wait_deadline_);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

// Asks the window for a frame and spins until the scene is synchronised for it, which follows the
// polish (the layouts) of that frame. A swap would not do: it may belong to a frame synchronised
// before the change, still being drawn by the render thread.
bool WindowSession::next_frame() const {
  auto drawn = std::make_shared<std::atomic<bool>>(false);
  QMetaObject::Connection connection = QObject::connect(
      main_.window, &QQuickWindow::afterSynchronizing, main_.window, [drawn] { *drawn = true; }, Qt::DirectConnection);
  main_.window->update();
  bool done = spin_until([&] { return drawn->load(); });
  QObject::disconnect(connection);
  return done;
}

// The sidebar makes a row's items only while its list shows the row: a row (or a control of one)
// not made yet is looked for as a user looks, by scrolling the list through a half page at a
// time. Found, the list stands where the row shows whole; else it goes back where it stood.
QQuickItem* WindowSession::reveal_in_sidebar(const QString& object_name) {
  if (!main_.root) return nullptr;
  // Only a row the sidebar lists (or a control of one) is looked for.
  const std::string name = object_name.toStdString();
  const auto rows = main_.root->channel_sidebar()->snapshot().all_rows();
  if (std::none_of(rows.begin(), rows.end(), [&](const ui::ChannelRow& row) {
        return name == row.element_id || name.starts_with("room-" + row.room_id + "-");
      }))
    return nullptr;
  QQuickItem* scroll = item(QStringLiteral("channel-sidebar-scroll"));
  if (!scroll) return nullptr;
  const double start = scroll->property("contentY").toDouble();
  const double end = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
  if (end <= 0) return nullptr;
  const double step = std::max(1.0, scroll->height() / 2);
  for (double y = 0;; y = std::min(end, y + step)) {
    scroll->setProperty("contentY", y);
    if (!next_frame()) break;
    if (QQuickItem* found = item(object_name)) {
      const double top = found->mapToItem(scroll, QPointF(0, 0)).y();
      const double below = top + found->height() - scroll->height();
      if (top < 0 || below > 0) {
        scroll->setProperty("contentY", std::clamp(y + (top < 0 ? top : below), 0.0, end));
        next_frame();
      }
      return item(object_name);
    }
    if (y >= end) break;
  }
  scroll->setProperty("contentY", start);
  next_frame();
  return nullptr;
}

WindowSession::WindowSession(WindowOptions options) : options_(options) {
  if (options_.directory.empty()) {
    scratch_ = std::make_unique<QTemporaryDir>();
    if (!scratch_->isValid()) throw WindowTestFailure("cannot make the session's temporary folder");
    directory_ = scratch_->path().toStdString();
  } else {
    directory_ = options_.directory;
  }
  for (const char* variable : window_session::xdg_variables) {
    std::filesystem::path dir = directory_ / variable;
    std::filesystem::create_directories(dir);
    qputenv(variable, QByteArray::fromStdString(dir.string()));
  }
  if (options_.homeserver && !options_.shared_homeserver) homeserver_ = std::make_unique<TestHomeserver>();
  open();
}

WindowSession::~WindowSession() {
  close();
  for (const char* variable : window_session::xdg_variables) qunsetenv(variable);
}

TestHomeserver& WindowSession::homeserver() {
  if (options_.shared_homeserver) return *options_.shared_homeserver;
  if (!homeserver_) throw WindowTestFailure("the session was opened without a homeserver");
  return *homeserver_;
}

void WindowSession::open() {
  {
    QMutexLocker lock(&window_session::warnings_mutex);
    window_session::captured_warnings.clear();
  }
  auto opened = ui::open_main_window(options_.demo);
  if (!opened) throw WindowTestFailure("cannot open the main window: " + opened.error().full_text());
  main_ = std::move(*opened);
  if (!QTest::qWaitForWindowExposed(main_.window)) fail(QStringLiteral("the main window was never shown"));
  if (!QTest::qWaitForWindowActive(main_.window)) fail(QStringLiteral("the main window never became active"));
}

bool WindowSession::close() {
  if (!main_.window) return true;
  main_.window->close();
  QCoreApplication::processEvents();
  // Work the root left on the global pool (account list, lock checks, file writes) ends before the
  // window goes, as at the program's exit.
  QThreadPool::globalInstance()->waitForDone(5000);
  std::weak_ptr<ui::SessionHandle::element_type> session = main_.root->state().session;
  std::weak_ptr<matrix::MatrixClient> client;
  std::string user;
  if (auto held = session.lock()) {
    client = held->client.get();
    user = held->client.get()->user_id();
  }
  main_.engine.reset();
  main_ = {};
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  // The session ends with the root once its loops have let go. Its Matrix client, and what the
  // client's work still holds on the session's runtime, can outlive it: the account's lock and the
  // open stores, which the process's exit would free. The next start waits until the account's
  // lock is free, as a new program finds it.
  if (!spin_until([&] { return session.expired(); })) return false;
  if (!spin_until([&] { return client.expired(); })) return false;
  auto data_dir = accounts_data_dir();
  if (user.empty() || !data_dir) return true;
  return spin_until([&] {
    auto in_use = account_lock_in_use(*data_dir, account_lock_kind, user);
    return in_use && !*in_use;
  });
}

void WindowSession::restart(const std::function<void()>& between) {
  main_.window->close();
  // The root may finish its close sequence first (drafts written, call left, usage flushed).
  if (!spin_until([&] { return !main_.window->isVisible(); })) fail(QStringLiteral("the window refused to close"));
  if (!close()) fail(QStringLiteral("the closed window's session or its Matrix client was still held after the wait"));
  if (between) between();
  open();
}

void WindowSession::kill_program() {
  std::fflush(nullptr);
  ::raise(SIGKILL);
  std::abort();  // not reached
}

bool run_killed_program(const std::string& test_name, const std::vector<std::pair<std::string, std::string>>& environment) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The program starts its own X server.
  env.remove(QStringLiteral("DISPLAY"));
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) env.remove(QString::fromLatin1(variable));
  for (const auto& [name, value] : environment) env.insert(QString::fromStdString(name), QString::fromStdString(value));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromStdString(test_name), QStringLiteral("--gtest_also_run_disabled_tests")});
  if (!program.waitForStarted(30000)) return false;
  // The program may wait for the test's own steps (files it writes and reads): the event loop runs.
  while (program.state() != QProcess::NotRunning) QTest::qWait(50);
  return program.exitStatus() == QProcess::CrashExit;
}

QQuickItem* WindowSession::item(const QString& object_name) const {
  if (!main_.window) return nullptr;
  QQuickItem* shown = nullptr;
  QQuickItem* any = nullptr;
  window_session::visit_items(main_.window->contentItem(), [&](QQuickItem* item) {
    if (shown || item->objectName() != object_name) return;
    if (!any) any = item;
    if (window_session::is_shown(item)) shown = item;
  });
  return shown ? shown : any;
}

QQuickItem* WindowSession::item_within(const QString& container, const QString& object_name) const {
  QQuickItem* outer = item(container);
  if (!outer) return nullptr;
  QQuickItem* shown = nullptr;
  QQuickItem* any = nullptr;
  window_session::visit_items(outer, [&](QQuickItem* item) {
    if (shown || item == outer || item->objectName() != object_name) return;
    if (!any) any = item;
    if (window_session::is_shown(item)) shown = item;
  });
  return shown ? shown : any;
}

// Moves the pointer to the middle of the item `find` gives once it stays in place, and returns that
// point. The item is found again after every frame: one the program dropped meanwhile (a row's hover
// bar when the rows moved) fails the wait, and is never used after it is gone.
QPoint WindowSession::point_at_settled(const std::function<QQuickItem*()>& find, const QString& object_name) {
  QQuickItem* target = find();
  auto still_there = [&] {
    target = find();
    if (!target) fail(QStringLiteral("item \"%1\" went away before the pointer reached it").arg(object_name));
  };
  // A control that has just become visible may still be waiting for its layout, which runs before
  // the next frame: its place counts once a frame has been prepared and it stayed there.
  auto centre_of = [&] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint(); };
  QPoint point = centre_of();
  for (int frames = 0;; ++frames) {
    if (!next_frame()) fail(QStringLiteral("the window drew no frame before pointing at \"%1\"").arg(object_name));
    still_there();
    QPoint settled = centre_of();
    if (settled == point && window_session::is_shown(target) && target->isEnabled() && !window_session::clipped_at(target, settled)) break;
    if (frames == 20) {
      if (window_session::clipped_at(target, settled)) fail(QStringLiteral("item \"%1\" lies outside the view that shows it (scrolled away)").arg(object_name));
      fail(QStringLiteral("item \"%1\" kept moving (last at %2,%3)").arg(object_name).arg(settled.x()).arg(settled.y()));
    }
    point = settled;
  }
  if (!QRect(QPoint(0, 0), main_.window->size()).contains(point))
    fail(QStringLiteral("item \"%1\" lies outside the window, at %2,%3").arg(object_name).arg(point.x()).arg(point.y()));
  // The pointer's move lets the program run (a list replaced meanwhile moves the rows, as a banner
  // that goes does): the place is taken again after it, until the item is where the pointer is.
  for (int moves = 0;; ++moves) {
    QTest::mouseMove(main_.window, point);
    if (!next_frame()) fail(QStringLiteral("the window drew no frame before pointing at \"%1\"").arg(object_name));
    still_there();
    const QPoint settled = centre_of();
    if (settled == point && window_session::is_shown(target) && target->isEnabled() && !window_session::clipped_at(target, settled)) break;
    if (moves == 20) fail(QStringLiteral("item \"%1\" kept moving (last at %2,%3)").arg(object_name).arg(settled.x()).arg(settled.y()));
    point = settled;
  }
  return point;
}

void WindowSession::click(const QString& object_name, const QString& within) {
  auto find = [&] {
    QQuickItem* found = within.isEmpty() ? item(object_name) : item_within(within, object_name);
    if (!found && within.isEmpty()) found = reveal_in_sidebar(object_name);
    return found;
  };
  QQuickItem* target = nullptr;
  bool ready = spin_until([&] {
    target = find();
    return target && window_session::is_shown(target) && target->isEnabled();
  });
  if (!ready) {
    if (!target) fail(QStringLiteral("no item \"%1\" to click").arg(object_name));
    fail(QStringLiteral("item \"%1\" never became clickable (visible %2, enabled %3, size %4x%5)")
             .arg(object_name)
             .arg(target->isVisible())
             .arg(target->isEnabled())
             .arg(target->width())
             .arg(target->height()));
  }
  // Press and release follow the last look at once, with nothing run between, so they reach the
  // item the place was taken from.
  const QPoint point = point_at_settled(find, object_name);
  QTest::mouseClick(main_.window, Qt::LeftButton, Qt::NoModifier, point);
  QCoreApplication::processEvents();
}

void WindowSession::hover(QQuickItem* target) {
  QPointer<QQuickItem> held(target);
  point_at_settled([&] { return held.data(); }, target->objectName());
}

void WindowSession::type(const QString& text) {
  if (!main_.window->activeFocusItem()) fail(QStringLiteral("nothing has the focus to type \"%1\" into").arg(text));
  for (QChar c : text) {
    // Letters and digits carry their key code, as a keyboard sends them; other characters only
    // their text.
    bool plain = c.unicode() < 0x80 && c.isLetterOrNumber();
    auto code = plain ? static_cast<Qt::Key>(c.toUpper().unicode()) : Qt::Key_unknown;
    if (c == QLatin1Char(' ')) code = Qt::Key_Space;
    Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::sendKeyEvent(QTest::Click, main_.window, code, QString(c), modifiers);
  }
  QCoreApplication::processEvents();
}

void WindowSession::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(main_.window, key, modifiers);
  QCoreApplication::processEvents();
}

void WindowSession::wait_for(const QString& object_name, const char* property, const QVariant& value) {
  QQuickItem* target = nullptr;
  QVariant actual;
  bool reached = spin_until([&] {
    target = item(object_name);
    if (!target) target = reveal_in_sidebar(object_name);
    if (!target) return false;
    actual = target->property(property);
    return window_session::same_value(actual, value);
  });
  if (reached) return;
  if (!target) fail(QStringLiteral("no item \"%1\" appeared (waiting for %2 = %3)").arg(object_name, property, window_session::describe(value)));
  fail(QStringLiteral("item \"%1\" kept %2 = %3, not %4 (the focus is on %5)")
           .arg(object_name, property, window_session::describe(actual), window_session::describe(value), describe_focus()));
}

void WindowSession::wait_for_text(const QString& text) {
  QStringList seen;
  bool found = spin_until([&] {
    seen.clear();
    bool hit = false;
    window_session::visit_items(main_.window->contentItem(), [&](QQuickItem* item) {
      if (hit || !window_session::is_shown(item)) return;
      QVariant value = item->property("text");
      if (!value.isValid() || value.typeId() != QMetaType::QString) return;
      QString shown = value.toString();
      if (shown.isEmpty()) return;
      if (shown.contains(text)) hit = true;
      else seen.append(shown);
    });
    return hit;
  });
  if (found) return;
  seen.removeDuplicates();
  QString listing = seen.mid(0, 40).join(QStringLiteral("\" | \""));
  fail(QStringLiteral("no shown text contains \"%1\"; shown texts: \"%2\"%3")
           .arg(text, listing, seen.size() > 40 ? QStringLiteral(" …") : QString()));
}

std::filesystem::path WindowSession::screenshot(const QString& name) {
  static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_.-]+$"));
  if (!safe.match(name).hasMatch() || name.startsWith(QLatin1Char('.')))
    throw WindowTestFailure("screenshot name \"" + name.toStdString() + "\" is not letters, digits, '-', '_' and '.'");
  std::filesystem::path dir = window_session::build_dir() / "screenshots";
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / (name.toStdString() + ".png");
  QImage shot = main_.window->grabWindow();
  if (shot.isNull() || !shot.save(QString::fromStdString(file.string()), "PNG"))
    throw WindowTestFailure("cannot save the screenshot " + file.string());
  return file;
}

QString WindowSession::describe_focus() const {
  QQuickItem* focused = main_.window ? main_.window->activeFocusItem() : nullptr;
  if (!focused) return QStringLiteral("nothing");
  QString name = focused->objectName();
  for (QQuickItem* up = focused; name.isEmpty() && up; up = up->parentItem()) name = up->objectName();
  return QStringLiteral("a %1 in \"%2\"").arg(QString::fromLatin1(focused->metaObject()->className()), name);
}

QStringList WindowSession::warnings() const {
  QMutexLocker lock(&window_session::warnings_mutex);
  return window_session::captured_warnings;
}

void WindowSession::fail(const QString& message) {
  QString saved;
  if (main_.window) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = test ? QStringLiteral("%1.%2-failed").arg(QString::fromUtf8(test->test_suite_name()),
                                                                QString::fromUtf8(test->name()))
                        : QStringLiteral("window-failed");
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    try {
      saved = QStringLiteral(" (screenshot: %1)").arg(QString::fromStdString(screenshot(name).string()));
    } catch (const WindowTestFailure&) {
    }
  }
  throw WindowTestFailure((message + saved).toStdString());
}

bool shown(const WindowSession& session, const QString& object_name) {
  QQuickItem* item = session.item(object_name);
  return item && item->isVisible();
}

void wheel_notch_at(const WindowSession& session, QPointF at, bool up) {
  static ulong clock = 1000;
  QWheelEvent event(at, session.window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  clock += 100;
  event.setTimestamp(clock);
  QGuiApplication::sendEvent(session.window(), &event);
  QTest::qWait(16);
}

void wheel_notch(const WindowSession& session, QQuickItem* over, bool up) {
  wheel_notch_at(session, over->mapToScene(QPointF(over->width() / 2, over->height() / 2)), up);
}

QString focused_name(const WindowSession& session) {
  QQuickItem* item = session.window()->activeFocusItem();
  return item ? item->objectName() : QString();
}

QString accessible_name(QQuickItem* item) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  return node ? node->text(QAccessible::Name) : QStringLiteral("<no accessible node>");
}

bool in_accessible_tree(QQuickItem* item) {
  QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  for (int depth = 0; node && depth < 400; ++depth) {
    if (node->role() == QAccessible::Window) return true;
    QAccessibleInterface* parent = node->parent();
    if (!parent || parent->indexOfChild(node) < 0) return false;
    node = parent;
  }
  return false;
}

QStringList accessible_names_under(QObject* top, std::optional<QAccessible::Role> role) {
  QStringList out;
  std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
    if (!node || !node->isValid() || depth > 400 || node->state().invisible) return;
    if (!role || node->role() == *role) out << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
  };
  if (top) walk(QAccessible::queryAccessibleInterface(top), 0);
  return out;
}

QString accessible_description(QQuickItem* item) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  return node ? node->text(QAccessible::Description) : QStringLiteral("<no accessible node>");
}

QString accessible_value(QQuickItem* item) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  return node ? node->text(QAccessible::Value) : QStringLiteral("<no accessible node>");
}

QString accessible_text(QQuickItem* item) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  QAccessibleTextInterface* text = node ? node->textInterface() : nullptr;
  return text ? text->text(0, text->characterCount()) : QStringLiteral("<no text interface>");
}

bool accessible_press(QQuickItem* item) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

}  // namespace tovren::testing
