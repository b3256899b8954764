#include "ui/accessibility/control_accessibility.h"

#include <QAccessible>
#include <QQuickItem>

#include "ui/accessibility/text_field_accessible.h"

namespace tovren::ui::accessibility {

namespace {

// Carries a button's Press action to the button, as a click; made once per button, owned by the
// button's attached object.
class PressRelay : public QObject {
  Q_OBJECT
 public:
  PressRelay(QQuickItem* button, QObject* attached) : QObject(attached), button_(button) {}

 public slots:
  void press() {
    if (!button_->isEnabled() || !button_->isVisible()) return;
    // A click: a checkable button changes its state (a checked exclusive one stays checked), then
    // the button, or its action when it has one that is enabled, is triggered.
    if (button_->property("checkable").toBool()) {
      const bool was_checked = button_->property("checked").toBool();
      if (!(was_checked && button_->property("autoExclusive").toBool())) QMetaObject::invokeMethod(button_, "toggle");
      if (button_->property("checked").toBool() != was_checked) QMetaObject::invokeMethod(button_, "toggled");
    }
    QObject* action = button_->property("action").value<QObject*>();
    if (action && action->property("enabled").toBool())
      QMetaObject::invokeMethod(action, "trigger", Q_ARG(QObject*, button_));
    else
      QMetaObject::invokeMethod(button_, "clicked");
  }

 private:
  QQuickItem* button_;
};

void relay_press_action(QQuickItem* button) {
  QObject* attached = accessible_attached(button);
  if (!attached || attached->findChild<PressRelay*>(QString(), Qt::FindDirectChildrenOnly)) return;
  auto* relay = new PressRelay(button, attached);
  QObject::connect(attached, SIGNAL(pressAction()), relay, SLOT(press()));
}

// Asked before Qt Quick's own factory (the last installed is asked first) for every object that has
// no node yet. It makes the nodes of text inputs and, for a button, sets up its Press action and
// leaves the node to Qt Quick.
QAccessibleInterface* control_factory(const QString&, QObject* object) {
  if (!object || !object->isQuickItemType()) return nullptr;
  auto* item = static_cast<QQuickItem*>(object);
  if (TextFieldAccessible::serves(object)) return new TextFieldAccessible(item);
  if (object->inherits("QQuickAbstractButton")) relay_press_action(item);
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

}  // namespace tovren::ui::accessibility

#include "control_accessibility.moc"
