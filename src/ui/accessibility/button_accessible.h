// The accessibility node of a button (every AbstractButton: buttons, menu items, check boxes, tabs),
// in place of Qt Quick's own: the role, name, description and checked/pressed state that the
// control sets on its Accessible attached object (the name falls back on the button's text), and
// each of its actions once.
// Press acts as a click: a checkable button is toggled (an exclusive one that is checked stays so),
// then its action is triggered when it has an enabled one, else its clicked is emitted, so its own
// onClicked and onToggled handlers run; a disabled or hidden button does nothing. A checkable button
// offers Toggle too, doing the same. Qt Quick's own node lists the role's Press and then, a second
// time, the Press of whatever handles it.
#pragma once

#include <QAccessibleObject>

class QQuickItem;

namespace tovren::ui::accessibility {

class ButtonAccessible : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit ButtonAccessible(QQuickItem* button);

  // Whether the object is a button this node serves.
  static bool serves(const QObject* object);

  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  // A leaf, as Qt Quick makes a button: what it draws inside is read as its name.
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleActionInterface
  QStringList actionNames() const override;
  void doAction(const QString& action_name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QQuickItem* button() const;
  bool checkable() const;
  void click();
};

}  // namespace tovren::ui::accessibility
