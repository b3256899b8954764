/*
 * Turns mouse, hover, key and focus events into hovered, pressed and visual focus flags and a
 * clicked signal. Mouse and Space share the pressed flag; a private one remembers that Space went
 * down here. The three shown flags change through setters that signal only a real change. Losing
 * the mouse grab or the focus, or being disabled or hidden, ends a press without a click.
 */
#include "ui/controls/row_button.h"

#include <QFocusEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tovren::ui {

RowButton::RowButton(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
}

void RowButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  set_pressed(true);
}

void RowButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  set_pressed(contains(event->position()));
}

void RowButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Read before set_pressed(false) clears the flag. A press dragged out and back in still clicks;
  // one released outside does not.
  const bool inside = pressed_ && contains(event->position());
  set_pressed(false);
  if (inside) emit clicked();
}

void RowButton::mouseUngrabEvent() { set_pressed(false); }

void RowButton::hoverEnterEvent(QHoverEvent* event) {
  set_hovered(contains(event->position()));
  QQuickItem::hoverEnterEvent(event);
}

void RowButton::hoverMoveEvent(QHoverEvent* event) {
  set_hovered(contains(event->position()));
  QQuickItem::hoverMoveEvent(event);
}

void RowButton::hoverLeaveEvent(QHoverEvent* event) {
  set_hovered(false);
  QQuickItem::hoverLeaveEvent(event);
}

void RowButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
    QQuickItem::keyPressEvent(event);
    return;
  }
  event->accept();
  // A held Space repeats its press, and on some platforms its release; both are swallowed, so one
  // hold gives one click.
  if (event->isAutoRepeat()) return;
  key_pressed_ = true;
  set_pressed(true);
}

void RowButton::keyReleaseEvent(QKeyEvent* event) {
  // A Space pressed while another item had the focus leaves key_pressed_ false, so its release
  // here does not click.
  if (event->key() != Qt::Key_Space || !key_pressed_) {
    QQuickItem::keyReleaseEvent(event);
    return;
  }
  event->accept();
  if (event->isAutoRepeat()) return;
  key_pressed_ = false;
  set_pressed(false);
  emit clicked();
}

void RowButton::focusInEvent(QFocusEvent* event) {
  QQuickItem::focusInEvent(event);
  const Qt::FocusReason reason = event->reason();
  set_visual_focus(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason);
}

void RowButton::focusOutEvent(QFocusEvent* event) {
  QQuickItem::focusOutEvent(event);
  // The release of a held Space goes to whatever has the focus next, so the press must end here or
  // the row would stay pressed.
  key_pressed_ = false;
  set_pressed(false);
  set_visual_focus(false);
}

void RowButton::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // A row that is disabled or hidden under the pointer takes no more of it.
  if ((change == ItemEnabledHasChanged || change == ItemVisibleHasChanged) && !data.boolValue) {
    set_hovered(false);
    key_pressed_ = false;
    set_pressed(false);
  }
}

void RowButton::set_hovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  emit hoveredChanged();
}

void RowButton::set_pressed(bool on) {
  if (pressed_ == on) return;
  pressed_ = on;
  emit pressedChanged();
}

void RowButton::set_visual_focus(bool on) {
  if (visual_focus_ == on) return;
  visual_focus_ = on;
  emit visualFocusChanged();
}

}  // namespace tovren::ui
