#include "ui/accessibility/control_accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include "ui/accessibility/button_accessible.h"
#include "ui/accessibility/text_field_accessible.h"

namespace tovren::ui::accessibility {

namespace {

// Asked before Qt Quick's own factory (the last installed is asked first) for every object that has
// no node yet. It makes the nodes of text inputs and buttons and leaves the others to Qt Quick.
QAccessibleInterface* control_factory(const QString&, QObject* object) {
  if (!object || !object->isQuickItemType()) return nullptr;
  auto* item = static_cast<QQuickItem*>(object);
  if (TextFieldAccessible::serves(object)) return new TextFieldAccessible(item);
  if (ButtonAccessible::serves(object)) return new ButtonAccessible(item);
  return nullptr;
}

}  // namespace

void install_control_accessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(control_factory);
}

QObject* accessible_attached(const QObject* item) {
  if (!item) return nullptr;
  for (QObject* child : item->children())
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
  return nullptr;
}

QAccessibleInterface* parent_node(QQuickItem* item) {
  QQuickWindow* window = item->window();
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    if (window && up == window->contentItem()) break;
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(up)) return node;
  }
  return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QRect node_rect(QQuickItem* item) {
  if (!item->window() || !item->isVisible()) return {};
  const QPoint at = item->window()->mapToGlobal(item->mapToScene(QPointF(0, 0)).toPoint());
  return QRect(at, QSize(int(item->width()), int(item->height())));
}

bool node_invisible(QQuickItem* item) {
  return !item->window() || !item->window()->isVisible() || !item->isVisible() || qFuzzyIsNull(item->opacity());
}

}  // namespace tovren::ui::accessibility
