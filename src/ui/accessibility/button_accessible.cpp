/*
 * Answers accessibility queries about a Qt Quick button by reading its properties by name at each
 * call, so no copy of its state can go stale. What the control declares on its Accessible attached
 * object is combined with the button's own properties, and the attached object may be absent.
 * Actions arrive through doAction(), which routes both press and toggle into click().
 */
#include "ui/accessibility/button_accessible.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "ui/accessibility/control_accessibility.h"

namespace tovren::ui::accessibility {

ButtonAccessible::ButtonAccessible(QQuickItem* button) : QAccessibleObject(button) {}

// The check goes by class name along the inheritance chain, so it covers derived controls and
// needs no button header.
bool ButtonAccessible::serves(const QObject* object) { return object && object->inherits("QQuickAbstractButton"); }

QQuickItem* ButtonAccessible::button() const { return static_cast<QQuickItem*>(object()); }

bool ButtonAccessible::checkable() const { return object()->property("checkable").toBool(); }

QWindow* ButtonAccessible::window() const { return button()->window(); }

QAccessibleInterface* ButtonAccessible::parent() const { return parent_node(button()); }

QString ButtonAccessible::text(QAccessible::Text t) const {
  QObject* attached = accessible_attached(object());
  switch (t) {
    case QAccessible::Name: {
      const QString name = attached ? attached->property("name").toString() : QString();
      return name.isEmpty() ? object()->property("text").toString() : name;
    }
    case QAccessible::Description:
      return attached ? attached->property("description").toString() : QString();
    default:
      return {};
  }
}

QRect ButtonAccessible::rect() const { return node_rect(button()); }

QAccessible::Role ButtonAccessible::role() const {
  // The control sets its role (Button, CheckBox, MenuItem, PageTab, …) on its attached object.
  QObject* attached = accessible_attached(object());
  const QVariant role = attached ? attached->property("role") : QVariant();
  return role.isValid() && role.toInt() != QAccessible::NoRole ? QAccessible::Role(role.toInt()) : QAccessible::Button;
}

QAccessible::State ButtonAccessible::state() const {
  QQuickItem* item = button();
  QObject* attached = accessible_attached(object());
  const auto flag = [&](const char* name) { return attached && attached->property(name).toBool(); };
  QAccessible::State state;
  state.invisible = node_invisible(item);
  state.checkable = checkable() || flag("checkable");
  // The button's own checked property counts only when the node is checkable, while the attached
  // flag counts by itself.
  state.checked = flag("checked") || (state.checkable && item->property("checked").toBool());
  state.checkStateMixed = flag("checkStateMixed");
  state.pressed = item->property("pressed").toBool() || flag("pressed");
  state.defaultButton = flag("defaultButton");
  state.selectable = flag("selectable");
  state.selected = flag("selected");
  state.focusable = item->activeFocusOnTab() || flag("focusable");
  state.focused = item->hasActiveFocus();
  // Clearing focusable also makes actionNames() leave out the focus action for a disabled button.
  if (!item->isEnabled()) {
    state.focusable = false;
    state.disabled = true;
  }
  return state;
}

// The caller gets an untyped pointer, so it must already point at the action interface base; with
// two base classes, a plain this could be a different address.
void* ButtonAccessible::interface_cast(QAccessible::InterfaceType type) {
  return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList ButtonAccessible::actionNames() const {
  QStringList names;
  // Toggle depends on the button's own property alone; a checkable flag set only on the attached
  // object shows in state() but adds no action.
  if (checkable()) names << toggleAction();
  names << pressAction();
  if (state().focusable) names << setFocusAction();
  return names;
}

void ButtonAccessible::doAction(const QString& action_name) {
  if (action_name == pressAction() || (action_name == toggleAction() && checkable())) click();
  else if (action_name == setFocusAction() && button()->isEnabled()) button()->forceActiveFocus(Qt::OtherFocusReason);
}

void ButtonAccessible::click() {
  QQuickItem* item = button();
  // Both tests include the item's ancestors, so a button inside a disabled or hidden parent does
  // not react.
  if (!item->isEnabled() || !item->isVisible()) return;
  // The checked state changes before the click goes out, so click handlers see the new value.
  if (checkable()) {
    const bool was_checked = item->property("checked").toBool();
    if (!(was_checked && item->property("autoExclusive").toBool())) QMetaObject::invokeMethod(item, "toggle");
    // The signal is sent by hand, and only on a real change. An unchecked box goes from false to
    // true and emits toggled; a checked exclusive button stays true and emits none, yet the click
    // below still follows.
    if (item->property("checked").toBool() != was_checked) QMetaObject::invokeMethod(item, "toggled");
  }
  // The property yields null when the button has no action, which leads to the plain clicked
  // signal.
  QObject* action = item->property("action").value<QObject*>();
  if (action && action->property("enabled").toBool())
    QMetaObject::invokeMethod(action, "trigger", Q_ARG(QObject*, item));
  else
    QMetaObject::invokeMethod(item, "clicked");
}

}  // namespace tovren::ui::accessibility
