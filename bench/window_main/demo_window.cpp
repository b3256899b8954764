/*
 * Loads the QML scene, gives its window a demo-mode root view and pumps events until the content
 * has its size; items can then be found by object name and frames drawn on demand. Setup failures
 * end the process through qFatal instead of reaching the caller.
 */
#include "demo_window.h"

#include <QCoreApplication>
#include <QQuickItem>

#include "program/app_assets.h"
#include "ui/root/tovren.h"

namespace tovren::bench {

DemoWindow open_demo_window(QQmlApplicationEngine& engine) {
  install_app_assets(engine);
  // Has to precede load(), which resolves the scene's QML imports as it runs.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovren/root/Main.qml")));
  if (engine.rootObjects().isEmpty()) qFatal("the main window did not load");
  DemoWindow opened;
  opened.window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  opened.window->resize(1320, 820);
  opened.root = new ui::Tovren(opened.window, &engine, true, opened.window);
  opened.window->setProperty("root", QVariant::fromValue(static_cast<QObject*>(opened.root)));
  opened.window->show();
  // Without its size the content lays out and draws next to nothing.
  for (int i = 0; i < 1000 && opened.window->contentItem()->width() < opened.window->width(); ++i) QCoreApplication::processEvents();
  if (opened.window->contentItem()->width() < opened.window->width()) qFatal("the window's content never took its size");
  return opened;
}

QQuickItem* find_item(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

void draw_frame(QQuickWindow* window) {
  // sendEvent delivers before it returns and takes no ownership, so the event can live on the
  // stack.
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window, &update);
}

}  // namespace tovren::bench
