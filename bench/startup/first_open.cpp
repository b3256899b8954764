// One start of `tovren --demo` as the program makes its window, then, a second after the workspace
// shows, a click on the user widget's gear: it writes to standard error how long from the click to
// the first frame that shows the settings window ("first open: <ms> ms"), the window's layers being
// made from their files when they first open. bench_startup starts it afresh for every round, since
// only a process's first open loads the layer's types.
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "base/http.h"
#include "ui/root/main_window.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

QQuickItem* find_item(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

bool shown(QQuickItem* item) {
  for (QQuickItem* at = item; at; at = at->parentItem())
    if (!at->isVisible()) return false;
  return item->width() > 0 && item->height() > 0;
}

// Runs the event loop until `done` or 10 s passed.
template <typename Done>
bool spin_until(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  auto http = tovren::ImageHttpClient::create();
  if (!http) return 1;
  tovren::ImageHttpClient::set_application_client(*http);
  if (auto prepared = tovren::ui::prepare_application(app); !prepared) return 1;
  auto opened = tovren::ui::open_main_window(true);
  if (!opened) return 1;
  QQuickWindow* window = opened->window;
  // Frames come from the render thread, hence the counter.
  static std::atomic<int> frames{0};
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { ++frames; }, Qt::DirectConnection);

  QQuickItem* gear = nullptr;
  if (!spin_until([&] { return (gear = find_item(window->contentItem(), QStringLiteral("profile-settings"))) && shown(gear) && frames > 0; })) {
    std::fputs("the workspace did not show\n", stderr);
    return 1;
  }
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  spin_until([&] { return std::chrono::steady_clock::now() >= settle; });

  const QPoint point = gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint();
  const auto clicked = std::chrono::steady_clock::now();
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point);
  QQuickItem* settings = nullptr;
  int frames_then = 0;
  if (!spin_until([&] {
        if (!settings && (settings = find_item(window->contentItem(), QStringLiteral("settings-window"))) && shown(settings))
          frames_then = frames;
        else if (!settings || !shown(settings))
          settings = nullptr;
        return settings && frames > frames_then;
      })) {
    std::fputs("the settings window did not show\n", stderr);
    return 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count();
  std::fprintf(stderr, "first open: %.1f ms\n", ms);
  opened->engine.reset();
  tovren::ImageHttpClient::set_application_client(nullptr);
  return 0;
}
