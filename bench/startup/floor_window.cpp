// The floor of bench/startup: the least a Qt Quick program does before its first frame, a window
// with one Rectangle. It writes "floor: first frame" to standard error when that frame is shown.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(
import QtQuick
Window {
  width: 1280
  height: 800
  visible: true
  title: "Floor"
  Rectangle { anchors.fill: parent; color: "#20242a" }
}
)");
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  // Frames come from the render thread, hence the flag.
  static std::atomic<bool> reported{false};
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
    if (reported.exchange(true)) return;
    std::fputs("floor: first frame\n", stderr);
    std::fflush(stderr);
  }, Qt::DirectConnection);
  return app.exec();
}
